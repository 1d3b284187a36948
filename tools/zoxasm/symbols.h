// The assembler's one namespace: labels, processes, data, locals, constants
// and the predefined runtime local names.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zoxasm {

enum class SymbolKind { Label, Process, Function, Global, String, Text, Local, Private, Runtime, Const };

const char *describe(SymbolKind kind);

struct Symbol {
  SymbolKind kind = SymbolKind::Label;
  int line = 0;        // where it was declared; 0 for predefined names
  int32_t value = 0;   // address, offset or constant, once laid out
};

class SymbolTable {
 public:
  SymbolTable();  // with the runtime local names

  // Adds a name; returns false (leaving the first one) if it already exists.
  bool declare(const std::string &name, SymbolKind kind, int line, int32_t value = 0);
  const Symbol *find(const std::string &name) const;
  void set_value(const std::string &name, int32_t value);
  const std::map<std::string, Symbol> &all() const { return symbols_; }
  // A name whose declaration had an error: its uses are not reported again.
  void mark_broken(const std::string &name) { broken_.insert(name); }
  bool broken(const std::string &name) const { return broken_.count(name) != 0; }
  // Every name, for suggestions.
  std::vector<std::string> names() const;

 private:
  std::map<std::string, Symbol> symbols_;
  std::set<std::string> broken_;
};

}  // namespace zoxasm
