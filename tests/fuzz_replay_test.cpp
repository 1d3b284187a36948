// The inputs that once made a fuzz target fail, saved in
// fuzz/regressions/<target>/, replayed by every build: one test per target,
// each running the target as a plain program on its saved inputs.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run.h"

namespace {

// The targets, named after fuzz/fuzz_*.cpp.
std::vector<std::string> fuzz_targets() {
  std::vector<std::string> names;
  std::string dir = std::string(ZOX_SOURCE_DIR) + "/fuzz";
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.rfind("fuzz_", 0) == 0 && n.size() > 4 && n.compare(n.size() - 4, 4, ".cpp") == 0)
        names.push_back(n.substr(0, n.size() - 4));
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Files saved for a target.
size_t saved_inputs(const std::string &target) {
  size_t n = 0;
  std::string dir = std::string(ZOX_SOURCE_DIR) + "/fuzz/regressions/" + target;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

class FuzzRegressions : public testing::TestWithParam<std::string> {};

TEST_P(FuzzRegressions, SavedInputsRunClean) {
  const std::string target = GetParam();
  std::string command = shell_quote(std::string(ZOX_REPLAY_DIR) + "/" + target) + " " +
                        shell_quote(std::string(ZOX_SOURCE_DIR) + "/fuzz/regressions/" + target);
  RunResult r = run_command(temp_dir(), command);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("replayed " + std::to_string(saved_inputs(target)) + " inputs"), std::string::npos)
      << r.out;
}

TEST(FuzzTargets, EveryTargetIsReplayed) { EXPECT_GE(fuzz_targets().size(), 10u); }

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, testing::ValuesIn(fuzz_targets()),
                         [](const testing::TestParamInfo<std::string> &p) { return p.param; });

}  // namespace
