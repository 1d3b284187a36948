// Lays a parsed program out in memory and emits its image.
//
// Layout, in word addresses: the system block 9..1596 (zero unless .sys
// sets words), then from 1597 the data items in source order followed by the
// pooled string literals, then the process-block template at iloc, then the
// code. imem is the first word after the code, and the image holds words
// 9..imem-1.
#pragma once
#include <cstdint>
#include <vector>

#include "diagnostics.h"
#include "source.h"
#include "symbols.h"

namespace zoxasm {

struct Assembly {
  uint8_t code_byte = 0x6a;
  int32_t header[10] = {};
  std::vector<int32_t> image;  // mem words 9 .. imem-1
  int32_t code_start = 0;      // first word after the template
  std::vector<int32_t> literal_addresses;
};

// Fills `out` and gives every symbol its value. Returns false on errors.
bool assemble(const Source &src, SymbolTable &syms, Diagnostics &diag, Assembly &out);

}  // namespace zoxasm
