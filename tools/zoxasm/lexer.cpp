/*
 * Turns one source line into tokens. tokenize makes a LineLexer that holds a reference to the line
 * and a read position. run skips whitespace, stops at ';' or at the end of the line, and branches
 * on the first character to the name, number, character, string or punctuation reader, each of
 * which moves pos_ past what it consumed. The first malformed token ends the line with a message,
 * and a line that lexes without error always ends in an End token, so callers can test for End
 * instead of checking the vector size. describe supplies the wording for each kind in messages.
 */
#include "lexer.h"

#include <cctype>

namespace zoxasm {

const char *describe(Token::Kind kind) {
  switch (kind) {
    case Token::Ident: return "a name";
    case Token::Directive: return "a directive";
    case Token::Number: return "a number";
    case Token::Char: return "a character";
    case Token::String: return "a string";
    case Token::Comma: return "','";
    case Token::Colon: return "':'";
    case Token::Equals: return "'='";
    case Token::Plus: return "'+'";
    case Token::Minus: return "'-'";
    case Token::LBracket: return "'['";
    case Token::RBracket: return "']'";
    case Token::End: return "the end of the line";
  }
  // Reached only for a value outside the enum.
  return "?";
}

namespace {

bool is_name_start(char c) { return isalpha((unsigned char)c) || c == '_'; }
bool is_name_char(char c) { return isalnum((unsigned char)c) || c == '_'; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // 99 marks a non-digit: it is at least any base, so number rejects it, and it is not below 16,
  // so a \x escape stops there.
  return 99;
}

class LineLexer {
 public:
  explicit LineLexer(const std::string &line) : s_(line) {}

  bool run(std::vector<Token> &out, std::string &error) {
    out.clear();
    while (true) {
      while (pos_ < s_.size() && isspace((unsigned char)s_[pos_])) pos_++;
      if (pos_ >= s_.size() || s_[pos_] == ';') break;
      Token t;
      if (!next(t)) {
        error = error_;
        return false;
      }
      out.push_back(t);
    }
    out.push_back(Token{});
    return true;
  }

 private:
  bool fail(const std::string &message) {
    error_ = message;
    return false;
  }

  bool next(Token &t) {
    char c = s_[pos_];
    if (is_name_start(c)) return name(t, Token::Ident);
    // A '.' starts a directive only when a name follows it; otherwise it fails the punctuation
    // lookup and is reported as unexpected.
    if (c == '.' && pos_ + 1 < s_.size() && is_name_start(s_[pos_ + 1])) {
      pos_++;
      bool ok = name(t, Token::Directive);
      t.text = "." + t.text;
      return ok;
    }
    if (isdigit((unsigned char)c)) return number(t);
    if (c == '\'') return character(t);
    if (c == '"') return string(t);
    static const std::string punct = ",:=+-[]";
    // kinds must stay in the same order as punct, because the index found in punct picks the kind.
    static const Token::Kind kinds[] = {Token::Comma, Token::Colon,    Token::Equals,  Token::Plus,
                                        Token::Minus, Token::LBracket, Token::RBracket};
    size_t p = punct.find(c);
    if (p == std::string::npos) {
      // Unprintable bytes are given by value, for example "unexpected byte 128".
      if (isprint((unsigned char)c)) return fail(std::string("unexpected character '") + c + "'");
      return fail("unexpected byte " + std::to_string((unsigned char)c));
    }
    t.kind = kinds[p];
    t.text = std::string(1, c);
    pos_++;
    return true;
  }

  bool name(Token &t, Token::Kind kind) {
    size_t start = pos_;
    while (pos_ < s_.size() && is_name_char(s_[pos_])) pos_++;
    t.kind = kind;
    t.text = s_.substr(start, pos_ - start);
    return true;
  }

