// The translated loop against the plain one: compiler-shaped sequences (each
// fused family, with globals and locals), faults inside fused sequences,
// stores into the code a sequence covers, jumps into the middle of one, and
// code run outside the translated area. Every program runs on both loops and
// must give the same status, output and results, which are also checked
// against values worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/inproc.h"
#include "support/run.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"

namespace {

constexpr int32_t R = W_FIRST_GLOBAL;  // r[0..7]: the program's first globals

struct Outcome {
  InProcessResult res;
  std::vector<int32_t> r;  // r[0..7] afterwards
};

Outcome run_on(bool plain, const std::string &source) {
  bool saved = vm_plain_loop;
  vm_plain_loop = plain;
  Outcome run{run_source_in_process(source), {}};
  vm_plain_loop = saved;
  if (mem) run.r.assign(mem + R, mem + R + 8);
  return run;
}

// What a run printed from its first error line on (the start-up lines
// before it depend on what earlier runs of the test binary set up).
std::string error_lines(const std::string &out) {
  size_t at = out.find("\nError");
  return at == std::string::npos ? "" : out.substr(at);
}

// Runs `body` in a main process (locals v[0..3] at offset 39) on both loops;
// fails unless they agree, and returns the translated run.
Outcome both(const std::string &body, const std::string &data = "") {
  std::string source = ".global r[8]\n" + data + "\n.local v[4]\nprocess main\n    params 0\n" + body +
                       "\n    push \"\"\n    push 0\n    builtin exit\n";
  Outcome plain = run_on(true, source);
  Outcome translated = run_on(false, source);
  EXPECT_EQ(plain.res.status, translated.res.status) << body;
  EXPECT_EQ(error_lines(plain.res.out), error_lines(translated.res.out)) << body;
  EXPECT_EQ(plain.r, translated.r) << body;
  return translated;
}

struct SequenceCase {
  const char *name;
  const char *body;
  std::vector<int32_t> r;  // expected r[0..]
};
class TranslatedSequences : public testing::TestWithParam<SequenceCase> {};
TEST_P(TranslatedSequences, GiveTheHandWorkedResults) {
  Outcome run = both(GetParam().body);
  ASSERT_EQ(run.res.status, 0) << run.res.out;
  for (size_t i = 0; i < GetParam().r.size(); i++) EXPECT_EQ(run.r[i], GetParam().r[i]) << "r[" << i << "]";
}
INSTANTIATE_TEST_SUITE_P(
    Families, TranslatedSequences,
    testing::Values(
        // source + binop, with each source
        SequenceCase{"const_binops", "push r\n push 17\n push 5\n rem\n push 3\n mul\n push 4\n sub\n store_drop", {2}},
        SequenceCase{"global_binop", "push r+1\n push 40\n store_drop\n push r\n push 2\n push_global r+1\n add\n store_drop",
                     {42, 40}},
        SequenceCase{"local_binop",
                     "push_local_addr v\n push 9\n store_drop\n push r\n push 100\n push_local v\n quo\n store_drop", {11}},
        SequenceCase{"shifts_and_bits", "push r\n push -64\n push 3\n shr\n push 2\n shl\n push 5\n xor\n store_drop", {-27}},
        // compare and branch: a loop counting to 5 with a global and a local
        SequenceCase{"global_loop",
                     "top: push_global r\n push 5\n lt\n jump_false out\n push r\n post_inc\n drop\n jump top\nout:", {5}},
        SequenceCase{"local_loop",
                     "top: push r+1\n push_local v\n push 3\n ge\n store_drop\n push_global r+1\n jump_false more\n jump out\n"
                     "more: push_local_addr v\n pre_inc\n drop\n jump top\nout: push r\n push_local v\n store_drop",
                     {3, 1}},
        // source + compound assignment + drop, and compound assignment + drop
        SequenceCase{"set_drops",
                     "push r\n push 7\n store_drop\n push r\n push 5\n mul_set\n drop\n push r\n push_global r\n add_set\n drop\n"
                     "push r+1\n push 1\n push 4\n shl\n or_set\n drop",
                     {70, 16}},
        // increments by a global's and a local's address
        SequenceCase{"increments",
                     "push r\n pre_dec\n drop\n push r\n post_dec\n drop\n push_local_addr v+1\n post_inc\n drop\n"
                     "push r+1\n push_local v+1\n store_drop",
                     {-2, 1}},
        // a loop's step and its jump back, by a global's and a local's
        // address: r counts up to 3 (r+2 counts the passes), then v down
        // from 10 to 7; the step of r+1 never runs
        SequenceCase{"step_and_jump",
                     "push_local_addr v\n push 10\n store_drop\n"
                     "top: push_global r\n push 3\n lt\n jump_false mid\n push r+2\n pre_inc\n drop\n"
                     "push r\n post_inc\n drop\n jump top\n"
                     "mid: push_local v\n push 7\n gt\n jump_false out\n push_local_addr v\n pre_dec\n drop\n jump mid\n"
                     "push r+1\n pre_dec\n drop\n jump top\n"
                     "out: push r+3\n push_local v\n store_drop",
                     {3, 0, 3, 7}},
        // array element addresses and loads
        SequenceCase{"index_and_load",
                     "push r+4\n push 33\n store_drop\n push r+1\n push 2\n store_drop\n push r\n push_global r+1\n"
                     "index 2\n push 10\n add_set\n drop\n push r+2\n push r+2\n push_global r+1\n load_indexed\n store_drop",
                     {0, 2, 43, 0, 43}},
        // statements: X = source op constant, conditions on a constant,
        // element addresses and values
        SequenceCase{"assignments",
                     "push r+1\n push 47\n store_drop\n push r\n push_global r+1\n push 10\n rem\n store_drop\n"
                     "push_local_addr v\n push_global r+1\n push 3\n shl\n store_drop\n"
                     "push r+2\n push_local v\n push -5\n quo\n store_drop\n push r+3\n push 6\n push 7\n mul\n store_drop",
                     {7, 47, -75, 42}},
        SequenceCase{"elements",
                     "push r+5\n push 12\n store_drop\n push r+1\n push 3\n store_drop\n"
                     "push r+2\n push_global r+1\n index 1\n push 8\n add_set\n drop\n"
                     "push r\n push r+2\n push_global r+1\n load_indexed\n store_drop",
                     {20, 3, 0, 0, 0, 20}},
        SequenceCase{"element_sets",
                     "push r+4\n push 10\n store_drop\n push r+1\n push 2\n store_drop\n"
                     "push r+2\n push_global r+1\n index 1\n push_global r+1\n sub_set\n drop\n"
                     "push_local_addr v\n push r+2\n push_global r+1\n load_indexed\n add_set\n drop\n"
                     "push r+2\n push_local v\n index 0\n push 5\n add_set\n drop\n"
                     "push r+3\n push r\n push 4\n load_indexed\n sub_set\n drop\n push r\n push_local v\n store_drop",
                     {8, 2, 5, -8, 8}},
        SequenceCase{"jump_into_a_sequence", "push r\n push 10\n jump mid\n push 7\nmid: push 3\n sub\n store_drop", {7}}),
    [](const testing::TestParamInfo<SequenceCase> &i) { return std::string(i.param.name); });

// The words a statement leaves just above the top are read back as
// parameters (params 0 starts them at the first word above the top): a
// fused statement leaves them as its single instructions do.
struct AboveTopCase {
  const char *name;
  const char *body;             // presets, then the statement, stack empty after it
  std::vector<int32_t> words;   // the words above the top, worked out by hand
};
class WordsAboveTheTop : public testing::TestWithParam<AboveTopCase> {};
TEST_P(WordsAboveTheTop, AreTheSingleInstructionsOnes) {
  std::string body = std::string(GetParam().body) + "\n    params 0\n";
  for (size_t i = 0; i < GetParam().words.size(); i++) body += "    param_to_local v+" + std::to_string(i) + "\n";
  for (size_t i = 0; i < GetParam().words.size(); i++)
    body += "    push r+" + std::to_string(4 + i) + "\n    push_local v+" + std::to_string(i) + "\n    store_drop\n";
  Outcome run = both(body);
  ASSERT_EQ(run.res.status, 0) << run.res.out;
  EXPECT_EQ(std::vector<int32_t>(run.r.begin() + 4, run.r.begin() + 4 + (long)GetParam().words.size()), GetParam().words);
}
INSTANTIATE_TEST_SUITE_P(
    Families, WordsAboveTheTop,
    testing::Values(
        // 3 < 5 leaves 1 where 3 was and 5 above it
        AboveTopCase{"compare_and_branch", "push r+1\n push 3\n store_drop\n push_global r+1\n push 5\n lt\n jump_false l\nl:",
                     {1, 5}},
        // r = 47 % 10: the address, the result where 47 was, then 10
        AboveTopCase{"assignment", "push r+1\n push 47\n store_drop\n push r\n push_global r+1\n push 10\n rem\n store_drop",
                     {R, 7, 10}},
        // &r[2 + 3]: the element's address where r+2 was, the index above it
        AboveTopCase{"element_address", "push r+1\n push 3\n store_drop\n push 7\n push 9\n drop\n drop\n"
                     "push r+2\n push_global r+1\n index 1\n drop",
                     {R + 5, 3}},
        // r++ and the jump back: the old value where the address was
        AboveTopCase{"step_and_jump", "push r+1\n push 41\n store_drop\n push r+1\n post_inc\n drop\n jump l\nl:", {41}},
        // r[2 + 3] read: its value, then the index
        AboveTopCase{"element_value",
                     "push r+1\n push 3\n store_drop\n push r+5\n push 12\n store_drop\n"
                     "push r+2\n push_global r+1\n load_indexed\n drop",
                     {12, 3}},
        // r[2 + 3] += 8: the new value where the address was, then 8
        AboveTopCase{"element_set",
                     "push r+1\n push 3\n store_drop\n push r+5\n push 12\n store_drop\n"
                     "push r+2\n push_global r+1\n index 1\n push 8\n add_set\n drop",
                     {20, 8}},
        // r += r[1 + 3]: the new value, the element's value where its base was, the index
        AboveTopCase{"set_from_element",
                     "push r\n push 100\n store_drop\n push r+1\n push 3\n store_drop\n push r+4\n push 5\n store_drop\n"
                     "push r\n push r+1\n push_global r+1\n load_indexed\n add_set\n drop",
                     {105, 5, 3}}),
    [](const testing::TestParamInfo<AboveTopCase> &i) { return std::string(i.param.name); });

// Faults in the second or later instruction of a fused sequence name that
// instruction's address, as the plain loop does. `bad` labels it.
struct FusedFaultCase {
  const char *name;
  const char *body;
  const char *what;  // the fault line up to the address
};
class TranslatedFaults : public testing::TestWithParam<FusedFaultCase> {};
TEST_P(TranslatedFaults, NameTheFaultingInstruction) {
  Outcome run = both(GetParam().body, ".global where = bad");  // the word after r[8]
  EXPECT_EQ(run.res.status, 26);
  std::string line = std::string("Error: ") + GetParam().what + " (instruction at " + std::to_string(mem[R + 8]) + ")";
  EXPECT_NE(run.res.out.find(line), std::string::npos) << line << "\n" << run.res.out;
}
INSTANTIATE_TEST_SUITE_P(
    Families, TranslatedFaults,
    testing::Values(
        FusedFaultCase{"push_then_global", "push 1\nbad: push_global 2000000000\n drop", "Memory access out of range at address 2000000000"},
        FusedFaultCase{"set_after_global", "push 2000000000\n nop\n push_global r\nbad: add_set\n drop",
                       "Memory access out of range at address 2000000000"},
        FusedFaultCase{"branch_target", "push_global r\n push 5\n ge\nbad: jump_false -5", "Jump out of memory to address -5"},
        FusedFaultCase{"load_indexed", "push_global r\n push 2000000007\nbad: load_indexed",
                       "Memory access out of range at address 2000000007"},
        FusedFaultCase{"assign_outside", "push 2000000000\n push_global r\n push 3\n add\nbad: store_drop",
                       "Memory access out of range at address 2000000000"},
        FusedFaultCase{"assign_from_outside", "push r\nbad: push_global 2000000000\n push 3\n add\n store_drop",
                       "Memory access out of range at address 2000000000"},
        FusedFaultCase{"condition_outside", "bad: push_global -4\n push 3\n lt\n jump_false 0",
                       "Memory access out of range at address -4"},
        FusedFaultCase{"condition_jump", "push_local v\n push 3\n gt\nbad: jump_false -9", "Jump out of memory to address -9"},
        FusedFaultCase{"element_outside", "push r\n push 2000000000\n push_global r\nbad: load_indexed",
                       "Memory access out of range at address 2000000000"},
        FusedFaultCase{"load_then_set", "push r\n push 2000000000\n push_global r\nbad: load_indexed\n add_set\n drop",
                       "Memory access out of range at address 2000000000"},
        FusedFaultCase{"load_set_target", "push -3\n push r\n push 1\n load_indexed\nbad: add_set\n drop",
                       "Memory access out of range at address -3"},
        FusedFaultCase{"step_outside", "push 2000000000\nbad: post_inc\n drop\n jump 0",
                       "Memory access out of range at address 2000000000"},
        FusedFaultCase{"step_jump", "push r\n pre_dec\n drop\nbad: jump -7", "Jump out of memory to address -7"},
        FusedFaultCase{"local_step_jump", "push_local_addr v\n post_inc\n drop\nbad: jump 2000000000",
                       "Jump out of memory to address 2000000000"},
        FusedFaultCase{"index_then_set", "push 2000000000\n push_global r\n index 4\n push 1\nbad: add_set\n drop",
                       "Memory access out of range at address 2000000000"}),
    [](const testing::TestParamInfo<FusedFaultCase> &i) { return std::string(i.param.name); });

TEST(TranslatedFaults, DivisionByZeroInsideASequence) {
  for (const char *body : {"push_global r\n push 0\n rem", "push r\n push_global r\n push 0\n rem\n store_drop"}) {
    Outcome run = both(body);
    EXPECT_EQ(run.res.status, 26);
    EXPECT_NE(run.res.out.find("\nError 250 (op_rem)"), std::string::npos) << run.res.out;
  }
}

// An ignored division error inside an assignment (x = a op b) or an
// arithmetic set (x += a op b) takes the plain loop's fallback values: 0 for
// a zero divisor, the wrapped quotient and a zero remainder for the overflow.
TEST(TranslatedFaults, IgnoredDivisionErrorsInsideStatements) {
  struct Case {
    const char *body;
    std::pair<int, int32_t> expect[3];  // word r+k and its value
  };
  const Case cases[] = {
      {"push r\n push_global r+1\n push 0\n quo\n store_drop\n"
       "push r+2\n push -2147483648\n push -1\n quo\n store_drop\n"
       "push r+3\n push 9\n push -1\n rem\n store_drop",
       {{0, 0}, {2, INT32_MIN}, {3, 0}}},
      {"push r\n push 40\n store_drop\n push r\n push 9\n push 0\n quo\n sub_set\n drop\n"
       "push r+1\n push -2147483648\n push -1\n quo\n add_set\n drop\n"
       "push r+2\n push 5\n store_drop\n push r+2\n push 9\n push -1\n rem\n add_set\n drop",
       {{0, 40}, {1, INT32_MIN}, {2, 5}}},
  };
  for (const Case &c : cases) {
    Outcome run = both(c.body, ".ignore_errors");
    ASSERT_EQ(run.res.status, 0) << run.res.out;
    for (auto [k, v] : c.expect) EXPECT_EQ(run.r[k], v) << c.body << "\nword r+" << k;
  }
}

// A full stack makes the pushes of a statement fault where the plain loop's
// would: the overflow of the first push that has no room.
TEST(TranslatedFaults, FullStackInsideAStatement) {
  for (const char *body : {"top: push 1\n push r+1\n push_global r\n push 3\n add\n store_drop\n push 9\n jump top",
                           "top: push 1\n push r\n post_inc\n drop\n jump top"}) {
    Outcome run = both(body);
    EXPECT_EQ(run.res.status, 26);
    EXPECT_NE(run.res.out.find("Error: Stack overflow!"), std::string::npos) << run.res.out;
  }
}

// A compound assignment that rewrites the very next instruction of its own
// fused sequence: the drop after it becomes an add (28 - 16 = 12), so the
// 100 below is added instead of the result being dropped.
TEST(TranslatedCodeWrites, AStoreIntoItsOwnSequenceRunsTheNewInstruction) {
  for (const char *body : {"push r\n push 100\n push d\n push -16\n add_set\nd: drop\n store_drop",
                           "push r\n push 100\n push d\n nop\n push -16\n add_set\nd: drop\n store_drop"}) {
    Outcome run = both(body);
    EXPECT_EQ(run.r[0], 100 + 12) << body;
  }
}

// Fast paths that store and then drop: a store into the sequence's own
// drop runs what it wrote there, with the stored value on the stack. -16
// makes the drop an add (12 + 100); one less makes it an end.
TEST(TranslatedCodeWrites, AFastPathStoreIntoItsOwnDropRunsTheNewInstruction) {
  struct Case {
    const char *body;
    int32_t r0;
  };
  for (const Case &c : {
           Case{"push r\n push 100\n push d\n push 0\n index 1\n push -16\n add_set\nd: drop\n store_drop", 112},
           Case{"push r\n push 100\n push d\n push g\n push 0\n load_indexed\n add_set\nd: drop\n store_drop", 112},
           Case{"push r\n push 100\n push d\n pre_dec\nd: drop\n store_drop", 0},
           Case{"push r\n push 100\n push d\n post_dec\nd: drop\n store_drop", 0},
       }) {
    Outcome run = both(c.body, ".global g = -16");
    EXPECT_EQ(run.r[0], c.r0) << c.body;
  }
}

// A loop's step whose address is the jump after it: the decrement makes
// the jump (23) a skip (22), which ignores its operand, so the statement
// after it runs; the increment makes it a jump_false (24), which pops the 1
// below and goes on. A step whose address is its own drop: it becomes an
// end, which leaves r as it was.
TEST(TranslatedCodeWrites, AStepIntoItsOwnJumpRunsTheNewInstruction) {
  for (const char *body : {"push d\n pre_dec\n drop\nd: jump out\n push r\n push 5\n store_drop\nout:",
                           "push 1\n push d\n post_inc\n drop\nd: jump out\n push r\n push 5\n store_drop\nout:"}) {
    Outcome run = both(body);
    EXPECT_EQ(run.res.status, 0) << body << run.res.out;
    EXPECT_EQ(run.r[0], 5) << body;
  }
  Outcome run = both("push r\n push 100\n push d\n pre_dec\nd: drop\n jump st\nst: store_drop");
  EXPECT_EQ(run.r[0], 0);
}

// The program reads its own code as it was loaded: translating changes
// nothing in memory.
TEST(TranslatedCodeWrites, CodeReadsGiveTheLoadedWords) {
  Outcome run = both("here: push r\n push_global here+1\n push_global here\n push 255\n and\n push 8\n shl\n add\n store_drop");
  // push_global here+1 reads the operand of the first push (r's address),
  // plus the low byte of push (1) shifted by 8.
  EXPECT_EQ(run.r[0], R + 256);
}

// Code stored in a global runs on the plain loop and comes back.
TEST(TranslatedCodeWrites, CodeOutsideTheCodeAreaRuns) {
  Outcome run = both("push r\n push 1\n jump g\nback: store_drop", ".global g = 1, 99, 12, 23, back");
  EXPECT_EQ(run.r[0], 100);
}

// Function prologues: params and the param_to_local after it run as one
// handler. Each case calls `f` from main (its locals are v[0..3] too) and
// reads the results main or f left in r.
struct PrologueCase {
  const char *name;
  const char *call;      // main's part
  const char *function;  // f's code after `function f`
  std::vector<int32_t> r;
};
class FusedPrologues : public testing::TestWithParam<PrologueCase> {};
TEST_P(FusedPrologues, TakeTheArgumentsTheInstructionsTake) {
  Outcome run = both(std::string(GetParam().call) + "\n jump done\nfunction f\n" + GetParam().function + "\ndone:");
  ASSERT_EQ(run.res.status, 0) << run.res.out;
  for (size_t i = 0; i < GetParam().r.size(); i++) EXPECT_EQ(run.r[i], GetParam().r[i]) << "r[" << i << "]";
}
INSTANTIATE_TEST_SUITE_P(
    Parameters, FusedPrologues,
    testing::Values(
        PrologueCase{"one", "push r\n push 5\n create f\n store_drop",
                     "params 1\n param_to_local v\n push_local v\n push 3\n mul\n return", {15}},
        PrologueCase{"two", "push r\n push 7\n push 8\n create f\n store_drop",
                     "params 2\n param_to_local v\n param_to_local v+1\n push_local v\n push 10\n mul\n"
                     "push_local v+1\n add\n return",
                     {78}},
        PrologueCase{"four_in_any_order", "push r\n push 1\n push 2\n push 3\n push 4\n create f\n store_drop",
                     "params 4\n param_to_local v+3\n param_to_local v\n param_to_local v+2\n param_to_local v+1\n"
                     "push_local v+3\n push 1000\n mul\n push_local v\n push 100\n mul\n add\n"
                     "push_local v+1\n push 10\n mul\n add\n push_local v+2\n add\n return",
                     {1243}},
        // five parameters: four fused, the fifth alone; the same local twice
        PrologueCase{"five_and_a_repeat", "push r\n push 1\n push 2\n push 3\n push 4\n push 5\n create f\n store_drop",
                     "params 5\n param_to_local v\n param_to_local v+1\n param_to_local v+2\n param_to_local v+1\n"
                     "param_to_local v+3\n push_local v\n push 1000\n mul\n push_local v+1\n push 100\n mul\n add\n"
                     "push_local v+2\n push 10\n mul\n add\n push_local v+3\n add\n return",
                     {1435}},
        // a parameter taken by param_to_addr after the fused one
        PrologueCase{"then_param_to_addr", "push r\n push 4\n push 5\n create f\n store_drop",
                     "params 2\n param_to_local v\n push r+1\n param_to_addr\n push_local v\n return", {4, 5}},
        // targets outside the words of the block after param_next run as
        // the single instructions: past the block (100), and the process
        // type word (2)
        PrologueCase{"past_its_own_block", "push r\n push 9\n create f\n store_drop",
                     "params 1\n param_to_local 100\n push_local 100\n push 2\n add\n return", {11}},
        PrologueCase{"second_past_its_own_block", "push r\n push 3\n push 4\n create f\n store_drop",
                     "params 2\n param_to_local v\n param_to_local 100\n push_local v\n push 10\n mul\n"
                     "push_local 100\n add\n return",
                     {34}},
        PrologueCase{"into_proc_type", "push r\n push 9\n create f\n store_drop",
                     "params 1\n param_to_local proc_type\n push_local proc_type\n push 1\n add\n return", {10}},
        // a parameter into param_next (offset 6): the next one is taken from
        // the index it gave, 1, which holds the 1 itself; f then stores both
        // locals and ends with its result below the stack's first value
        PrologueCase{"into_param_next", "push 1\n push 11\n push 22\n create f",
                     "params 3\n param_to_local 6\n param_to_local v\n param_to_local v+1\n"
                     "push r\n push_local v\n store_drop\n push r+1\n push_local v+1\n store_drop\n push 0\n return",
                     {1, 11}},
        // the first call makes fa's operand point at fb, so the second
        // call's first argument (22, skip) is written over fb: fb no longer
        // takes the second argument, v+1 keeps its template value, and the
        // result takes the place below the arguments (main pushed a 0 there)
        PrologueCase{"into_its_own_code",
                     "push 5\n push 6\n create f\n drop\n push r+2\n push_global r+1\n store_drop\n"
                     "push 0\n push 22\n push 7\n create f\n drop",
                     "params 2\nfa: param_to_local v\nfb: param_to_local v+1\n push r+1\n push_local v+1\n store_drop\n"
                     "push fa+1\n push fb\n push_id\n sub\n store_drop\n push 0\n return",
                     {0, 0, 6}}),
    [](const testing::TestParamInfo<PrologueCase> &i) { return std::string(i.param.name); });

// Too few values on the stack for a prologue: the parameter instruction
// faults with the index it would read, on both loops.
TEST(FusedPrologues, TooFewArgumentsFault) {
  Outcome run = both("create f\n jump done\nfunction f\n params 3\n param_to_local v\n return\ndone:");
  EXPECT_EQ(run.res.status, 26);
  EXPECT_NE(run.res.out.find("Error: Parameter outside the stack: index -2"), std::string::npos) << run.res.out;
}

// Writes that start below the code area and run on into it, by a string
// instruction or a built-in: `apply` (the first word of the code) is a
// subtraction with its drop, run once, rewritten, run again. Between `s` and
// `apply` lie s's word and the 39-word template, so the 161st byte written
// from s is apply's opcode byte. "*" (42, add_set) written there gives
// 100 - 5 + 5; str_extend pads with spaces up to that byte and puts its NUL
// there (0, nop), so the second pass only drops: 100 - 5. The file read by
// fread and load holds 160 zero bytes, then the word 42. The template is
// overwritten too, which no process created later in this program uses.
struct RunIntoCodeCase {
  const char *name;
  const char *write;  // the instruction or built-in and what it needs
  int32_t expected;
};
class WritesFromBelow : public testing::TestWithParam<RunIntoCodeCase> {};
TEST_P(WritesFromBelow, RunIntoCodeThatThenRuns) {
  std::string file = write_file(temp_dir(), "code.bin", std::string(160, '\0') + le32(42));
  // Nothing may lie between s and the template: the texts come first, and no
  // string literal is pooled after the data (they would be).
  std::string source = ".global r[8]\n.text filler = \"" + std::string(160, ' ') + "*\"\n.text path = \"" + file +
                       "\"\n.text readmode = \"r\"\n.global marker = 0xdad000c8\n.global s\n.main main\n"
                       "apply: sub_set\n drop\n push_global r+1\n jump_false first\n jump done\n"
                       "process main\n params 0\n push r+2\n push apply-s\n store_drop\n"
                       "push r\n push 100\n store_drop\n push r\n push 5\n jump apply\n"
                       "first: push r+1\n push 1\n store_drop\n" +
                       GetParam().write +
                       "\n push r\n push 5\n jump apply\n"
                       "done: push 0\n push 0\n builtin exit\n";
  Outcome plain = run_on(true, source);
  Outcome translated = run_on(false, source);
  ASSERT_EQ(plain.res.status, 0) << plain.res.out;
  ASSERT_EQ(translated.res.status, 0) << translated.res.out;
  ASSERT_EQ(translated.r[2], 40) << "the layout changed: s is no longer 40 words below apply";
  EXPECT_EQ(plain.r[0], GetParam().expected);
  EXPECT_EQ(translated.r[0], GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Writes, WritesFromBelow,
    testing::Values(RunIntoCodeCase{"str_set", "push s\n push filler\n str_set\n drop", 100},
                    RunIntoCodeCase{"str_extend",
                                    "push s\n push apply+apply+apply+apply-s-s-s-s-1\n push 'x'\n str_extend\n"
                                    " drop\n drop\n drop",
                                    95},
                    // the marker before s claims room for 201 characters
                    RunIntoCodeCase{"strcpy", "push s\n push filler\n builtin strcpy\n drop", 100},
                    RunIntoCodeCase{"fread",
                                    "push r+3\n push path\n push readmode\n builtin fopen\n store_drop\n"
                                    "push s\n push 164\n push_global r+3\n builtin fread\n drop",
                                    100},
                    RunIntoCodeCase{"load", "push path\n push s\n builtin load\n drop", 100}),
    [](const testing::TestParamInfo<RunIntoCodeCase> &i) { return std::string(i.param.name); });


// Calls: creation with the entry's proc_type (and a function's nop) run at
// once, the prologue, and the return or end that resumes the caller. r[0]
// is scratch; the cases compute ids as differences, so the expected values
// are the rule's whatever the layout. Afterwards the blocks in use are the
// first `live` ones.
struct CallCase {
  const char *name;
  const char *code;        // main's part, then the processes after `jump done`
  std::vector<int32_t> r;  // expected r[1..]
  const char *data;        // more globals
  int live;                // procesos at the exit
};
class ProcessCalls : public testing::TestWithParam<CallCase> {};
TEST_P(ProcessCalls, LeaveWhatTheRuleLeaves) {
  Outcome run = both(std::string(GetParam().code) + "\ndone:", GetParam().data);
  ASSERT_EQ(run.res.status, 0) << run.res.out;
  for (size_t i = 0; i < GetParam().r.size(); i++) EXPECT_EQ(run.r[i + 1], GetParam().r[i]) << "r[" << i + 1 << "]";
  EXPECT_EQ(procesos, GetParam().live);
  EXPECT_EQ(id_end, id_start + (GetParam().live - 1) * iloc_len);
}
INSTANTIATE_TEST_SUITE_P(
    Calls, ProcessCalls,
    testing::Values(
        // f is created beside a living sibling: its older link is kid, and
        // its return gives main's child word back to kid, kid's younger to 0
        CallCase{"beside_a_sibling",
                 "push r\n create kid\n store_drop\n push r+1\n push 6\n create f\n store_drop\n"
                 "push r+2\n push_local child\n push_global r\n sub\n store_drop\n"
                 "push r+3\n push_global r\n push younger\n add\n load\n store_drop\n"
                 "push r+4\n push_global r+5\n push status\n add\n load\n store_drop\n"
                 "push r+5\n push_global r+5\n push_global r\n push_global r\n add\n sub\n push_id\n add\n store_drop\n"
                 "jump done\n"
                 "process kid\n params 0\nk: frame\n jump k\n"
                 "function f\n params 1\n param_to_local v\n push r+5\n push_id\n store_drop\n"
                 "push r+6\n push_local older\n push_global r\n sub\n store_drop\n"
                 "push r+7\n push_local call_depth\n store_drop\n push_local v\n push 3\n mul\n return",
                 {18, 0, 0, 0, 0, 0, 1},
                 "",
                 2},
        // a function calling a function: g's parent and caller are f (its
        // id in r[0]), its depth 2; both blocks are free afterwards
        CallCase{"nested",
                 "push r+1\n push 2\n create f\n store_drop\n"
                 "push r+6\n push_global r\n push status\n add\n load\n store_drop\n jump done\n"
                 "function f\n params 1\n param_to_local v\n push r\n push_id\n store_drop\n"
                 "push_local v\n push 1\n add\n create g\n push 10\n mul\n return\n"
                 "function g\n params 1\n param_to_local v\n"
                 "push r+3\n push_local parent\n push_global r\n sub\n store_drop\n"
                 "push r+4\n push_local caller\n push_global r\n sub\n store_drop\n"
                 "push r+5\n push_local call_depth\n store_drop\n push_local v\n push 100\n add\n return",
                 {1030, 0, 0, 0, 2, 0},
                 "",
                 1},
        // a process that ends in its first run leaves its id, and keeps the
        // template's call depth
        CallCase{"end_leaves_the_id",
                 "push r+1\n create p\n push_global r+2\n sub\n store_drop\n"
                 "push r+2\n push_global r+2\n push status\n add\n load\n store_drop\n jump done\n"
                 "process p\n params 0\n push r+2\n push_id\n store_drop\n"
                 "push r+3\n push_local call_depth\n store_drop\n end",
                 {0, 0, 0},
                 "",
                 1},
        // a function that yields: main waits a frame for the value
        CallCase{"yields_first",
                 "push r+1\n push 21\n create f\n store_drop\n jump done\n"
                 "function f\n params 1\n param_to_local v\n frame\n push_local v\n push 2\n mul\n return",
                 {42},
                 "",
                 1},
        // f (its id in r[0]) clears its parent link: main's child word keeps
        // f's id, the value still goes to the caller
        CallCase{"parent_link_cleared",
                 "push r+1\n create f\n store_drop\n push r+3\n push_local child\n push_global r\n sub\n store_drop\n"
                 "push r+4\n push_global r\n push status\n add\n load\n store_drop\n jump done\n"
                 "function f\n params 0\n push r\n push_id\n store_drop\n"
                 "push_local_addr parent\n push 0\n store_drop\n push 5\n return",
                 {5, 0, 0, 0},
                 "",
                 1},
        // f's first run writes its own proc_type operand and turns its nop
        // into a word that is no function mark (its opcode byte still nop):
        // the second creation is of a process, of type 77 and depth 0
        CallCase{"writes_into_its_entry",
                 "push r+5\n push f+1\n load\n store_drop\n push r+1\n create f\n drop\n push r+3\n create f\n drop\n"
                 "push r+2\n push_global r+5\n sub_set\n drop\n push r+5\n push 0\n store_drop\n jump done\n"
                 "function f\n params 1\n param_to_local v\n push_local v\n push_local call_depth\n store_drop\n"
                 "push_local v\n push 1\n add\n push_local proc_type\n store_drop\n"
                 "push f+1\n push 77\n store_drop\n push f+2\n push 256\n store_drop\n push 0\n return",
                 {1, 0, 0, 77, 0},
                 "",
                 1},
        // the caller asleep (as a caller waiting for its function is): the
        // function's return wakes it, and clears its frame flag
        CallCase{"caller_asleep",
                 "push_local_addr status\n push 3\n store_drop\n push_local_addr frame_done\n push 1\n store_drop\n"
                 "push r+1\n push 4\n create f\n store_drop\n"
                 "push r+2\n push_local status\n store_drop\n push r+3\n push_local frame_done\n store_drop\n"
                 "jump done\n"
                 "function f\n params 1\n param_to_local v\n push_local v\n push 3\n mul\n return",
                 {12, 2, 0},
                 "",
                 1},
        // the caller frozen: the return leaves its status and frame flag
        CallCase{"caller_frozen",
                 "push_local_addr status\n push 4\n store_drop\n push_local_addr frame_done\n push 1\n store_drop\n"
                 "push r+1\n push 4\n create f\n store_drop\n"
                 "push r+2\n push_local status\n store_drop\n push r+3\n push_local frame_done\n store_drop\n"
                 "push_local_addr status\n push 2\n store_drop\n jump done\n"
                 "function f\n params 1\n param_to_local v\n push_local v\n push 3\n mul\n return",
                 {12, 4, 1},
                 "",
                 1},
        // the template words reach the new block wherever they lie in it
        // (word 12, 24, 33 and the last, v+3, written into the template
        // through header word 2, its address), and the word after the
        // template keeps what the block held: f's first run leaves 777 there
        CallCase{"template_words",
                 "push_global 2\n add_const 12\n push 1001\n store_drop\n"
                 "push_global 2\n add_const 24\n push 1002\n store_drop\n"
                 "push_global 2\n add_const 33\n push 1003\n store_drop\n"
                 "push_global 2\n add_const v+3\n push 1004\n store_drop\n"
                 "push r+1\n push 0\n create f\n store_drop\n push r+2\n push 1\n create f\n store_drop\n jump done\n"
                 "function f\n params 1\n param_to_local v\n push_local v\n jump_false first\n"
                 "push_id\n push_global 6\n add\n load\n return\n"
                 "first: push_id\n push_global 6\n add\n push 777\n store_drop\n"
                 "push_id\n add_const 12\n load\n push_id\n add_const 24\n load\n add\n"
                 "push_id\n add_const 33\n load\n add\n push_local v+3\n add\n return",
                 {4010, 777},
                 "",
                 1},
        // an entry that does not start with proc_type runs from its first
        // word; its end leaves its id
        CallCase{"entry_without_proc_type",
                 "push r+1\n create g\n push_global r+4\n sub\n store_drop\n jump done\n"
                 "g: params 0\n push r+4\n push_id\n store_drop\n push r+3\n push 7\n store_drop\n end",
                 {0, 0, 7},
                 "",
                 1},
        // a creation with the stack at the deepest it may have (main starts
        // with an empty one and leaves a 1 on it per round)
        CallCase{"stack_at_the_creation_limit",
                 "l: push 1\n push r\n pre_inc\n push 2048\n lt\n jump_false go\n jump l\n"
                 "go: create f\n jump done\n"
                 "function f\n params 0\n push r+1\n push 5\n store_drop\n push 0\n return",
                 {5},
                 "",
                 1},
        // an entry in data, below the code area: proc_type 9, nop, params 1,
        // param_to_local 39, push_local 39, push 5, add, return
        CallCase{"entry_in_data",
                 "push r+1\n push 4\n create g\n store_drop\n jump done\n",
                 {9},
                 ".global g = 32, 9, 0, 30, 1, 68, 39, 67, 39, 1, 5, 12, 53",
                 1}),
    [](const testing::TestParamInfo<CallCase> &i) { return std::string(i.param.name); });

// Endings that leave a living block above the freed one: it stays the last
// block in use. r[0] is the kid's id, r[2] f's.
TEST(ProcessCalls, AnEndingBelowALivingBlockKeepsIt) {
  const char *kid = "process kid\n params 0\n push r\n push_id\n store_drop\nk: frame\n jump k\n";
  const char *f = "function f\n params 1\n param_to_local v\n push r+2\n push_id\n store_drop\n"
                  "push_local v\n push 3\n mul\n return\n";
  // f creates the kid and returns: the kid, one block above f, goes to the
  // root (parent the root's, caller 0)
  Outcome run = both("push r+1\n push 6\n create g\n store_drop\n"
                     "push r+3\n push_global r\n push parent\n add\n load\n push_local parent\n sub\n store_drop\n"
                     "push r+4\n push_global r\n push caller\n add\n load\n store_drop\n jump done\n" +
                     std::string(kid) +
                     "function g\n params 1\n param_to_local v\n push r+2\n push_id\n store_drop\n"
                     "create kid\n drop\n push_local v\n push 3\n mul\n return\ndone:");
  ASSERT_EQ(run.res.status, 0) << run.res.out;
  EXPECT_EQ(run.r[1], 18);
  EXPECT_EQ(run.r[0] - run.r[2], iloc_len);
  EXPECT_EQ(run.r[3], 0);
  EXPECT_EQ(run.r[4], 0);
  EXPECT_EQ(procesos, 2);
  EXPECT_EQ(id_end, run.r[0]);
  // p creates the kid and ends (the kid goes to the root); f is created in
  // p's free block, below the kid's, and returns
  run = both("create p\n drop\n push r+1\n push 6\n create f\n store_drop\n jump done\n" + std::string(kid) +
             "process p\n params 0\n create kid\n drop\n end\n" + f + "done:");
  ASSERT_EQ(run.res.status, 0) << run.res.out;
  EXPECT_EQ(run.r[1], 18);
  EXPECT_EQ(run.r[0] - run.r[2], iloc_len);
  EXPECT_EQ(run.r[2], id_start + iloc_len);
  EXPECT_EQ(procesos, 2);
  EXPECT_EQ(id_end, run.r[0]);
}

// The first user block returns to the root (its caller word rewritten to
// its parent, the root, whose saved ip main sets): the root runs on from
// there, and the last block in use stays the first user block, now free.
// main's result is the address the root stores its own id at.
TEST(ProcessCalls, TheFirstBlockReturningToTheRoot) {
  Outcome run = both("push_local_addr caller\n push_local parent\n store_drop\n"
                     "push_local parent\n push saved_ip\n add\n push back\n store_drop\n"
                     "push r+1\n return\n"
                     "back: push_id\n store_drop\n jump done\ndone:");
  ASSERT_EQ(run.res.status, 0) << run.res.out;
  EXPECT_EQ(run.r[1], id_init);
  EXPECT_EQ(procesos, 0);
  EXPECT_EQ(id_end, id_start);
}

// Calls that stop the program, with the same message on both loops.
struct CallFaultCase {
  const char *name;
  const char *data;
  const char *code;
  const char *message;
};
class ProcessCallFaults : public testing::TestWithParam<CallFaultCase> {};
TEST_P(ProcessCallFaults, StopWithTheRulesFault) {
  Outcome run = both(std::string(GetParam().code) + "\ndone:", GetParam().data);
  EXPECT_EQ(run.res.status, 26);
  EXPECT_NE(run.res.out.find(std::string("\nError: ") + GetParam().message), std::string::npos) << run.res.out;
}
INSTANTIATE_TEST_SUITE_P(
    Calls, ProcessCallFaults,
    testing::Values(
        // endless recursion: the fourth block does not fit
        CallFaultCase{"blocks_run_out", ".max_process 3",
                      "push 1\n create f\n jump done\n"
                      "function f\n params 1\n param_to_local v\n push_local v\n create f\n return",
                      "Too many process!"},
        CallFaultCase{"stack_past_the_creation_limit", "",
                      "l: push 1\n push r\n pre_inc\n push 2049\n lt\n jump_false go\n jump l\n"
                      "go: create f\n jump done\n"
                      "function f\n params 0\n push 0\n return",
                      "Stack overflow!"},
        CallFaultCase{"entry_out_of_memory", "", "create 2000000000", "Process entry out of memory at address 2000000000"},
        CallFaultCase{"caller_link_garbage", "",
                      "create f\n jump done\n"
                      "function f\n params 0\n push_local_addr caller\n push 3\n store_drop\n push 1\n return",
                      "Process link to a non-process address 3"},
        CallFaultCase{"result_slot_below_the_stack", "",
                      "create f\n jump done\n"
                      "function f\n params 0\n push_local_addr param_count\n push 5\n store_drop\n end",
                      "Process result slot outside the stack: index -4"},
        // a prologue's target out of memory: the parameter instruction faults
        CallFaultCase{"parameter_out_of_memory", "",
                      "push 1\n create f\n jump done\n"
                      "function f\n params 1\n param_to_local 0x7fff0000\n push 1\n return",
                      "Memory access out of range at address"}),
    [](const testing::TestParamInfo<CallFaultCase> &i) { return std::string(i.param.name); });

}  // namespace
