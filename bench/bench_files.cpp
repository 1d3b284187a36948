// Saved games and compressed files against the plain library calls on the
// same bytes, in one run:
//   save of 16 MB (temporary file and rename, without the sync) vs fopen +
//   fwrite + fclose; the sync reported apart, with fwrite + fsync beside it;
//   load of 16 MB vs fopen + fread + fclose;
//   compress_file of a 4 MB file vs zlib's one-call compress in memory.
// Times are wall-clock (file work); ratios are printed after the runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/lookup.h"
#include "files/safe_write.h"
#include "vm/builtins.h"
#include "vm/interp.h"
#include "vm/malloc.h"
#include "vm/mem.h"

namespace {

constexpr int32_t SAVE_WORDS = 4 << 20;  // 16 MB
constexpr int32_t FIRST = W_FIRST_GLOBAL + 16;
constexpr int32_t NAME_AT = 2000;
constexpr int32_t CODE_AT = 1999;
constexpr size_t COMPRESS_BYTES = 4 << 20;

std::map<std::string, double> seconds;
std::string bench_dir;
std::ofstream *report;  // the real standard output; the engine's diagnostic lines go to /dev/null

// A memory large enough for the saved range, the file built-ins, and a
// private directory on the same file system as /tmp.
void setup() {
  static bool done = false;
  if (done) return;
  done = true;
  bench_dir = "/tmp/zoxbench-files-" + std::to_string(getpid());
  if (mkdir(bench_dir.c_str(), 0700) != 0 || chdir(bench_dir.c_str()) != 0) abort();
  if (!mem_reserve(FIRST + SAVE_WORDS + 16)) abort();
  mem_layout_runtime_area();
  mem_point_system_block();
  clear_zoxmalloc();
  register_vm_builtins();
  register_files_builtins();
  mem[W_FILE_UNIT_SIZE] = 4;
  uint32_t x = 1;
  for (int32_t i = 0; i < SAVE_WORDS; i++) mem[FIRST + i] = (int32_t)(x = x * 1103515245u + 12345u);
  strcpy(reinterpret_cast<char *>(memb + 4 * NAME_AT), "game.sav");
}

int32_t call(int code, std::initializer_list<int32_t> args) {
  sp = 0;
  for (int32_t a : args) pila[++sp] = a;
  mem[CODE_AT] = code;
  ip = CODE_AT;
  function();
  return pila[sp];
}

const uint8_t *saved_bytes() { return memb + 4 * (int64_t)FIRST; }

void BM_Save(benchmark::State &state) {
  setup();
  safe_write_sync = state.range(0) != 0;
  for (auto _ : state)
    if (call(34, {NAME_AT, FIRST, SAVE_WORDS}) != NAME_AT) state.SkipWithError("save failed");
  safe_write_sync = true;
}

void BM_Fwrite(benchmark::State &state) {
  setup();
  for (auto _ : state) {
    FILE *f = fopen("plain.sav", "wb");
    fwrite(saved_bytes(), 4, SAVE_WORDS, f);
    if (state.range(0)) fflush(f), fsync(fileno(f));
    fclose(f);
  }
}

void BM_Load(benchmark::State &state) {
  setup();
  call(34, {NAME_AT, FIRST, SAVE_WORDS});
  for (auto _ : state)
    if (call(35, {NAME_AT, FIRST}) != NAME_AT) state.SkipWithError("load failed");
}

void BM_Fread(benchmark::State &state) {
  setup();
  call(34, {NAME_AT, FIRST, SAVE_WORDS});
  for (auto _ : state) {
    FILE *f = fopen("game.sav", "rb");
    benchmark::DoNotOptimize(fread(memb + 4 * (int64_t)FIRST, 4, SAVE_WORDS, f));
    fclose(f);
  }
}

// Text-like bytes that compress about four to one.
std::vector<uint8_t> compressible() {
  std::vector<uint8_t> out(COMPRESS_BYTES);
  uint32_t x = 7;
  for (size_t i = 0; i < out.size(); i++) {
    x = x * 1103515245u + 12345u;
    out[i] = (uint8_t)("etaoin shrdlu\n"[(x >> 16) % 14]);
  }
  return out;
}

void BM_CompressFile(benchmark::State &state) {
  setup();
  static std::vector<uint8_t> data = compressible();
  strcpy(reinterpret_cast<char *>(memb + 4 * (NAME_AT + 8)), "text.dat");
  safe_write_sync = false;
  for (auto _ : state) {
    state.PauseTiming();
    FILE *f = fopen("text.dat", "wb");
    fwrite(data.data(), 1, data.size(), f);
    fclose(f);
    state.ResumeTiming();
    if (call(161, {NAME_AT + 8}) != 1) state.SkipWithError("compress_file failed");
  }
  safe_write_sync = true;
}

void BM_ZlibCompress(benchmark::State &state) {
  static std::vector<uint8_t> data = compressible();
  std::vector<uint8_t> out(compressBound(data.size()));
  for (auto _ : state) {
    uLongf n = out.size();
    compress(out.data(), &n, data.data(), data.size());
    benchmark::DoNotOptimize(n);
  }
}

BENCHMARK(BM_Save)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fwrite)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressFile)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibCompress)->UseRealTime()->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

void ratio(const char *what, const char *a, const char *b) {
  if (seconds.count(a) && seconds.count(b)) *report << what << " = " << seconds[a] / seconds[b] << "\n";
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  report = new std::ofstream("/dev/stdout", std::ios::app);
  fflush(stdout);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  close(null);
  RatioReporter reporter;
  reporter.SetOutputStream(report);
  report->precision(3);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  ratio("save / fwrite, 16 MB, no sync (goal <= 1.2)", "BM_Save/0/real_time", "BM_Fwrite/0/real_time");
  ratio("save with sync / fwrite with fsync", "BM_Save/1/real_time", "BM_Fwrite/1/real_time");
  ratio("save with sync / save without", "BM_Save/1/real_time", "BM_Save/0/real_time");
  ratio("load / fread, 16 MB (goal <= 1.2)", "BM_Load/real_time", "BM_Fread/real_time");
  ratio("compress_file / zlib compress in memory, 4 MB", "BM_CompressFile/real_time", "BM_ZlibCompress/real_time");
  for (const char *f : {"game.sav", "plain.sav", "text.dat"}) unlink(f);
  if (!bench_dir.empty()) rmdir(bench_dir.c_str());
  report->flush();
  benchmark::Shutdown();
  return 0;
}