  // Decimal, 0x hexadecimal or 0b binary; at most 32 bits.
  bool number(Token &t) {
    size_t start = pos_;
    int base = 10;
    if (s_[pos_] == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X')) base = 16;
    if (s_[pos_] == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'b' || s_[pos_ + 1] == 'B')) base = 2;
    // Only the prefix is skipped here; "0x" with no digits after it fails the digits check below.
    if (base != 10) pos_ += 2;
    size_t digits = pos_;
    int64_t v = 0;
    // Every name character is consumed, so "12ab" is rejected as one bad number rather than split
    // into 12 and ab, and "0b102" fails on the 2.
    while (pos_ < s_.size() && is_name_char(s_[pos_])) {
      int d = digit_value(s_[pos_]);
      if (d >= base) return fail("bad number '" + token_text(start) + "'");
      v = v * base + d;
      // The check after each digit keeps v from overflowing: 0xffffffff is accepted and 4294967296
      // is rejected. A minus sign is a separate token, never part of the number.
      if (v > 0xffffffffLL) return fail("number '" + token_text(start) + "' does not fit in 32 bits");
      pos_++;
    }
    if (pos_ == digits) return fail("bad number '" + token_text(start) + "'");
    t.kind = Token::Number;
    t.text = s_.substr(start, pos_ - start);
    t.value = v;
    return true;
  }

  // Rescans from the token start, prefix included, so messages show the whole token.
  std::string token_text(size_t start) {
    size_t end = start;
    while (end < s_.size() && is_name_char(s_[end])) end++;
    return s_.substr(start, end - start);
  }

  // One possibly escaped character inside a quoted literal.
  bool literal_char(char quote, std::string &out) {
    if (pos_ >= s_.size()) return fail(quote == '"' ? "unterminated string" : "unterminated character");
    char c = s_[pos_++];
    if (c != '\\') {
      out += c;
      return true;
    }
    if (pos_ >= s_.size()) return fail(quote == '"' ? "unterminated string" : "unterminated character");
    char e = s_[pos_++];
    switch (e) {
      case 'n': out += '\n'; return true;
      case 't': out += '\t'; return true;
      case 'r': out += '\r'; return true;
      case '0': out += '\0'; return true;
      case '\\': out += '\\'; return true;
      case '\'': out += '\''; return true;
      case '"': out += '"'; return true;
      case 'x': {
        int v = 0, n = 0;
        while (n < 2 && pos_ < s_.size() && digit_value(s_[pos_]) < 16) v = v * 16 + digit_value(s_[pos_++]), n++;
        if (n == 0) return fail("'\\x' needs hexadecimal digits");
        out += (char)v;
        return true;
      }
    }
    return fail(std::string("unknown escape '\\") + e + "'");
  }

  bool character(Token &t) {
    pos_++;  // opening quote
    std::string text;
    // '' is caught here, because literal_char would otherwise take the closing quote as the
    // character.
    if (pos_ < s_.size() && s_[pos_] == '\'') return fail("empty character literal");
    if (!literal_char('\'', text)) return false;
    if (pos_ >= s_.size()) return fail("unterminated character");
    if (s_[pos_] != '\'') return fail("a character literal holds one character");
    pos_++;
    t.kind = Token::Char;
    t.text = text;
    // The unsigned cast makes bytes above 127 give 128..255 instead of negative values.
    t.value = (unsigned char)text[0];
    return true;
  }

  bool string(Token &t) {
    pos_++;  // opening quote
    std::string text;
    // At the end of the line, literal_char reports the string as unterminated; "" gives an empty
    // text.
    while (pos_ >= s_.size() || s_[pos_] != '"')
      if (!literal_char('"', text)) return false;
    pos_++;
    t.kind = Token::String;
    t.text = text;
    return true;
  }

  // s_ is only a reference, so the line must outlive the lexer; tokenize uses the lexer only
  // within the call.
  const std::string &s_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

bool tokenize(const std::string &line, std::vector<Token> &out, std::string &error) {
  return LineLexer(line).run(out, error);
}

}  // namespace zoxasm
