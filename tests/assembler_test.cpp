// zoxasm, run as a program: assembles sources written to a temporary
// folder, then reads the program files back (header words, the inflated
// image) and lists them with -d.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vm/bytes.h"
#include "vm/mem.h"
#include "vm/opcodes.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// What one shell command produced; run_command merges stderr into stdout so a test can search a
// single text for messages.
struct RunResult {
  int status;  // exit status; -1 when killed by a signal
  std::string output;  // stdout and stderr together
};

// Runs the command through the shell with stderr redirected into the pipe and reads the pipe to
// its end before pclose collects the status; a failed popen leaves status -1 and empty output.
RunResult run_command(const std::string &command) {
  std::string cmd = command + " 2>&1";
  RunResult r{-1, ""};
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int raw = pclose(p);
  // A child ended by a signal reports -1, the same as a popen that failed.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

// The assembler's path is single-quoted so a path with spaces stays one argument; callers quote
// their own arguments the same way.
RunResult run(const std::string &args) { return run_command(std::string("'") + ZOX_ASM + "' " + args); }

Bytes read_bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector rather than an error.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const fs::path &path, const std::string &text) {
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before the next line reads or runs it.
  std::ofstream(path, std::ios::binary) << text;
}

// The caller keeps at + 4 within b, since operator[] does no bounds check.
uint32_t u32(const Bytes &b, size_t at) { return get_u32(&b[at]); }

// A program file read back with zlib: header words and mem words 9.. .
struct Program {
  // Byte 2 of the file, which decides where the header lies (see CodeByteFixesHeaderOffset).
  uint8_t code_byte = 0;
  // Ten 32-bit words read from header_at, indexed by the HDR_ constants.
  int32_t header[10] = {};
  std::vector<int32_t> image;
  // image[0] holds address 9, so address 1597 is image[1588]; an address outside the image gives
  // 0x7fffffff, so a missing word fails the comparison instead of reading as 0.
  int32_t word(int64_t addr) const {
    return addr >= 9 && addr - 9 < (int64_t)image.size() ? image[(size_t)(addr - 9)] : 0x7fffffff;
  }
};

// Reads the header at header_at, then inflates the zlib stream that starts right after its 40
// bytes into HDR_IMAGE_LEN bytes and splits the result into words; a damaged stream or a wrong
// length fails the test through EXPECT, but what was read is still returned.
Program decode(const Bytes &file, size_t header_at) {
  Program p;
  p.code_byte = file.at(2);
  for (int i = 0; i < 10; i++) p.header[i] = (int32_t)u32(file, header_at + 4 * i);
  Bytes raw((size_t)p.header[HDR_IMAGE_LEN]);
  uLongf len = raw.size();
  size_t packed = header_at + 40;
  EXPECT_EQ(uncompress(raw.data(), &len, file.data() + packed, file.size() - packed), Z_OK);
  EXPECT_EQ(len, raw.size());
  // The i + 3 bound drops a trailing partial word.
  for (size_t i = 0; i + 3 < raw.size(); i += 4) p.image.push_back((int32_t)u32(raw, i));
  return p;
}

class AssemblerTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the six X's in place and creates the folder, so each test works in its own
  // directory; the ASSERT stops the test when creation fails.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zoxasm-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  // Removes the folder and every file a test wrote into it.
  void TearDown() override { fs::remove_all(dir_); }

  fs::path path(const std::string &name) const { return dir_ / name; }

  // Writes `source` to NAME.zasm and assembles it to NAME.zx.
  RunResult assemble(const std::string &source, const std::string &name = "prog",
                     const std::string &extra = "") {
    write_bytes(path(name + ".zasm"), source);
    // Both paths are quoted for the shell; `extra` is appended unquoted so that it can carry
    // several options.
    return run("'" + path(name + ".zasm").string() + "' -o '" + path(name + ".zx").string() + "' " + extra);
  }

  Program assemble_and_decode(const std::string &source) {
    RunResult r = assemble(source);
    EXPECT_EQ(r.status, 0) << r.output;
    // 602 is the header offset of a file with the default code byte 0x6a, as
    // CodeByteFixesHeaderOffset checks.
    return decode(read_bytes(path("prog.zx")), 602);
  }

  fs::path dir_;
};

