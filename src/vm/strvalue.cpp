// String values and the string instructions.
#include "vm/strvalue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"

[[noreturn]] static void string_fault(int64_t word_addr) {
  vm_fault("String outside memory at address", word_addr, ip - 1);
}

const uint8_t *str_bytes(int32_t v, uint8_t buf[2], size_t *len) {
  if (is_char_value(v)) {
    buf[0] = (uint8_t)v;
    buf[1] = 0;
    *len = v ? 1 : 0;
    return buf;
  }
  if (!mem_word_ok(v)) string_fault(v);
  const uint8_t *start = memb + 4 * (int64_t)v;
  const uint8_t *end = memb + 4 * (int64_t)mem_words;
  const void *nul = memchr(start, 0, (size_t)(end - start));
  if (!nul) string_fault(v);
  *len = (size_t)(static_cast<const uint8_t *>(nul) - start);
  return start;
}

uint8_t *str_dest(int32_t a, int64_t room) {
  if (!mem_word_ok(a) || !mem_byte_range_ok(4 * (int64_t)a, room)) string_fault(a);
  mem_note_write(a, a + (room + 3) / 4);
  return memb + 4 * (int64_t)a;
}

int32_t str_length(int32_t v) {
  if (is_char_value(v)) return 1;
  uint8_t buf[2];
  size_t len;
  str_bytes(v, buf, &len);
  return (int32_t)len;
}

void str_set(int32_t dst, int32_t src) {
  uint8_t buf[2];
  size_t len;
  const uint8_t *s = str_bytes(src, buf, &len);
  if (is_char_value(src)) len = 1;  // a character is written as c, NUL (even for 0)
  memmove(str_dest(dst, (int64_t)len + 1), s, len + 1);  // with its NUL
}

void str_extend(int32_t s, int32_t index) {
  size_t len = (size_t)str_length(s);
  if (index < 0 || (size_t)index < len) return;
  uint8_t *d = str_dest(s, (int64_t)index + 2);
  if ((size_t)index > len) memset(d + len, ' ', (size_t)index - len);
  d[index + 1] = 0;
}

void str_append(int32_t dst, int32_t src) {
  uint8_t buf[2];
  size_t add;
  const uint8_t *s = str_bytes(src, buf, &add);
  size_t len = (size_t)str_length(dst);
  uint8_t *d = str_dest(dst, (int64_t)len + (int64_t)add + 1);
  memmove(d + len, s, add);
  d[len + add] = 0;
}

// The next scratch string; advances the rotation.
static int32_t next_scratch() {
  int32_t a = nullstring[nstring];
  nstring = (nstring + 1) & 3;
  return a;
}

// True when the byte ranges [p, p + n) and [q, q + m) share a byte.
static bool overlap(const uint8_t *p, size_t n, const uint8_t *q, size_t m) {
  uintptr_t a = (uintptr_t)p, b = (uintptr_t)q;
  return a < b + m && b < a + n;
}

int32_t str_concat(int32_t a, int32_t b) {
  uint8_t ba[2], bb[2];
  size_t la, lb;
  const uint8_t *sa = str_bytes(a, ba, &la);
  const uint8_t *sb = str_bytes(b, bb, &lb);
  // A result longer than the scratch string's room is cut there instead of
  // running into the next scratch string.
  la = std::min(la, (size_t)SCRATCH_STRING_CHARS);
  lb = std::min(lb, (size_t)SCRATCH_STRING_CHARS - la);
  int32_t dst = next_scratch();
  uint8_t *d = memb + 4 * (int64_t)dst;
  // The parts go straight into the scratch string. Only when the second part
  // lies where the first is written (a part that is or runs into this scratch
  // string) is it saved first.
  uint8_t saved[SCRATCH_STRING_CHARS];
  if (overlap(sb, lb, d, la)) sb = static_cast<const uint8_t *>(memcpy(saved, sb, lb));
  memmove(d, sa, la);
  memmove(d + la, sb, lb);
  d[la + lb] = 0;
  return dst;
}

// Writes to d the string of length len at src shortened by n characters, or
// padded with spaces up to `cap` characters when n is negative (never shorter
// than it was). Only the result and its NUL are written; d may be src.
static void minus_into(uint8_t *d, const uint8_t *src, size_t len, int32_t n, size_t cap) {
  size_t r = n >= 0 ? ((size_t)n < len ? len - (size_t)n : 0)
                    : std::max(len, std::min(len + (size_t)(-(int64_t)n), cap));
  size_t keep = std::min(len, r);
  if (d != src) memmove(d, src, keep);
  memset(d + keep, ' ', r - keep);
  d[r] = 0;
}

int32_t str_minus(int32_t s, int32_t n) {
  uint8_t buf[2];
  size_t len;
  const uint8_t *src = str_bytes(s, buf, &len);
  int32_t dst = next_scratch();
  uint8_t *d = memb + 4 * (int64_t)dst;
  if (len > (size_t)SCRATCH_STRING_CHARS)
    d[0] = 0;  // a longer string gives the empty string
  else
    minus_into(d, src, len, n, 1025);
  return dst;
}

void str_minus_set(int32_t s, int32_t n) {
  size_t len = (size_t)str_length(s);
  int64_t grow = n < 0 ? -(int64_t)n : 0;
  uint8_t *d = str_dest(s, (int64_t)len + grow + 1);
  minus_into(d, d, len, n, len + (size_t)grow);
}

int str_compare(int32_t a, int32_t b) {
  if (is_char_value(a) && is_char_value(b)) return a < b ? -1 : a > b;
  uint8_t ba[2], bb[2];
  size_t la, lb;
  const uint8_t *sa = str_bytes(a, ba, &la);
  const uint8_t *sb = str_bytes(b, bb, &lb);
  // Both lengths are known: the shorter string's NUL ends the comparison.
  return memcmp(sa, sb, std::min(la, lb) + 1);
}
