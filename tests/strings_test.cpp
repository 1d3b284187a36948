// String built-ins and the sort built-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "services/random.h"
#include "support/inproc.h"
#include "support/vm_fixture.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/strings.h"

namespace {

// Adds the string and random built-ins to the VmFixture machine. SortBuiltin derives from this
// fixture, and its shuffle and no-op tests reseed and draw through the random built-ins.
class StringBuiltins : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    register_string_builtins();
    register_random_builtins();
  }
  // Calls a built-in that must report error `n`: checks the error line,
  // then calls it again with errors ignored and returns that result.
  int32_t expect_error(int n, const char *name, Builtin code, std::initializer_list<int32_t> args) {
    // The error line is printed before EngineExit is thrown, so stdout is captured around the
    // first call. The check then requires the output to begin with "Error n (name)".
    testing::internal::CaptureStdout();
    EXPECT_THROW(call(code, args), EngineExit);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Error " + std::to_string(n) + " (" + name + ")", 0), 0u) << out;
    // The stack is emptied before and after the second call, so neither the thrown call's
    // leftovers nor this call's result reach the caller's next call. With ignore_errors set, the
    // built-in runs on past the error and returns a value; the tests compare it with the
    // destination address.
    sp = 0;
    ignore_errors = true;
    int32_t r = call(code, args);
    ignore_errors = false;
    sp = 0;
    return r;
  }
  // Word addresses 1000 words apart, so the short strings placed at them do not share bytes. The
  // word just before kVar holds the variable's marker.
  static constexpr int32_t kVar = 3001, kSrc = 4001, kOther = 5001;
};

TEST_F(StringBuiltins, CopyAndAppendRespectTheCapacity) {
  // Capacity 4 means at most 5 characters.
  struct {
    Builtin code;
    std::string before;
    std::string source;  // "" with ch >= 0 means a character source
    int ch;
    std::string after;
  } cases[] = {
      {bi_strcpy, "xyz", "hello", -1, "hello"},
      {bi_strcpy, "xyz", "", -1, ""},
      {bi_strcpy, "xyz", "", 'A', "A"},
      {bi_strcpy, "xyz", "", 0, ""},
      {bi_strcat, "ab", "cde", -1, "abcde"},
      {bi_strcat, "abcd", "", 'e', "abcde"},
      {bi_strcat, "ab", "", 0, "ab"},
      {bi_strcat, "", "", -1, ""},
  };
  // Each row starts from a fresh variable of capacity 4. A row with ch of -1 passes a literal's
  // address; any other row passes the character value itself, so 'A' copies "A" and 0 copies the
  // empty string.
  for (auto &c : cases) {
    put_string_var(kVar, c.before, 4);
    int32_t src = c.ch >= 0 ? c.ch : put_literal(kSrc, c.source);
    EXPECT_EQ(call(c.code, {kVar, src}), kVar);
    EXPECT_EQ(string_at(kVar), c.after) << c.code << " " << c.before << " + " << c.source;
    sp = 0;
  }
  // A character copy sets the whole first word.
  memset(memb + 4 * kVar, 'z', 8);
  // After 'z' is planted in the first two words, copying character 0 must leave the whole first
  // word 0, not a NUL followed by leftover 'z' bytes. Copying 'Q' likewise makes the word equal to
  // 'Q'.
  call(bi_strcpy, {kVar, 0});
  EXPECT_EQ(mem[kVar], 0);
  call(bi_strcpy, {kVar, 'Q'});
  EXPECT_EQ(mem[kVar], 'Q');
  // Appending a variable to itself.
  put_string_var(kVar, "ab", 4);
  // Source and destination are the same variable. "abab" shows the two characters are read as they
  // were before the append wrote over the NUL.
  call(bi_strcat, {kVar, kVar});
  EXPECT_EQ(string_at(kVar), "abab");
}

TEST_F(StringBuiltins, TooLongOrNotAVariableLeavesTheDestinationUnchanged) {
  struct {
    int error;
    const char *name;
    Builtin code;
    bool marker;
    std::string before;
    std::string source;
    int ch;
  } cases[] = {
      {140, "strcpy", bi_strcpy, true, "xyz", "abcdef", -1},
      {140, "strcat", bi_strcat, true, "abcde", "f", -1},   // one letter onto a full variable
      {140, "strcat", bi_strcat, true, "abcde", "", 'f'},
      {140, "strcat", bi_strcat, true, "abcde", "", 0},     // a character counts even when 0
      {140, "strcat", bi_strcat, true, "abc", "def", -1},
      {164, "strcpy", bi_strcpy, false, "xyz", "a", -1},
      {164, "strcat", bi_strcat, false, "xyz", "a", -1},
      {164, "strset", bi_strset, false, "xyz", "", '*'},
  };
  // Capacity 4 holds 5 characters, so "abcde" is full and even a 0 character appended to it is
  // error 140. Every row must leave the text unchanged and still return the destination address.
  for (auto &c : cases) {
    put_string_var(kVar, c.before, 4);
    // Rows without a marker overwrite the word before the variable, where its marker sits, so the
    // destination is no longer a variable and the built-in reports error 164.
    if (!c.marker) mem[kVar - 1] = 0xdac00004;
    int32_t src = c.ch >= 0 ? c.ch : put_literal(kSrc, c.source);
    EXPECT_EQ(expect_error(c.error, c.name, c.code, {kVar, src}), kVar);
    EXPECT_EQ(string_at(kVar), c.before) << c.name << " " << c.source;
  }
  // A character value is never a variable.
  EXPECT_EQ(expect_error(164, "strcpy", bi_strcpy, {65, put_literal(kSrc, "x")}), 65);
  // A negative address is not a variable either. The value returned is the first argument as
  // given.
  EXPECT_EQ(expect_error(164, "strdel", bi_strdel, {-5, 1, 1}), -5);
}

