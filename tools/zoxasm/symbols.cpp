/*
 * Keeps every assembler name in one sorted map, seeded with the runtime local names when built.
 * declare never replaces an existing entry, so duplicates and clashes with predefined names show
 * up as a false return. set_value fills in addresses or offsets once layout is known, and names
 * feeds the suggestion search.
 */
#include "symbols.h"

#include "names.h"

namespace zoxasm {

// The word used in messages; "?" only for a value outside the enum.
const char *describe(SymbolKind kind) {
  switch (kind) {
    case SymbolKind::Label: return "label";
    case SymbolKind::Process: return "process";
    case SymbolKind::Function: return "function";
    case SymbolKind::Global: return "global";
    case SymbolKind::String: return "string";
    case SymbolKind::Text: return "text";
    case SymbolKind::Local: return "local";
    case SymbolKind::Private: return "private";
    case SymbolKind::Runtime: return "runtime local";
    case SymbolKind::Const: return "constant";
  }
  return "?";
}

SymbolTable::SymbolTable() {
  for (int i = 0; i < num_runtime_locals; i++)
    symbols_[runtime_locals[i].name] = Symbol{SymbolKind::Runtime, 0, runtime_locals[i].offset};
}

bool SymbolTable::declare(const std::string &name, SymbolKind kind, int line, int32_t value) {
  return symbols_.emplace(name, Symbol{kind, line, value}).second;
}

const Symbol *SymbolTable::find(const std::string &name) const {
  auto it = symbols_.find(name);
  return it == symbols_.end() ? nullptr : &it->second;
}

// An unknown name is silently ignored.
void SymbolTable::set_value(const std::string &name, int32_t value) {
  auto it = symbols_.find(name);
  if (it != symbols_.end()) it->second.value = value;
}

// Names come out in the map's sorted order.
std::vector<std::string> SymbolTable::names() const {
  std::vector<std::string> list;
  for (const auto &s : symbols_) list.push_back(s.first);
  return list;
}

}  // namespace zoxasm
