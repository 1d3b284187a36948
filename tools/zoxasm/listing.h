// The --listing report: where each region and each named thing landed.
#pragma once
#include <iosfwd>

#include "assembler.h"
#include "symbols.h"

namespace zoxasm {

void print_listing(const Assembly &assembly, const SymbolTable &syms, std::ostream &out);

}  // namespace zoxasm