TEST_F(StringBuiltins, WritesPastTheEndOfMemoryStopTheProgram) {
  // A variable whose marker claims more room than memory has left.
  int32_t last = (int32_t)mem_words - 1;
  mem[last - 1] = (int32_t)(STRING_MARKER + 0xfffff);
  mem[last] = 0;
  put_literal(kSrc, "abcdefgh");
  for (Builtin code : {bi_strcpy, bi_strset}) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(call(code, {last, kSrc}), EngineExit);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("outside memory"), std::string::npos);
    sp = 0;
  }
  // mem[last] still being 0 shows that nothing was written before the range check failed.
  EXPECT_EQ(mem[last], 0);
}

TEST_F(StringBuiltins, LengthAndComparison) {
  put_literal(kSrc, "hello");
  put_literal(kOther, "");
  EXPECT_EQ(call(bi_strlen, {kSrc}), 5);
  EXPECT_EQ(call(bi_strlen, {kOther}), 0);
  // For strlen, a character value counts as a one-character string even when it is 0. The
  // comparison rows below instead treat character 0 as equal to "".
  EXPECT_EQ(call(bi_strlen, {0}), 1);
  EXPECT_EQ(call(bi_strlen, {'x'}), 1);

  struct {
    std::string a;
    int ca;
    std::string b;
    int cb;
    int sign;
  } cases[] = {
      {"abc", -1, "abd", -1, -1}, {"abc", -1, "abc", -1, 0}, {"abc", -1, "ab", -1, 1},
      {"", 'B', "B", -1, 0},      {"", 'A', "", 'B', -1},    {"", 0, "", -1, 0},
      {"\xc8", -1, "a", -1, 1},   // bytes compare unsigned
      {"", 'a', "ab", -1, -1},
  };
  // Rows with ca or cb of -1 use the literals at kSrc and kOther; the others pass the character
  // value. So 'B' equals "B", and 'a' sorts before "ab".
  for (auto &c : cases) {
    int32_t a = c.ca >= 0 ? c.ca : put_literal(kSrc, c.a);
    int32_t b = c.cb >= 0 ? c.cb : put_literal(kOther, c.b);
    int32_t r = call(bi_strcmp, {a, b});
    // Only the sign of the strcmp result is checked, reduced to -1, 0 or 1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << (char)c.ca << " vs " << c.b << (char)c.cb;
  }
}

TEST_F(StringBuiltins, Searches) {
  struct {
    Builtin code;
    std::string s;
    std::string what;  // "" with ch >= 0 means a character
    int ch;
    int32_t expected;
  } cases[] = {
      {bi_strchr, "hello", "", 'l', 2},      {bi_strchr, "hello", "", 'z', -1},
      {bi_strchr, "hello", "", 0, 5},        // the terminating NUL
      {bi_strchr, "hello", "zyxo", -1, 4},   // first character of s in the set
      {bi_strchr, "hello", "ol", -1, 2},     {bi_strchr, "hello", "xyz", -1, -1},
      {bi_strchr, "hello", "", -1, -1},      {bi_strchr, "", "", 'a', -1},
      {bi_strstr, "hello", "", 'o', 4},      {bi_strstr, "hello", "", 0, 5},
      {bi_strstr, "hello", "llo", -1, 2},    {bi_strstr, "hello", "lol", -1, -1},
      {bi_strstr, "hello", "", -1, 0},       {bi_strstr, "abababc", "abc", -1, 4},
  };
  // strchr with a string second argument returns the first position in s of any character of that
  // set ("zyxo" finds 'o' at 4). An empty set finds nothing, and character 0 finds the terminator
  // at the length. strstr with an empty needle returns 0, and in "abababc" it must restart inside
  // a partial match to find "abc" at 4.
  for (auto &c : cases) {
    put_literal(kSrc, c.s);
    int32_t what = c.ch >= 0 ? c.ch : put_literal(kOther, c.what);
    EXPECT_EQ(call(c.code, {kSrc, what}), c.expected) << c.code << " " << c.s << " " << c.what;
    sp = 0;
  }
}

TEST_F(StringBuiltins, SetFillsTheWholeRoom) {
  for (int32_t fill : {(int32_t)'*', put_literal(kSrc, "#abc")}) {
    // Capacity 6 allows 7 characters. The 'Z' planted at byte 7 shows that strset fills bytes 0 to
    // 6 and writes no terminator, so the read runs on into 'Z'. With a string fill, only its first
    // character, '#', is used.
    put_string_var(kVar, "ab", 6);
    memb[4 * kVar + 7] = 'Z';
    EXPECT_EQ(call(bi_strset, {kVar, fill}), kVar);
    char expected = fill == '*' ? '*' : '#';
    EXPECT_EQ(string_at(kVar), std::string(7, expected) + "Z");
  }
}

