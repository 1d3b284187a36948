#include "diagnostics.h"

#include <algorithm>
#include <ostream>

namespace zoxasm {

// Past this many, errors are only counted: a wrong file given as source
// would otherwise print one line per line of garbage.
static constexpr size_t MAX_KEPT = 50;

void Diagnostics::error(int line, const std::string &message) {
  if (errors_.size() < MAX_KEPT)
    errors_.push_back(Error{line, message});
  else
    dropped_++;
}

void Diagnostics::print(std::ostream &out) const {
  std::vector<Error> sorted = errors_;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Error &a, const Error &b) { return a.line < b.line; });
  for (const Error &e : sorted) {
    out << file_;
    if (e.line > 0) out << ':' << e.line;
    out << ": error: " << e.message << '\n';
  }
  if (dropped_) out << file_ << ": " << dropped_ << " more errors not shown\n";
}

}  // namespace zoxasm
