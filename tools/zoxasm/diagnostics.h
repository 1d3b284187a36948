// Error collection for the assembler: every message carries the source file
// and line, and assembly goes on after an error so one run reports several.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace zoxasm {

class Diagnostics {
 public:
  explicit Diagnostics(std::string file) : file_(std::move(file)) {}

  // Records an error at a source line (0: about the whole file).
  void error(int line, const std::string &message);
  bool failed() const { return !errors_.empty(); }
  // Prints "FILE:LINE: error: MESSAGE" lines in line order.
  void print(std::ostream &out) const;

 private:
  struct Error {
    int line;
    std::string message;
  };
  std::string file_;
  std::vector<Error> errors_;
  int dropped_ = 0;
};

}  // namespace zoxasm
