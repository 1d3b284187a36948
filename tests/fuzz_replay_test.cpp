// The inputs that once made a fuzz target fail, saved in
// fuzz/regressions/<target>/, replayed by every build: one test per target,
// each running the target as a plain program on its saved inputs. And the
// seed maker: the seeds it makes, and its stop at the first failure.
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

// A build directory for the seed maker: the real tools, except the ones
// named in `broken`, which fail.
std::string seed_build(const std::vector<std::string> &broken) {
  std::string dir = temp_dir(), built = std::string(ZOX_ENGINE);
  built = built.substr(0, built.rfind('/') + 1);
  for (const char *tool : {"zoxasm", "zoxgfx", "zoxpack", "zoxtexts"}) {
    bool fails = std::find(broken.begin(), broken.end(), tool) != broken.end();
    std::string command = fails ? "printf '#!/bin/sh\\nexit 1\\n' > " + std::string(tool) + " && chmod +x " + tool
                                : "ln -s " + shell_quote(built + tool) + " " + tool;
    EXPECT_EQ(run_command(dir, command).status, 0) << command;
  }
  return dir;
}

TEST(FuzzSeeds, PcxSeedsAreEightBitOnePlaneWithAndWithoutPalette) {
  std::string build = seed_build({});
  RunResult r = run_command(build, "sh " + shell_quote(std::string(ZOX_SOURCE_DIR) + "/fuzz/make_corpus.sh") + " .");
  ASSERT_EQ(r.status, 0) << r.out;
  int with_palette = 0, without = 0;
  for (const char *name : {"p1x1", "p7x5", "p33x2", "p40x30", "p130x3", "nopal7x5", "nopal40x30"}) {
    std::string file = read_file(build + "/corpus/fuzz_pcx/" + name + ".pcx");
    ASSERT_GT(file.size(), 128u) << name;
    EXPECT_EQ(file[3], 8) << name;   // bits per pixel
    EXPECT_EQ(file[65], 1) << name;  // planes
    bool palette = file.size() > 769 && file[file.size() - 769] == 0x0C;
    (palette ? with_palette : without)++;
  }
  EXPECT_EQ(with_palette, 5);
  EXPECT_EQ(without, 2);
  EXPECT_NE(read_file(build + "/corpus/fuzz_zip/d.zip").find("dir/inner.map"), std::string::npos);
}

// The first program assembled, and the first graphic file made.
TEST(FuzzSeeds, TheSeedMakerStopsAtTheFirstFailure) {
  for (const char *tool : {"zoxasm", "zoxgfx"}) {
    std::string build = seed_build({tool});
    RunResult r = run_command(build, "sh " + shell_quote(std::string(ZOX_SOURCE_DIR) + "/fuzz/make_corpus.sh") + " .");
    EXPECT_NE(r.status, 0) << tool << " failing went unnoticed\n" << r.out;
  }
}

// Fuzzing adds its own inputs (named by their hash) to the corpus
// directories; the bytecode seeds come from the assembled programs alone.
TEST(FuzzSeeds, ARerunAfterFuzzingAddedInputsWorks) {
  std::string build = seed_build({});
  std::string command = "sh " + shell_quote(std::string(ZOX_SOURCE_DIR) + "/fuzz/make_corpus.sh") + " .";
  ASSERT_EQ(run_command(build, command).status, 0);
  write_file(build + "/corpus/fuzz_program_file", "5ba93c9db0cff93f52b521d7420e43f6eda2784f", "not a program");
  RunResult r = run_command(build, command);
  EXPECT_EQ(r.status, 0) << r.out;
  std::vector<std::string> images = dir_names(build + "/corpus/fuzz_program_image");
  EXPECT_FALSE(images.empty());
  for (const std::string &name : images) EXPECT_EQ(name.substr(name.size() - 4), ".img") << name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, testing::ValuesIn(fuzz_targets()),
                         [](const testing::TestParamInfo<std::string> &p) { return p.param; });

}  // namespace
