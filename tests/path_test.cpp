// Path finding: hand-worked routes on small drawn maps, and the search order
// checked against the open list kept as an ordered linked list, as the rule
// states it, on many random maps.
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

}  // namespace