TEST_F(StringBuiltins, CaseChangeWithAccentedLetters) {
  put_literal(kSrc, "a\x82\xa0 Hello, World! \x85\x8a\x8d\x95\x97\x98\x94");
  // Upper-casing works in place and returns the string's address. Accented letters fold to plain
  // capitals, while bytes with no fold pass through unchanged.
  EXPECT_EQ(call(bi_strupr, {kSrc}), kSrc);
  EXPECT_EQ(string_at(kSrc), "A\x82" "A HELLO, WORLD! AEIOUY\x94");
  // Lower-casing the folded text gives plain lowercase letters; the accents lost by the fold are
  // not restored.
  EXPECT_EQ(call(bi_strlwr, {kSrc}), kSrc);
  EXPECT_EQ(string_at(kSrc), "a\x82" "a hello, world! aeiouy\x94");
  // Characters are converted as values.
  struct {
    Builtin code;
    int in, out;
  } chars[] = {{bi_strupr, 'q', 'Q'}, {bi_strupr, 'Q', 'Q'}, {bi_strupr, 160, 'A'}, {bi_strupr, 143, 'A'},
               {bi_strupr, 130, 130}, {bi_strupr, '1', '1'}, {bi_strlwr, 'Q', 'q'}, {bi_strlwr, 143, 143},
               {bi_strupr, 0, 0}};
  // With a character value, the converted character is the return value. Lowering 143 gives 143,
  // so only upper-casing folds accented letters, and 0 stays 0.
  for (auto c : chars) EXPECT_EQ(call(c.code, {c.in}), c.out) << c.code << " " << c.in;
  // The folded letters of code page 437, all of them.
  std::map<char, std::vector<int>> folds = {{'A', {131, 133, 134, 143, 160}},
                                            {'E', {136, 137, 138}},
                                            {'I', {139, 140, 141, 161}},
                                            {'O', {147, 149, 162}},
                                            {'U', {150, 151, 163}},
                                            {'Y', {152}}};
  int folded = 0;
  // Every byte from 128 to 255 must map in strupper either to its listed letter or to a space. The
  // lists hold 5+3+4+3+3+1 = 19 codes, so a count of 19 confirms each listed code lies in the
  // range scanned.
  for (int c = 128; c < 256; c++) {
    char expected = ' ';
    for (auto &[letter, codes] : folds)
      if (std::find(codes.begin(), codes.end(), c) != codes.end()) expected = letter;
    EXPECT_EQ((char)strupper[c], expected) << c;
    folded += expected != ' ';
  }
  EXPECT_EQ(folded, 19);
}

TEST_F(StringBuiltins, DeleteAtBothEnds) {
  struct {
    std::string before;
    int32_t b, e, cap;
    std::string after;  // "!" marks error 140
  } cases[] = {
      {"abcde", 2, 3, 9, ""},
      {"abcde", 3, 3, 9, "!"},
      {"abcde", -2, 0, 9, "  abcde"},
      {"abcde", 1, 1, 9, "bcd"},
      {"abcde", 0, -3, 9, "abcde   "},
      {"abcde", -1, -1, 9, " abcde "},
      {"abcde", -3, -2, 9, "   abcde  "},
      {"abcde", -3, -3, 9, "!"},           // 11 characters do not fit 10
      {"abcde", 0, 0, 9, "abcde"},
      {"ab", 3, -1, 9, " "},               // start first (B > E): remove, then pad
      {"ab", -5, 3, 9, "     "},           // end first (E >= B): remove, then pad
      {"ab", -5, 3, 3, "!"},               // five spaces do not fit four
      {"ab", INT32_MIN, INT32_MIN, 9, "!"},
      {"abcde", INT32_MAX, INT32_MAX, 9, ""},  // 5 - B - E wraps to 7
  };
  // Each row removes b characters from the start and e from the end; a negative count adds that
  // many spaces instead. For example, -2,0 turns "abcde" into "  abcde", and 1,1 turns it into
  // "bcd". Rows marked "!" must fail with 140 and keep the old text.
  for (auto &c : cases) {
    put_string_var(kVar, c.before, c.cap);
    if (c.after == "!") {
      EXPECT_EQ(expect_error(140, "strdel", bi_strdel, {kVar, c.b, c.e}), kVar);
      EXPECT_EQ(string_at(kVar), c.before) << c.b << "," << c.e;
    } else {
      EXPECT_EQ(call(bi_strdel, {kVar, c.b, c.e}), kVar);
      EXPECT_EQ(string_at(kVar), c.after) << c.before << " " << c.b << "," << c.e;
    }
    sp = 0;
  }
}

TEST_F(StringBuiltins, NumberToTextRotatesTheScratchStrings) {
  struct {
    int32_t n;
    const char *text;
  } cases[] = {{0, "0"}, {-17, "-17"}, {2147483647, "2147483647"}, {INT32_MIN, "-2147483648"},
               {42, "42"}};
  std::vector<int32_t> addrs;
  // nstring is reset so the first result lands in nullstring[0]. Five results over four scratch
  // strings put the fifth, "42", back in slot 0 and leave nstring at 5 mod 4 = 1.
  nstring = 0;
  for (auto c : cases) {
    int32_t a = call(bi_itoa, {c.n});
    EXPECT_EQ(string_at(a), c.text);
    addrs.push_back(a);
  }
  EXPECT_EQ(addrs[0], nullstring[0]);
  EXPECT_EQ(addrs[3], nullstring[3]);
  EXPECT_EQ(addrs[4], nullstring[0]);  // the fifth overwrites the first
  EXPECT_EQ(string_at(addrs[0]), "42");
  EXPECT_EQ(nstring, 1);
}

