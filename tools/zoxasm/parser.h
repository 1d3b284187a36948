// Reads assembly source into a Source, declaring every name it defines.
#pragma once
#include <string>

#include "diagnostics.h"
#include "source.h"
#include "symbols.h"

namespace zoxasm {

// Parses the whole text of a source file. Errors go to `diag`; the parts of
// the program that parsed are still in `src`.
void parse(const std::string &text, Source &src, SymbolTable &syms, Diagnostics &diag);

}  // namespace zoxasm
