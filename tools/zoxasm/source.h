// The parsed program: what the parser builds and the assembler lays out and
// emits. Expressions stay symbolic until every address is known.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zoxasm {

// One term of an operand: a number, a name, or the address of a pooled
// string literal; `negative` when it is subtracted.
struct Term {
  enum Kind { Number, Name, Literal };
  Kind kind = Number;
  bool negative = false;
  int64_t value = 0;  // Number
  std::string name;   // Name
  int literal = -1;   // Literal: index into Source::literals
};

// A sum of terms, such as `table+4`, `-1`, `'A'` or `"text"`.
struct Expr {
  std::vector<Term> terms;
  // The name when the expression is one name with no sign, else nullptr.
  const std::string *lone_name() const {
    return terms.size() == 1 && terms[0].kind == Term::Name && !terms[0].negative ? &terms[0].name
                                                                                   : nullptr;
  }
};

// One entry of the code stream: an instruction or, with opcode -1, raw words.
struct CodeItem {
  int line = 0;
  int opcode = -1;
  std::vector<Expr> operands;
  int size() const;  // words it takes
};

// A code address: that of code item `item` (code.size() for the end).
struct Label {
  std::string name;
  int line = 0;
  size_t item = 0;
};

// Something placed in the data area.
struct DataItem {
  enum Kind { Words, StringVar, Text };
  Kind kind = Words;
  std::string name;
  int line = 0;
  int words = 0;            // Words: count (init is zero-padded up to it)
  std::vector<Expr> init;   // Words
  std::string text;         // StringVar, Text
  int capacity = 0;         // StringVar: N, the marker's low bits
  int size() const;         // words taken, marker included
  int address_offset() const { return kind == StringVar ? 1 : 0; }  // the marker comes first
};

// Extra public or private words of the process block.
struct LocalDecl {
  std::string name;
  int line = 0;
  int count = 1;
  std::vector<Expr> init;  // public locals only
};

struct Process {
  std::string name;
  int line = 0;
  bool function = false;
  int32_t type = 0;  // 0 until numbered
  size_t item = 0;   // its proc_type instruction
};

// `.sys ADDRESS = values` or `.template WORD = value`.
struct WordSet {
  int line = 0;
  Expr target;
  std::vector<Expr> values;
};

// Words a pooled string literal takes.
int literal_size(const std::string &text);

struct Source {
  std::vector<CodeItem> code;
  std::vector<Label> labels;  // processes included
  std::vector<DataItem> data;
  std::vector<std::string> literals;  // pooled string literals, placed after `data`
  std::vector<LocalDecl> locals;
  std::vector<LocalDecl> privates;
  std::vector<Process> processes;
  std::vector<WordSet> sys_sets;
  std::vector<WordSet> template_sets;

  uint8_t code_byte = 0x6a;
  int32_t flags = 0;
  int32_t max_process = 0;
  int32_t reserved4 = 0;
  int32_t reserved7 = 0;
  std::optional<int32_t> priv_len;  // unset: the declared private words
  std::string main;                 // empty: the first process
  int main_line = 0;
};

}  // namespace zoxasm