// ---------------------------------------------------------------- sort

class SortBuiltin : public StringBuiltins {};

// The arrays sorted below start at this word, clear of the variables and literals used above.
constexpr int32_t kArray = 10001;

// Unsigned arithmetic keeps the payload defined for any key, including INT32_MIN.
int32_t payload(int32_t key, int w) { return (int32_t)((uint32_t)key * 7u + (uint32_t)w); }

// Records of `words` words: word 0 key, the rest a payload derived from it.
void write_records(const std::vector<int32_t> &keys, int words) {
  for (size_t i = 0; i < keys.size(); i++) {
    // Record i occupies the words from kArray + i*words onward.
    int32_t *r = mem + kArray + i * words;
    r[0] = keys[i];
    for (int w = 1; w < words; w++) r[w] = payload(keys[i], w);
  }
}

std::vector<int32_t> read_keys(size_t count, int words, int key = 0) {
  std::vector<int32_t> v;
  for (size_t i = 0; i < count; i++) {
    const int32_t *r = mem + kArray + i * words;
    // Each record's payload must still match its own key, so a sort that moved a key without the
    // rest of its record fails here. The returned list holds word `key` of each record.
    for (int w = 1; w < words; w++) EXPECT_EQ(r[w], payload(r[0], w)) << "record " << i;
    v.push_back(r[key]);
  }
  return v;
}

TEST_F(SortBuiltin, IntegerKeysCarryTheRecords) {
  std::vector<int32_t> keys = {5, -3, 12, 0, 5, -100, 7};
  // Order 0 sorts ascending and 1 descending. The keys include a duplicate 5 and negatives, and
  // each pass rewrites the array from the unsorted keys.
  for (int order : {0, 1}) {
    write_records(keys, 3);
    EXPECT_EQ(call(bi_sort, {kArray, 3, (int32_t)keys.size(), 0, 0, order}), kArray);
    std::vector<int32_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    if (order) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(read_keys(keys.size(), 3), expected) << "order " << order;
  }
  // The comparison is the sign of the wrapped difference.
  write_records({-2000000000, 2000000000}, 2);
  // -2000000000 minus 2000000000 is -4000000000, which wraps to 294967296, a positive result. So
  // ascending order puts -2000000000 after 2000000000.
  call(bi_sort, {kArray, 2, 2, 0, 0, 0});
  EXPECT_EQ(read_keys(2, 2), (std::vector<int32_t>{2000000000, -2000000000}));
}

TEST_F(SortBuiltin, InconsistentComparisonsStayInsideTheArray) {
  // Keys over the whole range compare inconsistently under the wrapped
  // difference; the sort must still only permute the records.
  std::vector<int32_t> keys;
  // A fixed seed makes the 5000 keys the same on every run.
  init_rnd(99);
  for (int i = 0; i < 5000; i++) keys.push_back((int32_t)((uint32_t)_random(INT32_MIN, INT32_MAX) * 2u - (i & 1)));
  // Guard words just before the first record and just after the last must survive both passes
  // untouched.
  mem[kArray - 1] = mem[kArray + 2 * 5000] = 0x5a5a5a5a;
  for (int order : {0, 1}) {
    write_records(keys, 2);
    call(bi_sort, {kArray, 2, 5000, 0, 0, order});
    std::vector<int32_t> got = read_keys(5000, 2), a = keys;
    // Sorting both lists compares them as multisets. Under the inconsistent comparison the sort
    // may produce any order, but it may only permute the records.
    std::sort(got.begin(), got.end());
    std::sort(a.begin(), a.end());
    EXPECT_EQ(got, a);
  }
  EXPECT_EQ(mem[kArray - 1], 0x5a5a5a5a);
  EXPECT_EQ(mem[kArray + 2 * 5000], 0x5a5a5a5a);
}

