// Instruction semantics, run as small assembled programs in-process.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "support/inproc.h"
#include "support/run.h"
#include "vm/mem.h"

namespace {

// Globals start at W_FIRST_GLOBAL, so r[i] is mem[R + i] and its bytes are memb[4 * (R + i)]
// onward.
constexpr int32_t R = W_FIRST_GLOBAL;  // r[0..7]: the program's first globals

// A program whose main process runs `body` and ends the run with status 0.
std::string program(const std::string &body, const std::string &data = "") {
  return ".global r[8]\n" + data + "\nprocess main\n" + body +
         "\n    push \"\"\n    push 0\n    builtin exit\n";
}

// Runs `body`, which must leave one value, and returns it (stored in r[0]).
int32_t eval(const std::string &body, const std::string &data = "") {
  // Pushing r before body lets the final store_drop put body's value into r[0]. A failed run
  // records the status mismatch and returns INT32_MIN, which equals the INT_MIN that add_wraps
  // expects; the status check still fails such a case.
  InProcessResult res = run_source_in_process(program("    push r\n" + body + "\n    store_drop", data));
  EXPECT_EQ(res.status, 0) << res.out;
  return res.status == 0 ? mem[R] : INT32_MIN;
}

// Runs `body`, which must leave a string address, and returns the string.
std::string eval_string(const std::string &body, const std::string &data = "") {
  // The value is a word address, so its text starts at byte 4 * a of memb. Addresses of 0 or less,
  // or ones mem_word_ok rejects, give "<bad>".
  int32_t a = eval(body, data);
  return a > 0 && mem_word_ok(a) ? std::string(reinterpret_cast<char *>(memb + 4 * a)) : "<bad>";
}

struct EvalCase {
  const char *name;
  const char *body;
  int32_t expected;
};
// The name becomes the test's name, so names within one suite must be distinct and use only
// letters, digits and underscores.
std::string case_name(const testing::TestParamInfo<EvalCase> &i) { return i.param.name; }

// One fixture serves the Words, Jumps, Bytes and Strings instantiations. In locals_by_offset,
// load_local 26 reads x, so the sum is 12 + 12 + 1 = 25; the 1 means local word 0 holds the
// process's own id. In or_xor_and, 12 | 10 = 14, 14 ^ 6 = 8 and 8 & 7 = 0.
class Eval : public testing::TestWithParam<EvalCase> {};
// Each body must leave exactly one value for eval's store_drop to put into r[0].
TEST_P(Eval, LeavesExpectedValue) { EXPECT_EQ(eval(GetParam().body), GetParam().expected) << GetParam().body; }

// Worked numbers: 65536 * 65537 is 2^32 + 65536, whose low 32 bits are 65536. push4 1, 2, 3, 4
// then three subs gives 1 - (2 - (3 - 4)) = -2, so operands land in listed order. (3 + 4) * 5 - 1
// = 34, and index 4 gives 100 + 3 * 4 = 112. pre_inc then post_dec on 10 both leave 11, summing
// 22. post_inc leaves 10 and stores 11: 11 * 100 + 10 = 1110.
INSTANTIATE_TEST_SUITE_P(
    Words, Eval,
    testing::Values(
        EvalCase{"add_wraps", "push 2147483647\n push 1\n add", INT_MIN},
        EvalCase{"sub", "push 5\n push 7\n sub", -2},
        EvalCase{"mul_keeps_low_bits", "push 65536\n push 65537\n mul", 65536},
        EvalCase{"quo_toward_zero", "push -7\n push 2\n quo", -3},
        EvalCase{"rem_sign_of_dividend", "push -7\n push 2\n rem", -1},
        EvalCase{"rem_positive_dividend", "push 7\n push -2\n rem", 1},
        EvalCase{"neg", "push 5\n neg", -5},
        EvalCase{"not", "push 0\n not", -1},
        EvalCase{"shl_by_33_is_by_1", "push 3\n push 33\n shl", 6},
        EvalCase{"shr_is_arithmetic", "push -8\n push 1\n shr", -4},
        EvalCase{"or_xor_and", "push 12\n push 10\n or\n push 6\n xor\n push 7\n and", 0},
        EvalCase{"gt_is_signed", "push -1\n push 1\n gt", 0},
        EvalCase{"le", "push 3\n push 3\n le", 1},
        EvalCase{"ne", "push 3\n push 4\n ne", 1},
        EvalCase{"ge", "push 2\n push 3\n ge", 0},
        EvalCase{"lt", "push -2\n push 3\n lt", 1},
        EvalCase{"eq", "push 9\n push 9\n eq", 1},
        EvalCase{"push_opcode_with_high_bits", ".word 0x12345601, 77", 77},
        EvalCase{"push4_order", "push4 1, 2, 3, 4\n sub\n sub\n sub", -2},
        EvalCase{"push3_order", "push3 10, 3, 2\n sub\n sub", 9},
        EvalCase{"const_forms", "push 3\n add_const 4\n mul_const 5\n sub_const 1", 34},
        EvalCase{"quo_const", "push -9\n quo_const 2", -4},
        EvalCase{"index", "push 100\n push 3\n index 4", 112},
        EvalCase{"load_indexed", "push r+4\n store_const 55\n push r\n push 4\n load_indexed", 55},
        EvalCase{"load_offset", "push r+5\n push 66\n store_drop\n push r\n load_offset 5", 66},
        EvalCase{"load", "push r+5\n push 67\n store_drop\n push r+5\n load", 67},
        EvalCase{"store_leaves_value", "push r+1\n push 42\n store", 42},
        EvalCase{"push_global", "push r+2\n push 8\n store_drop\n push_global r+2", 8},
        EvalCase{"pre_inc_post_dec", "push r+1\n push 10\n store_drop\n push r+1\n pre_inc\n push r+1\n post_dec\n add", 22},
        EvalCase{"post_inc_leaves_old", "push r+1\n push 10\n store_drop\n push r+1\n post_inc\n push_global r+1\n mul_const 100\n add", 1110},
        EvalCase{"pre_dec_leaves_new", "push r+1\n push 10\n store_drop\n push r+1\n pre_dec", 9},
        EvalCase{"skip_ignores_operand", "push 1\n skip 99", 1},
        EvalCase{"push_id_is_own_block", "push_id\n push_id\n load\n eq", 1},
        EvalCase{"locals_by_offset", "push_local_addr x\n push 12\n store_drop\n push 26\n load_local\n push_local x\n add\n push_local_addr 0\n load\n push_id\n eq\n add", 25},
        EvalCase{"add_id", "push x\n add_id\n load", 0}),
    case_name);

// jump_false jumps for 0 and 2 and falls through for 1 and -1, so it is not a plain test against
// zero. case jumps to its label when the value differs and falls through on a match, keeping the
// tested value either way, so each path drops it. Here 5 against 4 jumps to a, and 5 against 5
// falls through to 222. case_range bounds are inclusive: 7 is outside 1..5 and inside 6..7.
// loop_sum adds 0 through 99.
INSTANTIATE_TEST_SUITE_P(
    Jumps, Eval,
    testing::Values(
        EvalCase{"jump_false_jumps_for_0", "push 0\n jump_false yes\n push 1\n jump done\nyes: push 2\ndone:", 2},
        EvalCase{"jump_false_jumps_for_2", "push 2\n jump_false yes\n push 1\n jump done\nyes: push 2\ndone:", 2},
        EvalCase{"jump_false_falls_for_1", "push 1\n jump_false yes\n push 1\n jump done\nyes: push 2\ndone:", 1},
        EvalCase{"jump_false_falls_for_minus_1", "push -1\n jump_false yes\n push 1\n jump done\nyes: push 2\ndone:", 1},
        EvalCase{"case_keeps_tested_value",
                 "push 5\n push 4\n case a\n drop\n push 111\n jump done\n"
                 "a: push 5\n case b\n drop\n push 222\n jump done\nb: drop\n push 333\ndone:", 222},
        EvalCase{"case_range_inclusive",
                 "push 7\n push 1\n push 5\n case_range a\n drop\n push 1\n jump done\n"
                 "a: push 6\n push 7\n case_range b\n drop\n push 2\n jump done\nb: drop\n push 3\ndone:", 2},
        EvalCase{"loop_sum", "push r+1\n store_const 0\n push r+2\n store_const 0\n"
                             "top: push_global r+2\n push 100\n lt\n jump_false out\n"
                             " push r+1\n push_global r+2\n add_set\n drop\n push r+2\n pre_inc\n drop\n jump top\n"
                             "out: push_global r+1", 4950}),
    case_name);

// Compound assignments on a word, a byte and a half: the element starts at
// `initial`, the operation takes `operand`; both the value left on the
// stack and the stored element must be `expected`.
struct CompoundCase {
  const char *op;
  int32_t initial, operand, expected;
};
std::string compound_name(const testing::TestParamInfo<CompoundCase> &i) {
  return std::string(i.param.op) + "_" + std::to_string(i.index);
}

class Compound : public testing::TestWithParam<CompoundCase> {};

// The op name picks the element width by substring: "_byte" ops work on byte 1 of r[2], "_half"
// ops on half 1 of r[3], and the rest on the word r[1]. The narrow forms first store initial with
// store_byte or store_half, then push base, index and operand for the op. eval puts the value left
// into r[0], and stored reads the element back.
TEST_P(Compound, StoresAndLeavesReducedResult) {
  const CompoundCase &c = GetParam();
  std::string op = c.op, init = std::to_string(c.initial), arg = std::to_string(c.operand);
  std::string body;
  int32_t stored;
  if (op.find("_byte") != std::string::npos) {
    body = "push r+2\n push 1\n push " + init + "\n store_byte\n drop\n push r+2\n push 1\n push " + arg +
           "\n " + op;
    eval(body);
    // memb indexes bytes and memw indexes halves, so byte 1 of word R + 2 is 4 * (R + 2) + 1 and
    // half 1 of word R + 3 is 2 * (R + 3) + 1.
    stored = memb[4 * (R + 2) + 1];
  } else if (op.find("_half") != std::string::npos) {
    body = "push r+3\n push 1\n push " + init + "\n store_half\n drop\n push r+3\n push 1\n push " + arg +
           "\n " + op;
    eval(body);
    stored = memw[2 * (R + 3) + 1];
  } else {
    body = "push r+1\n push " + init + "\n store_drop\n push r+1\n push " + arg + "\n " + op;
    eval(body);
    stored = mem[R + 1];
  }
  EXPECT_EQ(mem[R], c.expected) << body;
  EXPECT_EQ(stored, c.expected) << body;
}

// Narrow results wrap to the element width, and the operand is reduced too. 200 + 100 = 300 leaves
// 44, and 200 - 201 leaves 255. 200 / 356 divides by 356 - 256 = 100, giving 2. A shift by 100
// acts as 4: 200 >> 4 = 12, and 200 << 4 = 3200, whose low byte is 128. For halves, 66000 leaves
// 464, and 66536 reduces to 1000 (60000 / 1000 = 60). The word shr_set by 34 shifts by 2: -100 >>
// 2 = -25.
INSTANTIATE_TEST_SUITE_P(
    Families, Compound,
    testing::Values(
        CompoundCase{"add_set", 100, 7, 107}, CompoundCase{"sub_set", 100, 7, 93},
        CompoundCase{"mul_set", 100, 7, 700}, CompoundCase{"quo_set", -100, 7, -14},
        CompoundCase{"rem_set", -100, 7, -2}, CompoundCase{"and_set", 100, 7, 4},
        CompoundCase{"or_set", 100, 7, 103}, CompoundCase{"xor_set", 100, 7, 99},
        CompoundCase{"shr_set", -100, 34, -25}, CompoundCase{"shl_set", 100, 7, 12800},
        CompoundCase{"add_set_byte", 200, 100, 44}, CompoundCase{"sub_set_byte", 200, 201, 255},
        CompoundCase{"mul_set_byte", 200, 100, 32}, CompoundCase{"quo_set_byte", 200, 356, 2},
        CompoundCase{"rem_set_byte", 200, 356, 0}, CompoundCase{"and_set_byte", 200, 100, 64},
        CompoundCase{"or_set_byte", 200, 100, 236}, CompoundCase{"xor_set_byte", 200, 100, 172},
        CompoundCase{"shr_set_byte", 200, 100, 12}, CompoundCase{"shl_set_byte", 200, 4, 128},
        CompoundCase{"add_set_half", 60000, 6000, 464}, CompoundCase{"sub_set_half", 60000, 1000, 59000},
        CompoundCase{"mul_set_half", 60000, 1000, 34560}, CompoundCase{"quo_set_half", 60000, 66536, 60},
        CompoundCase{"rem_set_half", 60000, 7, 3}, CompoundCase{"and_set_half", 60000, 1000, 608},
        CompoundCase{"or_set_half", 60000, 1000, 60392}, CompoundCase{"xor_set_half", 60000, 1000, 59784},
        CompoundCase{"shr_set_half", 60000, 40, 234}, CompoundCase{"shl_set_half", 60000, 8, 24576}),
    compound_name);

// Bytes and halves sit little-endian inside words. Byte 1 of r[2] holding 7 reads as 7 << 8, and
// half 1 holding 5 as 5 << 16. Byte 6 counted from r[2] is byte 2 of r[3], which is 0x22 of
// 0x11223344. In post_dec_byte_old, the 9 left and the 8 stored give 8 * 100 + 9 = 809.
INSTANTIATE_TEST_SUITE_P(
    Bytes, Eval,
    testing::Values(
        EvalCase{"store_byte_300_leaves_44", "push r+2\n push 0\n push 300\n store_byte", 44},
        EvalCase{"byte_is_little_endian", "push r+2\n push 1\n push 7\n store_byte\n drop\n push_global r+2", 7 << 8},
        EvalCase{"load_byte_across_words", "push r+3\n push 0x11223344\n store_drop\n push r+2\n push 6\n load_byte", 0x22},
        EvalCase{"pre_inc_byte_wraps", "push r+2\n push 0\n push 255\n store_byte\n drop\n push r+2\n push 0\n pre_inc_byte", 0},
        EvalCase{"post_inc_byte_old", "push r+2\n push 0\n push 255\n store_byte\n drop\n push r+2\n push 0\n post_inc_byte", 255},
        EvalCase{"pre_dec_byte_wraps", "push r+2\n push 0\n pre_dec_byte", 255},
        EvalCase{"post_dec_byte_old", "push r+2\n push 0\n push 9\n store_byte\n drop\n push r+2\n push 0\n post_dec_byte\n push r+2\n push 0\n load_byte\n mul_const 100\n add", 809},
        EvalCase{"store_half_leaves_low_16", "push r+2\n push 1\n push 0x12345\n store_half", 0x2345},
        EvalCase{"half_is_high_word_part", "push r+2\n push 1\n push 5\n store_half\n drop\n push_global r+2", 5 << 16},
        EvalCase{"pre_dec_half_wraps", "push r+2\n push 0\n pre_dec_half", 65535},
        EvalCase{"post_inc_half_old", "push r+2\n push 0\n push 65535\n store_half\n drop\n push r+2\n push 0\n post_inc_half", 65535},
        EvalCase{"pre_inc_half", "push r+2\n push 0\n pre_inc_half", 1},
        EvalCase{"post_dec_half", "push r+2\n push 0\n post_dec_half\n push r+2\n push 0\n load_half\n add", 65535}),
    case_name);

// Character codes take part in comparisons as one-character strings: 66 equals "B", and 65 sorts
// before 66. Bytes compare unsigned, so "\xe9" sorts after "z", and a shorter prefix is less. In
// str_ne_and_le both tests give 1, summing 2.
INSTANTIATE_TEST_SUITE_P(
    Strings, Eval,
    testing::Values(
        EvalCase{"str_len_of_char_0_is_1", "push 0\n str_len", 1},
        EvalCase{"str_len", "push \"hello\"\n str_len", 5},
        EvalCase{"char_equals_one_letter_string", "push 66\n push \"B\"\n str_eq", 1},
        EvalCase{"chars_compare_as_numbers", "push 65\n push 66\n str_lt", 1},
        EvalCase{"strings_compare_bytewise", "push \"abc\"\n push \"abd\"\n str_lt", 1},
        EvalCase{"shorter_prefix_is_less", "push \"ab\"\n push \"abc\"\n str_ge", 0},
        EvalCase{"bytes_are_unsigned", "push \"\\xe9\"\n push \"z\"\n str_gt", 1},
        EvalCase{"char_0_is_empty_string", "push 0\n push \"\"\n str_eq", 1},
        EvalCase{"str_ne_and_le", "push \"a\"\n push \"b\"\n str_ne\n push \"a\"\n push \"a\"\n str_le\n add", 2}),
    case_name);

struct StringCase {
  const char *name;
  const char *body;
  const char *expected;
};
class StringOps : public testing::TestWithParam<StringCase> {};
TEST_P(StringOps, ProduceExpectedText) {
  // Every case runs with s, 20 characters long and holding "hello", and t, declared with size 3.
  // eval_string reads the text at the address the body leaves.
  EXPECT_EQ(eval_string(GetParam().body, ".string s 20 = \"hello\"\n.string t 3"), GetParam().expected);
}
// str_minus with a positive count cuts that many characters from the end, and with a negative
// count adds that many spaces. A count past the length gives an empty string. str_extend beyond
// the length fills the gap with spaces before the store_byte at index 5. Inside the length it
// changes nothing, and the store_byte overwrites index 1.
INSTANTIATE_TEST_SUITE_P(
    All, StringOps,
    testing::Values(
        StringCase{"concat_string_char", "push \"ab\"\n push 'c'\n str_concat", "abc"},
        StringCase{"concat_two_chars", "push 'x'\n push 'y'\n str_concat", "xy"},
        StringCase{"concat_char_0_is_empty", "push 0\n push \"z\"\n str_concat", "z"},
        StringCase{"minus_negative_pads", "push \"ab\"\n push -3\n str_minus", "ab   "},
        StringCase{"minus_beyond_length_empties", "push \"abc\"\n push 5\n str_minus", ""},
        StringCase{"minus_cuts", "push \"abc\"\n push 1\n str_minus", "ab"},
        StringCase{"minus_zero_copies", "push \"abc\"\n push 0\n str_minus", "abc"},
        StringCase{"set_char_then_append", "push s\n push 'A'\n str_set\n push \"bc\"\n str_append", "Abc"},
        StringCase{"append_char_0_appends_nothing", "push s\n push 0\n str_append", "hello"},
        StringCase{"append_self", "push s\n push s\n str_append", "hellohello"},
        StringCase{"minus_set_in_place", "push s\n push 2\n str_minus_set", "hel"},
        StringCase{"minus_set_pads_in_place", "push s\n push -2\n str_minus_set", "hello  "},
        StringCase{"extend_then_store_byte",
                   "push t\n push 'a'\n str_set\n push 'b'\n str_append\n drop\n"
                   "push t\n push 5\n push 'Z'\n str_extend\n store_byte\n drop\n push t",
                   "ab   Z"},
        StringCase{"extend_inside_changes_nothing", "push s\n push 1\n push 'E'\n str_extend\n store_byte\n drop\n push s", "hEllo"}),
    [](const testing::TestParamInfo<StringCase> &i) { return std::string(i.param.name); });

// Five concatenations, each stored in its own r[i]. The fifth result lands at the first one's
// address, so r[0] reads "e!" while r[3] still reads "d!". The word before each scratch string
// holds the marker.
TEST(ScratchStrings, FifthResultReusesTheFirstOne) {
  std::string body;
  for (int i = 0; i < 5; i++)
    body += "push r+" + std::to_string(i) + "\n push '" + std::string(1, (char)('a' + i)) +
            "'\n push '!'\n str_concat\n store_drop\n";
  InProcessResult res = run_source_in_process(program(body));
  ASSERT_EQ(res.status, 0) << res.out;
  EXPECT_EQ(mem[R], mem[R + 4]);
  EXPECT_NE(mem[R], mem[R + 1]);
  EXPECT_STREQ(reinterpret_cast<char *>(memb + 4 * mem[R]), "e!");
  EXPECT_STREQ(reinterpret_cast<char *>(memb + 4 * mem[R + 3]), "d!");
  EXPECT_EQ((uint32_t)mem[mem[R] - 1], 0xdad00402u);  // the scratch marker
}

TEST(ScratchStrings, ConcatLongerThanScratchIsCut) {
  // Doubling a string eleven times gives 2048 characters; the result stops
  // at the 1027 a scratch string holds, and the next marker survives.
  std::string body = "push r+1\n push \"ab\"\n store_drop\n";
  // Each pass replaces r[1] with r[1] concatenated with itself.
  for (int i = 0; i < 11; i++) body += "push r+1\n push_global r+1\n push_global r+1\n str_concat\n store_drop\n";
  body += "push_global r+1\n str_len";
  EXPECT_EQ(eval(body), 1027);
  // Markers sit every 258 words from imem_max: one marker word and 257 text words, 1028 bytes,
  // which is 1027 characters and the NUL.
  for (int i = 0; i < 4; i++) EXPECT_EQ((uint32_t)mem[imem_max + 258 * i], 0xdad00402u);
}

// Errors stop the run with status 26 and a line naming what went wrong.
struct FaultCase {
  const char *name;
  const char *body;
  const char *line_start;
};
class Faults : public testing::TestWithParam<FaultCase> {};
// line_start is searched after a newline, so it must begin a line of the output rather than match
// inside one.
TEST_P(Faults, StopWithClearLine) {
  InProcessResult res = run_source_in_process(program(GetParam().body));
  EXPECT_EQ(res.status, 26);
  // The error line follows the engine's start-up lines.
  EXPECT_NE(res.out.find(std::string("\n") + GetParam().line_start), std::string::npos) << res.out;
}
// Narrow divisors are reduced before the check, so 256 for a byte and 65536 for a half count as
// division by zero. A half address is reported as a half index: 2 * 1500000000 = 3000000000,
// beyond the int32 range. In param_outside_stack, param_next is overwritten with 99999 before
// param_to_local reads through it.
INSTANTIATE_TEST_SUITE_P(
    All, Faults,
    testing::Values(
        FaultCase{"quo_by_zero", "push 1\n push 0\n quo", "Error 250 (op_quo)"},
        FaultCase{"rem_by_zero", "push 1\n push 0\n rem", "Error 250 (op_rem)"},
        FaultCase{"quo_overflow", "push -2147483648\n push -1\n quo", "Error 251 (op_quo)"},
        FaultCase{"rem_overflow", "push -2147483648\n push -1\n rem", "Error 251 (op_rem)"},
        FaultCase{"quo_const_zero", "push 1\n quo_const 0", "Error 250 (op_quo_const)"},
        FaultCase{"quo_set_zero", "push r\n push 0\n quo_set", "Error 250 (op_quo_set)"},
        FaultCase{"byte_quo_by_256", "push r\n push 0\n push 256\n quo_set_byte", "Error 250 (op_quo_set_byte)"},
        FaultCase{"half_rem_by_65536", "push r\n push 0\n push 65536\n rem_set_half", "Error 250 (op_rem_set_half)"},
        FaultCase{"load_negative", "push -1\n load", "Error: Memory access out of range at address -1 (instruction at"},
        FaultCase{"store_far", "push 2000000000\n push 1\n store", "Error: Memory access out of range at address 2000000000"},
        FaultCase{"load_byte_negative_index", "push 0\n push -1\n load_byte", "Error: Byte access out of range at byte -1"},
        FaultCase{"store_half_far", "push 1500000000\n push 0\n push 1\n store_half", "Error: Half access out of range at half 3000000000"},
        FaultCase{"jump_negative", "jump -5", "Error: Jump out of memory to address -5"},
        // The entry's own word is checked, not only the word two after it.
        FaultCase{"create_at_minus_one", "create -1", "Error: Process entry out of memory at address -1"},
        FaultCase{"create_at_minus_two", "create -2", "Error: Process entry out of memory at address -2"},
        FaultCase{"create_past_the_end", "create 2000000000", "Error: Process entry out of memory at address 2000000000"},
        FaultCase{"stack_overflow", "top: push 1\n jump top", "Error: Stack overflow!"},
        FaultCase{"stack_underflow", "drop\n drop\n drop", "Error: Stack underflow"},
        FaultCase{"string_outside", "push 2000000000\n str_len", "Error: String outside memory at address 2000000000"},
        FaultCase{"string_write_outside", "push 2000000000\n push 'a'\n str_set", "Error: String outside memory"},
        FaultCase{"empty_plugin_slot", "call_plugin 3", "Error: Plug-in function not loaded: slot 3"},
        FaultCase{"param_outside_stack", "params 0\n push_local_addr param_next\n push 99999\n store_drop\n param_to_local x",
                  "Error: Parameter outside the stack: index 99999"}),
    [](const testing::TestParamInfo<FaultCase> &i) { return std::string(i.param.name); });

TEST(Faults, FaultLineNamesTheInstructionAddress) {
  InProcessResult res = run_source_in_process(program("push -1\n load"));
  // main's code: proc_type (2 words), push r... the load is at a known
  // distance from start_ip: proc_type 2 + push 2 = offset 4.
  EXPECT_NE(res.out.find("(instruction at " + std::to_string(mem[HDR_START_IP] + 4) + ")"),
            std::string::npos)
      << res.out;
}

// With .ignore_errors the run goes on. Division or remainder by zero leaves 0, INT_MIN / -1 wraps
// to INT_MIN, and its remainder is 0.
TEST(Faults, IgnoredDivisionErrorsYieldZeroOrWrap) {
  std::string data = ".ignore_errors";
  EXPECT_EQ(eval("push 5\n push 0\n quo", data), 0);
  EXPECT_EQ(eval("push 5\n push 0\n rem", data), 0);
  EXPECT_EQ(eval("push -2147483648\n push -1\n quo", data), INT_MIN);
  EXPECT_EQ(eval("push -2147483648\n push -1\n rem", data), 0);
  EXPECT_EQ(eval("push r+2\n push 0\n push 0\n quo_set_byte", data), 0);
}

// Unlike the in-process runs, this one assembles into a temporary directory and runs the engine.
// It checks the whole last line and the blank line after it.
TEST(Faults, FullErrorLineCarriesTheText) {
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "p", program("push 1\n push 0\n quo"));
  RunResult r = run_engine(dir, prog);
  EXPECT_EQ(r.status, 26);
  EXPECT_TRUE(ends_with(r.out, "\nError 250 (op_quo) Division by zero.\n\n")) << r.out;
}

