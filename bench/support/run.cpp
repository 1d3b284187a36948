/*
 * Turns assembly source into a program file with the external assembler under /tmp, loads that
 * program into the engine in the same process, and times its frames. bench_load installs an exit
 * hook that throws Stop, so the engine's exit unwinds to bench_run_frames instead of ending the
 * process. That call then releases the engine's memory. run_capture is a separate helper that
 * collects a shell command's output.
 */
#include "support/run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "engine/engine.h"
#include "vm/exit.h"
#include "vm/mem.h"
#include "vm/scheduler.h"

namespace {
struct Stop {};
// Throwing instead of returning lets the exit unwind straight to the catch in bench_run_frames.
[[noreturn]] void stop_run(int) { throw Stop{}; }
}  // namespace

std::string bench_assemble_file(const std::string &source_path, const std::string &name) {
  std::string out = "/tmp/zoxbench_" + name + ".zox";
  // A non-zero status from the assembler ends the whole benchmark process.
  if (system((std::string(ZOX_ASM) + " " + source_path + " -o " + out).c_str()) != 0) exit(1);
  return out;
}

std::string bench_assemble(const std::string &name, const std::string &source) {
  std::string src = "/tmp/zoxbench_" + name + ".zasm";
  std::ofstream(src) << source;
  return bench_assemble_file(src, name);
}

void bench_load(const std::string &program) {
  std::vector<std::string> words = {"zoxplay", program};
  char *argv[] = {words[0].data(), words[1].data(), nullptr};
  zox_exit_hook = stop_run;
  fast_mode = true;
  load_program(2, argv);
  inicializacion();
}

double bench_run_frames() {
  auto t0 = std::chrono::steady_clock::now();
  try {
    run_frames();
  } catch (Stop &) {
  }
  double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // This runs whether the frames returned or ended through Stop.
  mem_release();
  return t;
}

std::string run_capture(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}
