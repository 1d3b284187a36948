// Scheduling cost: frames with 1,000 and 20,000 processes that each run a
// short loop body and yield. The cost of resuming and yielding one process
// is the time per process and frame minus its own instructions, given as a
// ratio to the cost of one interpreted arithmetic instruction measured in
// the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/run.h"

namespace {

constexpr int kBodyInstructions = 4;  // push, pre_inc, drop, jump (plus the frame itself)
constexpr int kArithPerIteration = 14;
constexpr int64_t kArithIterations = 20000000;

// main creates `n` workers, then lets `frames` frames pass and stops.
std::string swarm(int n, int frames) {
  return ".const N = " + std::to_string(n) + "\n.const F = " + std::to_string(frames) +
         "\n.max_process " + std::to_string(n + 10) +
         "\n.global made\n.global frames\n.global c\n"
         "process main\n    params 0\nmk: create worker\n    drop\n    push made\n    pre_inc\n"
         "    push N\n    ge\n    jump_false mk\n"
         "fr: frame\n    push frames\n    pre_inc\n    push F\n    ge\n    jump_false fr\n"
         "    push \"\"\n    push 0\n    builtin exit\n"
         "process worker\n    params 0\nl:  push c\n    pre_inc\n    drop\n    frame\n    jump l\n";
}

double instruction_seconds = 0;

void BM_ArithInstruction(benchmark::State &state) {
  std::string out = bench_assemble_file(std::string(ZOX_SOURCE_DIR) + "/bench/programs/arith.zasm", "arith");
  for (auto _ : state) {
    bench_load(out);
    double t = bench_run_frames();
    state.SetIterationTime(t);
    instruction_seconds = t / ((double)kArithIterations * kArithPerIteration);
  }
  state.counters["ns/instr"] = instruction_seconds * 1e9;
}

void BM_Frames(benchmark::State &state) {
  int n = (int)state.range(0);
  int frames = n >= 10000 ? 100 : 1000;
  std::string prog = bench_assemble("swarm" + std::to_string(n), swarm(n, frames));
  double per_process_frame = 0;
  for (auto _ : state) {
    bench_load(prog);
    double t = bench_run_frames();
    state.SetIterationTime(t);
    per_process_frame = t / ((double)n * frames);
    state.counters["frames/s"] = frames / t;
  }
  double scheduling = per_process_frame - kBodyInstructions * instruction_seconds;
  state.counters["ns/process-frame"] = per_process_frame * 1e9;
  state.counters["sched/instr"] = scheduling / instruction_seconds;
  printf("%d processes: %.1f ns per process and frame, of which scheduling %.1f ns = %.1f instructions"
         " (goal < 30)\n",
         n, per_process_frame * 1e9, scheduling * 1e9, scheduling / instruction_seconds);
}

}  // namespace

BENCHMARK(BM_ArithInstruction)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frames)->Arg(1000)->Arg(20000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
