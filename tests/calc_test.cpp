// The expression calculator: worked examples, errors, limits, and a few
// thousand generated expressions checked against a separate evaluator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/vm_fixture.h"
#include "vm/calc.h"
#include "vm/interp.h"

namespace {

// Runs the calculator both as a VM built-in, through calculate, and directly through calcular in
// the later tests.
class Calculator : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    register_calc_builtins();
  }
  // Resets the stack to empty before each call, then passes the text placed at 3001 as the single
  // argument of bi_calculate and returns the value it yields.
  int32_t calculate(const std::string &text) {
    sp = 0;
    return call(bi_calculate, {put_literal(3001, text)});
  }
};

struct Case {
  const char *text;
  int32_t value;
};

// Division is done in floating point and truncated only at the end, so 7/2 is 3 while 7/2*2 is 7.
// + binds tighter than <<, so 2+3<<1 is 5<<1 = 10. and and or share one level, read from left to
// right, so 6 and 3 or 8 is 2 or 8 = 10. not is a bitwise complement, so not 1 is -2. A comparison
// such as 3 < 4 is not an operator and gives 0.
TEST_F(Calculator, WorkedExamples) {
  const Case cases[] = {
      {"7/2", 3},        {"7/2*2", 7},    {"-7 mod 2", -1}, {"7 % 0", 0},     {"1/0", 0},
      {"2+3<<1", 10},    {"6 and 3 or 8", 10}, {"!0", -1},  {"not 1", -2},    {"sqrt 16", 4},
      {"sqrt(16)", 4},   {"sqrt -4", 0},  {"0x1F", 31},     {"0x", 0},        {"1.", 0},
      {"1 2", 0},        {"PI*100", 314}, {"3 < 4", 0},
  };
  for (const Case &c : cases) EXPECT_EQ(calculate(c.text), c.value) << c.text;
}

// Bit operators first truncate both sides to 32-bit integers, so 7.9 mod 2.9 is 7 mod 2 = 1. A
// shift count keeps only its low five bits, so 1 << 33 is 1 << 1 = 2. Sums stay in floating point,
// so 3000000000 - 1000000000 is valid although its first operand is not a 32-bit value.
TEST_F(Calculator, OperatorsAndNumbers) {
  const Case cases[] = {
      {"2.5*2", 5},          {".5+.5", 1},          {"-7/2", -3},         {"0.1+0.2", 0},
      {"-0.5", 0},           {"7 >> 1", 3},         {"-8 >> 1", -4},      {"1 << 33", 2},
      {"1 << 31", INT32_MIN}, {"5 xor 3", 6},       {"5 ^^ 3", 6},        {"5^3", 6},
      {"12 && 10", 8},       {"12 & 10", 8},        {"12 || 3", 15},      {"12|3", 15},
      {"2*-3", -6},          {"- - 5", 5},          {"+++5", 5},          {"not not 5", 5},
      {"!-1", 0},            {"sqrt sqrt 16", 2},   {"sqrt 2147483647", 46340},
      {"sqrt 2147483648", 0}, {"sqrt 2", 1},        {"0xffFF", 65535},    {"0XaB", 171},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"3000000000 - 1000000000", 2000000000},
      {"7.9 mod 2.9", 1},    {"-7 mod -2", -1},     {"7 mod -2", 1},      {"1/3*3", 1},
      {"(1+2)*(3+4)", 21},   {"2*3+4*5", 26},       {"1-2-3", -4},        {"64/4/2", 8},
      {"1 + 2 << 3 xor 1", 25}, {"3 & 6 | 1", 3},   {"MOD", 0},           {"Sqrt(16) Mod 3", 1},
      {"  42  ", 42},        {"pi", 3},             {"2 pi", 0},          {"1e5", 0},
      {"(-2147483648 mod -1) + 5", 5},              {"007", 7},           {"1.25*4", 5},
  };
  for (const Case &c : cases) EXPECT_EQ(calculate(c.text), c.value) << c.text;
  sp = 0;
  EXPECT_EQ(call(bi_calculate, {'7'}), 7);  // a character is a one-letter text
}