// The addressable words of the region a program of this shape gets: a
// probe run of the same program with a harmless jump target.
int64_t region_words(const std::string &shape) {
  // END is r[7] here, so the store shape writes into a global instead of code, and the jump goes
  // to the label right after it. The real run asserts that mem_words comes out the same.
  InProcessResult probe = run_source_in_process(program(".const END = " + std::to_string(R + 7) + "\n" + shape + "quit\nquit:\n"));
  EXPECT_EQ(probe.status, 0) << probe.out;
  return mem_words;
}

struct OffEndCase {
  const char *name;
  const char *before;  // code run before the final jump (END = last addressable word)
  int64_t fault_past_end;  // the faulting address is mem_words + this
};
class RunOffTheEnd : public testing::TestWithParam<OffEndCase> {};
TEST_P(RunOffTheEnd, StopsAtTheFirstWordPastTheRegion) {
  // The program jumps to the last addressable word (zero: a nop) and falls
  // through the end. With "store" a push is written there first, so its
  // operand is the first word past the region and the next instruction the
  // second. The exact address of the jump target is only known once the
  // region size is; a probe run of the same code gives it.
  const OffEndCase &c = GetParam();
  // shape ends with " jump ", so the probe and the real run differ only in the jump's target.
  std::string shape = std::string(c.before) + " jump ";
  int64_t words = region_words(shape);
  ASSERT_GT(words, 0);
  // END is now the last addressable word, words - 1.
  std::string code = ".const END = " + std::to_string(words - 1) + "\n" + shape + "END\n";
  InProcessResult res = run_source_in_process(program(code));
  ASSERT_EQ((int64_t)mem_words, words);
  // The fault names the same address twice, as the access and as the instruction. It is words for
  // the nop run, and words + 1 when the push's operand occupies word words.
  std::string at = std::to_string(words + c.fault_past_end);
  EXPECT_EQ(res.status, 26);
  EXPECT_TRUE(ends_with(res.out, "\nError: Execution ran out of memory at address " + at +
                                      " (instruction at " + at + ")\n"))
      << res.out;
}
INSTANTIATE_TEST_SUITE_P(
    Faults, RunOffTheEnd,
    testing::Values(OffEndCase{"nops", "push r\n push 0\n store_drop\n", 0},
                    OffEndCase{"push_with_operand_past_end", "push END\n push 1\n store_drop\n", 1}),
    [](const testing::TestParamInfo<OffEndCase> &i) { return std::string(i.param.name); });

