// Interpreter speed: three assembled programs run in-process, against the
// same loops in Lua 5.4 (timed by Lua itself) and in native C++, all in the
// same run. Prints instructions per second and the ratios.
//
// Our instruction counts per iteration are those written in each program's
// header. Lua's bytecodes per iteration are counted from `luac5.4 -l`: the
// loop body from FORPREP to FORLOOP, without the MMBIN instructions that
// the arithmetic fast path skips.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/run.h"

namespace {

struct Workload {
  const char *name;
  int64_t iterations;
  int per_iteration;  // our instructions per loop iteration
};
const Workload kWorkloads[] = {{"arith", 20000000, 14}, {"array", 10000000, 19}, {"strings", 5000000, 12}};

std::map<std::string, double> seconds;  // "zox/arith" etc. -> time of one run

// Assembles and loads a program, then times its run to the exit built-in.
double time_program(const Workload &w) {
  std::string src = std::string(ZOX_SOURCE_DIR) + "/bench/programs/" + w.name + ".zasm";
  bench_load(bench_assemble_file(src, w.name));
  return bench_run_frames();
}

double time_lua(const Workload &w) {
  std::string script = std::string(ZOX_SOURCE_DIR) + "/bench/lua/" + w.name + ".lua";
  std::string out = run_capture("lua5.4 " + script + " " + std::to_string(w.iterations));
  return out.empty() ? -1 : atof(out.c_str());
}

int lua_ops_per_iteration(const Workload &w) {
  std::string script = std::string(ZOX_SOURCE_DIR) + "/bench/lua/" + w.name + ".lua";
  std::string listing = run_capture("luac5.4 -l -p " + script);
  int count = 0;
  bool in_loop = false;
  size_t pos = 0;
  while (pos < listing.size()) {
    size_t end = listing.find('\n', pos);
    std::string line = listing.substr(pos, end - pos);
    pos = end == std::string::npos ? listing.size() : end + 1;
    if (line.find("FORPREP") != std::string::npos) {
      in_loop = true;
      count = 0;
      continue;
    }
    if (!in_loop || line.find("MMBIN") != std::string::npos) continue;
    count++;
    if (line.find("FORLOOP") != std::string::npos) in_loop = false;
  }
  return count;
}

// The same loops in C++.
int64_t native_arith(int64_t n) {
  int32_t s = 0;
  for (int32_t i = 0; i < n; i++) s += (i * 3) ^ (i >> 2);
  return s;
}
int64_t native_array(int64_t n) {
  static int32_t a[1000];
  static uint8_t b[4000];
  for (int32_t k = 0; k < n; k++) {
    a[k % 1000] += k;
    b[k % 4000] = (uint8_t)(b[k % 4000] + k);
  }
  return a[7] + b[9];
}
int64_t native_strings(int64_t n) {
  char s[1101];
  size_t len = 0;
  for (int64_t k = 0; k < n; k++) {
    s[len++] = 'x';
    s[len] = 0;
    if (len >= 1000) len = 0;
  }
  return (int64_t)len + s[0];
}
double time_native(const Workload &w) {
  int64_t (*fn)(int64_t) = w.name[1] == 'r' && w.name[2] == 'i' ? native_arith
                           : w.name[0] == 'a'                   ? native_array
                                                                : native_strings;
  auto t0 = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(fn(w.iterations));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void register_all() {
  for (const Workload &w : kWorkloads) {
    auto add = [&w](const char *kind, double (*timer)(const Workload &)) {
      std::string name = std::string(kind) + "/" + w.name;
      benchmark::RegisterBenchmark(name.c_str(), [name, &w, timer](benchmark::State &state) {
        for (auto _ : state) {
          double t = timer(w);
          if (t < 0) state.SkipWithError("could not run");
          state.SetIterationTime(t > 0 ? t : 1e-9);
          seconds[name] = t;
        }
        state.counters["iterations/s"] = (double)w.iterations / seconds[name];
      })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    add("zox", time_program);
    add("lua", time_lua);
    add("native", time_native);
  }
}

void print_ratios() {
  printf("\n%-8s %12s %12s %10s %10s %12s\n", "loop", "zox Minstr/s", "lua Mops/s", "instr/op",
         "time/lua", "time/native");
  for (const Workload &w : kWorkloads) {
    double z = seconds["zox/" + std::string(w.name)];
    double l = seconds["lua/" + std::string(w.name)];
    double n = seconds["native/" + std::string(w.name)];
    int lua_ops = lua_ops_per_iteration(w);
    double zox_rate = w.iterations * (double)w.per_iteration / z / 1e6;
    double lua_rate = w.iterations * (double)lua_ops / l / 1e6;
    printf("%-8s %12.0f %12.0f %10.2f %10.2f %12.1f   (zox %d instr/iter, lua %d ops/iter)\n", w.name,
           zox_rate, lua_rate, zox_rate / lua_rate, z / l, z / n, w.per_iteration, lua_ops);
  }
  printf("goals: instr/op >= 2 on every loop; time/lua <= 1.5 on arith and < 1 on array\n");
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  print_ratios();
  benchmark::Shutdown();
  return 0;
}