// Addresses below follow the documented layout: data from 1597 in source
// order, then pooled literals, then the template (39 runtime words + public
// locals) at iloc, then the code.
const char LAYOUT_SOURCE[] = R"(; every kind of declaration once
.max_process 32
.ignore_errors
.sys 1596 = 1
.global score = 7           ; 1597
.global table[3] = 1, -2    ; 1598..1600
.string name 5 = "ab"       ; marker 1601, text 1602..1603
.text title "Hi!"           ; 1604
.local speed = 4            ; offset 39
.private counter[2]         ; offsets 40, 41
.template z = 5

process main                ; literal "hey" at 1605, template 1606..1645, code 1646
    init_private 5, counter
    push2 'A', table+2
    push "hey"
    push_local z
    create helper
    builtin exit
    end
function helper type 7      ; 1664
    return
)";

// For LAYOUT_SOURCE, the template holds 39 runtime words plus the public local speed (40 words,
// 1606..1645), so code starts at 1646. The last instruction is at 1667, so HDR_IMEM is 1668, and
// the image holds words 9 to 1667, which is (1668 - 9) * 4 bytes. counter[2] gives a private
// length of 2.
TEST_F(AssemblerTest, HeaderWords) {
  Program p = assemble_and_decode(LAYOUT_SOURCE);
  // 0x6a is the code byte used when the source has no .code_byte directive.
  EXPECT_EQ(p.code_byte, 0x6a);
  const struct {
    int index;
    int32_t value;
  } cases[] = {
      {HDR_PROG_FLAGS, 0x200}, {HDR_START_IP, 1646}, {HDR_ILOC, 1606},   {HDR_MAX_PROCESS, 32},
      {HDR_PRIV_LEN, 2},       {HDR_ILOC_PUB_LEN, 40}, {HDR_IMEM, 1668}, {HDR_IMAGE_LEN, (1668 - 9) * 4},
  };
  for (const auto &c : cases) EXPECT_EQ(p.header[c.index], c.value) << "header word " << c.index;
}

// Checks words at the addresses noted in LAYOUT_SOURCE. Text is packed low byte first: "ab" in a
// 5-byte string gives marker 1601, 'a' | 'b' << 8 at 1602, and a zero word of room at 1603.
// init_private's second word holds 1652, the address of the next instruction after its data words
// 1650 and 1651. table+2 resolves to 1598 + 2 = 1600.
TEST_F(AssemblerTest, ImageWords) {
  Program p = assemble_and_decode(LAYOUT_SOURCE);
  const int32_t iloc = 1606;
  const struct {
    const char *what;
    int64_t addr;
    int32_t value;
  } cases[] = {
      {"system word set by .sys", 1596, 1},
      {"untouched system word", 1000, 0},
      {"global", 1597, 7},
      {"array value", 1599, -2},
      {"array padding", 1600, 0},
      {"string marker", 1601, (int32_t)(STRING_MARKER + 5)},
      {"string text", 1602, 'a' | 'b' << 8},
      {"string room", 1603, 0},
      {"text", 1604, 'H' | 'i' << 8 | '!' << 16},
      {"pooled literal", 1605, 'h' | 'e' << 8 | 'y' << 16},
      {"template status", iloc + P_STATUS, ST_ALIVE},
      {"template size", iloc + P_SIZE, 100},
      {"template override", iloc + P_Z, 5},
      {"template x", iloc + P_X, 0},
      {"local init", iloc + 39, 4},
      {"process entry", 1646, op_proc_type},
      {"auto type", 1647, 1},
      {"init_private", 1648, op_init_private},
      {"init_private end address", 1649, 1652},
      {"init_private data", 1650, 5},
      {"private offset as data", 1651, 40},
      {"push2", 1652, op_push2},
      {"character operand", 1653, 'A'},
      {"name+N operand", 1654, 1600},
      {"string operand", 1656, 1605},
      {"runtime local operand", 1658, P_Z},
      {"create", 1659, op_create},
      {"create target", 1660, 1664},
      {"builtin by name", 1662, 67},
      {"end", 1663, op_end},
      {"function entry", 1664, op_proc_type},
      {"explicit type", 1665, 7},
      {"function nop", 1666, op_nop},
      {"return", 1667, op_return},
  };
  for (const auto &c : cases) EXPECT_EQ(p.word(c.addr), c.value) << c.what << " at " << c.addr;
}