// A program that writes into its own code runs what it wrote, whatever
// instruction wrote it: the loop body runs `7 - 3` once, is changed, and
// runs again; r[1] sums both results.
struct CodeWriteCase {
  const char *name;
  const char *change;  // runs between the two passes; `op` is the subtraction's word
  int32_t expected;
};
class CodeWrites : public testing::TestWithParam<CodeWriteCase> {};
TEST_P(CodeWrites, TheChangedCodeRuns) {
  // r[1] sums the two passes and r[2] counts them. The change runs after each pass, but only the
  // first one matters, since pre_inc stops the loop once r[2] reaches 2. The first pass gives 7 -
  // 3 = 4. Changing the operand at k + 1 to 5 gives 7 - 5 = 2 next, store_const 1 gives 6, and
  // each opcode change makes the second pass give 10.
  std::string body = std::string(
                         "push r+1\n store_const 0\n push r+2\n store_const 0\n"
                         "top: push r+1\n push 7\nk: push 3\nop: sub\n add_set\n drop\n") +
                     GetParam().change +
                     "\n push r+2\n pre_inc\n push 2\n lt\n jump_false done\n jump top\n"
                     "done: push_global r+1";
  EXPECT_EQ(eval(body), GetParam().expected) << body;
}
// The opcode is changed by a word store, a byte store, a half store, add_set, post_dec and
// str_set. Each must give the same second pass, so every path that writes memory is expected to
// reach the next fetch.
INSTANTIATE_TEST_SUITE_P(
    Interp, CodeWrites,
    testing::Values(
        CodeWriteCase{"store_opcode", "push op\n push 12\n store_drop", 4 + 10},
        CodeWriteCase{"store_byte_opcode", "push op\n push 0\n push 12\n store_byte\n drop", 4 + 10},
        CodeWriteCase{"store_half_opcode", "push op\n push 0\n push 12\n store_half\n drop", 4 + 10},
        CodeWriteCase{"add_set_opcode", "push op\n push -1\n add_set\n drop", 4 + 10},
        CodeWriteCase{"post_dec_opcode", "push op\n post_dec\n drop", 4 + 10},
        CodeWriteCase{"string_over_opcode", "push op\n push 12\n str_set\n drop", 4 + 10},
        CodeWriteCase{"store_operand", "push k+1\n push 5\n store_drop", 4 + 2},
        CodeWriteCase{"store_const_operand", "push k+1\n store_const 1", 4 + 6}),
    [](const testing::TestParamInfo<CodeWriteCase> &i) { return std::string(i.param.name); });