TEST_F(SortBuiltin, StringKeysInsideRecordsAndThroughPointers) {
  std::vector<std::string> names = {"pear", "apple", "", "Zebra", "apples", "\xe9t\xe9", "fig"};
  std::vector<std::string> asc = names;
  // The expected order is strcmp's, comparing bytes unsigned: "" comes first, "Zebra" before
  // "apple", and the name starting with byte 0xe9 last.
  std::sort(asc.begin(), asc.end(), [](const std::string &a, const std::string &b) {
    return strcmp(a.c_str(), b.c_str()) < 0;
  });
  const int words = 4;  // word 0 an id, words 1..3 the name (or word 1 a pointer)
  // Kind 1 keeps the key string inside the record from word 1, zero-padded to 12 bytes. Kind 2
  // keeps in word 1 the address of a literal.
  for (int kind : {1, 2}) {
    for (int order : {0, 1}) {
      for (size_t i = 0; i < names.size(); i++) {
        int32_t *r = mem + kArray + i * words;
        r[0] = (int32_t)i;
        if (kind == 1) {
          memset(r + 1, 0, 12);
          memcpy(r + 1, names[i].c_str(), names[i].size());
        } else {
          // The literals sit 10 words apart, which leaves room for the longest name here: six
          // characters and its NUL.
          r[1] = put_literal(kOther + 10 * (int32_t)i, names[i]);
        }
      }
      // The arguments are the array, the words per record, the record count, the key's word
      // offset, the kind and the order.
      call(bi_sort, {kArray, words, (int32_t)names.size(), 1, kind, order});
      std::vector<std::string> got;
      for (size_t i = 0; i < names.size(); i++) {
        int32_t *r = mem + kArray + i * words;
        // Word 0 is the record's original index, so it recovers which name the record carried. For
        // kind 1, the name's bytes must have moved along with it.
        std::string name = names[r[0]];
        got.push_back(name);
        if (kind == 1) {
          EXPECT_EQ(string_at(kArray + i * words + 1), name);
        }
      }
      std::vector<std::string> expected = asc;
      if (order) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(got, expected) << "kind " << kind << " order " << order;
    }
  }
  // A pointer below 256 is a character value: the one-letter string.
  put_literal(kOther, "B");
  // These are four one-word records, each its own key at offset 0, sorted as kind 2. Values below
  // 256 count as one-letter strings and 0 as the empty one, so the order becomes "", "A", "B",
  // "C".
  int32_t rec[] = {kOther, 'C', 'A', 0};
  memcpy(mem + kArray, rec, sizeof rec);
  call(bi_sort, {kArray, 1, 4, 0, 2, 0});
  EXPECT_EQ(std::vector<int32_t>(mem + kArray, mem + kArray + 4),
            (std::vector<int32_t>{0, 'A', kOther, 'C'}));
}

TEST_F(SortBuiltin, UnknownKindsAndOrdersDoNothing) {
  std::vector<int32_t> keys = {3, 1, 2};
  // Kinds 3 and -1, and order -1, are not recognised, and the array must stay exactly as written.
  for (auto [kind, order] : {std::pair{3, 0}, {-1, 1}, {0, -1}}) {
    write_records(keys, 1);
    // Reseeding before the sort, and again before a second draw, checks that the sort took no
    // values from the generator.
    call(bi_rand_seed, {5});
    call(bi_sort, {kArray, 1, 3, 0, kind, order});
    EXPECT_EQ(read_keys(3, 1), keys);
    int32_t after_sort = call(bi_rand, {0, 999999});
    call(bi_rand_seed, {5});
    EXPECT_EQ(call(bi_rand, {0, 999999}), after_sort) << "the generator was not touched";
    sp = 0;
  }
}

TEST_F(SortBuiltin, ShuffleOrdersByTheHashOfRandomBytes) {
  std::vector<int32_t> keys;
  for (int i = 0; i < 300; i++) keys.push_back((int32_t)(i * 0x01030507u));
  write_records(keys, 2);
  // x replays the 256 bytes the shuffle is expected to draw after the same seed. The next bi_rand
  // value marks where the generator stands after those draws.
  call(bi_rand_seed, {2024});
  uint8_t x[256];
  for (uint8_t &b : x) b = rnd();
  int32_t next_after_shuffle = call(bi_rand, {0, 999999});

  call(bi_rand_seed, {2024});
  EXPECT_EQ(call(bi_sort, {kArray, 2, 300, 0, 7, 2}), kArray);  // any kind, any order >= 2
  EXPECT_EQ(call(bi_rand, {0, 999999}), next_after_shuffle) << "256 bytes drawn";
  // Byte k of the key (k from 0 to 3) indexes x, the looked-up byte is shifted right by k, and the
  // four results are XORed. The records must come out in non-decreasing order of this value.
  auto hash = [&](uint32_t w) {
    return x[w & 255] ^ (x[(w >> 8) & 255] >> 1) ^ (x[(w >> 16) & 255] >> 2) ^ (x[w >> 24] >> 3);
  };
  std::vector<int32_t> got = read_keys(300, 2);
  for (size_t i = 1; i < got.size(); i++)
    EXPECT_LE(hash(got[i - 1]), hash(got[i])) << "position " << i;
  // The shuffled order must differ from the input yet hold the same keys.
  EXPECT_NE(got, keys);
  std::sort(got.begin(), got.end());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(got, keys);
}

TEST_F(SortBuiltin, ArrayOutsideMemoryStopsTheProgram) {
  struct {
    int32_t array, record, count, key;
  } cases[] = {{-10, 2, 5, 0}, {kArray, 1000, 1000000, 0}, {kArray, 2, 5, -20000}};
  // The rows give, in turn, a negative array address; 1000-word records times 1000000 records, far
  // past memory; and a key offset of -20000 words, which reaches below address 0 from kArray. Each
  // must stop the program.
  for (auto c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(call(bi_sort, {c.array, c.record, c.count, c.key, 0, 0}), EngineExit);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("outside memory"), std::string::npos);
    sp = 0;
  }
}

// Speed is measured in bench/bench_services.cpp; this checks the order.
TEST_F(SortBuiltin, AHundredThousandRecordsBothWays) {
  // Keys are multiples of 8 within ±8000000, so no difference wraps and plain ascending order is
  // the right check. The descending pass is reversed before that check.
  const int n = 100000;
  std::vector<int32_t> keys;
  init_rnd(1);
  for (int i = 0; i < n; i++) keys.push_back(_random(-1000000, 1000000) * 8);
  for (int order : {0, 1}) {
    write_records(keys, 3);
    call(bi_sort, {kArray, 3, n, 0, 0, order});
    std::vector<int32_t> got = read_keys(n, 3);
    if (order) std::reverse(got.begin(), got.end());
    EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  }
}


