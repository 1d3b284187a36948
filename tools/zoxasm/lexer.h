// Splits one line of assembly source into tokens.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zoxasm {

struct Token {
  enum Kind {
    Ident,      // name or mnemonic: letters, digits, '_'
    Directive,  // '.' followed by a name; text keeps the dot
    Number,     // value holds 0 .. 0xffffffff
    Char,       // 'c': value holds the byte
    String,     // "...": text holds the bytes, escapes resolved
    Comma,
    Colon,
    Equals,
    Plus,
    Minus,
    LBracket,
    RBracket,
    End,
  };
  Kind kind = End;
  std::string text;
  int64_t value = 0;
};

// Describes a token kind for messages ("a number", "','").
const char *describe(Token::Kind kind);

// Tokenizes `line` (a ';' starts a comment) into `out`, which always ends
// with an End token. Returns false and sets `error` on a malformed token.
bool tokenize(const std::string &line, std::vector<Token> &out, std::string &error);

}  // namespace zoxasm
