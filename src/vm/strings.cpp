// String built-ins.
#include "vm/strings.h"

#include <array>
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
    uint8_t codes[5];
  };
  // Code page 437: a with grave, circumflex, ring; capital A ring; a acute.
  // Each list ends at the first 0.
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

static constexpr auto upper_table = make_upper();
static constexpr auto lower_table = make_lower();
const uint8_t (&strupper_ref)[256] = *reinterpret_cast<const uint8_t(*)[256]>(upper_table.data());
