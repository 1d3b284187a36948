/*
 * Parses assembly source one line at a time. Each line is tokenized, and statement_line then hands
 * it to label, directive, process or instruction handling, which append to Source and declare
 * names in the SymbolTable. Any error throws LineError, which abandons only that line: it is
 * reported, any name the line declared is marked broken, and parsing goes on. Operands mostly stay
 * symbolic; only const_expr resolves values now, from numbers and constants declared earlier.
 * After the last line, finish numbers the process types and patches them into the proc_type
 * instructions.
 */
#include "parser.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>

#include "lexer.h"
#include "suggest.h"
#include "vm/mem.h"
#include "vm/opcodes.h"

namespace zoxasm {

namespace {

// Thrown to abandon the rest of a line after reporting what is wrong with it.
struct LineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Upper bound for array sizes and priv_len.
constexpr int64_t MAX_WORDS = IMEM_MAX_LIMIT;  // no single item can be larger than memory
constexpr int64_t MAX_CAPACITY = 0xfffff;      // a string marker keeps N in 20 bits

class Parser {
 public:
  Parser(Source &src, SymbolTable &syms, Diagnostics &diag) : src_(src), syms_(syms), diag_(diag) {}

  void line(int number, const std::string &text) {
    line_ = number;
    std::string error;
    if (!tokenize(text, toks_, error)) {
      diag_.error(line_, error);
      return;
    }
    // Both are reset for each line, so a failure can only mark a name declared on this line as
    // broken.
    pos_ = 0;
    declaring_.clear();
    try {
      statement_line();
    } catch (const LineError &e) {
      diag_.error(line_, e.what());
      // Uses of a name whose declaration failed are not reported again.
      if (!declaring_.empty()) syms_.mark_broken(declaring_);
    }
  }

  void finish() { number_process_types(); }

 private:
  // ---- token access ----
  const Token &peek(size_t ahead = 0) const {
    size_t i = pos_ + ahead;
    // Reading past the end gives the last token, so lookahead never indexes outside toks_.
    return i < toks_.size() ? toks_[i] : toks_.back();
  }
  bool at(Token::Kind kind) const { return peek().kind == kind; }
  // take stops at the last token and keeps returning it instead of moving past it.
  const Token &take() { return toks_[pos_ < toks_.size() - 1 ? pos_++ : pos_]; }
  bool accept(Token::Kind kind) {
    if (!at(kind)) return false;
    take();
    return true;
  }
  [[noreturn]] void fail(const std::string &message) { throw LineError(message); }
  std::string found() const {
    const Token &t = peek();
    if (t.kind == Token::Ident || t.kind == Token::Directive || t.kind == Token::Number)
      return "'" + t.text + "'";
    return describe(t.kind);
  }
  const Token &expect(Token::Kind kind, const char *what) {
    if (!at(kind)) fail(std::string("expected ") + what + ", found " + found());
    return take();
  }
  void expect_end() {
    if (!at(Token::End)) fail("expected the end of the line, found " + found());
  }

  // ---- statements ----
  void statement_line() {
    // Any number of labels can come before a statement, as in `a: b: nop`. Each one takes
    // src_.code.size() before the statement adds anything, so all of them address the next code
    // item.
    while (at(Token::Ident) && peek(1).kind == Token::Colon) {
      std::string name = take().text;
      take();
      declare(name, SymbolKind::Label);
      src_.labels.push_back(Label{name, line_, src_.code.size()});
    }
    // A line with only labels stops here, and those labels point at whatever item comes next.
    if (at(Token::End)) return;
    if (at(Token::Directive)) {
      directive();
    } else if (at(Token::Ident) && (peek().text == "process" || peek().text == "function")) {
      process();
    } else if (at(Token::Ident)) {
      instruction();
    } else {
      fail("expected an instruction, a label or a directive, found " + found());
    }
    // Tokens left over after a complete statement are an error.
    expect_end();
  }

  void instruction() {
    std::string mnemonic = take().text;
    int op = opcode_by_name(mnemonic.c_str());
    if (op < 0) {
      std::vector<std::string> known = mnemonic_names();
      // process and function are also accepted at this position, so they are offered as
      // suggestions too.
      known.insert(known.end(), {"process", "function"});
      fail("unknown mnemonic '" + mnemonic + "'" + did_you_mean(mnemonic, known));
    }
    CodeItem item{line_, op, operand_list()};
    // opcode_info size counts the opcode word, so size 3 wants 2 operands. Size 0 marks a
    // variable-length opcode, and for it the count is not checked.
    int wanted = opcode_info[op].size - 1;
    if (opcode_info[op].size != 0 && (int)item.operands.size() != wanted)
      fail("'" + mnemonic + "' takes " + count_of(wanted, "operand") + ", found " +
           std::to_string(item.operands.size()));
    src_.code.push_back(std::move(item));
  }

