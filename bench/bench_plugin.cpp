// A plug-in function call against a built-in call with the same argument,
// in the same run: a program calls the example plug-in's isqrt (slot 0) and
// the sqrt built-in, which compute the same value, ten million times each.
// The loop around the calls is measured alone too, so the ratio is given
// for the whole loops and for the calls themselves.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run.h"

namespace {

constexpr int64_t kCalls = 10000000;
constexpr int kRepeats = 3;

// A loop of kCalls iterations whose body pushes the counter, runs `call`
// and drops what is left; the plug-in is loaded first in every variant.
std::string loop(const std::string &call) {
  return ".const N = " + std::to_string(kCalls) +
         "\n.global i\nprocess main\n    params 0\n    load_plugin \"functions.so\"\n"
         "l:  push_global i\n" + call + "    drop\n    push i\n    pre_inc\n    push N\n    ge\n"
         "    jump_false l\n    push \"\"\n    push 0\n    builtin exit\n";
}

// The fastest of kRepeats runs, in seconds.
double best_run(const std::string &program) {
  double best = 1e30;
  for (int i = 0; i < kRepeats; i++) {
    bench_load(program);
    best = std::min(best, bench_run_frames());
  }
  return best;
}

double builtin_s, plugin_s, empty_s;

void BM_BuiltinCall(benchmark::State &state) {
  std::string prog = bench_assemble("call_builtin", loop("    builtin sqrt\n"));
  for (auto _ : state) state.SetIterationTime(builtin_s = best_run(prog));
  state.counters["ns/call"] = builtin_s / kCalls * 1e9;
}

void BM_PluginCall(benchmark::State &state) {
  std::string prog = bench_assemble("call_plugin", loop("    call_plugin 0\n"));
  for (auto _ : state) state.SetIterationTime(plugin_s = best_run(prog));
  state.counters["ns/call"] = plugin_s / kCalls * 1e9;
}

void BM_LoopAlone(benchmark::State &state) {
  std::string prog = bench_assemble("call_none", loop(""));
  for (auto _ : state) state.SetIterationTime(empty_s = best_run(prog));
  state.counters["ns/iteration"] = empty_s / kCalls * 1e9;
  double net_plugin = plugin_s - empty_s, net_builtin = builtin_s - empty_s;
  printf("plug-in call %.2f ns, built-in call %.2f ns (loop excluded): ratio %.2f; whole loops: ratio %.2f"
         " (goal <= 1.5)\n",
         net_plugin / kCalls * 1e9, net_builtin / kCalls * 1e9, net_plugin / net_builtin, plugin_s / builtin_s);
}

// Runs in a directory of its own holding only the example plug-in, so that
// the start-up search finds nothing else.
void enter_plugin_directory() {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "zoxbench_plugin";
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file(ZOX_PLUGIN, dir / "functions.so", std::filesystem::copy_options::overwrite_existing);
  if (chdir(dir.c_str()) != 0) exit(1);
}

}  // namespace

BENCHMARK(BM_BuiltinCall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluginCall)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopAlone)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  enter_plugin_directory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
