// Throughput of the sort built-in against std::sort of the same keys in the
// same run, and of rand, sin, strcmp and calculate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "services/geometry.h"
#include "services/random.h"
#include "vm/builtins.h"
#include "vm/calc.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/strings.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kRecordWords = 3;
constexpr int32_t kArray = 100001;
constexpr int32_t kStringA = 3001, kStringB = 3101, kExpression = 3201;

std::vector<int32_t> keys;

// Runs built-in `code` on the arguments; returns its result.
inline int32_t run(Builtin code, std::initializer_list<int32_t> args) {
  // Starts from an empty stack and pushes the arguments from pila[1] up in the order given, so the
  // last one ends on top; the built-in's result is then read from the new top, pila[sp].
  sp = 0;
  for (int32_t a : args) pila[++sp] = a;
  v_function = code;
  builtin_table[code]();
  return pila[sp];
}

// The keys are drawn only after init_rnd(42), so every run sorts the same 100,000 values, which
// both sort benchmarks share.
void setup_engine() {
  mem_reserve(1 << 20);
  mem_layout_runtime_area();
  mem_point_system_block();
  register_geometry_builtins();
  register_random_builtins();
  register_string_builtins();
  register_calc_builtins();
  init_rnd(42);
  for (int i = 0; i < kRecords; i++) keys.push_back(_random(-100000000, 100000000));
  const char *a = "the quick brown fox jumps over the lazy dog 1";
  const char *b = "the quick brown fox jumps over the lazy dog 2";
  // Each string index is a word index, so its byte address in memb is four times it: kStringA
  // starts at byte 12004, and the 100-word gaps leave 400 bytes for each text and its terminating
  // zero.
  memcpy(memb + 4 * kStringA, a, strlen(a) + 1);
  memcpy(memb + 4 * kStringB, b, strlen(b) + 1);
  const char *expr = "(12 + 7 * 3) mod 5 << 2 xor sqrt(144) - -0x1F";
  memcpy(memb + 4 * kExpression, expr, strlen(expr) + 1);
}

// Each record is three words from word kArray on: the key, its position and the position's
// complement, 300,000 words in all.
void fill_records() {
  for (int i = 0; i < kRecords; i++) {
    int32_t *r = mem + kArray + i * kRecordWords;
    r[0] = keys[i];
    r[1] = i;
    r[2] = ~i;
  }
}

void BM_SortBuiltin(benchmark::State &state) {
  for (auto _ : state) {
    // Refilled untimed before every sort, so each timed sort starts from the keys' original order
    // rather than an already sorted array.
    state.PauseTiming();
    fill_records();
    state.ResumeTiming();
    run(bi_sort, {kArray, kRecordWords, kRecords, 0, 0, 0});
  }
}
BENCHMARK(BM_SortBuiltin)->Unit(benchmark::kMillisecond);

void BM_StdSortAnchor(benchmark::State &state) {
  std::vector<int32_t> v;
  for (auto _ : state) {
    state.PauseTiming();
    // The copy is untimed, so only std::sort itself is measured, on the same unsorted keys.
    v = keys;
    state.ResumeTiming();
    std::sort(v.begin(), v.end());
    benchmark::DoNotOptimize(v.data());
  }
}
BENCHMARK(BM_StdSortAnchor)->Unit(benchmark::kMillisecond);

void BM_Rand(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(run(bi_rand, {0, 999}));
}
BENCHMARK(BM_Rand);

void BM_Sin(benchmark::State &state) {
  int32_t angle = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(run(bi_sin, {angle}));
    // Stepping the angle keeps the input changing from call to call.
    angle += 12345;
  }
}
BENCHMARK(BM_Sin);

void BM_Strcmp(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(run(bi_strcmp, {kStringA, kStringB}));
}
BENCHMARK(BM_Strcmp);

void BM_Calculate(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(run(bi_calculate, {kExpression}));
}
BENCHMARK(BM_Calculate);

// Console output plus the CPU time per iteration of every benchmark, for the
// ratio printed at the end (CPU time: the machine may be shared).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      seconds[r.benchmark_name()] =
          r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  setup_engine();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto sort = reporter.seconds.find("BM_SortBuiltin");
  auto anchor = reporter.seconds.find("BM_StdSortAnchor");
  // The ratio is printed only when both sort benchmarks ran, which a filter can prevent, and the
  // anchor's time is above zero.
  if (sort != reporter.seconds.end() && anchor != reporter.seconds.end() && anchor->second > 0)
    printf("sort of %d records: %.2f ms CPU; std::sort of the same keys: %.2f ms CPU; ratio %.2f\n",
           kRecords, sort->second * 1e3, anchor->second * 1e3, sort->second / anchor->second);
  benchmark::Shutdown();
  return 0;
}
