// The engine's command line: --help, --version, and the line on standard
// error that says why a file given as the program was refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/run.h"

namespace {

TEST(CommandLine, HelpAndVersionOnStandardOutputWithStatusZero) {
  std::string dir = temp_dir();
  // Standard error is thrown away: both answers must be on standard output.
  RunResult r = run_command(dir, "sh -c " + shell_quote(std::string(ZOX_ENGINE) + " --help 2>/dev/null"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("Usage: zoxplay GAME [ARGUMENTS...]\n", 0), 0u) << r.out;
  for (const char *needed : {"ZOXPLAY_FAST", "ZOXPLAY_MAX_FRAMES", "ZOXPLAY_SNAPSHOT", "ZOXPLAY_SCALE",
                             "ZOXPLAY_DEBUG", "SDL_VIDEODRIVER=dummy",
                             "SDL_AUDIODRIVER=dummy", "Alt+X", "Control+Escape", "Alt+Enter",
                             "Control+Alt+P"})
    EXPECT_NE(r.out.find(needed), std::string::npos) << needed;
  r = run_command(dir, "sh -c " + shell_quote(std::string(ZOX_ENGINE) + " --version 2>/dev/null"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "ZOXPLAY Run time library - version 2.02a\n");
}

TEST(CommandLine, RefusedFilesAreNamedWithTheirReason) {
  std::string dir = temp_dir();
  mkdir((dir + "/levels").c_str(), 0755);
  write_file(dir, "ship.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  write_file(dir, "tiles.fpg", std::string("fpg\x1a\x0d\x0a\0\0", 8) + std::string(1000, '\0'));
  write_file(dir, "game.zasm", "process main\n    push 0\n    builtin exit\n");
  struct Case {
    const char *file;
    const char *output;  // standard output, then the line on standard error
  } cases[] = {
      {"game.zox",
       "Error: Needs a ZOX executable to load!\nzoxplay: game.zox: No such file or directory\n"},
      {"levels", "Error: Needs a ZOX executable to load!\nzoxplay: levels: Is a directory\n"},
      {"ship.png",
       "Unknown zox code, aborting\nzoxplay: ship.png: not a program file (it looks like a PNG picture)\n"},
      {"tiles.fpg",
       "Unknown zox code, aborting\nzoxplay: tiles.fpg: not a program file (it looks like an FPG graphics "
       "file)\n"},
      {"game.zasm",
       "Unknown zox code, aborting\nzoxplay: game.zasm: not a program file (it looks like text, perhaps "
       "assembly source to give to zoxasm first)\n"},
  };
  for (const Case &c : cases) {
    RunResult r = run_engine(dir, c.file);
    EXPECT_EQ(r.status, 26) << c.file;
    EXPECT_EQ(r.out, c.output) << c.file;
  }
  // The explaining line goes to standard error only.
  RunResult r = run_command(dir, "sh -c " + shell_quote(std::string(ZOX_ENGINE) + " ship.png 2>/dev/null"));
  EXPECT_EQ(r.out, "Unknown zox code, aborting\n");
}

}  // namespace
