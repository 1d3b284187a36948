// The engine's command line: --help, --version, and the line on standard
// error that says why a file given as the program was refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>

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
                             "ZOXPLAY_DEBUG", "ZOXPLAY_QUIET", "ZOXPLAY_ASPECT=4:3", "SDL_VIDEODRIVER=dummy",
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

// Trace lines narrate; ZOXPLAY_QUIET=1 silences them and leaves what the
// program prints and the error lines.
TEST(CommandLine, QuietLeavesOnlyTheProgramsOutputAndErrors) {
  std::string dir = temp_dir();
  std::string bye = assemble(dir, "bye", R"(process main
    push 105
    builtin ignore_error
    drop
    push "none.fpg"
    builtin load_fpg
    drop
    frame
    push "bye"
    push 3
    builtin exit
)");
  std::string bad_key = assemble(dir, "bad_key", "process main\n    push 0\n    builtin key\n    frame\n");
  RunResult loud = run_engine(dir, bye, {}, "ZOXPLAY_QUIET=0");
  EXPECT_EQ(loud.status, 3);
  for (const char *line : {"setting new video mode 320 200 0\n", "Set mode: 320,200\n", "SDL KEY INIT\n",
                           "trying to load [none.fpg]\n"})
    EXPECT_NE(loud.out.find(line), std::string::npos) << line << loud.out;
  EXPECT_TRUE(ends_with(loud.out, "bye\n")) << loud.out;

  RunResult quiet = run_engine(dir, bye, {}, "ZOXPLAY_QUIET=1");
  EXPECT_EQ(quiet.status, 3);
  EXPECT_EQ(quiet.out, "bye\n");
  quiet = run_engine(dir, bad_key, {}, "ZOXPLAY_QUIET=1");
  EXPECT_EQ(quiet.status, 26);
  EXPECT_EQ(quiet.out, "Error 101 (key) Invalid key code.\n\n");
}

// ZOXPLAY_DEBUG=1 names every process that is not shown because its
// graphic does not exist: once per process type, file and graphic, however
// many processes and frames. The main process (type 1) asks for graphic 5
// of file 0, which has none; two processes of type 2 ask for graphic 7 of
// file 3, where nothing was loaded.
TEST(CommandLine, DebugNamesInvisibleProcessesOnce) {
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "ghosts", R"(process main
    push_local_addr graph
    push 5
    store_drop
    create ghost
    drop
    create ghost
    drop
    frame
    frame
    frame
    push "bye"
    push 0
    builtin exit
process ghost
    params 0
    push_local_addr graph
    push 7
    store_drop
    push_local_addr file
    push 3
    store_drop
again:
    frame
    jump again
)");
  RunResult r = run_engine(dir, prog, {}, "ZOXPLAY_QUIET=1 ZOXPLAY_DEBUG=1");
  EXPECT_EQ(r.status, 0) << r.out;
  const char *notes[] = {
      "(type 1) is not shown: graphic 5 of file 0: Graphic not found. (error 121)\n",
      "(type 2) is not shown: graphic 7 of file 3: Graphic file not loaded. (error 111)\n",
  };
  for (const char *note : notes) {
    size_t at = r.out.find(note);
    ASSERT_NE(at, std::string::npos) << note << r.out;
    EXPECT_EQ(r.out.rfind("zoxplay: process ", at), r.out.rfind('\n', at) + 1) << r.out;
  }
  size_t count = 0;
  for (size_t at = r.out.find("is not shown"); at != std::string::npos; at = r.out.find("is not shown", at + 1)) count++;
  EXPECT_EQ(count, 2u) << r.out;
  r = run_engine(dir, prog, {}, "ZOXPLAY_QUIET=1 ZOXPLAY_DEBUG=0");
  EXPECT_EQ(r.out, "bye\n");
}

// ZOXPLAY_DEBUG=1 names the file behind an error such as 105, and the
// directory it was looked for from, whether the error stops the run or the
// program ignores it.
TEST(CommandLine, DebugNamesTheFileBehindAnError) {
  std::string dir = temp_dir();
  const std::string load = "    push \"ships/none.fpg\"\n    builtin load_fpg\n    drop\n";
  std::string stops = assemble(dir, "stops", "process main\n" + load + "    frame\n");
  std::string ignores = assemble(dir, "ignores", "process main\n    push 105\n    builtin ignore_error\n    drop\n" +
                                                     load + "    push \"bye\"\n    push 0\n    builtin exit\n");
  char cwd[4097];
  std::string real_dir = realpath(dir.c_str(), cwd) ? cwd : dir;
  const std::string where = "\"ships/none.fpg\" (looked for from " + real_dir + ")\n";
  RunResult r = run_engine(dir, stops, {}, "ZOXPLAY_QUIET=1 ZOXPLAY_DEBUG=1");
  EXPECT_EQ(r.status, 26);
  EXPECT_EQ(r.out, "Error 105 (load_fpg) File not found or cannot be written.\n\n"
                   "zoxplay: error 105 (load_fpg) concerns the file " + where);
  r = run_engine(dir, ignores, {}, "ZOXPLAY_QUIET=1 ZOXPLAY_DEBUG=1");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "zoxplay: error 105 (load_fpg), ignored, concerns the file " + where + "bye\n");
  r = run_engine(dir, stops, {}, "ZOXPLAY_QUIET=1 ZOXPLAY_DEBUG=0");
  EXPECT_EQ(r.out, "Error 105 (load_fpg) File not found or cannot be written.\n\n");
}

}  // namespace
