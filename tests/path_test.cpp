// Path finding: hand-worked routes on small drawn maps, the search order
// checked against the open list kept as an ordered linked list, as the rule
// states it, and whole routes against the rule written out literally, on
// many random maps and mazes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "services/path.h"

namespace {

// A map drawn as rows of '.' (free) and '#' (obstacle).
struct DrawnMap {
  std::vector<uint8_t> cells;
  PathMap m;
  DrawnMap(const std::vector<std::string> &rows, int32_t tile) {
    for (const std::string &r : rows)
      for (char ch : r) cells.push_back(ch == '#');
    m = PathMap{cells.data(), (int32_t)rows[0].size(), (int32_t)rows.size(), tile};
  }
};

struct Route {
  int32_t count;
  std::vector<int32_t> words;
};

Route find(DrawnMap &d, int32_t mode, int32_t x0, int32_t y0, int32_t x, int32_t y, int32_t size = 16) {
  std::vector<int32_t> out(size + 1, -7);
  int32_t n = path_search(d.m, mode, x0, y0, x, y, out.data(), size);
  out.resize(2 * std::max(n, 0));
  return Route{n, out};
}

class PathTest : public ::testing::Test {
 protected:
  void TearDown() override { path_reset(); }
};

TEST_F(PathTest, OpenFieldIsOneStraightLineInEitherMode) {
  DrawnMap d(std::vector<std::string>(10, ".........."), 16);
  for (int mode : {0, 1}) {
    Route r = find(d, mode, 8, 8, 150, 150);
    EXPECT_EQ(r.count, 1) << mode;
    EXPECT_EQ(r.words, (std::vector<int32_t>{150, 150})) << mode;
  }
}

TEST_F(PathTest, SameCellGivesTheTargetWhenThereIsRoom) {
  DrawnMap d({"...", "...", "..."}, 10);
  EXPECT_EQ(find(d, 0, 12, 13, 17, 19, 2).words, (std::vector<int32_t>{17, 19}));
  EXPECT_EQ(find(d, 0, 12, 13, 17, 19, 1).count, 0);
  EXPECT_EQ(find(d, 1, 12, 13, 17, 19, 0).count, 0);
}

TEST_F(PathTest, BlockedTargetMovesToTheEdgeOfAFreeNeighbour) {
  // Caller up-left of the blocked target: left is tried first.
  DrawnMap d({".....", ".....", "..#..", ".....", "....."}, 10);
  Route r = find(d, 1, 5, 5, 25, 25);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(r.words[2 * r.count - 2], 2 * 10 - 1);
  EXPECT_EQ(r.words[2 * r.count - 1], 2 * 10 + 5);
  // Caller down-right: right first, point on the right edge.
  r = find(d, 1, 45, 45, 25, 25);
  ASSERT_GE(r.count, 1);
  EXPECT_EQ(r.words[2 * r.count - 2], 30);
  EXPECT_EQ(r.words[2 * r.count - 1], 25);
  // Blocked on all four sides.
  DrawnMap closed({".#.", "###", ".#."}, 10);
  EXPECT_EQ(find(closed, 0, 5, 5, 15, 15).count, 0);
}

TEST_F(PathTest, NoRouteAndOutsideTheMap) {
  DrawnMap d({"..#..", "..#..", "..#.."}, 4);
  for (int mode : {0, 1}) EXPECT_EQ(find(d, mode, 1, 1, 17, 1).count, 0);
  EXPECT_EQ(find(d, 0, 1, 1, 20, 1).count, 0);  // x 20 is past 5 cells of 4
  EXPECT_EQ(find(d, 0, -1, 1, 5, 1).count, 0);
}

TEST_F(PathTest, StartInsideAnObstacleLeavesIt) {
  DrawnMap d({"#....", "....."}, 10);
  Route r = find(d, 1, 5, 5, 45, 5);
  EXPECT_EQ(r.words, (std::vector<int32_t>{45, 5}));
  EXPECT_EQ(d.cells[0], 1);  // the start cell's byte is back
}

TEST_F(PathTest, StraightCorridorNeedsNoWaypoint) {
  DrawnMap d({"#########", ".........", "#########"}, 8);
  for (int mode : {0, 1}) EXPECT_EQ(find(d, mode, 4, 12, 68, 12).words, (std::vector<int32_t>{68, 12}));
}

// Around the end of a wall: the points where the sight of the next point is
// lost are the centres of the cells at the corner.
//   0 1 2 3 4
// 0 S . # . T
// 1 . . # . .
// 2 . . . . .
TEST_F(PathTest, AroundTheEndOfAWall) {
  DrawnMap d({"..#..", "..#..", "....."}, 10);
  for (int mode : {0, 1}) {
    Route r = find(d, mode, 5, 5, 45, 5);
    ASSERT_GE(r.count, 2) << mode;
    EXPECT_EQ(r.words[2 * r.count - 2], 45);
    EXPECT_EQ(r.words[2 * r.count - 1], 5);
    // Every waypoint but the last is the centre of a row-2 cell.
    for (int i = 0; i + 1 < r.count; i++) {
      EXPECT_EQ(r.words[2 * i + 1], 25) << mode << " " << i;
      EXPECT_EQ(r.words[2 * i] % 10, 5);
    }
  }
}

TEST_F(PathTest, ArrayTooSmallForTheWaypointsGivesNothing) {
  DrawnMap d({"..#..", "..#..", "....."}, 10);
  Route full = find(d, 1, 5, 5, 45, 5);
  ASSERT_GE(full.count, 2);
  EXPECT_EQ(find(d, 1, 5, 5, 45, 5, 2 * full.count).count, full.count);
  EXPECT_EQ(find(d, 1, 5, 5, 45, 5, 2 * full.count - 1).count, 0);
  EXPECT_EQ(find(d, 1, 5, 5, 45, 5, 2 * (full.count - 1)).count, 0);
}

TEST_F(PathTest, DiagonalNeverCutsACorner) {
  // Two obstacles touching at a corner: the only way from S to T goes round.
  DrawnMap d({".#", "#.", ".."}, 1);
  // From (0,0) the cell (1,1) lies diagonally but both sides are blocked,
  // and (0,0) is closed in: no route.
  EXPECT_EQ(find(d, 1, 0, 0, 1, 1).count, 0);
}

TEST_F(PathTest, LineOfSight) {
  DrawnMap d({"....", ".#..", "...."}, 1);
  EXPECT_TRUE(puede_ir(d.m, 0, 0, 3, 0));
  EXPECT_FALSE(puede_ir(d.m, 0, 0, 2, 2));   // through (1,1)
  EXPECT_FALSE(puede_ir(d.m, 2, 2, 0, 0));   // the same line walked back
  EXPECT_TRUE(puede_ir(d.m, 1, 1, 3, 1));    // the starting point is not tested
  EXPECT_FALSE(puede_ir(d.m, 3, 1, 1, 1));   // the end point is
  EXPECT_TRUE(puede_ir(d.m, 1, 1, 1, 1));
  EXPECT_FALSE(puede_ir(d.m, 0, 2, 2, 0));   // (1,1) on the anti-diagonal
}

// The search as the rule states it: the open list threaded through
// `next`, kept sorted from the current cell on, a new cell linked in before
// the first cell whose key is not smaller.
struct LiteralSearch {
  std::vector<uint16_t> dist, est, next;
  bool run(const PathMap &m, int mode, int ax, int ay, int bx, int by) {
    dist.assign(PATH_CELLS, 0);
    est.assign(PATH_CELLS, 0);
    next.assign(PATH_CELLS, 0);
    uint8_t saved = m.cells[ax + ay * m.an];
    m.cells[ax + ay * m.an] = 0;
    int c = ax + ay * 254;
    next[c] = 0xFFFF;
    dist[c] = 1;
    bool fin = false;
    auto key = [&](int n) { return mode == 0 ? est[n] : dist[n]; };
    auto free_ = [&](int x, int y) { return m.cells[x + y * m.an] == 0; };
    for (;;) {
      int cx = c % 254, cy = c / 254;
      auto try_add = [&](bool cond, int nx, int ny, int cost) {
        if (!cond || !free_(nx, ny) || dist[nx + ny * 254]) return;
        int n = nx + ny * 254;
        dist[n] = (uint16_t)(dist[c] + cost);
        if (mode == 0) {
          int dx = abs(nx - bx), dy = abs(ny - by);
          est[n] = (uint16_t)(std::max(dx, dy) + std::min(dx, dy) / 4);
        }
        int at = c;
        while (next[at] != 0xFFFF && key(next[at]) < key(n)) at = next[at];
        next[n] = next[at];
        next[at] = (uint16_t)n;
        if (n == bx + by * 254) fin = true;
      };
      bool l = cx > 0 && free_(cx - 1, cy), r = cx < m.an - 1 && free_(cx + 1, cy);
      bool u = cy > 0 && free_(cx, cy - 1), d = cy < m.al - 1 && free_(cx, cy + 1);
      try_add(cx > 0, cx - 1, cy, 10);
      try_add(cx < m.an - 1, cx + 1, cy, 10);
      try_add(cy > 0, cx, cy - 1, 10);
      try_add(cy < m.al - 1, cx, cy + 1, 10);
      try_add(l && u, cx - 1, cy - 1, 14);
      try_add(l && d, cx - 1, cy + 1, 14);
      try_add(r && u, cx + 1, cy - 1, 14);
      try_add(r && d, cx + 1, cy + 1, 14);
      if (fin) break;
      c = next[c];
      if (c == 0xFFFF) break;
    }
    m.cells[ax + ay * m.an] = saved;
    return fin;
  }
};

TEST_F(PathTest, SearchOrderMatchesTheOrderedListOnRandomMaps) {
  std::mt19937 rng(1234);
  LiteralSearch lit;
  int routes = 0;
  for (int trial = 0; trial < 300; trial++) {
    int an = 1 + rng() % 40, al = 1 + rng() % 40, tile = 1 + rng() % 5;
    if (trial % 50 == 0) an = al = 254;  // the largest maps too
    int density = rng() % 45;
    std::vector<uint8_t> cells(an * al);
    for (uint8_t &c : cells) c = (int)(rng() % 100) < density ? 1 + rng() % 255 : 0;
    PathMap m{cells.data(), an, al, tile};
    int x0 = rng() % (an * tile), y0 = rng() % (al * tile), x = rng() % (an * tile), y = rng() % (al * tile);
    int ax = x0 / tile, ay = y0 / tile, bx = x / tile, by = y / tile;
    if (cells[bx + by * an] || (ax == bx && ay == by)) continue;  // moved targets are tested by hand
    int mode = trial % 2;
    bool found = lit.run(m, mode, ax, ay, bx, by);
    std::vector<int32_t> out(8192);
    int32_t n = path_search(m, mode, x0, y0, x, y, out.data(), 8192);
    ASSERT_EQ(n > 0, found) << trial;
    routes += found;
    for (int i = 0; i < PATH_CELLS; i++) ASSERT_EQ(distancias[i], lit.dist[i]) << trial << " cell " << i;
  }
  EXPECT_GT(routes, 100);
}

// The whole of path_find as the rule states it, over LiteralSearch: the
// blocked-target move, the line of sight walked point by point to its end,
// the descent recomputed from scratch at every look-ahead, the waypoints
// written back from the end of the array. A descent step from a cell other
// than the start that finds no smaller cost (the 16-bit costs wrapped) ends
// the rebuilding with 0.
struct LiteralPath {
  LiteralSearch search;
  const PathMap *m = nullptr;