// The string instructions at the edges of their rules, run as programs (on
// both dispatch loops: the suite is in the plain-loop run too).
using namespace std::string_literals;
// instruction_program declares r first, so r[i] is word R+i.
constexpr int32_t R = W_FIRST_GLOBAL;  // r[0..7]: the program's first globals

std::string instruction_program(const std::string &body) {
  // The exit built-in ends the run, and the tests expect status 0 from it. In the tests below, s's
  // text begins at word R+9.
  return ".global r[8]\n.string s 1200\nprocess main\n" + body + "\n push \"\"\n push 0\n builtin exit\n";
}

// The bytes from word address a up to and including its n-th byte.
std::string bytes_at(int32_t a, size_t n) { return std::string(reinterpret_cast<char *>(memb + 4 * (int64_t)a), n); }

// Parts of a result taken from the scratch string the result itself goes to.
// X holds "abcdefgh" and is the first of four scratch results, so the fifth
// (the case's instruction) is written over it.
struct ScratchOverlapCase {
  const char *name;
  const char *operands;  // X is the scratch string's address
  const char *instruction;
  std::string bytes;  // the scratch string's first bytes afterwards
};
class StringEdges : public testing::TestWithParam<ScratchOverlapCase> {};
TEST_P(StringEdges, PartsInTheScratchStringWrittenAreReadFirst) {
  const ScratchOverlapCase &c = GetParam();
  std::string operands = c.operands;
  // Every X becomes a load of r+1, which holds the address of the scratch string containing
  // "abcdefgh".
  for (size_t at; (at = operands.find('X')) != std::string::npos;) operands.replace(at, 1, "push_global r+1");
  // The first concatenation puts "abcdefgh" in a scratch string and keeps its address in r+1. The
  // three throwaway concatenations use the other three, so the case's instruction writes to the
  // first one again.
  std::string body = "push r+1\n push \"abcdefgh\"\n push 0\n str_concat\n store_drop\n";
  for (int i = 0; i < 3; i++) body += "push 'a'\n push 'b'\n str_concat\n drop\n";
  body += "push r\n " + operands + "\n " + c.instruction + "\n store_drop";
  InProcessResult res = run_source_in_process(instruction_program(body));
  ASSERT_EQ(res.status, 0) << res.out;
  // The result must land in the same scratch string that X points to.
  EXPECT_EQ(mem[R], mem[R + 1]);
  // Bytes past the new NUL are checked too, which shows how much of the old text was overwritten.
  EXPECT_EQ(bytes_at(mem[R], c.bytes.size()), c.bytes) << body;
}
// In concat_second_inside_clear_of_first, X+1 is one word on, "efgh". So "uv"+"efgh" is written
// with its NUL at byte 6, and bytes 7 and 8, "h" and the old NUL, stay. In
// minus_cut_leaves_the_rest, a NUL written at byte 5 of "abcdefgh" leaves "gh" behind it.
INSTANTIATE_TEST_SUITE_P(
    Scratch, StringEdges,
    testing::Values(
        ScratchOverlapCase{"concat_second_is_it", "push \"0123456\"\n X", "str_concat", "0123456abcdefgh\0"s},
        ScratchOverlapCase{"concat_first_is_it", "X\n push '!'", "str_concat", "abcdefgh!\0"s},
        ScratchOverlapCase{"concat_both_are_it", "X\n X", "str_concat", "abcdefghabcdefgh\0"s},
        ScratchOverlapCase{"concat_second_inside_clear_of_first", "push \"uv\"\n X\n push 1\n add", "str_concat",
                           "uvefgh\0h\0"s},
        ScratchOverlapCase{"concat_second_inside_under_first", "push \"123456\"\n X\n push 1\n add", "str_concat",
                           "123456efgh\0"s},
        ScratchOverlapCase{"concat_first_inside_second_is_it", "X\n push 1\n add\n X", "str_concat",
                           "efghabcdefgh\0"s},
        ScratchOverlapCase{"minus_cut_leaves_the_rest", "X\n push 3", "str_minus", "abcde\0gh\0"s},
        ScratchOverlapCase{"minus_pad", "X\n push -2", "str_minus", "abcdefgh  \0"s},
        ScratchOverlapCase{"minus_inside_pad", "X\n push 1\n add\n push -2", "str_minus", "efgh  \0h\0"s},
        ScratchOverlapCase{"minus_inside_cut", "X\n push 1\n add\n push 1", "str_minus", "efg\0efgh\0"s}),
    [](const testing::TestParamInfo<ScratchOverlapCase> &i) { return std::string(i.param.name); });

