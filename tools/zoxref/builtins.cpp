// docs/builtins.md from the built-in table and its documentation rows, the
// error texts, the engine's key map and the memory layout.
#include <SDL_keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "display/platform.h"
#include "input/input.h"
#include "pages.h"
#include "vm/builtin_doc.h"
#include "vm/builtin_table.h"
#include "vm/errors.h"
#include "vm/memory_doc.h"

namespace {

// One documentation row for a built-in, matched to the built-in table by its `bi_` code;
// `arguments` is counted by argument_count and `errors` is parsed by error_numbers.
struct BuiltinDoc {
  int code;
  const char *arguments;  // push order
  const char *result;
  const char *errors;     // "n, n, ..." or ""
};
// The rows follow the order of the ZOX_BUILTIN_DOCS list, not the code numbers, which is why
// doc_of searches instead of indexing.
const BuiltinDoc builtin_docs[] = {
#define ZOX_BIDOC_ROW(ident, arguments, result, errors) {bi_##ident, arguments, result, errors},
    ZOX_BUILTIN_DOCS(ZOX_BIDOC_ROW)
#undef ZOX_BIDOC_ROW
};

// Linear search that returns the first row with the code, so a second row for the same code is
// never seen. It returns null when there is no row, and rows_agree reports that case.
const BuiltinDoc *doc_of(int code) {
  for (const BuiltinDoc &d : builtin_docs)
    if (d.code == code) return &d;
  return nullptr;
}

// Arguments named by a row: its commas outside parentheses and quotes, plus
// one; "none..." names none.
int argument_count(const char *arguments) {
  if (!strncmp(arguments, "none", 4)) return 0;
  // Worked example: `x, f(a, b), "p, q"` starts at 1, counts the comma after x and the one after
  // the closing parenthesis, and skips the comma inside the parentheses and the one inside the
  // quotes, giving 3.
  int n = 1, depth = 0;
  bool quoted = false;
  for (const char *p = arguments; *p; p++) {
    // The quote toggles before the skip, so parentheses and commas inside quotes change neither
    // depth nor count.
    if (*p == '"') quoted = !quoted;
    if (quoted) continue;
    depth += (*p == '(') - (*p == ')');
    n += *p == ',' && depth == 0;
  }
  return n;
}

// Reads decimal numbers separated by any run of commas and spaces, for example "3, 17" gives {3,
// 17}. It stops at the first text that is not a number, and "" gives an empty list.
std::vector<int> error_numbers(const char *errors) {
  std::vector<int> out;
  for (const char *p = errors; *p;) {
    char *end;
    long n = strtol(p, &end, 10);
    if (end == p) break;
    out.push_back((int)n);
    // Skipping the separators is what lets the next strtol start on a digit; without it parsing
    // would stop after the first number.
    p = end + strspn(end, ", ");
  }
  return out;
}

// Any state other than built and absent prints as "none".
const char *state_name(BuiltinState s) {
  return s == bs_built ? "built" : s == bs_absent ? "absent" : "none";
}

// Every built-in has one documentation row naming as many arguments as it
// takes, and every error it names has a text.
bool rows_agree() {
  // Failures are collected rather than returned at once, so a single run prints every
  // disagreement.
  bool ok = true;
  for (int code = 0; code < NUM_BUILTINS; code++) {
    const BuiltinDoc *d = doc_of(code);
    const BuiltinInfo &info = builtin_info[code];
    if (!d) {
      fprintf(stderr, "zoxref: built-in %s (%d) has no row in src/vm/builtin_doc.h\n", info.name, code);
      ok = false;
      continue;
    }
    if (argument_count(d->arguments) != info.args) {
      fprintf(stderr, "zoxref: built-in %s takes %d arguments but its row names %d\n", info.name, info.args,
              argument_count(d->arguments));
      ok = false;
    }
    // Numbers outside 0 to 255 are rejected before `text` is indexed. `text` is only filled once
    // builtins_page has parsed the error block, so this check must run after that.
    for (int n : error_numbers(d->errors))
      if (n < 0 || n > 255 || !text[n]) {
        fprintf(stderr, "zoxref: built-in %s names error %d, which has no text\n", info.name, n);
        ok = false;
      }
  }
  return ok;
}

// doc_of is dereferenced unchecked here, so this section may only run after rows_agree has passed.
// The errors cell is not passed through cell.
std::string builtin_table_section() {
  std::string page =
      "| code | name | arguments (push order) | result | errors | state |\n"
      "|---:|---|---|---|---|---|\n";
  for (int code = 0; code < NUM_BUILTINS; code++) {
    const BuiltinDoc &d = *doc_of(code);
    const BuiltinInfo &info = builtin_info[code];
    page += "| " + std::to_string(code) + " | `" + info.name + "` | " + cell(d.arguments) + " | " + cell(d.result) +
            " | " + (*d.errors ? d.errors : "") + " | " + state_name(info.state) + " |\n";
  }
  return page;
}

std::string errors_section() {
  // Errors 250 and 251 are listed even though no built-in row names them, because the division
  // instructions raise them and the instructions page links here.
  std::set<int> used = {ERR_DIVISION_BY_ZERO, ERR_DIVISION_OVERFLOW};
  for (const BuiltinDoc &d : builtin_docs)
    for (int n : error_numbers(d.errors)) used.insert(n);
  std::string page = "| error | text | raised by |\n|---:|---|---|\n";
  // The set gives each error once, in ascending order.
  for (int n : used) {
    std::string by;
    // For each error, every built-in row is scanned again, so the names are listed in code order,
    // separated by commas.
    for (int code = 0; code < NUM_BUILTINS; code++)
      for (int m : error_numbers(doc_of(code)->errors))
        if (m == n) by += std::string(by.empty() ? "" : ", ") + "`" + builtin_info[code].name + "`";
    // Only an error that no built-in names is credited to the division instructions.
    if (by.empty()) by = "the division instructions";
    page += "| " + std::to_string(n) + " | " + cell(text[n]) + " | " + by + " |\n";
  }
  return page;
}

// Names of the SDL keys the engine maps, for the key table.
std::string key_name(int sym) {
  // Names for the SDL keys that are neither letters, digits nor function keys.
  static const struct {
    int sym;
    const char *name;
  } names[] = {
      {SDLK_ESCAPE, "Escape"},        {SDLK_MINUS, "Minus"},          {SDLK_PLUS, "Plus"},
      {SDLK_BACKSPACE, "Backspace"},  {SDLK_TAB, "Tab"},              {SDLK_LEFTBRACKET, "Left bracket"},
      {SDLK_RIGHTBRACKET, "Right bracket"}, {SDLK_RETURN, "Enter"},   {SDLK_LCTRL, "Left Control"},
      {SDLK_RCTRL, "Right Control"},  {SDLK_SEMICOLON, "Semicolon"},  {SDLK_QUOTE, "Quote"},
      {SDLK_BACKQUOTE, "Backquote"},  {SDLK_LSHIFT, "Left Shift"},    {SDLK_BACKSLASH, "Backslash"},
      {SDLK_COMMA, "Comma"},          {SDLK_PERIOD, "Period"},        {SDLK_SLASH, "Slash"},
      {SDLK_KP_DIVIDE, "Keypad divide"}, {SDLK_KP_MULTIPLY, "Keypad multiply"}, {SDLK_RSHIFT, "Right Shift"},
      {SDLK_PRINT, "Print Screen"},   {SDLK_LALT, "Left Alt"},        {SDLK_RALT, "Right Alt"},
      {SDLK_SPACE, "Space"},          {SDLK_CAPSLOCK, "Caps Lock"},   {SDLK_NUMLOCK, "Num Lock"},
      {SDLK_SCROLLOCK, "Scroll Lock"}, {SDLK_HOME, "Home"},           {SDLK_UP, "Up"},
      {SDLK_PAGEUP, "Page Up"},       {SDLK_KP_MINUS, "Keypad minus"}, {SDLK_LEFT, "Left"},
      {SDLK_RIGHT, "Right"},          {SDLK_END, "End"},              {SDLK_DOWN, "Down"},
      {SDLK_PAGEDOWN, "Page Down"},   {SDLK_INSERT, "Insert"},        {SDLK_DELETE, "Delete"},
  };
  // Letter and digit keysyms equal their ASCII characters, so 'a' becomes "A" and '7' becomes "7".
  if ((sym >= 'a' && sym <= 'z') || (sym >= '0' && sym <= '9')) return std::string(1, (char)toupper(sym));
  // Function keys are a consecutive range, so SDLK_F3 gives "F3".
  if (sym >= SDLK_F1 && sym <= SDLK_F15) return "F" + std::to_string(sym - SDLK_F1 + 1);
  for (auto &n : names)
    if (n.sym == sym) return n.name;
  // An empty name tells keys_section that the key is not named here.
  return "";
}

// The engine's own key map, read back: every scan code with the keys that
// give it.
std::string keys_section(bool *ok) {
  // The map is filled by the engine's own sdlkeyinit, with `platform` set to null_platform, so the
  // table reads back what the engine builds. The global `platform` stays changed afterwards.
  platform = &null_platform;
  sdlkeyinit();
  std::string page = "| code | keys |\n|---:|---|\n";
  // Only codes 1 to 127 are listed, so an `sdl2key` entry of 0, or of 128 or more, never appears.
  for (int code = 1; code < 128; code++) {
    std::string keys;
    // For each code, every keysym is scanned, so keys sharing a code are listed in keysym order.
    for (int sym = 0; sym < (int)sizeof sdl2key; sym++) {
      if (sdl2key[sym] != code) continue;
      std::string name = key_name(sym);
      // An unnamed key fails the whole page, but scanning goes on so that every unnamed key is
      // reported.
      if (name.empty()) {
        fprintf(stderr, "zoxref: SDL key %d (scan code %d) has no name in tools/zoxref/builtins.cpp\n", sym, code);
        *ok = false;
      }
      keys += (keys.empty() ? "" : ", ") + name;
    }
    // A code that no key gives gets no row.
    if (!keys.empty()) page += "| " + std::to_string(code) + " | " + keys + " |\n";
  }
  return page;
}

// Each ZOX_LOCAL_DOCS entry becomes one row: the name is stringized into backticks and its meaning
// is escaped by cell.
std::string locals_section() {
  std::string page = "| offset | name | meaning |\n|---:|---|---|\n";
#define ZOX_LOCAL_ROW(name, offset, meaning) \
  page += "| " + std::to_string(offset) + " | `" #name "` | " + cell(meaning) + " |\n";
  ZOX_LOCAL_DOCS(ZOX_LOCAL_ROW)
#undef ZOX_LOCAL_ROW
  return page;
}

std::string globals_section() {
  std::string page = "| word | name | meaning |\n|---:|---|---|\n";
// The name is pasted in as a string literal, so ZOX_GLOBAL_DOCS entries must supply names as
// literals, and no backticks are added.
#define ZOX_GLOBAL_ROW(name, address, meaning) \
  page += "| " + std::to_string(address) + " | " name " | " + cell(meaning) + " |\n";
  ZOX_GLOBAL_DOCS(ZOX_GLOBAL_ROW)
#undef ZOX_GLOBAL_ROW
  return page;
}

}  // namespace

