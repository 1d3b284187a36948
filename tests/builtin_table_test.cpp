// The built-in table: registration checks, the argument count the
// dispatcher demands, and the stack balance of every registered built-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/subsystems.h"
#include "support/inproc.h"
#include "support/resource_fixture.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"

namespace {

class BuiltinTable : public ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    // A process area of 40-word blocks, the caller being the first process.
    mem[HDR_ILOC] = 20000;
    mem[HDR_ILOC_PUB_LEN] = 40;
    mem[HDR_PRIV_LEN] = 0;
    mem[HDR_IMEM] = 30000;
    vm_init();
    id = id_start;
    reset_all_subsystems();  // every table empty, every built-in registered
  }
  // Runs built-in `code` on `n` zero arguments pushed above a guard value;
  // returns the stack depth it leaves above the guard.
  int32_t depth_after(int code, int n) {
    sp = 0;
    pila[++sp] = 12345;  // guard: must survive every call
    for (int i = 0; i < n; i++) pila[++sp] = 0;
    mem[kCodeWord] = code;
    ip = kCodeWord;
    function();
    EXPECT_EQ(pila[1], 12345) << fname[code];
    return sp - 1;
  }
};

TEST_F(BuiltinTable, EveryBuiltRowIsRegistered) {
  EXPECT_NO_THROW(check_builtins_registered());
}

TEST_F(BuiltinTable, EveryRegisteredBuiltinLeavesOneResultInPlaceOfItsArguments) {
  ignore_errors = true;  // errors on zero arguments give their fallback result
  testing::internal::CaptureStdout();
  int checked = 0;
  for (int code = 0; code < NUM_BUILTINS; code++) {
    const BuiltinInfo &row = builtin_info[code];
    if (row.state == bs_absent) continue;
    if (code == bi_exit) continue;  // ends the run; checked below
    int n = row.state == bs_none ? 2 : row.args;
    // Without effect: whatever was pushed stays; else one result.
    int expected = row.state == bs_none ? n : 1;
    EXPECT_EQ(depth_after(code, n), expected) << fname[code];
    checked++;
  }
  testing::internal::GetCapturedStdout();
  EXPECT_GT(checked, 90);
}

TEST_F(BuiltinTable, ExitEndsTheRunWithTheProgramsStatus) {
  testing::internal::CaptureStdout();
  try {
    depth_after(bi_exit, 2);
    ADD_FAILURE() << "exit returned";
  } catch (const EngineExit &x) {
    EXPECT_EQ(x.status, 0);
  }
  testing::internal::GetCapturedStdout();
}

// The registration refuses rows that disagree with the table.
TEST_F(BuiltinTable, RegistrationRefusesRowsThatDisagreeWithTheTable) {
  static void (*const other)() = [] {};
  struct Case {
    const char *what;
    BuiltinOwner owner;
    Builtin code;
  };
  std::vector<Case> cases = {
      {"does not own it", own_render, bi_abs},
      {"registered twice", own_vm, bi_abs},  // already bound to the vm's handler
  };
  // A row still absent, while there is one, registered by its own owner.
  for (int code = 0; code < NUM_BUILTINS; code++)
    if (builtin_info[code].state == bs_absent) {
      cases.push_back({"listed as absent", builtin_info[code].owner, (Builtin)code});
      break;
    }
  for (const auto &c : cases) {
    BuiltinRow rows[] = {{c.code, other}};
    testing::internal::CaptureStdout();
    EXPECT_THROW(register_builtins(c.owner, rows), EngineExit) << c.what;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.what), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("(") + fname[c.code] + ", code " + std::to_string(c.code) + ")"),
              std::string::npos)
        << out;
  }
}

TEST_F(BuiltinTable, StartUpCheckNamesABuiltRowWithoutHandler) {
  builtin_fn saved = builtin_table[bi_rand];
  builtin_table[bi_rand] = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_THROW(check_builtins_registered(), EngineExit);
  std::string out = testing::internal::GetCapturedStdout();
  builtin_table[bi_rand] = saved;
  EXPECT_NE(out.find("not registered (rand, code 21)"), std::string::npos) << out;
}