// The code byte at file offset 2 fixes the header's offset: 602 for 0x6a, whether given or left
// out, and 11984 for 0x90. main has no public locals, so start_ip is iloc + 39 in every case, and
// the word there is proc_type.
TEST_F(AssemblerTest, CodeByteFixesHeaderOffset) {
  const struct {
    const char *directive;
    uint8_t code_byte;
    size_t header_at;
  } cases[] = {{"", 0x6a, 602}, {".code_byte 0x6a", 0x6a, 602}, {".code_byte 0x90", 0x90, 11984}};
  for (const auto &c : cases) {
    RunResult r = assemble(std::string(c.directive) + "\nprocess main\n  end\n");
    ASSERT_EQ(r.status, 0) << r.output;
    Bytes file = read_bytes(path("prog.zx"));
    EXPECT_EQ(file.at(2), c.code_byte) << c.directive;
    Program p = decode(file, c.header_at);
    EXPECT_EQ(p.header[HDR_START_IP], p.header[HDR_ILOC] + 39) << c.directive;
    EXPECT_EQ(p.word(p.header[HDR_START_IP]), op_proc_type) << c.directive;
  }
}

// Builds the plain program file first, then checks the attached form byte by byte. It must hold
// the engine, the identical program, the archive if one is given, and the ten trailer bytes with
// both lengths and "QZ", which parse_trailer reads back.
TEST_F(AssemblerTest, AppendedFormHoldsTheSameProgram) {
  // The literal is split so that E is not read as a further hex digit of \x7f.
  const std::string engine = "\x7f" "ELF pretend engine";
  const std::string zip = "PK\x03\x04 pretend zip";
  write_bytes(path("engine"), engine);
  write_bytes(path("data.zip"), zip);
  const std::string source = "process main\n  push \"hi\"\n  push 0\n  builtin exit\n";
  ASSERT_EQ(assemble(source, "alone").status, 0);
  Bytes alone = read_bytes(path("alone.zx"));

  const struct {
    const char *options;
    std::string zip;
  } cases[] = {{"--attach '%e'", ""}, {"--attach '%e' --zip '%z'", zip}};
  for (const auto &c : cases) {
    std::string options = c.options;
    // The placeholders are replaced with paths in the test's own temporary folder, which is known
    // only after SetUp.
    options.replace(options.find("%e"), 2, path("engine").string());
    if (options.find("%z") != std::string::npos) options.replace(options.find("%z"), 2, path("data.zip").string());
    RunResult r = assemble(source, "game", options);
    ASSERT_EQ(r.status, 0) << r.output;
    Bytes game = read_bytes(path("game.zx"));
    // The engine text is 19 bytes, so a program of N bytes with no archive gives 19 + N + 10
    // bytes.
    ASSERT_EQ(game.size(), engine.size() + alone.size() + c.zip.size() + 10) << options;
    EXPECT_EQ(std::string(game.begin(), game.begin() + (long)engine.size()), engine);
    EXPECT_EQ(Bytes(game.begin() + (long)engine.size(), game.begin() + (long)(engine.size() + alone.size())),
              alone);
    size_t trailer = game.size() - 10;
    EXPECT_EQ(std::string(game.begin() + (long)(trailer - c.zip.size()), game.begin() + (long)trailer), c.zip);
    EXPECT_EQ(u32(game, trailer), alone.size());
    EXPECT_EQ(u32(game, trailer + 4), c.zip.size());
    EXPECT_EQ(std::string(game.end() - 2, game.end()), "QZ");
    struct stat st;
    ASSERT_EQ(stat(path("game.zx").c_str(), &st), 0);
    // The tool must leave the game file runnable by its owner, as EngineRunsTheSample runs it
    // directly.
    EXPECT_TRUE(st.st_mode & S_IXUSR) << "the game file is executable";
  }
}

