/*
 * Runs the engine inside the test process and returns what it printed and the status it exited
 * with. run_in_process builds an argv, resets engine globals, captures stdout and calls zox_main
 * with an exit hook that throws instead of ending the process. run_source_in_process assembles
 * source into a temporary program first.
 */
#include "support/inproc.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/engine.h"
#include "files/archive.h"
#include "support/run.h"
#include "support/vm_fixture.h"
#include "vm/errors.h"
#include "vm/exit.h"
#include "vm/interp.h"

// When set, called with true just before the engine runs and with false just after.
void (*in_process_bracket)(bool engine_running);

[[noreturn]] static void throw_exit(int status) { throw EngineExit{status}; }

InProcessResult run_in_process(const std::string &program, const std::vector<std::string> &args) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ZOXPLAY_FAST", "1", 1);
  std::vector<std::string> words = {"zoxplay", program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // The argv pointers point into words, so words must not change while zox_main runs.
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  ignore_errors = false;
  datastartpos = 0;
  // The suite runs the interpreter's tests a second time on the plain loop.
  if (getenv("ZOX_PLAIN_LOOP")) vm_plain_loop = true;
  zox_exit_hook = throw_exit;
  InProcessResult r;
  testing::internal::CaptureStdout();
  if (in_process_bracket) in_process_bracket(true);
  try {
    zox_main((int)words.size(), argv.data());
  } catch (EngineExit &x) {
    r.status = x.status;
  }
  if (in_process_bracket) in_process_bracket(false);
  r.out = testing::internal::GetCapturedStdout();
  zox_exit_hook = nullptr;
  return r;
}

InProcessResult run_source_in_process(const std::string &source, const std::vector<std::string> &args) {
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "prog", source);
  // An empty path means assembly failed, so the default result is returned without running
  // anything.
  if (prog.empty()) return {};
  return run_in_process(prog, args);
}
