// The expression calculator.
//
// Grammar, from the loosest binding to the tightest (binary levels are
// left-associative):
//   expres0: expres1 { ("^" | "xor" | "|" | "or" | "&" | "and") expres1 }
//   expres1: expres2 { ("<<" | ">>") expres2 }
//   expres2: expres3 { ("+" | "-") expres3 }
//   expres3: expres4 { ("*" | "/" | "%" | "mod") expres4 }
//   expres4: "+" expres4 | "-" expres4 | ("!" | "not") expres4 | expres5
//   expres5: "(" expres0 ")" | "sqrt" expres5 | number | "pi"
// and the text must end after expres0.
//
// Integer operations (%, shifts, ^, |, &, !) truncate their operands toward
// zero to 32 bits. A value that does not fit 32 bits (including infinities
// and NaN) cannot be converted: such an operand, or such a final result, is
// an error like any other and gives 0.
//
// Limits on what the text can make the calculator do: the postfix list holds
// 64 entries (a longer expression is an error), and at most 256 parentheses,
// signs, "not" and "sqrt" may be open at once, so that no text can run the
// parser's recursion out of stack.
#include "vm/calc.h"

#include <cmath>
#include <cstring>

#include "vm/builtins.h"
#include "vm/strvalue.h"

namespace {

enum Kind {
  K_END = 1,
  K_ERROR = 2,
  K_NUMBER = 3,
  K_OPEN = 4,
  K_CLOSE = 5,
  K_ADD = 6,
  K_SUB = 7,
  K_MUL = 8,
  K_DIV = 9,
  K_MOD = 10,
  K_SHL = 11,
  K_SHR = 12,
  K_XOR = 13,
  K_OR = 14,
  K_AND = 15,
  K_NOT = 16,
  K_SQRT = 17,
  K_NEG = 18,
};

constexpr double PI_VALUE = 3.14159265359;

struct Entry {
  int kind;
  double value;
};

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
inline int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  c |= 0x20;
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Truncates toward zero to 32 bits; false when v does not fit.
bool to_int(double v, int32_t *out) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
  *out = (int32_t)v;
  return true;
}

class Calculator {
 public:
  explicit Calculator(const char *text) : expresion(reinterpret_cast<const unsigned char *>(text)) {}

  // Parses the whole text into the postfix list.
  bool parse() {
    get_token();
    return expres0() && token == K_END;
  }
  bool evaluar(double *result) const;

 private:
  const unsigned char *expresion;  // read position
  int token = K_END;
  double tnumero = 0;
  Entry expres[CALC_MAX_ENTRIES];
  int iexpres = 0;
  int nesting = 0;

  void get_token();
  void get_num();
  void get_word();
  bool emit(int kind, double value = 0) {
    if (iexpres >= CALC_MAX_ENTRIES) return false;
    expres[iexpres++] = {kind, value};
    return true;
  }
  bool enter() { return ++nesting <= CALC_MAX_NESTING; }

  template <bool (Calculator::*Operand)(), int... Ops>
  bool binary_level() {
    if (!(this->*Operand)()) return false;
    while (((token == Ops) || ...)) {
      int op = token;
      get_token();
      if (!(this->*Operand)() || !emit(op)) return false;
    }
    return true;
  }
  bool expres0() { return binary_level<&Calculator::expres1, K_XOR, K_OR, K_AND>(); }
  bool expres1() { return binary_level<&Calculator::expres2, K_SHL, K_SHR>(); }
  bool expres2() { return binary_level<&Calculator::expres3, K_ADD, K_SUB>(); }
  bool expres3() { return binary_level<&Calculator::expres4, K_MUL, K_DIV, K_MOD>(); }
  bool expres4();
  bool expres5();
};

void Calculator::get_token() {
  while (*expresion == ' ') expresion++;
  unsigned char c = *expresion;
  if (c == 0) {
    token = K_END;
    return;
  }
  if (is_digit(c) || c == '.') return get_num();
  if (is_letter(c)) return get_word();
  expresion++;
  switch (c) {
    case '!': token = K_NOT; break;
    case '%': token = K_MOD; break;
    case '(': token = K_OPEN; break;
    case ')': token = K_CLOSE; break;
    case '*': token = K_MUL; break;
    case '+': token = K_ADD; break;
    case '-': token = K_SUB; break;
    case '/': token = K_DIV; break;
    case '&':
    case '|':
    case '^':
      token = c == '&' ? K_AND : c == '|' ? K_OR : K_XOR;
      if (*expresion == c) expresion++;
      break;
    case '<':
    case '>':
      token = *expresion == c ? (c == '<' ? K_SHL : K_SHR) : K_ERROR;
      if (token != K_ERROR) expresion++;
      break;
    default: token = K_ERROR;
  }
}

