// One frame of collision tests: 1,000 moving processes of one type (most
// unscaled, some scaled, some turned), each calling collision once against
// its own type, against a plain C++ loop doing the same 1,000,000
// box-overlap tests on boxes kept in an array, with no pixel work.
//
// The moves pay what a program's do: each word the bench writes into a
// process block is marked with mem_mark, the mark every store of the
// interpreter makes, and every frame starts with mem_all_changed raised, as
// the scheduler's frame start does, so collision takes in the whole scene
// once per frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "files/graphics.h"
#include "render/collision.h"
#include "render/frame.h"
#include "render/scroll.h"
#include "support/times.h"
#include "vm/builtins.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"

namespace {

constexpr int kCount = 1000;
constexpr int32_t kBlockLen = 40, kRoot = 3001, kCodeWord = 2000, kType = 7;
constexpr int32_t kFieldW = 1280, kFieldH = 960;

struct Mover {
  int32_t dx, dy;
};
std::vector<Mover> movers;

// A 16 x 16 disc, transparent in its corners.
int32_t make_disc() {
  uint8_t *gr = alloc_loose_graphic(16, 16, 0);
  uint8_t *px = graphic_pixels(gr);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) px[y * 16 + x] = (x - 7) * (x - 7) + (y - 7) * (y - 7) <= 64 ? 5 : 0;
  return register_loose_graphic(gr);
}

void setup_scene() {
  mem_reserve(65536);
  mem_layout_runtime_area();
  mem_point_system_block();
  register_vm_builtins();
  register_collision_builtins();
  graphics_init();
  scroll_init();
  int32_t disc = make_disc();
  iloc_len = kBlockLen;
  id_init = kRoot;
  id_start = kRoot + kBlockLen;
  id_end = id_start + (kCount - 1) * kBlockLen;
  std::mt19937 rng(7);
  for (int i = 0; i < kCount; i++) {
    int32_t *q = mem + id_start + i * kBlockLen;
    q[P_PROC_ID] = id_start + i * kBlockLen;
    q[P_PROC_TYPE] = kType;
    q[P_STATUS] = ST_ALIVE;
    q[P_GRAPH] = disc;
    q[P_SIZE] = i % 10 == 1 ? 150 : 100;
    q[P_ANGLE] = i % 10 == 2 ? (int32_t)(rng() % 360000) : 0;
    q[P_X] = (int32_t)(rng() % kFieldW);
    q[P_Y] = (int32_t)(rng() % kFieldH);
    movers.push_back({(int32_t)(rng() % 7) - 3, (int32_t)(rng() % 7) - 3});
  }
}

// Moves x by dx inside 0..limit - 1, turning back at the edges.
void bounce(int32_t *x, int32_t *dx, int32_t limit) {
  *x += *dx;
  if (*x < 0 || *x >= limit) {
    *dx = -*dx;
    *x += 2 * *dx;
  }
}

void BM_CollisionFrame(benchmark::State &state) {
  int64_t hits = 0;
  for (auto _ : state) {
    mem_all_changed = true;  // a new frame
    for (int i = 0; i < kCount; i++) {
      int32_t b = id_start + i * kBlockLen;
      int32_t *q = mem + b;
      bounce(&q[P_X], &movers[i].dx, kFieldW);
      mem_mark(b + P_X);
      bounce(&q[P_Y], &movers[i].dy, kFieldH);
      mem_mark(b + P_Y);
      q[P_GETID_NEXT] = q[P_GETID_KEY] = 0;  // what the frame statement does
      mem_mark(b + P_GETID_NEXT);
      mem_mark(b + P_GETID_KEY);
      id = b;
      sp = 1;
      pila[1] = kType;
      mem[kCodeWord] = bi_collision;
      ip = kCodeWord;
      function();
      hits += pila[1] != 0;
    }
  }
  state.counters["hits/frame"] = benchmark::Counter((double)hits / (double)state.iterations());
}
BENCHMARK(BM_CollisionFrame);

// The anchor: the same moves, then every box against every box.
struct Box {
  int32_t x0, y0, x1, y1;
};
void BM_BoxLoop(benchmark::State &state) {
  std::vector<Box> boxes(kCount);
  std::vector<int32_t> xs(kCount), ys(kCount);
  std::vector<Mover> moves = movers;
  for (int i = 0; i < kCount; i++) {
    xs[i] = mem[id_start + i * kBlockLen + P_X];
    ys[i] = mem[id_start + i * kBlockLen + P_Y];
  }
  int64_t overlaps = 0;
  for (auto _ : state) {
    for (int i = 0; i < kCount; i++) {
      bounce(&xs[i], &moves[i].dx, kFieldW);
      bounce(&ys[i], &moves[i].dy, kFieldH);
      boxes[i] = {xs[i] - 8, ys[i] - 8, xs[i] + 7, ys[i] + 7};
    }
    for (int i = 0; i < kCount; i++) {
      const Box a = boxes[i];
      int32_t n = 0;
      for (int j = 0; j < kCount; j++) {
        const Box &c = boxes[j];
        n += c.x0 <= a.x1 && c.x1 >= a.x0 && c.y0 <= a.y1 && c.y1 >= a.y0;
      }
      overlaps += n;
    }
    benchmark::DoNotOptimize(overlaps);
  }
}
BENCHMARK(BM_BoxLoop);

}  // namespace

int main(int argc, char **argv) {
  setup_scene();
  bench_init(argc, argv, true);
  bench_run();
  double t = bench_seconds("BM_CollisionFrame"), anchor = bench_seconds("BM_BoxLoop");
  if (t > 0 && anchor > 0)
    printf("collision, 1000 callers x 1000 members: %.3f ms CPU per frame; 1,000,000 box tests: %.3f ms CPU; "
           "ratio %.2f (goal: below 1)\n",
           t * 1e3, anchor * 1e3, t / anchor);
  return 0;
}
