// Whole frames at 640 x 480 with 1,000 and 10,000 moving processes (and
// 10,000 whose depth follows their y, so that the order changes), each
// showing an unscaled 32 x 32 sprite (the demo's orb, transparent corners):
// frames per second and where the time goes (running the processes,
// restoring the background, painting, presenting the frame and recording
// its dirty spans). The engine's cost per moving sprite (running its
// process, painting it, restoring its background) is compared with one SDL
// colour-key blit of the same sprite into an 8-bit surface of the same
// size, measured in the same run.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/dirty.h"
#include "display/palette.h"
#include "display/platform.h"
#include "display/video.h"
#include "engine/engine.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "vm/exit.h"
#include "vm/mem.h"
#include "support/run.h"
#include "vm/scheduler.h"

namespace {

// Thread CPU time: the machine may be shared, and time spent descheduled
// would otherwise land on whichever phase was running.
double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

constexpr int kWarmupFrames = 10;

std::string tools_dir() {
  std::string asm_path = ZOX_ASM;
  return asm_path.substr(0, asm_path.rfind('/'));
}

// The demo's graphics (the orb is graph 1 of demo.fpg), made once.
std::string art_dir() {
  static std::string dir;
  if (dir.empty()) {
    dir = "/tmp/zoxbench_frame_art";
    if (system(("mkdir -p " + dir + " && " + tools_dir() + "/zoxdemoart " + dir).c_str()) != 0) exit(1);
  }
  return dir;
}

// main: 640 x 480, loads the orb, creates N movers, lets F frames pass.
// A mover walks by (vx, vy) pixels per frame and bounces on the edges;
// with `depth_by_y` its z is -y, so the depth order changes every frame.
std::string swarm(int n, int frames, bool depth_by_y) {
  return ".const N = " + std::to_string(n) + "\n.const F = " + std::to_string(frames) + "\n.max_process " +
         std::to_string(n + 10) +
         R"(
.global fpg
.global made
.global frames
.private vx
.private vy
process main
    params 0
    push 640480
    builtin_drop set_mode
    push2 100, 0
    builtin_drop set_fps
    push 7
    builtin_drop rand_seed
    push fpg
    push "demo.fpg"
    builtin load_fpg
    store_drop
mk: create mover
    drop
    push made
    pre_inc
    push N
    ge
    jump_false mk
fr: frame
    push frames
    pre_inc
    push F
    ge
    jump_false fr
    push ""
    push 0
    builtin exit
process mover
    params 0
    push_local_addr file
    push_global fpg
    store_drop
    push_local_addr graph
    store_const 1
    push_local_addr x
    push2 16, 623
    builtin rand
    store_drop
    push_local_addr y
    push2 16, 463
    builtin rand
    store_drop
    push_local_addr vx
    push2 -3, 3
    builtin rand
    store_drop
    push_local_addr vy
    push2 -3, 3
    builtin rand
    store_drop
walk:
    push_local_addr x
    push_local vx
    add_set
    push 16
    lt
    push_local x
    push 623
    gt
    or
    jump_false y_step
    push_local_addr vx
    push_local vx
    neg
    store_drop
y_step:
    push_local_addr y
    push_local vy
    add_set
    push 16
    lt
    push_local y
    push 463
    gt
    or
    jump_false done
    push_local_addr vy
    push_local vy
    neg
    store_drop
done:
)" + std::string(depth_by_y ? "    push_local_addr z\n    push_local y\n    neg\n    store_drop\n" : "") +
         "    frame\n    jump walk\n";
}

// Where each measured frame's time goes.
struct FramePhases {
  double total, restore, paint, present, spans;
};
std::vector<FramePhases> phases;
int frames_seen;
double frame_mark;  // end of the previous frame

double since(double &t) {
  double now = cpu_now(), s = now - t;
  t = now;
  return s;
}

// compose_frame's steps with a clock between them (this program uses no
// hooks, no windows, texts or drawings).
void timed_frame_end() {
  bool measured = ++frames_seen > kWarmupFrames;
  double t = cpu_now();
  restore_background();
  double restore = since(t);
  paint_elements();
  double paint = since(t);
  palette_frame_step();
  volcado(copia);
  double present = since(t);
  record_spans();
  double spans = since(t);
  double total = since(frame_mark);
  if (measured) phases.push_back({total, restore, paint, present, spans});
}

