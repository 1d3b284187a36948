// Shared by the benchmarks that compare against an anchor measured in the
// same run: the command line, one reporter that keeps the CPU time of every
// benchmark, and the printed ratios.
#pragma once
#include <string>

// Hands the command line to Google Benchmark. With `repeat`, each benchmark
// runs five times and its median counts (other work on a shared machine
// disturbs single runs), unless the command line names its own count.
void bench_init(int argc, char **argv, bool repeat);
// Runs the registered benchmarks, printing them to the console, and keeps
// each one's CPU seconds per iteration (the median when repeated).
void bench_run();
// The CPU seconds per iteration of a benchmark, named by its function or
// registered name and its arguments ("BM_PathFind/0/1", "zox/line"); 0 when
// it did not run.
double bench_seconds(const std::string &name);
// Prints how many times as fast `ours` is as `theirs` (their time over
// ours), with both times in milliseconds; nothing when one did not run.
void bench_print_speedup(const char *what, const char *ours, const char *theirs, const char *goal = "");
