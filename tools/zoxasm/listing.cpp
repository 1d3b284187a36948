/*
 * Prints the --listing report from a finished Assembly and its symbol table. The four regions come
 * from header words and code_start, followed by the key header values. Every symbol except Runtime
 * ones is then listed, sorted by group and then by value.
 */
#include "listing.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "vm/mem.h"

namespace zoxasm {

namespace {

// Addresses first, then block offsets, then constants.
int group(SymbolKind k) {
  // Group 0 holds addresses, group 1 holds Local and Private offsets, and group 2 holds constants.
  switch (k) {
    case SymbolKind::Local:
    case SymbolKind::Private: return 1;
    case SymbolKind::Const: return 2;
    default: return 0;
  }
}

// The note gets its two-space separator only when it is not empty.
void line(std::ostream &out, const char *label, long long first, long long last, const char *note = "") {
  char buf[160];
  snprintf(buf, sizeof buf, "  %-9s %8lld..%lld", label, first, last);
  out << buf << (*note ? "  " : "") << note << '\n';
}

}  // namespace

void print_listing(const Assembly &a, const SymbolTable &syms, std::ostream &out) {
  const int32_t *h = a.header;
  out << "layout\n";
  line(out, "system", 9, W_FIRST_GLOBAL - 1);
  // Data ends just before the template at iloc, and code runs up to imem - 1.
  line(out, "data", W_FIRST_GLOBAL, (long long)h[HDR_ILOC] - 1);
  line(out, "template", h[HDR_ILOC], (long long)a.code_start - 1, "(iloc)");
  line(out, "code", a.code_start, (long long)h[HDR_IMEM] - 1);
  char buf[200];
  snprintf(buf, sizeof buf, "  start_ip %d, imem %d, priv_len %d, iloc_pub_len %d\n", h[HDR_START_IP],
           h[HDR_IMEM], h[HDR_PRIV_LEN], h[HDR_ILOC_PUB_LEN]);
  out << buf;

  std::vector<std::pair<std::string, const Symbol *>> named;
  // Runtime symbols are left out of the list.
  for (const auto &[name, sym] : syms.all())
    if (sym.kind != SymbolKind::Runtime) named.emplace_back(name, &sym);
  // The stable sort keeps the table's own order for symbols with the same group and value, such as
  // two constants that are both 0.
  std::stable_sort(named.begin(), named.end(), [](const auto &x, const auto &y) {
    int gx = group(x.second->kind), gy = group(y.second->kind);
    return gx != gy ? gx < gy : x.second->value < y.second->value;
  });
  out << "symbols\n";
  for (const auto &[name, sym] : named) {
    snprintf(buf, sizeof buf, "  %11d  %-9s ", sym->value, describe(sym->kind));
    out << buf << name << "  (line " << sym->line << ")\n";
  }
}

}  // namespace zoxasm