// Source and destination sharing bytes: s holds "abcdefghij" and the
// instruction copies part of it onto itself.
TEST(StringInstructions, OverlapCopiesAsIfTheSourceWereReadFirst) {
  // s first holds "abcdefghij"; s+1 is byte 4 of it, "efghij".
  struct {
    const char *code;
    std::string bytes;  // s's first bytes afterwards
  } cases[] = {
      {"push s+1\n push s\n str_set", "abcdabcdefghij\0"s},
      {"push s\n push s+1\n str_set", "efghij\0hij\0"s},
      {"push s\n push s\n str_set", "abcdefghij\0"s},
      {"push s\n push s+1\n str_append", "abcdefghijefghij\0"s},
      {"push s+3\n push \"XYZ\"\n str_set\n drop\n push s\n push s+3\n str_append", "abcdefghijXYZ\0Z\0"s},
  };
  // In the last row, "XYZ" is set at byte 12, past s's NUL. Appending it to s writes bytes 10 to
  // 13, over the source itself, so the expected "XYZ" followed by a leftover "Z" shows the source
  // was read before the write.
  for (const auto &c : cases) {
    InProcessResult res = run_source_in_process(
        instruction_program("push s\n push \"abcdefghij\"\n str_set\n drop\n " + std::string(c.code) + "\n drop"));
    ASSERT_EQ(res.status, 0) << res.out;
    // R+9 is the first word of s's text.
    EXPECT_EQ(bytes_at(R + 9, c.bytes.size()), c.bytes) << c.code;
  }
}

// Comparisons end at the shorter string's NUL; r[0] gets 1 for each true one.
TEST(StringInstructions, ComparisonsEndAtTheShorterString) {
  // These rows show a character value comparing as a one-character string (65 against "AB"), bytes
  // comparing unsigned ("\xff" above 'c'), and 0 equalling "".
  const char *cases[] = {
      "push \"ab\"\n push \"abc\"\n str_lt",   "push \"abc\"\n push \"ab\"\n str_gt",
      "push \"AB\"\n push 65\n str_gt",          "push 65\n push \"AB\"\n str_lt",
      "push \"\"\n push 0\n str_eq",              "push s\n push \"abc\"\n str_eq",
      "push \"ab\\xff\"\n push \"abc\"\n str_gt", "push \"abc\"\n push s\n str_le",
  };
  for (const char *c : cases) {
    // s is set to "abc" first so some rows can compare against a variable.
    InProcessResult res = run_source_in_process(instruction_program(
        "push s\n push \"abc\"\n str_set\n drop\n push r\n " + std::string(c) + "\n store_drop"));
    ASSERT_EQ(res.status, 0) << res.out;
    EXPECT_EQ(mem[R], 1) << c;
  }
}

// Results at the scratch string's limits: s holds `length` spaces (made by
// padding it in place), then the case's instruction runs on it.
struct LimitCase {
  const char *name;
  int length;
  const char *operand;
  const char *instruction;
  size_t result_length;
  const char *end;  // what follows the spaces at the end of the result
};
class StringLimits : public testing::TestWithParam<LimitCase> {};
TEST_P(StringLimits, ResultsStopAtTheirLimits) {
  const LimitCase &c = GetParam();
  // str_minus_set with -length pads the empty s in place to `length` spaces. r then receives the
  // instruction's result on s and the operand.
  std::string body = "push s\n push " + std::to_string(-c.length) + "\n str_minus_set\n" +
                     "push r\n push s\n push " + c.operand + "\n " + c.instruction + "\n store_drop";
  InProcessResult res = run_source_in_process(instruction_program(body));
  ASSERT_EQ(res.status, 0) << res.out;
  // In concat_second_part_cut, 1026 spaces plus "xy" exceed the 1027-character limit by one, so
  // only "x" is kept. In minus_cut_of_1027, 1027 - 1000 = 27 spaces remain.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(memb + 4 * (int64_t)mem[R])),
            std::string(c.result_length - strlen(c.end), ' ') + c.end);
  // The four words spaced 258 apart from imem_max must keep their value, showing that no result
  // ran past its room.
  for (int i = 0; i < 4; i++) EXPECT_EQ((uint32_t)mem[imem_max + 258 * i], 0xdad00402u) << "marker " << i;
}
// Padding with str_minus never goes beyond 1025 characters, and never shortens a longer string
// (1026 stays 1026).
INSTANTIATE_TEST_SUITE_P(
    Scratch, StringLimits,
    testing::Values(LimitCase{"concat_fits_exactly", 1025, "\"xy\"", "str_concat", 1027, "xy"},
                    LimitCase{"concat_second_part_cut", 1026, "\"xy\"", "str_concat", 1027, "x"},
                    LimitCase{"concat_second_part_dropped", 1027, "'x'", "str_concat", 1027, ""},
                    LimitCase{"concat_first_part_cut", 1100, "'x'", "str_concat", 1027, ""},
                    LimitCase{"minus_copies_1027", 1027, "0", "str_minus", 1027, ""},
                    LimitCase{"minus_of_1028_is_empty", 1028, "0", "str_minus", 0, ""},
                    LimitCase{"minus_cut_of_1028_is_empty", 1028, "1000", "str_minus", 0, ""},
                    LimitCase{"minus_cut_of_1027", 1027, "1000", "str_minus", 27, ""},
                    LimitCase{"minus_pads_to_1025", 1020, "-10", "str_minus", 1025, ""},
                    LimitCase{"minus_pads_to_1025_from_1024", 1024, "-1", "str_minus", 1025, ""},
                    LimitCase{"minus_pad_never_shortens", 1026, "-5", "str_minus", 1026, ""},
                    LimitCase{"minus_pad_by_int_min", 3, "-2147483648", "str_minus", 1025, ""},
                    LimitCase{"minus_cut_all", 5, "5", "str_minus", 0, ""},
                    LimitCase{"minus_cut_all_but_one", 5, "4", "str_minus", 1, ""}),
    [](const testing::TestParamInfo<LimitCase> &i) { return std::string(i.param.name); });