  static std::string count_of(int n, const char *noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
  }

  // process NAME [type T] / function NAME [type T]
  void process() {
    bool function = take().text == "function";
    std::string name = new_name("a process name");
    int32_t type = 0;
    if (at(Token::Ident) && peek().text == "type") {
      take();
      int64_t t = const_expr();
      // Type 0 means "not numbered yet", so an explicit type must be at least 1.
      if (t < 1 || t > INT32_MAX) fail("a process type must be a positive number");
      type = (int32_t)t;
    }
    // The type is parsed before the name is declared, so a bad type fails first. new_name has
    // already set declaring_, though, so the name is still marked broken.
    declare(name, function ? SymbolKind::Function : SymbolKind::Process);
    src_.labels.push_back(Label{name, line_, src_.code.size()});
    src_.processes.push_back(Process{name, line_, function, type, src_.code.size()});
    // The operand is a placeholder here; number_process_types fills it in once every explicit type
    // is known.
    src_.code.push_back(CodeItem{line_, op_proc_type, {Expr{}}});
    // A nop right after proc_type is what marks a function.
    if (function) src_.code.push_back(CodeItem{line_, op_nop, {}});
  }

  // Gives every process without a type the lowest number no other one uses.
  void number_process_types() {
    std::map<int32_t, const Process *> used;
    // The first pass records the explicit types. A duplicate is reported against the first process
    // holding that type, and numbering still goes on.
    for (const Process &p : src_.processes) {
      if (p.type == 0) continue;
      auto [it, fresh] = used.emplace(p.type, &p);
      if (!fresh)
        diag_.error(p.line, "process type " + std::to_string(p.type) + " is already used by '" +
                                it->second->name + "' (line " + std::to_string(it->second->line) + ")");
    }
    // Each untyped process gets the next number nobody uses. With explicit types 1 and 3, three
    // untyped processes get 2, 4 and 5.
    int32_t next = 1;
    for (Process &p : src_.processes) {
      if (p.type == 0) {
        while (used.count(next)) next++;
        p.type = next++;
      }
      Term type;
      type.value = p.type;
      // Every process is rewritten, explicit ones too. p.item stays valid because code items are
      // only ever appended.
      src_.code[p.item].operands[0] = Expr{{type}};
    }
  }

  // ---- directives ----
  void directive() {
    using Handler = void (Parser::*)();
    // Built once. Because std::map keeps its keys sorted, the suggestion candidates come out in
    // alphabetical order.
    static const std::map<std::string, Handler> handlers = {
        {".flags", &Parser::dir_flags},
        {".ignore_errors", &Parser::dir_ignore_errors},
        {".max_process", &Parser::dir_max_process},
        {".priv_len", &Parser::dir_priv_len},
        {".reserved4", &Parser::dir_reserved4},
        {".reserved7", &Parser::dir_reserved7},
        {".code_byte", &Parser::dir_code_byte},
        {".main", &Parser::dir_main},
        {".const", &Parser::dir_const},
        {".global", &Parser::dir_global},
        {".string", &Parser::dir_string},
        {".text", &Parser::dir_text},
        {".local", &Parser::dir_local},
        {".private", &Parser::dir_private},
        {".template", &Parser::dir_template},
        {".sys", &Parser::dir_sys},
        {".word", &Parser::dir_word},
    };
    std::string name = take().text;
    auto it = handlers.find(name);
    if (it == handlers.end()) {
      std::vector<std::string> known;
      for (const auto &h : handlers) known.push_back(h.first);
      fail("unknown directive '" + name + "'" + did_you_mean(name, known));
    }
    (this->*(it->second))();
  }

  int32_t header_value() {
    int64_t v = const_expr();
    // Accepts both signed and unsigned 32-bit values and keeps the bit pattern, so 0xffffffff is
    // stored as -1.
    return (int32_t)(uint32_t)v;
  }
  void dir_flags() { src_.flags = header_value(); }
  // Only sets bit 0x200 of flags. A later .flags replaces the whole word, so the order of these
  // two directives matters.
  void dir_ignore_errors() { src_.flags |= 0x200; }
  void dir_max_process() { src_.max_process = header_value(); }
  void dir_reserved4() { src_.reserved4 = header_value(); }
  void dir_reserved7() { src_.reserved7 = header_value(); }
  void dir_priv_len() {
    int64_t v = const_expr();
    // Unlike an array size, 0 is allowed here. Setting priv_len replaces the count taken from the
    // declared private words.
    if (v < 0 || v > MAX_WORDS) fail("priv_len out of range");
    src_.priv_len = (int32_t)v;
  }
  void dir_code_byte() {
    int64_t v = const_expr();
    if (v != 0x6a && v != 0x90) fail("the code byte is 0x6a or 0x90");
    src_.code_byte = (uint8_t)v;
  }
  void dir_main() {
    // Only the name is kept here; it is not looked up at this point.
    src_.main = expect(Token::Ident, "a process or label name").text;
    src_.main_line = line_;
  }

