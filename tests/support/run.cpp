/*
 * Test helpers that run the assembler and engine as child processes through the shell with dummy
 * SDL drivers, plus small file, directory and byte utilities. run_source chains temp_dir, assemble
 * and run_engine. Each of these passes paths through shell_quote and ends in run_command, which
 * gathers standard output and error together. Every directory temp_dir makes is recorded, so one
 * atexit handler removes them all at process exit.
 */
#include "support/run.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "vm/bytes.h"

// Wraps the text in single quotes and turns each embedded quote into '\'' (close, escaped quote,
// reopen). So it's becomes 'it'\''s'.
std::string shell_quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// A function-local static, so the list exists whenever temp_dir or the exit handler first touch
// it.
static std::vector<std::string> &made_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

static void remove_made_dirs() {
  for (const std::string &d : made_dirs()) {
    std::string cmd = "rm -rf " + shell_quote(d);
    if (system(cmd.c_str()) != 0) {
      // Left behind in /tmp; nothing else to do.
    }
  }
}

std::string temp_dir() {
  char tmpl[] = "/tmp/zoxtest-XXXXXX";
  const char *d = mkdtemp(tmpl);
  // If mkdtemp fails, falls back to /tmp itself, which is never recorded for removal.
  if (!d) return "/tmp";
  // Registers the cleanup only once, when the first directory is recorded.
  if (made_dirs().empty()) atexit(remove_made_dirs);
  made_dirs().push_back(d);
  return d;
}

std::string write_file(const std::string &dir, const std::string &name, const std::string &text) {
  std::string path = dir + "/" + name;
  std::ofstream f(path, std::ios::binary);
  f << text;
  return path;
}

std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

RunResult run_command(const std::string &dir, const std::string &command) {
  // The cd and the variables apply only to this shell line; 2>&1 folds error output into r.out.
  std::string full = "cd " + shell_quote(dir) +
                     " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ZOXPLAY_FAST=1 " + command +
                     " 2>&1";
  RunResult r;
  FILE *p = popen(full.c_str(), "r");
  // If popen fails, the result keeps status -1 and empty output.
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  // An end by signal gives -1 instead of an exit status.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string assemble(const std::string &dir, const std::string &name, const std::string &source,
                     const std::string &options) {
  std::string src = write_file(dir, name + ".zasm", source);
  std::string out = dir + "/" + name;
  RunResult r = run_command(dir, std::string(ZOX_ASM) + " " + shell_quote(src) + " -o " +
                                     shell_quote(out) + " " + options);
  EXPECT_EQ(r.status, 0) << "assembler refused the program:\n" << r.out;
  // Returns the output path only on success; run_source tests it for empty.
  return r.status == 0 ? out : "";
}

RunResult run_engine(const std::string &dir, const std::string &program,
                     const std::vector<std::string> &args, const std::string &env) {
  // env goes before the engine path, so the shell treats its assignments as that command's
  // environment. An empty env only adds a space.
  std::string cmd = env + " " + std::string(ZOX_ENGINE) + " " + shell_quote(program);
  for (const std::string &a : args) cmd += " " + shell_quote(a);
  return run_command(dir, cmd);
}

RunResult run_source(const std::string &source, const std::vector<std::string> &args) {
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "prog", source);
  // An empty RunResult carries status -1.
  if (prog.empty()) return {};
  return run_engine(dir, prog, args);
}

std::vector<std::string> dir_names(const std::string &path) {
  std::vector<std::string> out;
  DIR *d = opendir(path.c_str());
  if (!d) return out;
  while (struct dirent *e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

std::string text_of(size_t n) {
  std::string s;
  while (s.size() < n) s += "the quick brown fox jumps over the lazy dog " + std::to_string(s.size() % 97) + "\n";
  s.resize(n);
  return s;
}

std::string le32(uint32_t v) {
  uint8_t b[4];
  put_u32(b, v);
  return std::string(reinterpret_cast<char *>(b), 4);
}