// Each bad source must fail and report "bad.zasm:LINE:" for the line holding the fault, with blank
// lines counted as in the third case. It must also carry the message and leave no output file
// behind.
TEST_F(AssemblerTest, BadSourcesNameTheLine) {
  const struct {
    const char *source;
    int line;
    const char *message;
  } cases[] = {
      {"process main\n  pushh 1\n", 2, "unknown mnemonic 'pushh'"},
      {"process main\n  push 1, 2\n", 2, "'push' takes 1 operand"},
      {"process main\n\n  frame 3\n", 3, "'frame' takes 0 operands"},
      {"process main\n  jump nowhere\n", 2, "undefined name 'nowhere'"},
      {"process main\nloop:\nloop:\n  end\n", 3, "'loop' is already defined at line 2"},
      {"process main\n  push \"abc\n", 2, "unterminated string"},
      {"process main\n  builtin no_such_builtin\n", 2, "unknown built-in"},
      {".global x\nprocess main\n", 1, "'x' is the name of a runtime local"},
      {".string s 2 = \"toolong\"\nprocess main\n", 1, "holds 3"},
      {".bogus 1\nprocess main\n", 1, "unknown directive"},
      {"process main\n  push 0x1g\n", 2, "bad number"},
      {"process main type 2\nprocess other type 2\n", 2, "type 2 is already used"},
  };
  for (const auto &c : cases) {
    RunResult r = assemble(c.source, "bad");
    EXPECT_NE(r.status, 0) << c.source;
    EXPECT_NE(r.output.find("bad.zasm:" + std::to_string(c.line) + ":"), std::string::npos)
        << c.source << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.source << "\n" << r.output;
    // A failed assembly must not leave a partial program file behind.
    EXPECT_FALSE(fs::exists(path("bad.zx"))) << c.source;
  }
}

// One run reports every error of the file, in line order, each with the
// nearest known name: an unknown mnemonic does not hide the unknown
// built-in and the undefined label after it.
TEST_F(AssemblerTest, EveryErrorInOneRunWithSuggestions) {
  const char source[] = R"(.local speed = 4
process main
loop:
    push_local_adr speed
    pushh 1
    push 0
    builtin exti
    push_local sped
    jump lop
.globl total
)";
  // Here the status must be exactly 1, while the previous test accepts any nonzero status.
  RunResult r = assemble(source, "bad");
  EXPECT_EQ(r.status, 1) << r.output;
  const char *expected[] = {
      "bad.zasm:4: error: unknown mnemonic 'push_local_adr'; did you mean 'push_local_addr'?",
      "bad.zasm:5: error: unknown mnemonic 'pushh'; did you mean 'push'?",
      "bad.zasm:7: error: unknown built-in 'exti'; did you mean 'exit'?",
      "bad.zasm:8: error: undefined name 'sped'; did you mean 'speed'?",
      "bad.zasm:9: error: undefined name 'lop'; did you mean 'loop'?",
      "bad.zasm:10: error: unknown directive '.globl'; did you mean '.global'?",
  };
  // at moves to each match, so every later line must be found at or after the previous one, which
  // enforces line order.
  size_t at = 0;
  for (const char *line : expected) {
    size_t found = r.output.find(std::string(line) + "\n", at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << r.output;
    if (found != std::string::npos) at = found;
  }
  // Exactly six newlines means the six error lines and no other output.
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 6) << r.output;
  EXPECT_FALSE(fs::exists(path("bad.zx")));
}

// A name far from every known one gets no suggestion; a wrong declaration
// is reported once, not again at each use of its name.
TEST_F(AssemblerTest, NoSuggestionForStrangersNoRepeatForBadDeclarations) {
  RunResult r = assemble("process main\n    qqqqqqqq\n.global big[0]\n    push big\n    push big+1\n", "bad");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("bad.zasm:2: error: unknown mnemonic 'qqqqqqqq'\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("bad.zasm:3: error: array size must be"), std::string::npos) << r.output;
  // No message quotes 'big', so neither use is reported as an undefined name.
  EXPECT_EQ(r.output.find("'big'"), std::string::npos) << r.output;
  EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 2) << r.output;
}

// The listed tables, checked at entries worked out from the instruction
// set and the built-in list: push is code 1 with one operand, init_private
// takes any number, exit is built-in 67 with two arguments, a double name
// is printed whole.
TEST_F(AssemblerTest, ListsItsTables) {
  // Each line is "code name operands", with "any" for a variable count.
  RunResult ops = run("--list-opcodes");
  ASSERT_EQ(ops.status, 0) << ops.output;
  for (const char *line : {"0 nop 0\n", "1 push 1\n", "23 jump 1\n", "33 init_private any\n", "125 param_to_half 0\n"})
    EXPECT_NE(ops.output.find(line), std::string::npos) << line << ops.output;
  // 126 lines, as many as codes 0 to 125.
  EXPECT_EQ(std::count(ops.output.begin(), ops.output.end(), '\n'), 126);
  RunResult bis = run("--list-builtins");
  ASSERT_EQ(bis.status, 0) << bis.output;
  // load_map/pcx is the entry listed under a double name.
  for (const char *line : {"1 key 1\n", "67 exit 2\n", "73 load_map/pcx 1\n", "165 force_pal 1\n"})
    EXPECT_NE(bis.output.find(line), std::string::npos) << line << bis.output;
  EXPECT_EQ(std::count(bis.output.begin(), bis.output.end(), '\n'), 166);
}