void Calculator::get_num() {
  const unsigned char *p = expresion;
  double v = 0;
  token = K_NUMBER;
  if (p[0] == '0' && (p[1] | 0x20) == 'x') {
    p += 2;
    if (hex_value(*p) < 0) token = K_ERROR;
    for (int d; (d = hex_value(*p)) >= 0; p++) v = v * 16 + d;
  } else {
    for (; is_digit(*p); p++) v = v * 10 + (*p - '0');
    if (*p == '.') {
      p++;
      if (!is_digit(*p)) token = K_ERROR;
      double scale = 1;
      for (; is_digit(*p); p++) {
        scale *= 10;
        v += (*p - '0') / scale;
      }
    }
  }
  tnumero = v;
  expresion = p;
}

void Calculator::get_word() {
  char word[32];
  int n = 0;
  for (; is_letter(*expresion); expresion++) {
    if (n == 31) {  // no word is that long
      token = K_ERROR;
      return;
    }
    word[n++] = (char)(*expresion | 0x20);
  }
  word[n] = 0;
  static const struct {
    const char *name;
    int kind;
  } words[] = {{"mod", K_MOD}, {"not", K_NOT},   {"xor", K_XOR}, {"or", K_OR},
               {"and", K_AND}, {"sqrt", K_SQRT}, {"pi", K_NUMBER}};
  token = K_ERROR;
  for (const auto &w : words)
    if (strcmp(word, w.name) == 0) token = w.kind;
  if (token == K_NUMBER) tnumero = PI_VALUE;
}

bool Calculator::expres4() {
  while (token == K_ADD) get_token();
  if (token == K_SUB || token == K_NOT) {
    int op = token == K_SUB ? K_NEG : K_NOT;
    if (!enter()) return false;
    get_token();
    if (!expres4() || !emit(op)) return false;
    nesting--;
    return true;
  }
  return expres5();
}

bool Calculator::expres5() {
  switch (token) {
    case K_OPEN:
      if (!enter()) return false;
      get_token();
      if (!expres0() || token != K_CLOSE) return false;
      get_token();
      nesting--;
      return true;
    case K_SQRT:
      if (!enter()) return false;
      get_token();
      if (!expres5() || !emit(K_SQRT)) return false;
      nesting--;
      return true;
    case K_NUMBER:
      if (!emit(K_NUMBER, tnumero)) return false;
      get_token();
      return true;
    default:
      return false;
  }
}

bool Calculator::evaluar(double *result) const {
  double stack[CALC_MAX_ENTRIES];
  int n = 0;
  for (int k = 0; k < iexpres; k++) {
    const Entry &en = expres[k];
    if (en.kind == K_NUMBER) {
      stack[n++] = en.value;
      continue;
    }
    if (en.kind == K_NOT || en.kind == K_SQRT || en.kind == K_NEG) {
      if (n < 1) return false;
      double &a = stack[n - 1];
      if (en.kind == K_NEG) {
        a = -a;
      } else if (en.kind == K_SQRT) {
        if (!(a >= 0 && a < 2147483648.0)) return false;
        a = sqrt(a);
      } else {
        int32_t i;
        if (!to_int(a, &i)) return false;
        a = ~i;
      }
      continue;
    }
    if (n < 2) return false;
    double b = stack[--n];
    double &a = stack[n - 1];
    switch (en.kind) {
      case K_ADD: a += b; continue;
      case K_SUB: a -= b; continue;
      case K_MUL: a *= b; continue;
      case K_DIV:
        if (b == 0) return false;
        a /= b;
        continue;
      case K_MOD: case K_SHL: case K_SHR: case K_XOR: case K_OR: case K_AND: break;
      default: return false;
    }
    int32_t ia, ib;
    if (!to_int(a, &ia) || !to_int(b, &ib)) return false;
    switch (en.kind) {
      case K_MOD:
        if (ib == 0) return false;
        a = ib == -1 ? 0 : ia % ib;  // -2147483648 % -1 would trap
        break;
      case K_SHL: a = (int32_t)((uint32_t)ia << (ib & 31)); break;
      case K_SHR: a = ia >> (ib & 31); break;
      case K_XOR: a = ia ^ ib; break;
      case K_OR: a = ia | ib; break;
      default: a = ia & ib; break;
    }
  }
  if (n != 1) return false;
  *result = stack[0];
  return true;
}

void calculate() {
  uint8_t buf[2];
  size_t len;
  const uint8_t *text = str_bytes(arg(1, 0), buf, &len);
  ret(1, calcular(reinterpret_cast<const char *>(text)));
}

}  // namespace

int32_t calcular(const char *text) {
  Calculator calc(text);
  double v;
  int32_t result;
  if (!calc.parse() || !calc.evaluar(&v) || !to_int(v, &result)) return 0;
  return result;
}

void register_calc_builtins() {
  static const BuiltinRow rows[] = {{bi_calculate, calculate}};
  register_builtins(own_vm, rows);
}