// The median over the measured frames of one quantity of a frame.
template <class Of>
double median(Of of) {
  std::vector<double> v;
  for (const FramePhases &f : phases) v.push_back(of(f));
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void run(const std::string &program) {
  if (chdir(art_dir().c_str()) != 0) exit(1);
  bench_load(program);
  frame_end_hook = timed_frame_end;
  phases.clear();
  frames_seen = 0;
  frame_mark = cpu_now();
  bench_run_frames();
}

double blit_seconds, blit_rle_seconds, frame_blit_seconds, painter_seconds;

struct Sprite {
  int w = 0, h = 0;
  std::vector<uint8_t> pixels;
};

// Graph 1 of demo.fpg (the first record).
Sprite orb() {
  std::ifstream in(art_dir() + "/demo.fpg", std::ios::binary);
  std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto i32 = [&](size_t at) {
    return (int)(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | (uint32_t)f[at + 3] << 24);
  };
  Sprite s;
  size_t rec = 1352;
  s.w = i32(rec + 52);
  s.h = i32(rec + 56);
  size_t px = rec + 64 + 4 * (size_t)i32(rec + 60);
  s.pixels.assign(f.begin() + px, f.begin() + px + (size_t)s.w * s.h);
  return s;
}

// Positions spread over the screen like the movers', the sprite wholly inside.
std::vector<SDL_Rect> positions(int n) {
  std::vector<SDL_Rect> at(n);
  uint32_t r = 12345;
  for (SDL_Rect &p : at) {
    r = r * 1664525u + 1013904223u;
    p.x = (Sint16)((r >> 8) % 608);
    r = r * 1664525u + 1013904223u;
    p.y = (Sint16)((r >> 8) % 448);
  }
  return at;
}

SDL_Surface *orb_surface(const Sprite &s, bool rle) {
  SDL_Surface *sprite = SDL_CreateRGBSurface(SDL_SWSURFACE, s.w, s.h, 8, 0, 0, 0, 0);
  for (int y = 0; y < s.h; y++)
    memcpy((uint8_t *)sprite->pixels + y * sprite->pitch, &s.pixels[y * s.w], s.w);
  SDL_SetColorKey(sprite, SDL_SRCCOLORKEY | (rle ? SDL_RLEACCEL : 0), 0);
  return sprite;
}

// Seconds per call of paint(position) over `count` calls, CPU time.
template <class Paint>
double per_call(int count, const std::vector<SDL_Rect> &at, Paint paint) {
  double t0 = cpu_now();
  for (int i = 0; i < count; i++) paint(at[i & 4095]);
  return (cpu_now() - t0) / count;
}

// One SDL colour-key blit of the orb into a 640 x 480 8-bit surface,
// wholly inside, the target kept hot in the cache (plain and RLE keys).
void BM_SdlColorKeyBlit(benchmark::State &state) {
  bool rle = state.range(0) != 0;
  Sprite s = orb();
  SDL_Surface *screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 8, 0, 0, 0, 0);
  SDL_Surface *sprite = orb_surface(s, rle);
  std::vector<SDL_Rect> at = positions(4096);
  auto blit = [&](SDL_Rect d) { SDL_BlitSurface(sprite, nullptr, screen, &d); };
  size_t k = 0;
  for (auto _ : state) blit(at[k++ & 4095]);
  double per = per_call(400000, at, blit);
  (rle ? blit_rle_seconds : blit_seconds) = per;
  state.counters["ns/blit"] = per * 1e9;
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(screen);
}

// The same blits as whole frames: the background copied over the surface,
// then n blits, so that the target is as cold as the engine's frame buffer
// is after its restore. Only the blits are counted; the result is the
// median over the frames, per blit.
double sdl_blit_in_frames(int n) {
  Sprite s = orb();
  SDL_Surface *screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 8, 0, 0, 0, 0);
  SDL_Surface *sprite = orb_surface(s, false);
  std::vector<uint8_t> background(640 * 480, 17);
  std::vector<SDL_Rect> at = positions(4096);
  std::vector<double> per_frame;
  int frames = std::max(20, 200000 / n);
  for (int f = 0; f < frames; f++) {
    for (int y = 0; y < 480; y++)
      memcpy((uint8_t *)screen->pixels + y * screen->pitch, &background[y * 640], 640);
    double t0 = cpu_now();
    for (int i = 0; i < n; i++) {
      SDL_Rect d = at[(i + f) & 4095];
      SDL_BlitSurface(sprite, nullptr, screen, &d);
    }
    per_frame.push_back((cpu_now() - t0) / n);
  }
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(screen);
  std::sort(per_frame.begin(), per_frame.end());
  return per_frame[per_frame.size() / 2];
}

