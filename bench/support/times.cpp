/*
 * Wraps Google Benchmark so a run can compare its own results. bench_init adds repetition flags,
 * and bench_run runs everything through TimesReporter, which fills seconds_of. bench_seconds and
 * bench_print_speedup read seconds_of back, so they only have values after bench_run.
 */
#include "support/times.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

namespace {

std::map<std::string, double> seconds_of;  // CPU seconds per iteration, by name and arguments

std::string key_of(const benchmark::BenchmarkReporter::Run &r) {
  const benchmark::BenchmarkName &n = r.run_name;
  return n.args.empty() ? n.function_name : n.function_name + "/" + n.args;
}

// The console reporter, keeping the medians of repeated runs and the single
// run's time otherwise.
class TimesReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs) {
      // Runs without iterations record nothing, so bench_seconds gives 0 for them.
      if (r.iterations <= 0) continue;
      // The CPU time is in the run's own unit. For example, 2500 in nanoseconds divided by the
      // multiplier 1e9 gives 2.5e-6 seconds.
      double s = r.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") seconds_of[key_of(r)] = s;
      } else if (!seconds_of.count(key_of(r))) {
        seconds_of[key_of(r)] = s;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

void bench_init(int argc, char **argv, bool repeat) {
  std::vector<char *> args(argv, argv + argc);
  bool given = false;
  // rfind at position 0 works as a prefix test and also matches "=N" forms.
  for (char *a : args) given |= std::string(a).rfind("--benchmark_repetitions", 0) == 0;
  // Static storage keeps these pointers valid after bench_init returns.
  static char repetitions[] = "--benchmark_repetitions=5", aggregates[] = "--benchmark_report_aggregates_only=true";
  if (repeat && !given) args.insert(args.begin() + 1, {repetitions, aggregates});
  int count = (int)args.size();
  // The null terminator follows the argv convention and is not included in count.
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
}

void bench_run() {
  TimesReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

double bench_seconds(const std::string &name) {
  auto it = seconds_of.find(name);
  return it == seconds_of.end() ? 0 : it->second;
}

void bench_print_speedup(const char *what, const char *ours, const char *theirs, const char *goal) {
  double a = bench_seconds(ours), b = bench_seconds(theirs);
  if (a <= 0 || b <= 0) return;
  // Their time over ours: a result above 1 means ours is faster.
  printf("%-52s %9.4g vs %9.4g ms: %6.2fx %s\n", what, a * 1e3, b * 1e3, b / a, goal);
}
