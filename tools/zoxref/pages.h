// The reference pages, built from the tables the engine and the assembler
// use, so the documentation cannot drift from the code.
#pragma once
#include <string>

// docs/instructions.md: every opcode with its operands and stack effect,
// grouped by family. Empty, with a message on standard error, when a table
// row has no documentation row or disagrees with it.
std::string instructions_page();
// docs/builtins.md: every built-in with its arguments, result, errors and
// state, the texts of those errors (from the error text block `errors`),
// the key codes, the process locals and the system words. Empty, with a
// message on standard error, when the tables disagree.
std::string builtins_page(const std::string &errors);

// A markdown table cell: pipes escaped.
std::string cell(const std::string &text);
// The note at the top of every generated page.
std::string generated_note(const char *sources);
