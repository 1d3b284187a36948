// Helpers for tests that assemble small programs and run the engine on them
// as a separate process, headless.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
  int status = -1;   // exit status (-1 when the engine did not exit normally)
  std::string out;   // standard output and standard error
};

// A fresh empty directory under /tmp, removed at process exit.
std::string temp_dir();
// Writes `text` to dir/name and returns the path.
std::string write_file(const std::string &dir, const std::string &name, const std::string &text);
std::string read_file(const std::string &path);
// Assembles `source` into dir/name; fails the current test (and returns "")
// when the assembler refuses it. Extra assembler options go in `options`.
std::string assemble(const std::string &dir, const std::string &name, const std::string &source,
                     const std::string &options = "");
// Runs a command line in `dir` with the headless environment and returns
// its status and output.
RunResult run_command(const std::string &dir, const std::string &command);
// Runs the engine on `program` (an absolute path or one relative to dir).
RunResult run_engine(const std::string &dir, const std::string &program,
                     const std::vector<std::string> &args = {}, const std::string &env = "");
// Assembles and runs in one step, in a new temporary directory.
RunResult run_source(const std::string &source, const std::vector<std::string> &args = {});
std::string shell_quote(const std::string &s);
// The names in a directory (temporary files included), sorted by bytes.
std::vector<std::string> dir_names(const std::string &path);
// n bytes of numbered lines of text: compressible, and no two lines alike.
std::string text_of(size_t n);
// v as four little-endian bytes.
std::string le32(uint32_t v);
// Whether `out` ends with `tail` (the engine prints start-up lines first).
inline bool ends_with(const std::string &out, const std::string &tail) {
  return out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0;
}
