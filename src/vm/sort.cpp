// The sort built-in (112): orders an array of C records of R words in place
// by a key at word K of each record.
//
// The records are not moved while the order is worked out: each gets an
// entry holding its key (the number, the address of its string, or its
// shuffle hash) and its index, the entries are sorted, and the records are
// then put in their new places by following the permutation's cycles.
//
// The ascending integer order compares the sign of the 32-bit wrapped
// difference of two keys. That is not a consistent order when keys lie more
// than 2^31 apart (-2000000000 sorts after 2000000000, which sorts after 0,
// which sorts after -2000000000), and quicksort-style sorts (qsort,
// std::sort) may then run outside the array they sort. The entries are
// therefore sorted with a merge sort (std::stable_sort), which stays inside
// its range whatever the comparison answers and takes n log n steps.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/strings.h"
#include "vm/strvalue.h"

uint8_t (*sort_random_byte)();

namespace {

struct Entry {
  union {
    int32_t number;
    const char *text;
    uint32_t hash;
  };
  int32_t index;
};

// One-character strings standing for character values used as keys (the
// character 0 is the empty string).
struct CharStrings {
  char s[256][2];
  constexpr CharStrings() : s{} {
    for (int c = 0; c < 256; c++) s[c][0] = (char)c;
  }
};
constexpr CharStrings char_strings;

enum KeyKind { KEY_NUMBER = 0, KEY_INLINE_STRING = 1, KEY_STRING_POINTER = 2 };

[[noreturn]] void sort_fault(const char *what, int64_t address) {
  vm_fault(what, address, ip - 1);
}

// The string stored at word address a (not a string value: a is always an
// address here), bounded by memory.
const char *inline_string(int64_t a) {
  const uint8_t *start = memb + 4 * a;
  const uint8_t *end = memb + 4 * (int64_t)mem_words;
  if (!memchr(start, 0, (size_t)(end - start))) sort_fault("String outside memory at address", a);
  return reinterpret_cast<const char *>(start);
}

// Moves record perm[j] of the array to place j for every j; perm is used up.
void apply_permutation(int32_t *base, int32_t record_words, Entry *perm, int32_t count) {
  size_t bytes = (size_t)record_words * 4;
  int32_t *held = static_cast<int32_t *>(malloc(bytes));
  if (!held) exer(1);
  for (int32_t start = 0; start < count; start++) {
    if (perm[start].index == start) continue;
    memcpy(held, base + (size_t)start * record_words, bytes);
    int32_t place = start;
    for (;;) {
      int32_t from = perm[place].index;
      perm[place].index = place;
      if (from == start) {
        memcpy(base + (size_t)place * record_words, held, bytes);
        break;
      }
      memcpy(base + (size_t)place * record_words, base + (size_t)from * record_words, bytes);
      place = from;
    }
  }
  free(held);
}

template <class Less>
void sort_entries(Entry *entries, int32_t count, Less less) {
  std::stable_sort(entries, entries + count, less);
}

void _sort() {
  int32_t array = arg(6, 0), record = arg(6, 1), count = arg(6, 2), key = arg(6, 3),
          kind = arg(6, 4), order = arg(6, 5);
  ret(6, array);
  if (order < 0) return;
  bool shuffle = order >= 2;
  uint8_t x[256];
  if (shuffle) {
    for (uint8_t &b : x) b = sort_random_byte();
  } else if (kind < KEY_NUMBER || kind > KEY_STRING_POINTER) {
    return;
  }
  if (record < 1 || count < 2) return;
  if (!mem_write_ok(array, (int64_t)record * count))
    sort_fault("Sort array outside memory at address", array);
  int64_t first_key = (int64_t)array + key;
  int64_t last_key = first_key + (int64_t)(count - 1) * record;
  if (!mem_word_ok(first_key) || !mem_word_ok(last_key))
    sort_fault("Sort key outside memory at address", mem_word_ok(first_key) ? last_key : first_key);

  Entry *entries = static_cast<Entry *>(malloc(sizeof(Entry) * (size_t)count));
  if (!entries) exer(1);
  for (int32_t i = 0; i < count; i++) {
    Entry &en = entries[i];
    en.index = i;
    int64_t at = first_key + (int64_t)i * record;
    uint32_t w = (uint32_t)mem[at];
    if (shuffle) {
      en.hash = x[w & 255] ^ (x[(w >> 8) & 255] >> 1) ^ (x[(w >> 16) & 255] >> 2) ^ (x[w >> 24] >> 3);
    } else if (kind == KEY_NUMBER) {
      en.number = (int32_t)w;
    } else if (kind == KEY_INLINE_STRING) {
      en.text = inline_string(at);
    } else {
      uint8_t buf[2];
      size_t len;
      en.text = is_char_value((int32_t)w)
                    ? char_strings.s[w]
                    : reinterpret_cast<const char *>(str_bytes((int32_t)w, buf, &len));
    }
  }

  bool descending = order == 1;
  if (shuffle) {
    sort_entries(entries, count, [](const Entry &a, const Entry &b) { return a.hash < b.hash; });
  } else if (kind == KEY_NUMBER) {
    if (descending)
      sort_entries(entries, count, [](const Entry &a, const Entry &b) {
        return (int32_t)((uint32_t)b.number - (uint32_t)a.number) < 0;
      });
    else
      sort_entries(entries, count, [](const Entry &a, const Entry &b) {
        return (int32_t)((uint32_t)a.number - (uint32_t)b.number) < 0;
      });
  } else if (descending) {
    sort_entries(entries, count,
                 [](const Entry &a, const Entry &b) { return strcmp(b.text, a.text) < 0; });
  } else {
    sort_entries(entries, count,
                 [](const Entry &a, const Entry &b) { return strcmp(a.text, b.text) < 0; });
  }
  apply_permutation(mem + array, record, entries, count);
  free(entries);
}

}  // namespace

void register_sort_builtin() {
  static const BuiltinRow rows[] = {{bi_sort, _sort}};
  register_builtins(own_vm, rows);
}
