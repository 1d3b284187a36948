/*
 * Builds "did you mean" hints. Names are compared with a case-insensitive optimal-string-alignment
 * distance, and the nearest candidate within a limit that grows with the name's length is chosen.
 * Candidate lists come from the opcode table and the builtin table, where a double builtin name is
 * split into both of its forms.
 */
#include "suggest.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "vm/builtins.h"
#include "vm/opcodes.h"

namespace zoxasm {

static bool same_letter(char a, char b) {
  return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
}

// The optimal-string-alignment distance, row by row (three rows kept).
int edit_distance(const std::string &a, const std::string &b) {
  size_t n = b.size();
  // before holds row i-2, which the transposition step needs.
  std::vector<int> before(n + 1), prev(n + 1), cur(n + 1);
  for (size_t j = 0; j <= n; j++) prev[j] = (int)j;
  for (size_t i = 1; i <= a.size(); i++) {
    cur[0] = (int)i;
    for (size_t j = 1; j <= n; j++) {
      int cost = same_letter(a[i - 1], b[j - 1]) ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      // Swapping two adjacent letters costs 1, so "lod" against "old" has distance 1.
      if (i > 1 && j > 1 && same_letter(a[i - 1], b[j - 2]) && same_letter(a[i - 2], b[j - 1]))
        cur[j] = std::min(cur[j], before[j - 2] + 1);
    }
    std::swap(before, prev);
    // After the last row is computed, this rotation leaves that row in prev.
    std::swap(prev, cur);
  }
  return prev[n];
}

std::string nearest_name(const std::string &name, const std::vector<std::string> &candidates) {
  // The limit is a third of the name's length, at least 1, so a 7-letter name allows up to 2
  // edits.
  int limit = std::max<int>(1, (int)name.size() / 3);
  const std::string *best = nullptr;
  int best_distance = limit + 1;
  for (const std::string &c : candidates) {
    // Only an exact match is skipped. A candidate that differs only in case has distance 0 and
    // wins.
    if (c == name) continue;
    int d = edit_distance(name, c);
    // Strict < keeps the earlier candidate on a tie.
    if (d < best_distance) {
      best = &c;
      best_distance = d;
    }
  }
  return best ? *best : std::string();
}

std::string did_you_mean(const std::string &name, const std::vector<std::string> &candidates) {
  std::string near = nearest_name(name, candidates);
  // Returns an empty string when nothing is near enough, so callers can always append the result.
  return near.empty() ? std::string() : "; did you mean '" + near + "'?";
}

std::vector<std::string> mnemonic_names() {
  std::vector<std::string> names;
  for (int i = 0; i < NUM_OPCODES; i++) names.emplace_back(opcode_info[i].name);
  return names;
}

// A double name "load_map/pcx" stands for load_map and load_pcx.
std::vector<std::string> builtin_names() {
  std::vector<std::string> names;
  for (int i = 0; i < NUM_BUILTINS; i++) {
    const char *name = fname[i];
    const char *slash = strchr(name, '/');
    if (!slash) {
      names.emplace_back(name);
      continue;
    }
    std::string first(name, slash);
    names.push_back(first);
    // "load_map/pcx" gives "load_" + "pcx". With no '_' in the first part, find gives npos, npos+1
    // is 0, and only the part after the slash is used.
    names.push_back(first.substr(0, first.find('_') + 1) + (slash + 1));
  }
  return names;
}

}  // namespace zoxasm