// Lists both the plain file and the file with an engine attached, so -d must find the program
// behind a trailer too; the pooled literal must appear quoted.
TEST_F(AssemblerTest, DisassemblerListsTheCode) {
  ASSERT_EQ(assemble(LAYOUT_SOURCE).status, 0);
  write_bytes(path("engine"), "pretend engine");
  ASSERT_EQ(assemble(LAYOUT_SOURCE, "game", "--attach '" + path("engine").string() + "'").status, 0);
  for (const char *file : {"prog.zx", "game.zx"}) {
    RunResult r = run("-d '" + path(file).string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char *text : {"start_ip", "1646", "proc_type", "init_private", "push2", "push_local",
                             "create", "builtin", "exit", "end", "nop", "return", "\"hey\""})
      EXPECT_NE(r.output.find(text), std::string::npos) << file << " lacks " << text << "\n" << r.output;
  }
}

// Truncations run from an empty file up to five bytes short of the whole. 641 is one byte short of
// the header's end at 602 + 40. The cases also include 5000 bytes of filler and a short file that
// ends in trailer bytes. Each must end with status 1 and an error message.
TEST_F(AssemblerTest, DisassemblerRejectsDamagedFiles) {
  ASSERT_EQ(assemble(LAYOUT_SOURCE).status, 0);
  Bytes whole = read_bytes(path("prog.zx"));
  std::vector<std::string> damaged;
  for (size_t len : {size_t(0), size_t(2), size_t(100), size_t(641), whole.size() - 5})
    damaged.emplace_back(whole.begin(), whole.begin() + (long)len);
  damaged.push_back(std::string(5000, 'x'));
  // sizeof trailer - 1 drops the literal's closing NUL, so the file ends exactly in "QZ".
  const char trailer[] = "garbage ending in a trailer\xff\xff\xff\x7f\x01\x00\x00\x00QZ";
  damaged.emplace_back(trailer, sizeof trailer - 1);
  for (const std::string &bytes : damaged) {
    write_bytes(path("damaged"), bytes);
    RunResult r = run("-d '" + path("damaged").string() + "'");
    EXPECT_EQ(r.status, 1) << "length " << bytes.size() << ": " << r.output;
    EXPECT_NE(r.output.find("error"), std::string::npos) << r.output;
  }
}

// The listing of the assembled sample must show its "hello" literal and the exit built-in.
TEST_F(AssemblerTest, SampleProgramAssembles) {
  std::string sample = std::string(ZOX_TEST_PROGRAMS) + "/hello.zasm";
  RunResult r = run("'" + sample + "' -o '" + path("hello.zx").string() + "'");
  ASSERT_EQ(r.status, 0) << r.output;
  RunResult listing = run("-d '" + path("hello.zx").string() + "'");
  EXPECT_NE(listing.output.find("\"hello\""), std::string::npos) << listing.output;
  EXPECT_NE(listing.output.find("exit"), std::string::npos) << listing.output;
}

// The engine runs the sample in both forms: it prints the message given to
// exit and ends with the status given to it.
TEST_F(AssemblerTest, EngineRunsTheSample) {
  // The test is skipped, not failed, when no engine binary exists at ZOX_ENGINE.
  if (!fs::exists(ZOX_ENGINE)) GTEST_SKIP() << "no engine at " << ZOX_ENGINE;
  std::string sample = std::string(ZOX_TEST_PROGRAMS) + "/hello.zasm";
  std::string out = path("hello.zx").string(), game = path("hello").string();
  ASSERT_EQ(run("'" + sample + "' -o '" + out + "'").status, 0);
  // The same sample is built twice: a plain program file passed to the engine, and a game with the
  // engine attached that runs on its own.
  ASSERT_EQ(run("'" + sample + "' -o '" + game + "' --attach '" + ZOX_ENGINE + "'").status, 0);
  // The dummy SDL drivers let the engine start without a display or sound device.
  const std::string env = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ";
  for (const std::string &command : {env + "'" + ZOX_ENGINE + "' '" + out + "'", env + "'" + game + "'"}) {
    RunResult r = run_command(command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.output;
    // The sample passes "hello" to exit, so the message must show in the merged output.
    EXPECT_NE(r.output.find("hello"), std::string::npos) << command << "\n" << r.output;
  }
}

}  // namespace
