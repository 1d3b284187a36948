// path_find on 254 x 254 maps (random obstacles at 20 % and 35 %, and a
// maze) in both modes, against a textbook A* over the same eight moves and
// costs with std::priority_queue, in the same run.
//
// The maze's corner-to-corner route costs more than path_find's 16-bit costs
// hold, so path_find reaches the target and then gives up on the rebuilding;
// a fourth scene on the same maze puts the target as far along that route as
// the costs reach, so the rebuilding of a long winding route (1,870
// waypoints) is measured too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "services/path.h"
#include "support/times.h"

namespace {

constexpr int N = 254;

struct Scene {
  std::vector<uint8_t> cells;
  int sx, sy, tx, ty;
};

Scene random_map(int percent, unsigned seed) {
  std::mt19937 rng(seed);
  Scene s{std::vector<uint8_t>(N * N), 0, 0, N - 1, N - 1};
  for (uint8_t &c : s.cells) c = (int)(rng() % 100) < percent;
  s.cells[0] = s.cells[N * N - 1] = 0;
  return s;
}

// A maze carved by a depth-first walk over the odd cells.
Scene maze(unsigned seed) {
  std::mt19937 rng(seed);
  Scene s{std::vector<uint8_t>(N * N, 1), 1, 1, 251, 251};
  std::vector<int> stack{1 + 1 * N};
  s.cells[1 + N] = 0;
  const int dirs[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
  while (!stack.empty()) {
    int c = stack.back(), x = c % N, y = c / N;
    int options[4], n = 0;
    for (int d = 0; d < 4; d++) {
      int nx = x + dirs[d][0], ny = y + dirs[d][1];
      if (nx > 0 && ny > 0 && nx < N - 2 && ny < N - 2 && s.cells[nx + ny * N]) options[n++] = d;
    }
    if (n == 0) {
      stack.pop_back();
      continue;
    }
    int d = options[rng() % n], nx = x + dirs[d][0], ny = y + dirs[d][1];
    s.cells[(x + nx) / 2 + (y + ny) / 2 * N] = 0;
    s.cells[nx + ny * N] = 0;
    stack.push_back(nx + ny * N);
  }
  return s;
}

// The same maze with the target moved back along its corner-to-corner
// route to the last cell whose cost (10 per step: the corridors allow no
// diagonal) stays within 16 bits.
Scene maze_within_costs(const Scene &full) {
  std::vector<int> from(N * N, -1);
  std::vector<int> queue{full.sx + full.sy * N};
  from[queue[0]] = queue[0];
  for (size_t i = 0; i < queue.size(); i++) {
    int c = queue[i];
    for (int d : {-1, 1, -N, N})
      if (!full.cells[c + d] && from[c + d] < 0) from[c + d] = c, queue.push_back(c + d);
  }
  std::vector<int> route{full.tx + full.ty * N};
  while (route.back() != queue[0]) route.push_back(from[route.back()]);
  Scene s = full;
  int target = route[route.size() - 1 - std::min<size_t>(route.size() - 1, 6553)];
  s.tx = target % N, s.ty = target / N;
  return s;
}

Scene scenes[4];

// Textbook A*: octile estimate, the same moves, no corner cutting, stops
// when the target is taken from the queue and lists the route's cells from
// the parents, as path_find hands back a route.
int textbook_astar(const Scene &s) {
  static std::vector<int> g, parent(N * N), route;
  static std::vector<uint8_t> closed;
  g.assign(N * N, INT32_MAX);
  closed.assign(N * N, 0);
  auto h = [&](int c) {
    int dx = std::abs(c % N - s.tx), dy = std::abs(c / N - s.ty);
    return 10 * std::max(dx, dy) + 4 * std::min(dx, dy);
  };
  std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>, std::greater<>> open;
  int start = s.sx + s.sy * N, target = s.tx + s.ty * N;
  g[start] = 0;
  open.push({h(start), start});
  const int moves[8][3] = {{-1, 0, 10}, {1, 0, 10}, {0, -1, 10}, {0, 1, 10},
                           {-1, -1, 14}, {-1, 1, 14}, {1, -1, 14}, {1, 1, 14}};
  while (!open.empty()) {
    int c = open.top().second;
    open.pop();
    if (closed[c]) continue;
    if (c == target) {
      route.assign(1, c);
      while (route.back() != start) route.push_back(parent[route.back()]);
      return g[c];
    }
    closed[c] = 1;
    int x = c % N, y = c / N;
    for (const auto &m : moves) {
      int nx = x + m[0], ny = y + m[1];
      if (nx < 0 || ny < 0 || nx >= N || ny >= N || s.cells[nx + ny * N]) continue;
      if (m[0] && m[1] && (s.cells[nx + y * N] || s.cells[x + ny * N])) continue;
      int n = nx + ny * N, ng = g[c] + m[2];
      if (ng < g[n]) {
        g[n] = ng;
        parent[n] = c;
        open.push({ng + h(n), n});
      }
    }
  }
  return -1;
}

void BM_PathFind(benchmark::State &state) {
  Scene &s = scenes[state.range(0)];
  PathMap m{s.cells.data(), N, N, 1};
  std::vector<int32_t> out(4000);
  for (auto _ : state)
    benchmark::DoNotOptimize(path_search(m, (int32_t)state.range(1), s.sx, s.sy, s.tx, s.ty, out.data(), 4000));
}
BENCHMARK(BM_PathFind)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

void BM_TextbookAStar(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(textbook_astar(scenes[state.range(0)]));
}
BENCHMARK(BM_TextbookAStar)->DenseRange(0, 3);

}  // namespace

int main(int argc, char **argv) {
  scenes[0] = random_map(20, 1);
  scenes[1] = random_map(35, 2);
  scenes[2] = maze(3);
  scenes[3] = maze_within_costs(scenes[2]);
  bench_init(argc, argv, false);
  bench_run();
  const char *names[4] = {"20 % obstacles", "35 % obstacles", "maze", "maze, route within 16-bit costs"};
  for (int i = 0; i < 4; i++) {
    double anchor = bench_seconds("BM_TextbookAStar/" + std::to_string(i));
    for (int mode = 0; mode < 2; mode++) {
      double t = bench_seconds("BM_PathFind/" + std::to_string(i) + "/" + std::to_string(mode));
      if (anchor > 0 && t > 0)
        printf("path_find mode %d, %s: %.3f ms CPU; textbook A*: %.3f ms CPU; ratio %.2f\n", mode, names[i],
               t * 1e3, anchor * 1e3, t / anchor);
    }
  }
  return 0;
}