// here + 1 is the operand of push 1; it is rewritten to 99 just before that push runs.
TEST(CodeWrites, AStoreIntoTheNextInstructionIsSeen) {
  // The store_drop writes the operand of the push right after it.
  EXPECT_EQ(eval("push here+1\n push 99\n store_drop\nhere: push 1"), 99);
}

// Parameters taken by a created process: every parameter instruction in
// order, with the byte and half forms taking the first bytes of a string
// argument and the low bits of a number.
TEST(Parameters, EveryParameterInstructionTakesTheNextArgument) {
  // main pushes eleven arguments in order and creates taker. taker saves param_next in r[6] first,
  // then takes the arguments with the byte, half, string, address and local forms. Finally it
  // stores in r[5] how far param_next moved. -212 gives 44 (-212 + 256), and 0x80012345 gives its
  // low half 0x2345.
  std::string source = R"(
.global r[8]
.string s 20
.string t 20
process main
    params 0
    push "hi"           ; byte <- 'h'
    push -1             ; byte <- 255
    push -212           ; byte <- 44 (a negative value is never a string)
    push "hi"           ; half <- 'h' | 'i' << 8
    push "A"            ; half <- 'A' and the NUL after it
    push ""             ; half <- 0
    push 0x80012345     ; half <- 0x2345
    push "wxyz"         ; string
    push 'Q'            ; one-character string
    push 77             ; word by address
    push 88             ; word by local offset
    create taker
    drop
    push ""
    push 0
    builtin exit
process taker
    params 11
    push r+6
    push_local param_next
    store_drop
    push r
    push 0
    param_to_byte
    push r
    push 1
    param_to_byte
    push r
    push 2
    param_to_byte
    push r+1
    push 0
    param_to_half
    push r+1
    push 1
    param_to_half
    push r+2
    push 0
    param_to_half
    push r+2
    push 1
    param_to_half
    push s
    param_to_str
    push t
    param_to_str
    push r+3
    param_to_addr
    param_to_local x
    push r+4
    push_local x
    store_drop
    push r+5
    push_local param_next
    push_global r+6
    sub
    store_drop
    end
)";
  InProcessResult res = run_source_in_process(source);
  ASSERT_EQ(res.status, 0) << res.out;
  // Byte 3 of r[0] is never written, so it stays 0.
  EXPECT_EQ(memb[4 * R + 0], 'h');
  EXPECT_EQ(memb[4 * R + 1], 255);
  EXPECT_EQ(memb[4 * R + 2], 44);
  EXPECT_EQ(memb[4 * R + 3], 0);
  // "hi" fills the half low byte first ('h' | 'i' << 8), and "A" gives 'A' followed by its NUL.
  EXPECT_EQ(memw[2 * (R + 1) + 0], 'h' | 'i' << 8);
  EXPECT_EQ(memw[2 * (R + 1) + 1], 'A');
  EXPECT_EQ(memw[2 * (R + 2) + 0], 0);
  EXPECT_EQ(memw[2 * (R + 2) + 1], 0x2345);
  int32_t s = R + 8 + 1;         // after r[8] and the marker of s
  int32_t t = s + 6 + 1;         // s holds 21 characters + NUL: 6 words
  EXPECT_STREQ(reinterpret_cast<char *>(memb + 4 * s), "wxyz");
  EXPECT_STREQ(reinterpret_cast<char *>(memb + 4 * t), "Q");
  EXPECT_EQ(mem[R + 3], 77);
  EXPECT_EQ(mem[R + 4], 88);
  EXPECT_EQ(mem[R + 5], 11);  // every argument taken once
}