  uint8_t cell_at_pixel(int x, int y) const { return m->cells[x / m->tile + y / m->tile * m->an]; }

  bool sight(int x0, int y0, int x1, int y1) const {
    if (x0 == x1 && y0 == y1) return true;
    bool x_major = abs(x1 - x0) >= abs(y1 - y0);
    bool backwards = (x_major ? x1 - x0 : y1 - y0) < 0;
    // The walk runs from p to q, toward greater major coordinates.
    int px = backwards ? x1 : x0, py = backwards ? y1 : y0, qx = backwards ? x0 : x1, qy = backwards ? y0 : y1;
    int major = x_major ? qx - px : qy - py, minor = abs(x_major ? qy - py : qx - px);
    int step = (x_major ? qy < py : qx < px) ? -1 : 1;
    std::vector<std::pair<int, int>> points{{px, py}};
    int a = x_major ? px : py, b = x_major ? py : px, err = 2 * minor - major;
    for (int i = 0; i < major; i++) {
      if (err > 0) b += step, err += 2 * (minor - major);
      else err += 2 * minor;
      a++;
      points.push_back(x_major ? std::make_pair(a, b) : std::make_pair(b, a));
    }
    // Every point but the start is tested, and the walk goes on to the end.
    size_t start = backwards ? points.size() - 1 : 0;
    bool choque = false;
    for (size_t i = 0; i < points.size(); i++)
      if (i != start) choque |= cell_at_pixel(points[i].first, points[i].second) != 0;
    return !choque;
  }