// The names, the codes and the argument counts agree with the language's
// list (a literal transcription of a sample of rows).
TEST(BuiltinNames, SampleRows) {
  const struct {
    Builtin code;
    int number;
    const char *name;
    int args;
  } rows[] = {{bi_signal, 0, "signal", 2},         {bi_load_pcm, 37, "load_pcm/wav", 2},
              {bi_map_block_copy, 63, "map_block_copy", 9}, {bi_exit, 67, "exit", 2},
              {bi_load_map, 73, "load_map/pcx", 1}, {bi_unload_map, 75, "unload_map/pcx", 1},
              {bi_sort, 112, "sort", 6},           {bi_force_pal, 165, "force_pal", 1}};
  for (const auto &r : rows) {
    EXPECT_EQ((int)r.code, r.number);
    EXPECT_STREQ(fname[r.code], r.name);
    EXPECT_EQ(builtin_info[r.code].args, r.args) << r.name;
  }
  EXPECT_EQ(builtin_by_name("load_pcx"), bi_load_map);
  EXPECT_EQ(builtin_by_name("unload_wav"), bi_unload_pcm);
}

// Too few arguments: the underflow fault names the builtin instruction.
struct ShortCase {
  const char *name;
  const char *body;  // main's code after its proc_type
  int builtin_offset;  // words from main's start to the builtin instruction
  int depth;
};
class TooFewArguments : public testing::TestWithParam<ShortCase> {};
TEST_P(TooFewArguments, StopWithTheUnderflowLine) {
  const ShortCase &c = GetParam();
  InProcessResult res = run_source_in_process(std::string("process main\n") + c.body + "\n");
  EXPECT_EQ(res.status, 26) << res.out;
  std::string line = "\nError: Stack underflow: depth " + std::to_string(c.depth) + " (instruction at " +
                     std::to_string(mem[HDR_START_IP] + c.builtin_offset) + ")";
  EXPECT_NE(res.out.find(line), std::string::npos) << res.out;
}
INSTANTIATE_TEST_SUITE_P(
    All, TooFewArguments,
    testing::Values(ShortCase{"exit_on_empty_stack", "    builtin exit", 2, 0},
                    ShortCase{"fget_dist_with_one", "    push 1\n    builtin fget_dist", 4, 1},
                    ShortCase{"strcpy_with_one_dropped", "    push 1\n    builtin_drop strcpy", 4, 1}),
    [](const testing::TestParamInfo<ShortCase> &i) { return std::string(i.param.name); });

// A fault raised while a built-in or an instruction runs names the address
// of that instruction: main's proc_type takes 2 words and each push 2, so
// the instruction after one push is at main's start + 4, after two at + 6.
struct InstrFaultCase {
  const char *name;
  const char *body;
  const char *what;
  int offset;
};
class FaultsNameTheInstruction : public testing::TestWithParam<InstrFaultCase> {};
TEST_P(FaultsNameTheInstruction, AtItsOwnAddress) {
  const InstrFaultCase &c = GetParam();
  InProcessResult res = run_source_in_process(std::string("process main\n") + c.body + "\n");
  EXPECT_EQ(res.status, 26) << res.out;
  std::string line = std::string("\nError: ") + c.what + " (instruction at " +
                     std::to_string(mem[HDR_START_IP] + c.offset) + ")";
  EXPECT_NE(res.out.find(line), std::string::npos) << res.out;
}
INSTANTIATE_TEST_SUITE_P(
    All, FaultsNameTheInstruction,
    testing::Values(
        InstrFaultCase{"string_in_builtin", "    push 2000000000\n    builtin strlen",
                       "String outside memory at address 2000000000", 4},
        InstrFaultCase{"string_in_dropped_builtin", "    push 2000000000\n    builtin_drop strupr",
                       "String outside memory at address 2000000000", 4},
        InstrFaultCase{"memory_in_builtin", "    push 2000000001\n    builtin get_dist",
                       "Process block outside memory at address 2000000001", 4},
        InstrFaultCase{"string_in_instruction", "    push 2000000000\n    str_len",
                       "String outside memory at address 2000000000", 4},
        InstrFaultCase{"string_in_comparison", "    push 7\n    push 2000000000\n    str_eq",
                       "String outside memory at address 2000000000", 6}),
    [](const testing::TestParamInfo<InstrFaultCase> &i) { return std::string(i.param.name); });

}  // namespace