// Private locals filled by init_private and skip_private at a running
// process's entry; the words skipped keep what the block held.
TEST(Parameters, InitAndSkipPrivateFillPrivatesInOrder) {
  // main creates filler, which ends, then filler2, which gets the freed block. In filler,
  // init_private 5 sets a and skip_private 1 leaves b. An init_private with no values fills
  // nothing, and init_private 9, 10 fills c and d. filler2 skips a, then b and c with skip_private
  // 2, and sets d to 40.
  std::string source = R"(
.global r[8]
.global blk
.private a
.private b
.private c
.private d
process main
    params 0
    create filler
    drop
    push blk
    create filler2
    store_drop
    push ""
    push 0
    builtin exit
process filler
    params 0
    init_private 5
    skip_private 1
    init_private
    init_private 9, 10
    push r
    push_local a
    store_drop
    push r+1
    push_local b
    store_drop
    push r+2
    push_local c
    store_drop
    push r+3
    push_local d
    store_drop
    ; leave a mark in b for the next process that gets this block
    push_local_addr b
    push 1234
    store_drop
    end
process filler2
    params 0
    skip_private 1
    skip_private 2
    init_private 40
    push r+4
    push_local a
    store_drop
    push r+5
    push_local b
    store_drop
    push r+6
    push_local d
    store_drop
    frame
)";
  InProcessResult res = run_source_in_process(source);
  ASSERT_EQ(res.status, 0) << res.out;
  EXPECT_EQ(mem[R + 0], 5);
  EXPECT_EQ(mem[R + 1], 0);  // skipped: a fresh block is zero
  EXPECT_EQ(mem[R + 2], 9);
  EXPECT_EQ(mem[R + 3], 10);
  // filler2 reuses filler's block: a and b keep filler's values.
  EXPECT_EQ(mem[R + 4], 5);
  EXPECT_EQ(mem[R + 5], 1234);
  EXPECT_EQ(mem[R + 6], 40);
}

}  // namespace