// Strings that reach the last byte of memory. E is the last addressable
// word; the program writes "ABCD" at E-1 and the case's word at E, then runs
// the case's code, which leaves a string address or faults.
struct MemoryEndCase {
  const char *name;
  uint32_t last_word;
  const char *code;
  const char *text;   // the result, or null when the run faults on E-1
  uint32_t e_after;   // word E afterwards
};
class StringsAtMemoryEnd : public testing::TestWithParam<MemoryEndCase> {};
TEST_P(StringsAtMemoryEnd, ReadAndWriteUpToTheLastByte) {
  const MemoryEndCase &c = GetParam();
  // E is a constant in the program, so each run writes "ABCD" at E-1 and the case's word at E
  // before the case's code runs.
  auto source = [&](int64_t e) {
    return instruction_program(".const E = " + std::to_string(e) + "\n push E-1\n push 0x44434241\n store_drop\n" +
                               " push E\n push " + std::to_string(c.last_word) + "\n store_drop\n push r\n " +
                               c.code + "\n store_drop");
  };
  // The region's size is known once the program is loaded: a probe run of
  // the same program with E in the globals gives it.
  ASSERT_EQ(run_source_in_process(source(R + 7)).status, 0);
  // After the probe, mem_words gives the real last word to use as E.
  int64_t e = (int64_t)mem_words - 1;
  InProcessResult res = run_source_in_process(source(e));
  // The second run must load with the same memory size, or E would not be the last word.
  ASSERT_EQ((int64_t)mem_words, e + 1);
  // In len_nul_in_last_byte, the string at E-1 is one shorter than "1234567" would need, so
  // cutting its length minus one from "1234567" leaves "1". That shows the count stops at the NUL
  // in memory's last byte.
  if (c.text) {
    ASSERT_EQ(res.status, 0) << res.out;
    EXPECT_STREQ(reinterpret_cast<const char *>(memb + 4 * (int64_t)mem[R]), c.text);
  } else {
    // A string with no NUL before the end of memory, or a write that would go past it, stops the
    // run with status 26 and an error naming address E-1.
    EXPECT_EQ(res.status, 26);
    EXPECT_NE(res.out.find("\nError: String outside memory at address " + std::to_string(e - 1) + " (instruction at"),
              std::string::npos)
        << res.out;
  }
  // E-1 must keep "ABCD" in every case, and word E must hold exactly the bytes the case expects,
  // so a faulting write changed nothing there.
  EXPECT_EQ((uint32_t)mem[e - 1], 0x44434241u);
  EXPECT_EQ((uint32_t)mem[e], c.e_after);
}
// Each write case that fits ends exactly at the last byte; its "one past the end" twin needs one
// byte more and faults instead.
INSTANTIATE_TEST_SUITE_P(
    Memory, StringsAtMemoryEnd,
    testing::Values(
        MemoryEndCase{"len_nul_in_last_byte", 0x00474645, "push \"1234567\"\n push E-1\n str_len\n push 1\n sub\n str_minus",
                      "1", 0x00474645},
        MemoryEndCase{"concat_nul_in_last_byte", 0x00474645, "push E-1\n push 'x'\n str_concat", "ABCDEFGx",
                      0x00474645},
        MemoryEndCase{"concat_second_at_end", 0x00474645, "push '>'\n push E-1\n str_concat", ">ABCDEFG",
                      0x00474645},
        MemoryEndCase{"minus_pads_from_end", 0x00474645, "push E-1\n push -1\n str_minus", "ABCDEFG ", 0x00474645},
        MemoryEndCase{"set_fills_to_the_last_byte", 0x00474645, "push E-1\n push \"ABCDxyz\"\n str_set", "ABCDxyz",
                      0x007a7978},
        MemoryEndCase{"append_fills_to_the_last_byte", 0x00000045, "push E-1\n push \"xy\"\n str_append",
                      "ABCDExy", 0x00797845},
        MemoryEndCase{"minus_set_cut_at_end", 0x00474645, "push E-1\n push 2\n str_minus_set\n drop\n push E-1",
                      "ABCDE", 0x00470045},
        MemoryEndCase{"len_without_nul", 0x48474645, "push E-1\n str_len", nullptr, 0x48474645},
        MemoryEndCase{"concat_without_nul", 0x48474645, "push E-1\n push 'x'\n str_concat", nullptr, 0x48474645},
        MemoryEndCase{"concat_second_without_nul", 0x48474645, "push 'x'\n push E-1\n str_concat", nullptr,
                      0x48474645},
        MemoryEndCase{"minus_without_nul", 0x48474645, "push E-1\n push 1\n str_minus", nullptr, 0x48474645},
        MemoryEndCase{"set_one_past_the_end", 0x00474645, "push E-1\n push \"ABCDxyzw\"\n str_set", nullptr,
                      0x00474645},
        MemoryEndCase{"append_one_past_the_end", 0x00474645, "push E-1\n push 'x'\n str_append", nullptr,
                      0x00474645},
        MemoryEndCase{"minus_set_pad_past_the_end", 0x00474645, "push E-1\n push -1\n str_minus_set", nullptr,
                      0x00474645}),
    [](const testing::TestParamInfo<MemoryEndCase> &i) { return std::string(i.param.name); });

}  // namespace
