// Error texts, numbered errors and the small built-ins of the dispatcher.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/run.h"
#include "support/vm_fixture.h"
#include "sound/stubs.h"
#include "vm/builtins.h"
#include "vm/coder.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/malloc.h"
#include "vm/mem.h"

namespace {

// Parses a block given as a string; the buffer stays alive for the texts.
std::string block_buffer;
// Any earlier texts are cleared first, and the length passed excludes the added NUL terminator.
void parse(const std::string &block) {
  clear_textos();
  block_buffer = block + '\0';
  analiza_textos(block_buffer.data(), (int)block.size());
}

TEST(TextBlock, NumbersQuotesCommentsAndEscapes) {
  parse("3 \"first\" \"second\"\r\n# 7 \"not a text\"\r\n9\"a\\nb\\#c\\\\d\"");
  EXPECT_STREQ(text[3], "first");
  EXPECT_STREQ(text[4], "second");
  EXPECT_EQ(text[7], nullptr);
  EXPECT_STREQ(text[9], "a\r\nb\rc\\d");
}

TEST(TextBlock, NumbersAbove255CountFromZeroAndTextsEndAtCarriageReturn) {
  // 300 is out of range and the numbering restarts at 0. The unclosed quote ends at the carriage
  // return, so text 1 is "one".
  parse("300 \"zero\" \"one\r\n255 \"last\" \"dropped\"");
  EXPECT_STREQ(text[0], "zero");
  EXPECT_STREQ(text[1], "one");
  EXPECT_STREQ(text[255], "last");
}

// The external tool appends the texts to a 5000-byte engine file, once plain and once with
// --cipher. inicializa_textos must find the block and decode it either way.
TEST(TextBlock, EnginesOwnBlockPlainAndEnciphered) {
  std::string dir = temp_dir();
  std::string texts = write_file(dir, "t.txt", "140 \"too long\"\r\n");
  for (const char *mode : {"", " --cipher"}) {
    std::string engine = write_file(dir, "engine", std::string(5000, 'x'));
    ASSERT_EQ(run_command(dir, std::string(ZOX_TEXTS_TOOL) + " append engine t.txt" + mode).status, 0);
    inicializa_textos(engine.c_str());
    ASSERT_NE(text[140], nullptr) << mode;
    EXPECT_STREQ(text[140], "too long");
  }
}

TEST(TextBlock, FileWithoutBlockGivesNoTexts) {
  std::string dir = temp_dir();
  // 100 bytes of 0xff hold no block, so every one of the text slots must stay empty.
  std::string engine = write_file(dir, "engine", std::string(100, '\xff'));
  inicializa_textos(engine.c_str());
  for (const char *t : text) EXPECT_EQ(t, nullptr);
}

// More than 50 of the 64 bytes must change. Reseeding with the same seed and key and applying
// again brings back 0 to 63, so applying is its own inverse.
TEST(Coder, SameSeedAndKeyGiveSameStreamAndApplyingTwiceRestores) {
  uint8_t data[64];
  for (int i = 0; i < 64; i++) data[i] = (uint8_t)i;
  init_rnd_coder(1234, "key");
  coder_apply(data, sizeof data);
  int changed = 0;
  for (int i = 0; i < 64; i++) changed += data[i] != i;
  EXPECT_GT(changed, 50);
  init_rnd_coder(1234, "key");
  coder_apply(data, sizeof data);
  for (int i = 0; i < 64; i++) EXPECT_EQ(data[i], i);
  EXPECT_LT(seed_coder[127], 127);
}

class Builtins : public VmFixture {};

// With v_function 1 the parenthesised name is "key", the line is followed by a blank line, and the
// run ends with status 26.
TEST_F(Builtins, NumberedErrorLineAndStatus) {
  parse("101 \"Invalid key code.\"");
  v_function = 1;
  testing::internal::CaptureStdout();
  try {
    e(101);
    FAIL() << "e returned";
  } catch (EngineExit &x) {
    EXPECT_EQ(x.status, 26);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error 101 (key) Invalid key code.\n\n");
}

// Ignoring 101 twice stores it once. Each later e call must return rather than throw, or the test
// would fail.
TEST_F(Builtins, IgnoredErrorsReturn) {
  EXPECT_EQ(call(bi_ignore_error, {101}), 0);
  EXPECT_EQ(call(bi_ignore_error, {101}), 0);
  EXPECT_EQ(nomitidos, 1);
  e(101);  // listed: returns
  ignore_errors = true;
  e(55);
  v_function = -1;
  ignore_errors = false;
  e(55);  // silenced while the mouse pointer is drawn
}

// The list holds 127 numbers; the 128th request stops the run with error 168.
TEST_F(Builtins, IgnoreErrorListFullReportsError168) {
  for (int i = 0; i < 127; i++) call(bi_ignore_error, {1000 + i});
  EXPECT_EQ(nomitidos, 127);
  testing::internal::CaptureStdout();
  EXPECT_THROW(call(bi_ignore_error, {5}), EngineExit);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Error 168 (ignore_error)"), std::string::npos);
}

TEST_F(Builtins, AbsCharAndConstants) {
  EXPECT_EQ(call(bi_abs, {-5}), 5);
  // The absolute value of INT32_MIN wraps back to INT32_MIN.
  EXPECT_EQ(call(bi_abs, {INT32_MIN}), INT32_MIN);
  // For a literal stored at 3000, char returns its first character.
  EXPECT_EQ(call(bi_char, {put_literal(3000, "Hello")}), 'H');
  EXPECT_EQ(call(bi_char, {200}), 200);
  EXPECT_EQ(call(bi_flush, {}), 0);
  EXPECT_EQ(call(bi_setdrive, {7}), 0);
  EXPECT_EQ(call(bi_memory_free, {}), 0);
}

// Each code is run through the dispatcher with two values on the stack. An unchanged sp and top
// value show that these codes take no arguments and push no result.
TEST_F(Builtins, NoEffectCodesLeaveTheStackAlone) {
  pila[1] = 11;
  pila[2] = 22;
  sp = 2;
  for (Builtin code : {bi_net_join_game, bi_net_get_games, bi_stop_mode8, bi_load_wld,
                       bi_set_env_color, bi_getdrive, bi_disk_free}) {
    mem[kCodeWord] = code;
    ip = kCodeWord;
    function();
    EXPECT_EQ(sp, 2);
    EXPECT_EQ(pila[2], 22);
  }
}

TEST_F(Builtins, MallocAndFree) {
  int32_t a = call(bi_malloc, {10});
  int32_t b = call(bi_malloc, {10});
  // Block addresses are odd, and capar accepts addresses inside live blocks and imem_max but
  // rejects 0.
  EXPECT_TRUE(a & 1);
  EXPECT_TRUE(b & 1);
  EXPECT_NE(a, b);
  EXPECT_TRUE(capar(a) && capar(a + 10) && capar(b + 9));
  EXPECT_FALSE(capar(0));
  EXPECT_TRUE(capar(imem_max));
  mem[b + 9] = 77;  // the block is reachable through mem
  EXPECT_EQ(call(bi_free, {b}), 1);
  EXPECT_FALSE(capar(b + 9));
  ignore_errors = true;
  EXPECT_EQ(call(bi_free, {b}), 0);
  EXPECT_EQ(call(bi_malloc, {0}), 0);
  EXPECT_EQ(call(bi_malloc, {-3}), 0);
  int32_t c = call(bi_malloc, {4});
  // The four-word request takes the room freed by b, and its words read back as 0.
  EXPECT_EQ(c, b);  // the freed room is used again, cleared
  EXPECT_EQ(mem[c + 3], 0);
}

// Size 0 or less gives 181, freeing an unknown address gives 180, and an impossible size gives
// 100. After 256 more one-word requests with errors ignored, the next request fails with 179.
TEST_F(Builtins, MallocErrorNumbers) {
  struct Case {
    Builtin code;
    int32_t arg;
    int error;
  } cases[] = {{bi_malloc, 0, 181},    {bi_malloc, -1, 181}, {bi_free, 12345, 180},
               {bi_free, 0, 180},      {bi_malloc, 0x7fffffff, 100}};
  for (const Case &c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(call(c.code, {c.arg}), EngineExit);
    std::string out = testing::internal::GetCapturedStdout();
    // rfind with position 0 checks that the output starts with the error text.
    EXPECT_EQ(out.rfind("Error " + std::to_string(c.error) + " (", 0), 0u) << out;
  }
  ignore_errors = true;
  for (int i = 0; i < 256; i++) call(bi_malloc, {1});
  ignore_errors = false;
  testing::internal::CaptureStdout();
  EXPECT_THROW(call(bi_malloc, {1}), EngineExit);
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("Error 179 (malloc)", 0), 0u);
}

// Emptying the table entry makes the dispatcher stop and print the built-in's name.
TEST_F(Builtins, MissingBuiltinStopsWithItsName) {
  builtin_table[bi_load_fpg] = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_THROW(call(bi_load_fpg, {0}), EngineExit);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("load_fpg"), std::string::npos);
}

}  // namespace

namespace {

class StubBuiltins : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    register_stub_builtins();
  }
};

// The animation and CD built-ins return 0 as if nothing were playing, except play_cd, which
// returns its first argument, 3.
TEST_F(StubBuiltins, AnimationAndCdAnswerAsAbsent) {
  EXPECT_EQ(call(bi_start_fli, {put_literal(3000, "intro.fli"), 0, 0}), 0);
  for (Builtin code : {bi_frame_fli, bi_end_fli, bi_reset_fli, bi_stop_cd, bi_is_playing_cd}) EXPECT_EQ(call(code, {}), 0) << code;
  EXPECT_EQ(call(bi_play_cd, {3, 0}), 3);
}

}  // namespace
