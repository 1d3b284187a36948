// "Did you mean" for names the assembler does not know: the nearest known
// name by edit distance, when it is close enough to be a likely typo.
#pragma once
#include <string>
#include <vector>

namespace zoxasm {

// Edits that turn a into b: insertions, deletions, substitutions and swaps
// of two neighbouring characters count one each; letters differing only in
// case count nothing.
int edit_distance(const std::string &a, const std::string &b);

// The candidate nearest to `name` (the first of equally near ones), or ""
// when none is within a third of the name's length (at least one edit).
std::string nearest_name(const std::string &name, const std::vector<std::string> &candidates);

// "; did you mean 'X'?" for the nearest candidate, or "" when none is near.
std::string did_you_mean(const std::string &name, const std::vector<std::string> &candidates);

// Every mnemonic, and every built-in name (both halves of a double name).
std::vector<std::string> mnemonic_names();
std::vector<std::string> builtin_names();

}  // namespace zoxasm