  void dir_const() {
    std::string name = new_name("a constant name");
    expect(Token::Equals, "'='");
    // The value is evaluated before the name is declared, so a constant cannot refer to itself.
    int64_t v = const_expr();
    declare(name, SymbolKind::Const, (int32_t)(uint32_t)v);
  }

  // .global NAME ['[' N ']'] ['=' values]
  void dir_global() {
    DataItem item;
    item.kind = DataItem::Words;
    item.line = line_;
    item.name = new_name("a global name");
    sized_words(item.words, item.init, true);
    declare(item.name, SymbolKind::Global);
    src_.data.push_back(std::move(item));
  }

  // .string NAME [N] [["="] "text"]: N+1 characters fit, like an array [N].
  void dir_string() {
    DataItem item;
    item.kind = DataItem::StringVar;
    item.line = line_;
    item.name = new_name("a string name");
    // A size is present unless the next token is '=', a string or the end of the line.
    bool sized = !at(Token::Equals) && !at(Token::String) && !at(Token::End);
    int64_t n = sized ? const_expr() : 0;
    if (n < 0 || n > MAX_CAPACITY) fail("string size must be 0.." + std::to_string(MAX_CAPACITY));
    // The '=' before the text is optional, so `.string s "abc"` also counts as having text.
    bool with_text = accept(Token::Equals) || at(Token::String);
    if (with_text) item.text = expect(Token::String, "a string").text;
    if (!sized && !with_text) fail("'.string' needs a size or an initial text");
    // With no size, exactly the text fits: "abc" gives N = 2, which holds 3 characters. Empty text
    // gives N = 0.
    if (!sized) n = item.text.empty() ? 0 : (int64_t)item.text.size() - 1;
    if ((int64_t)item.text.size() > n + 1)
      fail("the text has " + std::to_string(item.text.size()) + " characters; a string of size " +
           std::to_string(n) + " holds " + std::to_string(n + 1));
    item.capacity = (int)n;
    declare(item.name, SymbolKind::String);
    src_.data.push_back(std::move(item));
  }

  // .text NAME ["="] "text": a literal string, no marker.
  void dir_text() {
    DataItem item;
    item.kind = DataItem::Text;
    item.line = line_;
    item.name = new_name("a text name");
    accept(Token::Equals);
    item.text = expect(Token::String, "a string").text;
    declare(item.name, SymbolKind::Text);
    src_.data.push_back(std::move(item));
  }

  // .local NAME ['[' N ']'] ['=' values]
  void dir_local() {
    LocalDecl decl;
    decl.line = line_;
    decl.name = new_name("a local name");
    sized_words(decl.count, decl.init, true);
    declare(decl.name, SymbolKind::Local);
    src_.locals.push_back(std::move(decl));
  }

  // .private NAME ['[' N ']']
  void dir_private() {
    LocalDecl decl;
    decl.line = line_;
    decl.name = new_name("a private local name");
    sized_words(decl.count, decl.init, false);
    declare(decl.name, SymbolKind::Private);
    src_.privates.push_back(std::move(decl));
  }

  // .template WORD = value (WORD: a runtime or public local name, or an offset)
  void dir_template() {
    // The target is a full expression that is resolved later. The value is a single operand, which
    // may be a string literal.
    WordSet set{line_, expr(), {}};
    expect(Token::Equals, "'='");
    set.values.push_back(operand());
    src_.template_sets.push_back(std::move(set));
  }

  // .sys ADDRESS = values: initial words of the system block
  void dir_sys() {
    WordSet set{line_, expr(), {}};
    expect(Token::Equals, "'='");
    set.values = operand_list();
    if (set.values.empty()) fail("'.sys' needs at least one value");
    src_.sys_sets.push_back(std::move(set));
  }

  // .word values: raw words in the code stream
  void dir_word() {
    // Opcode -1 marks raw words, one word per operand.
    CodeItem item{line_, -1, operand_list()};
    if (item.operands.empty()) fail("'.word' needs at least one value");
    src_.code.push_back(std::move(item));
  }