void BM_SdlColorKeyBlitInFrames(benchmark::State &state) {
  for (auto _ : state) frame_blit_seconds = sdl_blit_in_frames(10000);
  state.counters["ns/blit"] = frame_blit_seconds * 1e9;
}

// The engine's unscaled painter alone, same sprite, same positions.
void BM_EnginePainter(benchmark::State &state) {
  Sprite s = orb();
  std::vector<uint8_t> frame(640 * 480);
  Target t = buffer_target(frame.data(), 640, 480);
  std::vector<SDL_Rect> at = positions(4096);
  auto paint = [&](SDL_Rect d) { sp_unscaled(t, s.pixels.data(), d.x + 16, d.y + 16, s.w, s.h, 16, 16, 0); };
  size_t k = 0;
  for (auto _ : state) paint(at[k++ & 4095]);
  painter_seconds = per_call(400000, at, paint);
  state.counters["ns/paint"] = painter_seconds * 1e9;
}

void BM_Frames(benchmark::State &state) {
  int n = (int)state.range(0);
  bool depth_by_y = state.range(1) != 0;
  int frames = n >= 10000 ? 110 : 410;
  std::string prog =
      bench_assemble("frames" + std::to_string(n) + (depth_by_y ? "z" : ""), swarm(n, frames, depth_by_y));
  // The SDL blits are measured right before and after the engine's frames,
  // with as many sprites, so that both see the same machine.
  double blit = sdl_blit_in_frames(n);
  for (auto _ : state) {
    run(prog);
    double sum = 0;
    for (const FramePhases &f : phases) sum += f.total;
    state.SetIterationTime(sum);
  }
  blit = (blit + sdl_blit_in_frames(n)) / 2;
  double frame = median([](const FramePhases &f) { return f.total; });
  double restore = median([](const FramePhases &f) { return f.restore; });
  double paint = median([](const FramePhases &f) { return f.paint; });
  double present = median([](const FramePhases &f) { return f.present; });
  double spans = median([](const FramePhases &f) { return f.spans; });
  double running =
      median([](const FramePhases &f) { return f.total - f.restore - f.paint - f.present - f.spans; });
  double per_sprite = median([](const FramePhases &f) { return f.total - f.present - f.spans; }) / n;
  double whole = median([](const FramePhases &f) { return f.total - f.present; }) / n;
  state.counters["frames/s"] = 1 / frame;
  state.counters["ns/sprite"] = per_sprite * 1e9;
  printf("\n%d processes at 640 x 480%s: %.1f frames/s, %.3f ms per frame (medians, CPU time)\n", n,
         depth_by_y ? ", z = -y (depth order changes every frame)" : "", 1 / frame, frame * 1e3);
  printf("  running processes %7.3f ms  (frame start, scan, interpreter)\n", running * 1e3);
  printf("  restoring         %7.3f ms  (dirty spans from the background)\n", restore * 1e3);
  printf("  painting          %7.3f ms  (depth order and painters)\n", paint * 1e3);
  printf("  presenting        %7.3f ms  (palette step, copy to the SDL surface)\n", present * 1e3);
  printf("  dirty spans       %7.3f ms  (recording them for the next restore)\n", spans * 1e3);
  printf("  per moving sprite: run + paint + restore %.1f ns; with the dirty spans %.1f ns\n",
         per_sprite * 1e9, whole * 1e9);
  printf("  SDL colour-key blit of the same sprite, %d per frame: %.1f ns\n", n, blit * 1e9);
  printf("  ratio to one blit: run + paint + restore %.2f, with the dirty spans %.2f (goal <= 0.5)\n",
         per_sprite / blit, whole / blit);
}

}  // namespace

BENCHMARK(BM_SdlColorKeyBlit)->Arg(0)->Arg(1);
BENCHMARK(BM_SdlColorKeyBlitInFrames)->Iterations(1);
BENCHMARK(BM_EnginePainter);
BENCHMARK(BM_Frames)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform_start();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
