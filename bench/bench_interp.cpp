// Interpreter speed: assembled programs run in-process, against the same
// loops in Lua 5.4 (timed by Lua itself) and, for the hand-written ones, in
// native C++, all in the same run. Prints instructions per second, time per
// iteration and the ratios, each time the shortest of several runs.
//
// Two kinds of program: hand-written loops (bench/programs/{arith,array,
// strings}) and loops in the shape a compiler emits (bench/programs/cc_*),
// each of the latter run twice, with its scalar variables as globals and as
// process locals. Our instruction counts per iteration are those written in
// each program's header. Lua's bytecodes per iteration are counted from
// `luac5.4 -l`: the loop body from FORPREP to FORLOOP, without the MMBIN
// instructions that the arithmetic fast path skips. Lua runs the same work
// with local variables (its fastest form) in every case.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <fstream>
#include <string>
#include <vector>

#include "support/run.h"

namespace {

struct Workload {
  const char *name;     // program (bench/programs)
  const char *lua;      // the same work in Lua (bench/lua)
  const char *variant;  // compiler-shaped: "global" or "local"; nullptr for hand-written
  int64_t iterations;
  int per_iteration;  // our instructions per loop iteration
};
const Workload kWorkloads[] = {
    {"arith", "arith", nullptr, 20000000, 14},
    {"array", "array", nullptr, 10000000, 19},
    {"strings", "strings", nullptr, 5000000, 12},
    {"cc_mod", "cc_mod", "global", 10000000, 21},
    {"cc_mod", "cc_mod", "local", 10000000, 21},
    {"cc_array", "cc_array", "global", 10000000, 25},
    {"cc_array", "cc_array", "local", 10000000, 25},
    {"cc_call", "cc_call", "global", 2000000, 23},
    {"cc_call", "cc_call", "local", 2000000, 23},
    {"cc_string", "strings", "global", 3000000, 19},
    {"cc_string", "strings", "local", 3000000, 19}};

std::string label(const Workload &w) {
  return w.variant ? std::string(w.name) + "/" + w.variant : std::string(w.name);
}

std::map<std::string, double> seconds;

double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}  // "zox/arith" etc. -> time of one run

// A compiler-shaped source with its scalars as globals or process locals:
// `.var X` declares one, `get X` reads it and `addr X` pushes its address.
std::string variant_source(const std::string &path, bool locals) {
  std::ifstream in(path);
  std::string line, out;
  while (std::getline(in, line)) {
    size_t at = line.find_first_not_of(' ');
    std::string word = at == std::string::npos ? "" : line.substr(at, line.find(' ', at) - at);
    std::string rest = at == std::string::npos ? "" : line.substr(at + word.size());
    if (word == ".var") line = (locals ? ".local" : ".global") + rest;
    if (word == "get") line = "    " + std::string(locals ? "push_local" : "push_global") + rest;
    if (word == "addr") line = "    " + std::string(locals ? "push_local_addr" : "push") + rest;
    out += line + "\n";
  }
  return out;
}

// Assembles and loads a program, then times its run to the exit built-in.
double time_program(const Workload &w) {
  std::string src = std::string(ZOX_SOURCE_DIR) + "/bench/programs/" + w.name + ".zasm";
  std::string name = label(w);
  for (char &c : name) c = c == '/' ? '_' : c;
  bench_load(w.variant ? bench_assemble(name, variant_source(src, std::string(w.variant) == "local"))
                       : bench_assemble_file(src, name));
  // Processor time, as Lua's os.clock gives: the machine may be shared.
  double t0 = cpu_seconds();
  bench_run_frames();
  return cpu_seconds() - t0;
}

double time_lua(const Workload &w) {
  std::string script = std::string(ZOX_SOURCE_DIR) + "/bench/lua/" + w.lua + ".lua";
  std::string out = run_capture("lua5.4 " + script + " " + std::to_string(w.iterations));
  return out.empty() ? -1 : atof(out.c_str());
}

int lua_ops_per_iteration(const Workload &w) {
  std::string script = std::string(ZOX_SOURCE_DIR) + "/bench/lua/" + w.lua + ".lua";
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
  std::string n = w.name;
  int64_t (*fn)(int64_t) = n == "arith" ? native_arith : n == "array" ? native_array : native_strings;
  double t0 = cpu_seconds();
  benchmark::DoNotOptimize(fn(w.iterations));
  return cpu_seconds() - t0;
}

// Each program, Lua script and native loop runs this many times
// (ZOX_BENCH_RUNS, 5 by default) and keeps its shortest time: on a shared
// machine a run is only ever slowed by its neighbours, so the minimum is
// the steadiest estimate of each side's own cost.
int runs() {
  const char *env = getenv("ZOX_BENCH_RUNS");
  int n = env ? atoi(env) : 5;
  return n > 0 ? n : 1;
}
double best_of(double (*timer)(const Workload &), const Workload &w) {
  double best = -1;
  for (int r = runs(); r > 0; r--) {
    double t = timer(w);
    if (t < 0) return t;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

void register_all() {
  for (const Workload &w : kWorkloads) {
    auto add = [&w](const char *kind, double (*timer)(const Workload &)) {
      std::string name = std::string(kind) + "/" + label(w);
      benchmark::RegisterBenchmark(name.c_str(), [name, &w, timer](benchmark::State &state) {
        for (auto _ : state) {
          double t = best_of(timer, w);
          if (t < 0) state.SkipWithError("could not run");
          state.SetIterationTime(t > 0 ? t : 1e-9);
          seconds[name] = t;
        }
        state.counters["iterations/s"] = (double)w.iterations / seconds[name];
      })->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
    };
    add("zox", time_program);
    // Lua and native run once per loop, not once per variant.
    if (w.variant && std::string(w.variant) == "local") continue;
    add("lua", time_lua);
    if (!w.variant) add("native", time_native);
  }
}

void print_ratios() {
  printf("\n%-16s %6s %6s %8s %8s %12s %12s %9s %9s %11s\n", "loop", "instr", "lua", "zox ns", "lua ns",
         "zox Minstr/s", "lua Mops/s", "instr/op", "time/lua", "time/native");
  printf("%-16s %6s %6s %8s %8s\n", "", "/iter", "op/it", "/iter", "/iter");
  for (const Workload &w : kWorkloads) {
    std::string base = w.variant ? std::string(w.name) + "/global" : std::string(w.name);
    double z = seconds["zox/" + label(w)];
    double l = seconds["lua/" + base];
    int lua_ops = lua_ops_per_iteration(w);
    double zox_rate = w.iterations * (double)w.per_iteration / z / 1e6;
    double lua_rate = w.iterations * (double)lua_ops / l / 1e6;
    printf("%-16s %6d %6d %8.1f %8.1f %12.0f %12.0f %9.2f %9.2f", label(w).c_str(), w.per_iteration, lua_ops,
           z / w.iterations * 1e9, l / w.iterations * 1e9, zox_rate, lua_rate, zox_rate / lua_rate, z / l);
    if (!w.variant) printf(" %11.1f", z / seconds["native/" + base]);
    printf("\n");
  }
  printf("times: the shortest of %d runs each\n", runs());
  printf("goals: hand-written: instr/op >= 2, time/lua <= 1.5 on arith and < 1 on array;\n"
         "       compiler-shaped: time/lua <= 1.0 on every loop, <= 0.5 on cc_array\n");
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
