// Loading programs: standalone and appended forms, arguments, and every way
// a bad file is refused. Runs the real engine binary headless.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "support/inproc.h"
#include "support/run.h"
#include "vm/mem.h"

namespace {

// Exits with the first argument as its message and argc as its status.
const char *kReportArgs = R"(
process main
    push_global 1551
    push_global 1550
    builtin exit
)";

// Divides by zero: shows the error line with its text.
const char *kDivideByZero = R"(
process main
    push 1
    push 0
    quo
    end
)";

class Loader : public testing::Test {
 protected:
  void SetUp() override { dir = temp_dir(); }
  std::string program(const char *source, const std::string &name = "prog") {
    return assemble(dir, name, source);
  }
  // Rewrites header word i of a standalone 0x6a program file.
  void set_header_word(const std::string &path, int i, int32_t v) {
    std::string bytes = read_file(path);
    memcpy(&bytes[602 + 4 * i], &v, 4);
    write_file(dir, path.substr(dir.size() + 1), bytes);
  }
  std::string dir;
};

TEST_F(Loader, NoProgramPrintsBanner) {
  RunResult r = run_command(dir, ZOX_ENGINE);
  EXPECT_EQ(r.status, 26);
  EXPECT_EQ(r.out.rfind("ZOXPLAY Run time library - version 2.02a - ", 0), 0u);
  EXPECT_NE(r.out.find("\nError: Needs a ZOX executable to load.\n"), std::string::npos);
}

