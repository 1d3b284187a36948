// Translucency table rebuild: the engine's cube-partition search against a
// straightforward nearest-colour search over all 256 colours for every
// pair, on the default palette and on a palette of 256 scattered colours.
// Prints the ratio of processor times after the benchmarks.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "display/ghost.h"
#include "display/palette.h"

namespace {

std::map<std::string, double> ns_per_rebuild;

void use_palette(int which) {
  if (which == 0) {
    memcpy(paleta, system_dac, sizeof paleta);
  } else {
    uint32_t x = 12345;
    for (int i = 0; i < 768; i++) {
      x = x * 1103515245u + 12345u;
      paleta[i] = (uint8_t)((x >> 16) & 63);
    }
  }
}

// Every pair's mix searched over all 256 colours, nearest first.
void exhaustive_table(uint8_t *table) {
  for (int a = 0; a < 256; a++) {
    for (int b = 0; b <= a; b++) {
      int tr = (paleta[3 * a] + paleta[3 * b]) >> 1, tg = (paleta[3 * a + 1] + paleta[3 * b + 1]) >> 1,
          tb = (paleta[3 * a + 2] + paleta[3 * b + 2]) >> 1;
      int best = 1 << 30, col = 0;
      for (int c = 0; c < 256; c++) {
        int dr = tr - paleta[3 * c], dg = tg - paleta[3 * c + 1], db = tb - paleta[3 * c + 2];
        int d = dr * dr + dg * dg + db * db;
        if (d < best) best = d, col = c;
      }
      table[a * 256 + b] = table[b * 256 + a] = (uint8_t)col;
    }
  }
  for (int b = 0; b < 256; b++) table[b] = (uint8_t)b;
}

void BM_CubeSearch(benchmark::State &state) {
  use_palette((int)state.range(0));
  for (auto _ : state) {
    rebuild_ghost();
    benchmark::DoNotOptimize(ghost[12345]);
  }
  state.SetLabel(state.range(0) ? "scattered palette" : "default palette");
}

void BM_Exhaustive(benchmark::State &state) {
  use_palette((int)state.range(0));
  static uint8_t table[65536];
  for (auto _ : state) {
    exhaustive_table(table);
    benchmark::DoNotOptimize(table[12345]);
  }
  state.SetLabel(state.range(0) ? "scattered palette" : "default palette");
}

BENCHMARK(BM_CubeSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Exhaustive)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Records each benchmark's time per rebuild for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) ns_per_rebuild[r.benchmark_name()] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char *arg : {"0", "1"}) {
    std::string cube = std::string("BM_CubeSearch/") + arg, full = std::string("BM_Exhaustive/") + arg;
    if (ns_per_rebuild.count(cube) && ns_per_rebuild.count(full))
      printf("%s palette: exhaustive search / cube search = %.1f\n", arg[0] == '0' ? "default" : "scattered",
             ns_per_rebuild[full] / ns_per_rebuild[cube]);
  }
  benchmark::Shutdown();
  return 0;
}