TEST_F(Calculator, ErrorsGiveZero) {
  // Each would give a non-zero value if it were accepted in some other way.
  const char *cases[] = {
      "",         "   ",         "abc",         "\t1",         "1 <> 2",     "1 < < 2",
      "1 >< 2",   "(1",          "1)",          "()",          "1 +",        "* 2",
      "5 mod 0",  "5 % 0.5",     "5 / 0.0",     "sqrt(-1)",    "sqrt",       "sqrt()",
      "1 + x",    "0x1g",        "0xg",         ".",           "..5",        "1..5",
      "1.2.3",    "2 # 3",       "4 = 4",       "0xFFFFFFFF",  "2147483648", "-2147483649",
      "0xFFFFFFFF and 1",        "3000000000 << 1",           "not 2147483648", "1,5",
      "99999999999999999999 * 0", "sqrt 1 sqrt 2",
  };
  for (const char *c : cases) EXPECT_EQ(calculate(c), 0) << c;
  EXPECT_EQ(calcular(std::string(400, '9').c_str()), 0);  // beyond 32 bits
  // Four hundred nines overflow a double to infinity. Infinity minus infinity is NaN, and infinity
  // times zero is NaN too, so neither expression yields a number.
  std::string inf = std::string(400, '9') + "*" + std::string(400, '9');
  EXPECT_EQ(calcular((inf + "-" + inf).c_str()), 0);  // NaN
  EXPECT_EQ(calcular(("(" + inf + ")*0+1").c_str()), 0);
}

// Each number, binary operator, unary minus, not and sqrt is one postfix entry, while unary plus
// and parentheses add none; 64 entries is the most accepted. So 63 minus signs before 1 make 64
// entries and negate an odd number of times, giving -1.
TEST_F(Calculator, PostfixListAndNestingLimits) {
  auto ones = [](int n) {
    std::string s = "1";
    for (int i = 1; i < n; i++) s += "+1";
    return s;
  };
  EXPECT_EQ(calcular(("-(" + ones(32) + ")").c_str()), -32);  // exactly 64 entries
  EXPECT_EQ(calcular(("-(" + ones(33) + ")").c_str()), 0);
  EXPECT_EQ(calcular(ones(32).c_str()), 32);  // 63 entries
  EXPECT_EQ(calcular(ones(33).c_str()), 0);   // 65 entries
  EXPECT_EQ(calcular((std::string(64, '-') + "1").c_str()), 0);
  EXPECT_EQ(calcular((std::string(63, '-') + "1").c_str()), -1);

  auto nested = [](int n, const std::string &open) {
    std::string s;
    for (int i = 0; i < n; i++) s += open;
    return s + "7" + std::string(n, ')');
  };
  EXPECT_EQ(calcular(nested(CALC_MAX_NESTING, "(").c_str()), 7);
  EXPECT_EQ(calcular(nested(CALC_MAX_NESTING + 1, "(").c_str()), 0);
  // Thirty nested square roots of 7 shrink towards 1, and the final truncation gives 1.
  EXPECT_EQ(calcular(nested(30, "sqrt(").c_str()), 1);
  // Texts far beyond every limit end in an error, not in a crash.
  for (const std::string &big :
       {std::string(1000000, '('), std::string(1000000, '-') + "1", std::string(1000000, '+') + "1",
        std::string(1000000, '!'), "sqrt " + std::string(1000000, 's'), std::string(1000000, '1')})
    EXPECT_EQ(calcular(big.c_str()), big.substr(0, 7) == "+++++++" ? 1 : 0) << big.substr(0, 10);
}

// ------------------------------------------------ a separate evaluator
//
// Tokenizes the whole text first and evaluates while it parses, by operator
// precedence, instead of building a postfix list.