  bool reached(int x, int y) const {
    return x >= 0 && y >= 0 && x < m->an && y < m->al && search.dist[x + y * 254] != 0;
  }

  int descend(int c) const {
    int cx = c % 254, cy = c / 254, best = -1;
    const int order[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (const auto &d : order) {
      int nx = cx + d[0], ny = cy + d[1];
      if (!reached(nx, ny) || (d[0] && d[1] && (!reached(nx, cy) || !reached(cx, ny)))) continue;
      if (best < 0 || search.dist[nx + ny * 254] <= search.dist[best]) best = nx + ny * 254;
    }
    return best < 0 ? c : best;
  }

  int cx(int c) const { return c % 254 * m->tile + m->tile / 2; }
  int cy(int c) const { return c / 254 * m->tile + m->tile / 2; }

  int vertices(int32_t *array, int n, int a, int b, int x0, int y0, int fx, int fy) const {
    if (n < 1) return 0;
    array[2 * n - 2] = fx, array[2 * n - 1] = fy;
    int slots = n - 1, lx = fx, ly = fy, c = b;
    bool ended = false;
    auto wrapped = [&](int from, int to) { return from != a && search.dist[to] >= search.dist[from]; };
    while (!ended) {
      int next;
      bool clear;
      if (search.dist[c] > 112) {
        int at[9] = {c};
        for (int i = 1; i <= 8; i++) {
          at[i] = descend(at[i - 1]);
          if (wrapped(at[i - 1], at[i])) return 0;
        }
        if (sight(lx, ly, cx(at[8]), cy(at[8]))) next = at[8], clear = true;
        else if (sight(lx, ly, cx(at[4]), cy(at[4]))) next = at[4], clear = true;
        else if (sight(lx, ly, cx(at[2]), cy(at[2]))) next = at[2], clear = true;
        else next = at[1], clear = sight(lx, ly, cx(at[1]), cy(at[1]));
      } else {
        next = descend(c);
        if (wrapped(c, next)) return 0;
        clear = sight(lx, ly, cx(next), cy(next));
      }
      ended = next == a;
      if (!clear) {
        if (slots == 0) return 0;
        slots--;
        array[2 * slots] = lx = cx(c), array[2 * slots + 1] = ly = cy(c);
      }
      c = next;
    }
    if ((cx(a) != x0 || cy(a) != y0) && !sight(lx, ly, x0, y0)) {
      if (slots == 0) return 0;
      slots--;
      array[2 * slots] = cx(a), array[2 * slots + 1] = cy(a);
    }
    for (int i = 0; i < 2 * (n - slots); i++) array[i] = array[2 * slots + i];
    return n - slots;
  }

  int find(const PathMap &map, int mode, int x0, int y0, int x, int y, int32_t *array, int size) {
    m = &map;
    int t = map.tile, h = t / 2;
    if (x < 0 || y < 0 || x >= t * map.an || y >= t * map.al) return 0;
    if (x0 < 0 || y0 < 0 || x0 >= t * map.an || y0 >= t * map.al) return 0;
    int ax = x0 / t, ay = y0 / t, bx = x / t, by = y / t, fx = x, fy = y;
    if (map.cells[bx + by * map.an]) {
      // left 0, right 1, up 2, down 3
      const int orders[4][4] = {{0, 2, 1, 3}, {0, 3, 2, 1}, {1, 2, 3, 0}, {1, 3, 0, 2}};
      const int *order = orders[(ax < bx ? 0 : 2) + (ay < by ? 0 : 1)];
      const int cells[4][2] = {{bx - 1, by}, {bx + 1, by}, {bx, by - 1}, {bx, by + 1}};
      const int points[4][2] = {{bx * t - 1, by * t + h}, {(bx + 1) * t, by * t + h},
                                {bx * t + h, by * t - 1}, {bx * t + h, (by + 1) * t}};
      int moved = -1;
      for (int i = 0; i < 4 && moved < 0; i++) {
        int nx = cells[order[i]][0], ny = cells[order[i]][1];
        if (nx >= 0 && ny >= 0 && nx < map.an && ny < map.al && !map.cells[nx + ny * map.an]) moved = order[i];
      }
      if (moved < 0) return 0;
      bx = cells[moved][0], by = cells[moved][1], fx = points[moved][0], fy = points[moved][1];
    }
    if (ax == bx && ay == by) {
      if (size < 2) return 0;
      array[0] = fx, array[1] = fy;
      return 1;
    }
    uint8_t saved = map.cells[ax + ay * map.an];
    map.cells[ax + ay * map.an] = 0;
    int result = 0;
    if (search.run(map, mode, ax, ay, bx, by))
      result = vertices(array, size / 2, ax + ay * 254, bx + by * 254, x0, y0, fx, fy);
    map.cells[ax + ay * map.an] = saved;
    return result;
  }
};

// Random obstacles at a density, a maze carved by a depth-first walk over
// the odd cells (some walls then knocked out so routes can loop), or a
// serpentine of walls with a gap at alternating ends, whose route on a
// large map is long enough for the 16-bit costs to wrap.
std::vector<uint8_t> test_map(std::mt19937 &rng, int kind, int an, int al) {
  std::vector<uint8_t> cells(an * al, 0);
  if (kind == 0) {
    int density = rng() % 45;
    for (uint8_t &c : cells) c = (int)(rng() % 100) < density ? 1 + rng() % 255 : 0;
  } else if (kind == 1) {
    std::fill(cells.begin(), cells.end(), 1);
    std::vector<int> stack{0};
    cells[0] = 0;
    const int dirs[4][2] = {{2, 0}, {-2, 0}, {0, 2}, {0, -2}};
    while (!stack.empty()) {
      int x = stack.back() % an, y = stack.back() / an, options[4], n = 0;
      for (int d = 0; d < 4; d++) {
        int nx = x + dirs[d][0], ny = y + dirs[d][1];
        if (nx >= 0 && ny >= 0 && nx < an && ny < al && cells[nx + ny * an]) options[n++] = d;
      }
      if (n == 0) {
        stack.pop_back();
        continue;
      }
      int d = options[rng() % n], nx = x + dirs[d][0], ny = y + dirs[d][1];
      cells[(x + nx) / 2 + (y + ny) / 2 * an] = cells[nx + ny * an] = 0;
      stack.push_back(nx + ny * an);
    }
    int knock = rng() % 3 == 0 ? 0 : an * al / (20 + rng() % 100);
    for (int i = 0; i < knock; i++) cells[rng() % cells.size()] = 0;
  } else {
    for (int y = 1; y < al; y += 2)
      for (int x = 0; x < an; x++) cells[x + y * an] = (y / 2 % 2 ? x != 0 : x != an - 1);
  }
  return cells;
}

TEST_F(PathTest, RoutesMatchTheLiteralRuleOnRandomMapsAndMazes) {
  std::mt19937 rng(99);
  LiteralPath lit;
  int routes = 0, waypoints = 0, cut = 0;
  for (int trial = 0; trial < 600; trial++) {
    int kind = trial % 7 == 6 ? 2 : trial % 2;
    int an = 1 + rng() % 60, al = 1 + rng() % 60, tile = 1 + rng() % 6;
    if (trial % 40 < 3) an = 200 + rng() % 55, al = 200 + rng() % 55;
    if (trial % 40 == 3) an = al = 254;
    // Now and then larger tiles on the smaller maps, up to the largest: the
    // tile size changes from one search to the next.
    if (trial % 9 == 5 && an < 200) tile = 7 + trial % 61;
    if (trial % 100 == 50) tile = 256;
    std::vector<uint8_t> cells = test_map(rng, kind, an, al);
    PathMap m{cells.data(), an, al, tile};
    int x0 = rng() % (an * tile), y0 = rng() % (al * tile), x = rng() % (an * tile), y = rng() % (al * tile);
    if (kind == 2 || trial % 5 == 0) x0 = y0 = 0, x = an * tile - 1, y = al * tile - 1;  // corner to corner
    if (trial % 13 == 0) x += tile, y -= 1;  // now and then outside the map
    int mode = rng() % 3;
    int size = trial % 4 == 0 ? rng() % 12 : 8192;
    std::vector<int32_t> want(size + 2, -7), got(size + 2, -7);
    int n_want = lit.find(m, mode, x0, y0, x, y, want.data(), size);
    std::vector<uint8_t> before = cells;
    int n_got = path_search(m, mode, x0, y0, x, y, got.data(), size);
    ASSERT_EQ(n_got, n_want) << "trial " << trial;
    ASSERT_EQ(got, want) << "trial " << trial;
    ASSERT_EQ(cells, before) << "trial " << trial;
    routes += n_want > 0;
    waypoints += n_want > 2;
    cut += n_want == 0 && want != std::vector<int32_t>(size + 2, -7);
  }
  EXPECT_GT(routes, 200);
  EXPECT_GT(waypoints, 100);
  EXPECT_GT(cut, 5);
}

}  // namespace