TEST_F(Loader, StandaloneRunsWithBothCodeBytesAndCountsArguments) {
  // The program's own file name is its first argument.
  program(kReportArgs);
  RunResult r = run_engine(dir, "prog", {"first", "second"});
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(ends_with(r.out, "\nprog\n")) << r.out;
  std::string big = std::string(".code_byte 0x90\n") + kReportArgs;
  program(big.c_str(), "big");
  r = run_engine(dir, "big", {"x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(read_file(dir + "/big")[2], (char)0x90);
}

TEST_F(Loader, RefusedFiles) {
  std::string good = read_file(program(kReportArgs));
  struct Case {
    const char *name;
    std::string bytes;
    const char *output;
  };
  std::string c73 = good, c42 = good, corrupt = good;
  c73[2] = 0x73;
  c42[2] = 0x42;
  for (size_t i = 602 + 40 + 2; i < corrupt.size(); i++) corrupt[i] ^= 0x5a;
  Case cases[] = {
      {"code_73", c73, "zoxplay: code_73: not a program file (unknown code byte 0x73)\n"},
      {"code_42", c42, "Unknown zox code, aborting\nzoxplay: code_42: not a program file (unknown code byte 0x42)\n"},
      {"tiny", good.substr(0, 2), "Error: Damaged ZOX executable (truncated).\n"},
      {"no_header", good.substr(0, 620), "Error: Damaged ZOX executable (truncated).\n"},
      {"no_image", good.substr(0, 642), "Error: Damaged ZOX executable (truncated).\n"},
      {"cut_stream", good.substr(0, good.size() - 8),
       "Error: Out of memory!\nzoxplay: cut_stream: the program's image cannot be inflated (damaged or truncated data)\n"},
      {"corrupt_stream", corrupt,
       "Error: Out of memory!\nzoxplay: corrupt_stream: the program's image cannot be inflated (damaged or truncated data)\n"},
  };
  for (const Case &c : cases) {
    write_file(dir, c.name, c.bytes);
    RunResult r = run_engine(dir, c.name);
    EXPECT_EQ(r.status, 26) << c.name;
    EXPECT_EQ(r.out, c.output) << c.name;
  }
  RunResult r = run_engine(dir, "missing");
  EXPECT_EQ(r.status, 26);
  EXPECT_EQ(r.out, "Error: Needs a ZOX executable to load!\nzoxplay: missing: No such file or directory\n");
}

TEST_F(Loader, BadHeaderWords) {
  struct Case {
    int word;
    int32_t value;
    const char *output;
  } cases[] = {
      {HDR_MAX_PROCESS, 0x7fffffff, "Error: Out of memory!"},
      {HDR_MAX_PROCESS, 10000000, "Error: Out of memory!"},
      {HDR_IMAGE_LEN, 0x7ffffff0, "Error: Out of memory!"},
      {HDR_IMAGE_LEN, -4, "Error: Out of memory!"},
      {HDR_IMAGE_LEN, 100000, "Error: Damaged ZOX executable (image shorter than stated).\n"},
      {HDR_PRIV_LEN, -100, "Error: Damaged ZOX executable (bad header).\n"},
      {HDR_ILOC_PUB_LEN, 0x7fffffff, "Error: Out of memory!"},
      {HDR_ILOC_PUB_LEN, 3, "Error: Damaged ZOX executable (bad header).\n"},
      {HDR_IMEM, 0x7ffffffe, "Error: Out of memory!"},
      {HDR_ILOC, -1, "Error: Damaged ZOX executable (bad header).\n"},
      {HDR_PROG_FLAGS, 2, "Error: Needs a ZOX executable to load.\n"},
  };
  for (const Case &c : cases) {
    std::string p = program(kReportArgs, "h" + std::to_string(c.word));
    set_header_word(p, c.word, c.value);
    RunResult r = run_engine(dir, p);
    EXPECT_EQ(r.status, 26) << c.word << "=" << c.value;
    EXPECT_EQ(r.out, c.output) << c.word << "=" << c.value;
  }
}

TEST_F(Loader, ClearedFlagBitsAndIgnoreErrors) {
  std::string p = program(kDivideByZero);
  set_header_word(p, HDR_PROG_FLAGS, 0x200 | 0x80 | 0x400 | 1);
  RunResult r = run_engine(dir, p);
  EXPECT_EQ(r.status, 26);  // the program ends normally: the error was ignored
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
}

TEST_F(Loader, ErrorTextsAndDebugFile) {
  write_file(dir, "DEBUGSRC.TXT", "old");
  RunResult r = run_engine(dir, program(kDivideByZero));
  EXPECT_EQ(r.status, 26);
  EXPECT_TRUE(ends_with(r.out, "\nError 250 (op_quo) Division by zero.\n\n")) << r.out;
  struct stat st;
  EXPECT_NE(stat((dir + "/DEBUGSRC.TXT").c_str(), &st), 0);
}

TEST_F(Loader, AppendedProgramWithAndWithoutArgument) {
  std::string game = assemble(dir, "game", kReportArgs, std::string("--attach ") + ZOX_ENGINE);
  ASSERT_FALSE(game.empty());
  mkdir((dir + "/sub").c_str(), 0755);
  // Started by a relative name from another directory, with an argument:
  // the argument counts although the program comes from the engine file.
  RunResult r = run_command(dir + "/sub", "../game hello");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(ends_with(r.out, "\nhello\n")) << r.out;
  // Without an argument the engine enters "resources" (if there is one).
  mkdir((dir + "/resources").c_str(), 0755);
  r = run_command(dir, "./game");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(ends_with(r.out, "\n\n")) << r.out;
  // The error texts are still found before the appended program.
  std::string div = assemble(dir, "div", kDivideByZero, std::string("--attach ") + ZOX_ENGINE);
  r = run_command(dir, "./div");
  EXPECT_TRUE(ends_with(r.out, "\nError 250 (op_quo) Division by zero.\n\n")) << r.out;
}

TEST_F(Loader, TrailerEdgeCases) {
  std::string engine = read_file(ZOX_ENGINE);
  std::string prog = program(kReportArgs);
  // "QZ" with L1 = 0 behaves as no trailer at all.
  write_file(dir, "empty_trailer", engine + std::string(8, '\0') + "QZ");
  chmod((dir + "/empty_trailer").c_str(), 0755);
  RunResult r = run_command(dir, "./empty_trailer");
  EXPECT_EQ(r.status, 26);
  EXPECT_NE(r.out.find("Needs a ZOX executable to load."), std::string::npos);
  r = run_command(dir, "./empty_trailer prog");
  EXPECT_TRUE(ends_with(r.out, "\nprog\n")) << r.out;
  // Lengths pointing outside the file are refused.
  std::string bad = engine;
  uint32_t l1 = 0x7fffff00, l2 = 0;
  bad.append(reinterpret_cast<char *>(&l1), 4).append(reinterpret_cast<char *>(&l2), 4).append("QZ");
  write_file(dir, "bad_trailer", bad);
  chmod((dir + "/bad_trailer").c_str(), 0755);
  r = run_command(dir, "./bad_trailer");
  EXPECT_EQ(r.status, 26);
  EXPECT_EQ(r.out, "Error: Damaged ZOX executable (bad trailer).\n");
}

TEST(Arguments, CopiedCutAndCounted) {
  std::vector<std::string> args;
  for (int i = 0; i < 12; i++) args.push_back("arg" + std::to_string(i));
  // The program file counts as argument 1, so only nine of these fit.
  InProcessResult r = run_source_in_process(kReportArgs, args);
  EXPECT_EQ(r.status, 10);
  for (int i = 1; i < 10; i++)
    EXPECT_STREQ(reinterpret_cast<char *>(memb + 4 * mem[W_ARGV + i]), args[i - 1].c_str());
  // Three arguments leave argv[3..9] at 0; each starts on a word boundary.
  r = run_source_in_process(kReportArgs, {"abc", "defg"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(mem[W_ARGV + 2] - mem[W_ARGV + 1], 1);  // "abc" + NUL: one word
  EXPECT_EQ(mem[W_ARGV + 2], mem[W_ARGV + 1] + 1);
  EXPECT_STREQ(reinterpret_cast<char *>(memb + 4 * mem[W_ARGV + 2]), "defg");
  for (int i = 3; i < 10; i++) EXPECT_EQ(mem[W_ARGV + i], 0);
  // Arguments longer than their room are cut; nothing is written past it.
  mem_release();
  r = run_source_in_process(kReportArgs, {std::string(700, 'a'), std::string(700, 'b'), "c"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(strlen(reinterpret_cast<char *>(memb + 4 * mem[W_ARGV + 1])), 700u);
  size_t second = strlen(reinterpret_cast<char *>(memb + 4 * mem[W_ARGV + 2]));
  EXPECT_GT(second, 0u);
  EXPECT_LT(second, 700u);
  EXPECT_EQ(mem[imem_max + 1289], 0);
  EXPECT_STREQ(reinterpret_cast<char *>(memb + 4 * mem[W_ARGV + 3]), "");
  EXPECT_EQ((uint32_t)mem[imem_max + 1290] , 0u);
}

TEST(InProcess, RunsRepeat) {
  for (int i = 0; i < 3; i++) {
    InProcessResult r = run_source_in_process(kReportArgs, {"again"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(ends_with(r.out, "/prog\n")) << r.out;
  }
}

}  // namespace