  // Optional '[' N ']' then, when allowed, optional '=' values. Without a
  // size the word count is that of the values (at least one).
  void sized_words(int &count, std::vector<Expr> &init, bool with_init) {
    // -1 means no explicit size was given.
    int64_t n = -1;
    if (accept(Token::LBracket)) {
      n = const_expr();
      if (n < 1 || n > MAX_WORDS) fail("array size must be 1.." + std::to_string(MAX_WORDS));
      expect(Token::RBracket, "']'");
    }
    // For private words with_init is false, so an '=' is left unread and expect_end then rejects
    // it.
    if (with_init && accept(Token::Equals)) {
      init = operand_list();
      if (init.empty()) fail("expected values after '='");
    }
    if (n >= 0 && (int64_t)init.size() > n)
      fail(count_of((int)init.size(), "value") + " for " + count_of((int)n, "word"));
    // `.global t = 1,2,3` takes 3 words, `.global t[5] = 1,2` takes 5 (init is shorter), and a
    // bare `.global t` takes 1.
    count = n >= 0 ? (int)n : std::max<int>(1, (int)init.size());
  }

  // ---- operands and expressions ----
  std::vector<Expr> operand_list() {
    std::vector<Expr> list;
    // The list is empty only at the end of the line. A trailing comma fails in term with "expected
    // a value".
    if (at(Token::End)) return list;
    do list.push_back(operand());
    while (accept(Token::Comma));
    return list;
  }

  // A value, or a string literal standing for its address.
  Expr operand() {
    if (!at(Token::String)) return expr();
    std::string text = take().text;
    // Identical literal texts share one pool entry. The index is their position in src_.literals
    // and holds across lines.
    auto [it, fresh] = literal_index_.emplace(text, (int)src_.literals.size());
    if (fresh) src_.literals.push_back(text);
    Term t;
    t.kind = Term::Literal;
    t.literal = it->second;
    return Expr{{t}};
  }

  // [+|-] term {(+|-) term}
  Expr expr() {
    Expr e;
    bool negative = false;
    // A sign is optional only on the first term. `-1+x` becomes the terms -1 and +x.
    if (at(Token::Plus) || at(Token::Minus)) negative = take().kind == Token::Minus;
    e.terms.push_back(term(negative));
    while (at(Token::Plus) || at(Token::Minus)) {
      negative = take().kind == Token::Minus;
      e.terms.push_back(term(negative));
    }
    return e;
  }

  Term term(bool negative) {
    Term t;
    t.negative = negative;
    if (at(Token::Number) || at(Token::Char)) {
      t.kind = Term::Number;
      t.value = take().value;
    } else if (at(Token::Ident)) {
      t.kind = Term::Name;
      t.name = take().text;
    } else {
      fail("expected a value, found " + found());
    }
    return t;
  }

  // An expression that must be known while parsing: numbers, characters and
  // constants declared above.
  int64_t const_expr() {
    Expr e = expr();
    int64_t sum = 0;
    for (const Term &t : e.terms) {
      int64_t v = t.value;
      if (t.kind == Term::Name) {
        const Symbol *s = syms_.find(t.name);
        // Only constants declared on earlier lines resolve, so forward references are rejected.
        if (!s || s->kind != SymbolKind::Const)
          fail("'" + t.name + "' is not a constant declared above; only numbers and constants fit here");
        v = s->value;
      }
      sum += t.negative ? -v : v;
    }
    // Sums in int64 and then allows the whole signed and unsigned 32-bit range, so both -1 and
    // 0xffffffff pass.
    if (sum < INT32_MIN || sum > (int64_t)UINT32_MAX) fail("value does not fit in 32 bits");
    return sum;
  }

  // The name a declaration introduces, remembered in case the line fails.
  std::string new_name(const char *what) {
    // Set as soon as the name is read, so an error later on the line still marks this name as
    // broken.
    declaring_ = expect(Token::Ident, what).text;
    return declaring_;
  }

  void declare(const std::string &name, SymbolKind kind, int32_t value = 0) {
    if (syms_.declare(name, kind, line_, value)) return;
    const Symbol *old = syms_.find(name);
    // When declare fails, the name already exists. The message tells a clash with a runtime local
    // apart from a clash with an earlier declaration.
    if (old->kind == SymbolKind::Runtime) fail("'" + name + "' is the name of a runtime local");
    fail("'" + name + "' is already defined at line " + std::to_string(old->line));
  }

  Source &src_;
  SymbolTable &syms_;
  Diagnostics &diag_;
  std::vector<Token> toks_;
  size_t pos_ = 0;
  int line_ = 0;
  std::string declaring_;  // the name the current line declares, if any
  std::map<std::string, int> literal_index_;
};

}  // namespace

void parse(const std::string &text, Source &src, SymbolTable &syms, Diagnostics &diag) {
  Parser parser(src, syms, diag);
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Stripping a trailing CR lets CRLF files parse the same way as LF files.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    parser.line(++number, line);
  }
  // Runs only after every line, so the numbering sees every explicit process type.
  parser.finish();
}

}  // namespace zoxasm
