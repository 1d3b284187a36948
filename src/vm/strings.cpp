// String built-ins.
#include "vm/strings.h"

#include <cstdio>
#include <cstring>

#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/strvalue.h"

static constexpr std::array<uint8_t, 256> make_upper() {
  std::array<uint8_t, 256> t{};
  for (auto &c : t) c = ' ';
  for (int c = 'a'; c <= 'z'; c++) t[c] = (uint8_t)(c - 'a' + 'A');
  for (int c = 'A'; c <= 'Z'; c++) t[c] = (uint8_t)c;
  struct Fold {
    uint8_t letter;
    uint8_t codes[5];  // code page 437 letters folded to `letter`; 0 ends the list
  };
  constexpr Fold folds[] = {{'A', {131, 133, 134, 143, 160}}, {'E', {136, 137, 138}},
                            {'I', {139, 140, 141, 161}},      {'O', {147, 149, 162}},
                            {'U', {150, 151, 163}},           {'Y', {152}}};
  for (const Fold &f : folds)
    for (uint8_t code : f.codes)
      if (code) t[code] = f.letter;
  return t;
}

static constexpr std::array<uint8_t, 256> make_lower() {
  std::array<uint8_t, 256> t{};
  for (auto &c : t) c = ' ';
  for (int c = 'A'; c <= 'Z'; c++) t[c] = (uint8_t)(c - 'A' + 'a');
  return t;
}

constexpr std::array<uint8_t, 256> strupper = make_upper();
constexpr std::array<uint8_t, 256> strlower = make_lower();

// Room of the string variable at dst in characters (N + 1), or -1 when dst
// is not one: a character value, or no marker in the word before it.
static int64_t var_capacity(int32_t dst) {
  if (is_char_value(dst) || !mem_word_ok((int64_t)dst - 1) || !mem_word_ok(dst)) return -1;
  uint32_t marker = (uint32_t)mem[dst - 1];
  if ((marker & STRING_MARKER_MASK) != STRING_MARKER) return -1;
  return (int64_t)(marker & ~STRING_MARKER_MASK) + 1;
}

// Common start of the destination built-ins: leaves dst as the result of a
// built-in with n arguments and returns the variable's room, or -1 after
// reporting error 164.
static int64_t destination(int n, int32_t dst) {
  ret(n, dst);
  int64_t cap = var_capacity(dst);
  if (cap < 0) e(164);
  return cap;
}

static size_t length_of(int32_t v) {
  uint8_t buf[2];
  size_t len;
  str_bytes(v, buf, &len);
  return len;
}

static void _strcpy() {
  int32_t dst = arg(2, 0), src = arg(2, 1);
  int64_t cap = destination(2, dst);
  if (cap < 0) return;
  if (is_char_value(src)) {
    mem_note_write(dst, (int64_t)dst + 1);
    mem[dst] = src;  // c followed by three NULs
    return;
  }
  uint8_t buf[2];
  size_t len;
  const uint8_t *s = str_bytes(src, buf, &len);
  if ((int64_t)len > cap) {
    e(140);
    return;
  }
  memmove(str_dest(dst, (int64_t)len + 1), s, len + 1);
}

static void _strcat() {
  int32_t dst = arg(2, 0), src = arg(2, 1);
  int64_t cap = destination(2, dst);
  if (cap < 0) return;
  uint8_t buf[2];
  size_t add;
  const uint8_t *s = str_bytes(src, buf, &add);
  size_t cur = length_of(dst);
  // A character counts as one even when it is 0 and appends nothing.
  if ((int64_t)cur + (is_char_value(src) ? 1 : (int64_t)add) > cap) {
    e(140);
    return;
  }
  uint8_t *d = str_dest(dst, (int64_t)(cur + add) + 1);
  memmove(d + cur, s, add);
  d[cur + add] = 0;
}

static void _strlen() { ret(1, str_length(arg(1, 0))); }

static void _strcmp() {
  uint8_t ba[2], bb[2];
  size_t la, lb;
  const uint8_t *a = str_bytes(arg(2, 0), ba, &la);
  const uint8_t *b = str_bytes(arg(2, 1), bb, &lb);
  ret(2, strcmp(reinterpret_cast<const char *>(a), reinterpret_cast<const char *>(b)));
}

// Position of the character c in s (c = 0 finds the terminating NUL), -1
// when absent.
static int32_t find_char(const uint8_t *s, size_t len, uint8_t c) {
  const void *p = memchr(s, c, len + 1);
  return p ? (int32_t)(static_cast<const uint8_t *>(p) - s) : -1;
}

static void _strchr() {
  int32_t set = arg(2, 1);
  uint8_t bs[2], bc[2];
  size_t len, set_len;
  const uint8_t *s = str_bytes(arg(2, 0), bs, &len);
  int32_t r;
  if (is_char_value(set)) {
    r = find_char(s, len, (uint8_t)set);
  } else {
    const char *chars = reinterpret_cast<const char *>(str_bytes(set, bc, &set_len));
    const char *p = strpbrk(reinterpret_cast<const char *>(s), chars);
    r = p ? (int32_t)(p - reinterpret_cast<const char *>(s)) : -1;
  }
  ret(2, r);
}