// The texts are copied into a buffer with a zero byte past the given size before analiza_textos
// reads them. clear_textos runs first so texts from an earlier call do not remain.
std::string builtins_page(const std::string &errors) {
  std::vector<char> block(errors.begin(), errors.end());
  block.push_back(0);
  clear_textos();
  analiza_textos(block.data(), (int)errors.size());
  // The texts must be parsed before rows_agree, which checks them. keys_section runs even when the
  // rows fail, so all messages come out in one run.
  bool ok = rows_agree();
  std::string keys = keys_section(&ok);
  // An empty result tells the caller that the tables disagree.
  if (!ok) return "";
  std::string page = generated_note(
      "src/vm/builtin_table.h, src/vm/builtin_doc.h, data/errors.txt, the key map of src/input/keyboard.cpp "
      "and src/vm/memory_doc.h");
  page +=
      "# Built-ins\n\n"
      "A program calls built-in N with `builtin NAME` (or `builtin_drop NAME`, which drops the result; "
      "see [instructions.md](instructions.md)). Push the arguments first, in the order listed; the "
      "built-in takes them off the stack and leaves its result in their place (a built-in without "
      "arguments pushes it). \"first argument\" as a result means the first argument is left as it "
      "was. Strings are word addresses; a value below 256 where a string is expected is one "
      "character. Angles are in thousandths of a degree, sizes in percent, times in hundredths of a "
      "second.\n\n"
      "State: *built* works; *absent* is not built yet (calling it stops the run, naming it); *none* is "
      "accepted without effect: nothing is taken from the stack and nothing is left on it.\n\n"
      "An error stops the run with `Error N (name) text` and exit status 26, unless the program "
      "ignores that number (`ignore_error`) or all of them (`.ignore_errors`): the built-in then "
      "gives the result listed for an error.\n\n";
  page += builtin_table_section();
  page += "\n## Errors\n\n" + errors_section();
  page +=
      "\n## Key codes\n\n"
      "`key(code)` is 1 while a key giving that code is held; `key_code` holds the code of the last key "
      "pressed this frame. Keys not listed give no code. Control with Escape, and Alt with X, end the "
      "run.\n\n" +
      keys;
  // The first free offset comes from P_FIRST_FREE_LOCAL, so the text follows the constant.
  page +=
      "\n## Process locals\n\n"
      "Every process has these words at the start of its block; the assembler knows them by name "
      "(`push_local x`, `push_local_addr x`). The program's own locals follow from offset " +
      std::to_string(P_FIRST_FREE_LOCAL) + ".\n\n" + locals_section();
  page += "\n## System words\n\nWords of memory shared by the program and the engine.\n\n" + globals_section();
  return page;
}