struct Tok {
  enum Kind { END, NUM, OPEN, CLOSE, ADD, SUB, MUL, DIV, MOD, SHL, SHR, XOR, OR, AND, NOT, SQRT, BAD };
  Kind kind;
  double value = 0;
};

// Turns the text into tokens ending in END. At the first unreadable spot it appends BAD and stops,
// so any parse that reaches it fails. Only the space character is skipped, so a tab is unreadable.
std::vector<Tok> lex(const std::string &s) {
  std::vector<Tok> out;
  size_t i = 0, n = s.size();
  auto digit = [&](size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
  auto hex = [&](size_t k) -> int {
    if (k >= n) return -1;
    const char *d = "0123456789abcdef";
    const char *p = strchr(d, tolower((unsigned char)s[k]));
    // strchr also finds the terminating null, so a zero character must not count as a digit.
    return s[k] && p ? (int)(p - d) : -1;
  };
  for (;;) {
    while (i < n && s[i] == ' ') i++;
    if (i == n) {
      out.push_back({Tok::END});
      return out;
    }
    char c = s[i];
    // A number begins with a digit or a dot, and after a dot at least one digit is required, so
    // "1." and "." are BAD. "1.2.3" lexes as 1.2 then .3, two numbers in a row, which the parser
    // rejects.
    if (digit(i) || c == '.') {
      double v = 0;
      if (c == '0' && i + 1 < n && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        i += 2;
        // "0x" with no hex digit after it is BAD.
        if (hex(i) < 0) return out.push_back({Tok::BAD}), out;
        for (; hex(i) >= 0; i++) v = v * 16 + hex(i);
      } else {
        for (; digit(i); i++) v = v * 10 + (s[i] - '0');
        if (i < n && s[i] == '.') {
          if (!digit(++i)) return out.push_back({Tok::BAD}), out;
          double scale = 1;
          for (; digit(i); i++) v += (s[i] - '0') / (scale *= 10);
        }
      }
      out.push_back({Tok::NUM, v});
      continue;
    }
    // Letters are read as one lowercased word, so MOD and Sqrt match their keywords, while "1e5"
    // yields the word "e", which is BAD.
    if (isalpha((unsigned char)c)) {
      std::string w;
      while (i < n && isalpha((unsigned char)s[i])) w += (char)tolower((unsigned char)s[i++]);
      if (w == "mod") out.push_back({Tok::MOD});
      else if (w == "not") out.push_back({Tok::NOT});
      else if (w == "xor") out.push_back({Tok::XOR});
      else if (w == "or") out.push_back({Tok::OR});
      else if (w == "and") out.push_back({Tok::AND});
      else if (w == "sqrt") out.push_back({Tok::SQRT});
      else if (w == "pi") out.push_back({Tok::NUM, 3.14159265359});
      else return out.push_back({Tok::BAD}), out;
      continue;
    }
    std::string two = s.substr(i, 2);
    if (two == "<<" || two == ">>") {
      out.push_back({two == "<<" ? Tok::SHL : Tok::SHR});
      i += 2;
      continue;
    }
    const std::string singles = "!%()*+-/&|^";
    const Tok::Kind kinds[] = {Tok::NOT, Tok::MOD, Tok::OPEN, Tok::CLOSE, Tok::MUL, Tok::ADD,
                               Tok::SUB, Tok::DIV, Tok::AND,  Tok::OR,    Tok::XOR};
    size_t k = singles.find(c);
    if (k == std::string::npos) return out.push_back({Tok::BAD}), out;
    out.push_back({kinds[k]});
    // Indices 8 and up are &, | and ^. A doubled one (&&, ||, ^^) is taken as a single token with
    // the same meaning.
    i += (k >= 8 && i + 1 < n && s[i + 1] == c) ? 2 : 1;
  }
}

// Parses by precedence climbing while evaluating in doubles, counting postfix entries as it goes.
// run returns nullopt on any error, on leftover tokens or on more than 64 entries.
class Reference {
 public:
  explicit Reference(const std::string &text) : toks(lex(text)) {}
  std::optional<int32_t> run() {
    double v = binary(0);
    if (failed || toks[pos].kind != Tok::END || entries > 64) return std::nullopt;
    return integer(v);
  }

 private:
  std::vector<Tok> toks;
  size_t pos = 0;
  int entries = 0;
  bool failed = false;

  Tok::Kind peek() const { return toks[pos].kind; }
  double fail() {
    failed = true;
    return 0;
  }
  // Accepts only values strictly between -2147483649 and 2147483648 and truncates toward zero, so
  // -0.5 gives 0; NaN is rejected.
  std::optional<int32_t> integer(double v) {
    if (std::isnan(v) || v <= -2147483649.0 || v >= 2147483648.0) return std::nullopt;
    return (int32_t)v;
  }
  // Lower numbers bind looser. -1 marks a token that is not a binary operator, which ends the loop
  // in binary.
  static int level(Tok::Kind k) {
    switch (k) {
      case Tok::XOR: case Tok::OR: case Tok::AND: return 0;
      case Tok::SHL: case Tok::SHR: return 1;
      case Tok::ADD: case Tok::SUB: return 2;
      case Tok::MUL: case Tok::DIV: case Tok::MOD: return 3;
      default: return -1;
    }
  }
  double binary(int min_level) {
    double left = unary();
    for (;;) {
      Tok::Kind op = peek();
      int lv = level(op);
      if (failed || lv < min_level) return left;
      pos++;
      // Parsing the right side one level higher makes equal operators group from the left. So
      // 1-2-3 is (1-2)-3 = -4, and 1 + 2 << 3 xor 1 is ((1+2)<<3) xor 1 = 25.
      double right = binary(lv + 1);
      if (failed) return 0;
      entries++;
      left = apply(op, left, right);
    }
  }
  double apply(Tok::Kind op, double a, double b) {
    switch (op) {
      case Tok::ADD: return a + b;
      case Tok::SUB: return a - b;
      case Tok::MUL: return a * b;
      case Tok::DIV: return b == 0 ? fail() : a / b;
      default: break;
    }
    auto ia = integer(a), ib = integer(b);
    if (!ia || !ib) return fail();
    int64_t x = *ia, y = *ib;
    switch (op) {
      // The operands are widened to 64 bits, so INT32_MIN mod -1 gives 0 instead of overflowing.
      // The remainder takes the sign of the left side: -7 mod 2 = -1 and 7 mod -2 = 1.
      case Tok::MOD: return y == 0 ? fail() : (double)(x % y);
      // The shift is done on 64 bits and cut to 32, so 1 << 31 becomes INT32_MIN.
      case Tok::SHL: return (double)(int32_t)(uint32_t)((uint64_t)x << (y & 31));
      case Tok::SHR: return (double)(x >> (y & 31));
      case Tok::XOR: return (double)(x ^ y);
      case Tok::OR: return (double)(x | y);
      default: return (double)(x & y);
    }
  }
  // A unary operator takes another unary as its operand, so it binds tighter than any binary one.
  // So 2*-3 is -6, and -7/2 is -3.5, truncated to -3.
  double unary() {
    switch (peek()) {
      case Tok::ADD: pos++; return unary();
      case Tok::SUB: {
        pos++;
        double v = unary();
        entries++;
        return -v;
      }
      case Tok::NOT: {
        pos++;
        double v = unary();
        entries++;
        auto i = integer(v);
        return i ? (double)~*i : fail();
      }
      default: return primary();
    }
  }
  double primary() {
    switch (peek()) {
      case Tok::OPEN: {
        pos++;
        double v = binary(0);
        if (peek() != Tok::CLOSE) return fail();
        pos++;
        return v;
      }
      // sqrt takes a primary, not a unary, so sqrt -4 fails while sqrt sqrt 16 is 2. Its argument
      // must lie in [0, 2147483648).
      case Tok::SQRT: {
        pos++;
        double v = primary();
        entries++;
        return (v >= 0 && v < 2147483648.0) ? std::sqrt(v) : fail();
      }
      case Tok::NUM: entries++; return toks[pos++].value;
      default: return fail();
    }
  }
};

// Random expressions in the calculator's syntax, with every spelling of the
// operators, random spacing and, now and then, a damaged character.
class Generator {
 public:
  explicit Generator(uint32_t seed) : rng(seed) {}
  std::string expression() {
    std::string s = expr(0);
    // One time in twelve, one character is replaced by one of eleven noise characters or deleted,
    // so damaged texts reach both evaluators.
    if (pick(12) == 0 && !s.empty()) {
      const char noise[] = "<>()x.#@1a ";
      size_t at = pick((int)s.size());
      // sizeof noise counts the terminating null, which the minus one leaves out.
      if (pick(2)) s[at] = noise[pick(sizeof noise - 1)];
      else s.erase(at, 1);
    }
    return s;
  }

 private:
  std::mt19937 rng;
  int pick(int n) { return (int)(rng() % (uint32_t)n); }
  // Two times in three this gives no space; otherwise it gives zero to two spaces.
  std::string space() { return pick(3) ? "" : std::string(pick(3), ' '); }
  std::string number() {
    switch (pick(9)) {
      case 0: return std::to_string(pick(10));
      case 1: return std::to_string(pick(100000));
      case 2: {
        const char *hex = "0123456789abcdefABCDEF";
        std::string s = pick(2) ? "0x" : "0X";
        for (int k = pick(8) + 1; k > 0; k--) s += hex[pick(22)];
        return s;
      }
      case 3: return std::to_string(pick(50)) + "." + std::to_string(pick(1000));
      case 4: return "." + std::to_string(pick(100));
      case 5: return pick(2) ? "pi" : "PI";
      // Values from 2147483640 to 2147483659 straddle the 32-bit limit, so some are rejected only
      // at conversion.
      case 6: return std::to_string(2147483640LL + pick(20));
      case 7: return std::to_string(pick(40));
      default: return std::to_string(pick(1000));
    }
  }
  std::string expr(int depth) {
    // Past depth 5 only a number is produced, which ends the recursion and bounds the text's
    // length.
    int choice = depth > 5 ? 0 : pick(10);
    if (choice <= 2) return space() + number() + space();
    if (choice == 3) {
      const char *ops[] = {"-", "!", "not ", "+", "sqrt ", "sqrt"};
      int k = pick(6);
      std::string inner = expr(depth + 1);
      // Without the parentheses, "sqrt" followed directly by "pi" would lex as one unknown word.
      if (k == 5) inner = "(" + inner + ")";
      return space() + ops[k] + inner;
    }
    if (choice == 4) return space() + "(" + expr(depth + 1) + ")" + space();
    const char *ops[] = {"+", "-", "*", "/", "%", " mod ", "<<", ">>", "^", "^^", " xor ",
                         "|", "||", " or ", "&", "&&", " and "};
    return expr(depth + 1) + ops[pick(17)] + expr(depth + 1);
  }
};

// The fixed seed gives the same 5000 texts on every run. Every tenth text goes through the VM
// built-in and the rest through calcular directly, and a text the reference rejects must give 0.
TEST_F(Calculator, GeneratedExpressionsMatchASeparateEvaluator) {
  Generator gen(20240601);
  int accepted = 0, nonzero = 0;
  for (int i = 0; i < 5000; i++) {
    std::string text = gen.expression();
    std::optional<int32_t> expected = Reference(text).run();
    int32_t got = i % 10 == 0 ? calculate(text) : calcular(text.c_str());
    ASSERT_EQ(got, expected.value_or(0)) << "\"" << text << "\"";
    accepted += expected.has_value();
    nonzero += got != 0;
  }
  // The generator must exercise both outcomes.
  EXPECT_GT(accepted, 1500);
  EXPECT_GT(nonzero, 1000);
  EXPECT_LT(accepted, 4900);
}

}  // namespace
