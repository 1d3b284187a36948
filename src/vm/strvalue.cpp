// String values and the string instructions.
#include "vm/strvalue.h"

#include <algorithm>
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
  uint8_t *d = str_dest(dst, (int64_t)len + 1);
  memmove(d, s, len);
  d[len] = 0;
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

int32_t str_concat(int32_t a, int32_t b) {
  uint8_t tmp[SCRATCH_STRING_CHARS + 1];
  uint8_t ba[2], bb[2];
  size_t la, lb;
  const uint8_t *sa = str_bytes(a, ba, &la);
  const uint8_t *sb = str_bytes(b, bb, &lb);
  // A result longer than the scratch string's room is cut there instead of
  // running into the next scratch string.
  la = std::min(la, (size_t)SCRATCH_STRING_CHARS);
  lb = std::min(lb, (size_t)SCRATCH_STRING_CHARS - la);
  memcpy(tmp, sa, la);
  memcpy(tmp + la, sb, lb);
  tmp[la + lb] = 0;
  int32_t dst = next_scratch();
  memcpy(memb + 4 * (int64_t)dst, tmp, la + lb + 1);
  return dst;
}

// Shortens a string of length len held in d by n characters, or pads it with
// spaces up to `cap` characters when n is negative. d has room for the result.
static void shorten_or_pad(uint8_t *d, size_t len, int32_t n, size_t cap) {
  if (n > 0) {
    d[(size_t)n < len ? len - (size_t)n : 0] = 0;
  } else if (n < 0) {
    size_t target = std::min((size_t)len + (size_t)(-(int64_t)n), cap);
    if (target > len) memset(d + len, ' ', target - len);
    d[std::max(target, len)] = 0;
  }
}

int32_t str_minus(int32_t s, int32_t n) {
  uint8_t tmp[SCRATCH_STRING_CHARS + 1];
  uint8_t buf[2];
  size_t len;
  const uint8_t *src = str_bytes(s, buf, &len);
  tmp[0] = 0;
  if (len <= (size_t)SCRATCH_STRING_CHARS) {  // a longer string gives the empty string
    memcpy(tmp, src, len);
    tmp[len] = 0;
    shorten_or_pad(tmp, len, n, 1025);
  }
  int32_t dst = next_scratch();
  memcpy(memb + 4 * (int64_t)dst, tmp, strlen(reinterpret_cast<char *>(tmp)) + 1);
  return dst;
}

void str_minus_set(int32_t s, int32_t n) {
  size_t len = (size_t)str_length(s);
  int64_t grow = n < 0 ? -(int64_t)n : 0;
  uint8_t *d = str_dest(s, (int64_t)len + grow + 1);
  shorten_or_pad(d, len, n, (size_t)len + (size_t)grow);
}

int str_compare(int32_t a, int32_t b) {
  if (is_char_value(a) && is_char_value(b)) return a < b ? -1 : a > b;
  uint8_t ba[2], bb[2];
  size_t la, lb;
  const uint8_t *sa = str_bytes(a, ba, &la);
  const uint8_t *sb = str_bytes(b, bb, &lb);
  return strcmp(reinterpret_cast<const char *>(sa), reinterpret_cast<const char *>(sb));
}