static void _strstr() {
  int32_t pattern = arg(2, 1);
  uint8_t bs[2], bp[2];
  size_t len, pat_len;
  const uint8_t *s = str_bytes(arg(2, 0), bs, &len);
  int32_t r;
  if (is_char_value(pattern)) {
    r = find_char(s, len, (uint8_t)pattern);
  } else {
    const char *pat = reinterpret_cast<const char *>(str_bytes(pattern, bp, &pat_len));
    const char *p = strstr(reinterpret_cast<const char *>(s), pat);
    r = p ? (int32_t)(p - reinterpret_cast<const char *>(s)) : -1;
  }
  ret(2, r);
}

static void _strset() {
  int32_t dst = arg(2, 0), fill = arg(2, 1);
  int64_t cap = destination(2, dst);
  if (cap < 0) return;
  uint8_t buf[2];
  size_t len;
  uint8_t c = str_bytes(fill, buf, &len)[0];
  memset(str_dest(dst, cap), c, (size_t)cap);  // the byte after the room is not touched
}

static void change_case(const std::array<uint8_t, 256> &table) {
  int32_t v = arg(1, 0);
  if (is_char_value(v)) {
    if (table[v] != ' ') v = table[v];
    ret(1, v);
    return;
  }
  uint8_t *s = str_dest(v, (int64_t)length_of(v) + 1);
  for (; *s; s++)
    if (table[*s] != ' ') *s = table[*s];
  ret(1, v);
}

static void _strupr() { change_case(strupper); }
static void _strlwr() { change_case(strlower); }

// Length after treating one end: n > 0 removes n characters (all of them
// when n >= len), n < 0 adds -n spaces.
static int64_t after_end(int64_t len, int64_t n) {
  if (n > 0) return n >= len ? 0 : len - n;
  return len - n;
}

static void _strdel() {
  int32_t dst = arg(3, 0), b = arg(3, 1), en = arg(3, 2);
  int64_t cap = destination(3, dst);
  if (cap < 0) return;
  int64_t len = (int64_t)length_of(dst);
  // The remaining length L - B - E is judged as a 32-bit unsigned quantity:
  // removing more than the string holds is refused. Removals that run past
  // the length are clamped, so the length actually produced can be larger
  // than L - B - E when the other end adds spaces (L = 2, E = 3, B = -5
  // gives five spaces); it is checked too, so that the padding never runs
  // past the variable's room.
  uint32_t remaining = (uint32_t)len - (uint32_t)b - (uint32_t)en;
  bool end_first = en >= b;
  int64_t final_len =
      end_first ? after_end(after_end(len, en), b) : after_end(after_end(len, b), en);
  if ((int64_t)remaining > cap || final_len > cap) {
    e(140);
    return;
  }
  uint8_t *d = str_dest(dst, (len > final_len ? len : final_len) + 1);
  size_t cur = (size_t)len;
  auto at_start = [&](int32_t n) {
    if (n > 0) {
      size_t k = (size_t)n >= cur ? cur : (size_t)n;
      memmove(d, d + k, cur - k + 1);
      cur -= k;
    } else if (n < 0) {
      size_t k = (size_t)(-(int64_t)n);
      memmove(d + k, d, cur + 1);
      memset(d, ' ', k);
      cur += k;
    }
  };
  auto at_end = [&](int32_t n) {
    if (n > 0) {
      cur = (size_t)n >= cur ? 0 : cur - (size_t)n;
    } else if (n < 0) {
      size_t k = (size_t)(-(int64_t)n);
      memset(d + cur, ' ', k);
      cur += k;
    }
    d[cur] = 0;
  };
  if (end_first) {
    at_end(en);
    at_start(b);
  } else {
    at_start(b);
    at_end(en);
  }
}

static void itoa() {
  char digits[16];
  int n = snprintf(digits, sizeof digits, "%d", (int)arg(1, 0));
  int32_t dst = nullstring[nstring];
  nstring = (nstring + 1) & 3;
  memcpy(str_dest(dst, n + 1), digits, (size_t)n + 1);
  ret(1, dst);
}

void register_string_builtins() {
  static const BuiltinRow rows[] = {
      {bi_strcpy, _strcpy},
      {bi_strcat, _strcat},
      {bi_strlen, _strlen},
      {bi_strcmp, _strcmp},
      {bi_strchr, _strchr},
      {bi_strstr, _strstr},
      {bi_strset, _strset},
      {bi_strupr, _strupr},
      {bi_strlwr, _strlwr},
      {bi_strdel, _strdel},
      {bi_itoa, itoa},
  };
  register_builtins(own_vm, rows);
  register_sort_builtin();
}
