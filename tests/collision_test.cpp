// The collision built-in: hand-worked touches (one shared pixel, holes,
// mirrors, scaling, a quarter turn, the pointer), the order of successive
// results and their interplay with get_id, every error, processes in
// scroll windows and mode 7, and the engine's scan checked against a
// literal transcription of the rule over many random scenes.
#include "render/collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/ghost.h"
#include "files/graphics.h"
#include "render/frame.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "services/geometry.h"
#include "support/window_fixture.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/opcodes.h"
#include "vm/process.h"
#include "vm/scheduler.h"

namespace {

constexpr int32_t kA = 11, kC = 12;  // process types

class CollisionTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    register_collision_builtins();
    reset_collision();  // each test starts with few graphics known
  }
  // A process of `type` in screen coordinates showing graph at (x, y).
  int32_t add(int32_t type, int32_t graph, int32_t x, int32_t y) {
    int32_t b = add_process(0, 0, graph, x, y);
    mem[b + P_PROC_TYPE] = type;
    mem_all_changed = true;  // as creating a process does
    return b;
  }
  int32_t collide(int32_t caller, int32_t type) {
    id = caller;
    sp = 0;
    return call(bi_collision, {type});
  }
  // Runs `change`, which writes memory directly, then marks every word of
  // the process area and of the table at `table` (5 words) that it changed,
  // as the program's own stores would have.
  void as_stores(int32_t table, const std::function<void()> &change) {
    std::vector<int32_t> area(mem + id_start, mem + id_end + kBlockLen), tab(mem + table, mem + table + 5);
    change();
    for (size_t i = 0; i < area.size(); i++)
      if (mem[id_start + i] != area[i]) mem_mark(id_start + (int64_t)i);
    for (size_t i = 0; i < tab.size(); i++)
      if (mem[table + i] != tab[i]) mem_mark(table + (int64_t)i);
  }
  // What the frame statement does to the caller's search, and the start
  // of the next frame.
  void next_frame(int32_t caller) {
    mem[caller + P_GETID_NEXT] = mem[caller + P_GETID_KEY] = 0;
    mem_all_changed = true;
  }
};

// ---------------------------------------------------------------------------
// Hand-worked touches. The caller is a solid 10 x 10 graphic centred at
// (20, 20): its box is 15..24 in both axes.

TEST_F(CollisionTest, SolidSquaresTouchBySharingOneCornerPixel) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 20, 20);
  struct Case {
    int32_t x, y;
    bool hit;
  } cases[] = {
      {29, 29, true},    // box 24..33: shares pixel (24, 24)
      {30, 29, false},   // one column further
      {29, 30, false},   // one row further
      {11, 11, true},    // box 6..15: shares pixel (15, 15)
      {10, 20, false},   // box 5..14 on the left
      {20, 20, true},    // right on top
  };
  for (const Case &c : cases) {
    int32_t other = add(kC, sq.code, c.x, c.y);
    EXPECT_EQ(collide(me, kC), c.hit ? other : 0) << c.x << "," << c.y;
    next_frame(me);
    mem[other + P_STATUS] = ST_FREE;
    mem[other + P_PROC_TYPE] = 0;
  }
}

TEST_F(CollisionTest, HoleOverASolidPixelIsNoTouch) {
  // Caller: solid but for its bottom-right pixel. Candidate: solid but for
  // its top-left pixel. The boxes share only screen pixel (24, 24).
  Pic holed_br = make_pic(10, 10, [](int32_t x, int32_t y) { return (uint8_t)(x == 9 && y == 9 ? 0 : 3); });
  Pic holed_tl = make_pic(10, 10, [](int32_t x, int32_t y) { return (uint8_t)(x == 0 && y == 0 ? 0 : 3); });
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, holed_br.code, 20, 20);
  int32_t solid = add(kC, sq.code, 29, 29);
  EXPECT_EQ(collide(me, kC), 0);  // the caller's hole lies under the candidate's pixel
  mem[me + P_GRAPH] = sq.code;
  mem[solid + P_GRAPH] = holed_tl.code;
  next_frame(me);
  EXPECT_EQ(collide(me, kC), 0);  // the candidate's hole lies over the caller's pixel
  mem[solid + P_GRAPH] = sq.code;
  next_frame(me);
  EXPECT_EQ(collide(me, kC), solid);
}

TEST_F(CollisionTest, MirroredCandidateIsWalkedMirrored) {
  // Candidate: 10 x 1, solid only in column 0, centre point (2, 0). Unmirrored
  // its solid pixel is at x - 2; mirrored (flags 1) the box is x - 7 .. x + 2
  // and the solid pixel shows at x + 2.
  Pic sq = plain(10, 10, 7);
  Pic bar = make_pic(10, 1, [](int32_t x, int32_t) { return (uint8_t)(x == 0 ? 9 : 0); }, 2, 0);
  int32_t me = add(kA, sq.code, 20, 20);
  int32_t other = add(kC, bar.code, 0, 20);
  struct Case {
    int32_t x, flags;
    bool hit;
  } cases[] = {
      {26, 0, true},   // pixel at 24
      {26, 1, false},  // pixel at 28, box 19..28 overlaps the caller
      {13, 0, false},  // pixel at 11, box 11..20 overlaps the caller
      {13, 1, true},   // pixel at 15
      {13, 2, false},  // a vertical mirror of one row changes nothing
      {26, 2, true},
  };
  for (const Case &c : cases) {
    mem[other + P_X] = c.x;
    mem[other + P_FLAGS] = c.flags;
    next_frame(me);
    EXPECT_EQ(collide(me, kC), c.hit ? other : 0) << c.x << " flags " << c.flags;
  }
}

TEST_F(CollisionTest, ScaledCandidateIsWalkedAtItsSize) {
  // Candidate 10 x 10 solid, centre (5, 5): at size 50 its box is
  // x - 2 .. x + 2; at size 200 it is x - 10 .. x + 9.
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 20, 20);
  int32_t other = add(kC, sq.code, 0, 20);
  struct Case {
    int32_t x, size;
    bool hit;
  } cases[] = {{27, 50, false}, {26, 50, true}, {35, 200, false}, {34, 200, true}, {5, 200, false},
               {6, 200, true}, {12, 50, false}, {13, 50, true}};
  for (const Case &c : cases) {
    mem[other + P_X] = c.x;
    mem[other + P_SIZE] = c.size;
    next_frame(me);
    EXPECT_EQ(collide(me, kC), c.hit ? other : 0) << c.x << " size " << c.size;
  }
}

TEST_F(CollisionTest, QuarterTurnStandsABarUpright) {
  // A solid 21 x 3 bar centred at (10, 1): lying, it covers x - 10 .. x + 10
  // and y - 1 .. y + 1; turned by 90000 it covers about x - 1 .. x + 1 and
  // y - 10 .. y + 10. The caller is a 4 x 4 square at 40..43, 40..43.
  Pic small = plain(4, 4, 5);
  Pic bar = plain(21, 3, 6);
  int32_t me = add(kA, small.code, 42, 42);
  int32_t other = add(kC, bar.code, 0, 0);
  struct Case {
    int32_t x, y, angle;
    bool hit;
  } cases[] = {
      {50, 41, 0, true},       // lying, reaching left to 40
      {50, 41, 90000, false},  // upright at x 49..51
      {41, 50, 0, false},      // lying at y 49..51
      {41, 50, 90000, true},   // upright, reaching up to 40
      {41, 30, 90000, true},   // upright, reaching down to 40
      {41, 26, 90000, false},  // upright, ending at 36
  };
  for (const Case &c : cases) {
    mem[other + P_X] = c.x;
    mem[other + P_Y] = c.y;
    mem[other + P_ANGLE] = c.angle;
    next_frame(me);
    EXPECT_EQ(collide(me, kC), c.hit ? other : 0) << c.x << "," << c.y << " angle " << c.angle;
  }
}

TEST_F(CollisionTest, RotatedCallerIsPaintedTurnedIntoItsMask) {
  Pic small = plain(4, 4, 5);
  Pic bar = plain(21, 3, 6);
  int32_t me = add(kA, bar.code, 41, 50);
  int32_t other = add(kC, small.code, 42, 42);  // 40..43
  EXPECT_EQ(collide(me, kC), 0);                // lying at y 49..51
  mem[me + P_ANGLE] = 90000;
  next_frame(me);
  EXPECT_EQ(collide(me, kC), other);            // upright, y 40..60
}

TEST_F(CollisionTest, CallersMaskFollowsItsGraphicsPixelsFromFrameToFrame) {
  // The caller, a solid 10 x 10 square centred at (20, 20), over a one-pixel
  // candidate at (20, 20), drawn plain, mirrored, scaled, turned and both;
  // between frames its pixels are all cleared, then drawn again.
  Pic sq = plain(10, 10, 7);
  Pic dot = plain(1, 1, 3);
  uint8_t *px = graphic_pixels(g[0].grf[sq.code]);
  struct Case {
    int32_t flags, size, angle;
  } cases[] = {{0, 100, 0}, {1, 100, 0}, {2, 100, 0}, {0, 200, 0}, {3, 50, 0}, {0, 100, 90000}, {1, 150, 30000}};
  for (const Case &c : cases) {
    int32_t me = add(kA, sq.code, 20, 20);
    int32_t other = add(kC, dot.code, 20, 20);
    mem[me + P_FLAGS] = c.flags, mem[me + P_SIZE] = c.size, mem[me + P_ANGLE] = c.angle;
    std::string what = "flags " + std::to_string(c.flags) + " size " + std::to_string(c.size) + " angle " +
                       std::to_string(c.angle);
    EXPECT_EQ(collide(me, kC), other) << what;
    next_frame(me);
    EXPECT_EQ(collide(me, kC), other) << what;  // unchanged
    memset(px, 0, 100);
    next_frame(me);
    EXPECT_EQ(collide(me, kC), 0) << what;
    next_frame(me);
    EXPECT_EQ(collide(me, kC), 0) << what;
    memset(px, 7, 100);
    next_frame(me);
    EXPECT_EQ(collide(me, kC), other) << what;
    mem[me + P_STATUS] = mem[other + P_STATUS] = ST_FREE;
    mem[me + P_PROC_TYPE] = mem[other + P_PROC_TYPE] = 0;
  }
}

TEST_F(CollisionTest, PointerHotSpotOnATransparentAndASolidPixel) {
  // Caller solid but for its pixel (3, 4): screen (18, 19).
  Pic holed = make_pic(10, 10, [](int32_t x, int32_t y) { return (uint8_t)(x == 3 && y == 4 ? 0 : 8); });
  int32_t me = add(kA, holed.code, 20, 20);
  mouse[0] = 18;
  mouse[1] = 19;
  EXPECT_EQ(collide(me, 0), 0);
  mouse[0] = 19;
  EXPECT_EQ(collide(me, 0), me);
  EXPECT_EQ(collide(me, 0), me);  // the pointer test leaves the search alone
  EXPECT_EQ(collide(me, 0), me);
  mouse[0] = 25;  // right of the box
  EXPECT_EQ(collide(me, 0), 0);
  mouse[0] = 24;
  mouse[1] = 15;
  EXPECT_EQ(collide(me, 0), me);
}

// ---------------------------------------------------------------------------
// Successive results

TEST_F(CollisionTest, SuccessiveCallsGiveBlockOrderThenZeroUntilTheNextFrame) {
  Pic sq = plain(10, 10, 7);
  int32_t first = add(kC, sq.code, 18, 18);
  int32_t me = add(kA, sq.code, 20, 20);
  int32_t far = add(kC, sq.code, 60, 60);
  int32_t second = add(kC, sq.code, 22, 20);
  int32_t third = add(kC, sq.code, 20, 25);
  (void)far;
  EXPECT_EQ(collide(me, kC), first);
  EXPECT_EQ(collide(me, kC), second);
  EXPECT_EQ(collide(me, kC), third);
  EXPECT_EQ(collide(me, kC), 0);
  EXPECT_EQ(mem[me + P_GETID_NEXT], id_end + kBlockLen);
  EXPECT_EQ(collide(me, kC), 0);
  next_frame(me);
  EXPECT_EQ(collide(me, kC), first);
}

TEST_F(CollisionTest, AlternatingTypesRestartEverySearch) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 20, 20);
  int32_t c1 = add(kC, sq.code, 18, 18);
  int32_t b1 = add(kA + 5, sq.code, 19, 19);
  add(kC, sq.code, 21, 21);
  add(kA + 5, sq.code, 22, 22);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(collide(me, kC), c1);
    EXPECT_EQ(collide(me, kA + 5), b1);
  }
}

TEST_F(CollisionTest, GetIdAndCollisionNeverContinueEachOther) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 20, 20);
  int32_t c1 = add(kC, sq.code, 18, 18);
  int32_t c2 = add(kC, sq.code, 21, 21);
  int32_t c3 = add(kC, sq.code, 80, 80);  // far away: only get_id finds it
  EXPECT_EQ(collide(me, kC), c1);
  id = me;
  EXPECT_EQ(call(bi_get_id, {kC}), c1);  // a fresh enumeration
  EXPECT_EQ(mem[me + P_GETID_KEY], -kC);
  EXPECT_EQ(collide(me, kC), c1);        // and a fresh search
  EXPECT_EQ(collide(me, kC), c2);
  id = me;
  EXPECT_EQ(call(bi_get_id, {kC}), c1);
  EXPECT_EQ(call(bi_get_id, {kC}), c2);
  EXPECT_EQ(call(bi_get_id, {kC}), c3);
  EXPECT_EQ(collide(me, kC), c1);
}

TEST_F(CollisionTest, PointerAfterAnExhaustedSearchAnswersOnceThenZero) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 20, 20);
  mouse[0] = mouse[1] = 20;
  EXPECT_EQ(collide(me, kC), 0);  // no C at all: the search runs out
  EXPECT_EQ(collide(me, 0), me);  // the key changes: tested
  EXPECT_EQ(collide(me, 0), 0);   // start beyond the last block, key 0
  next_frame(me);
  EXPECT_EQ(collide(me, 0), me);
}

TEST_F(CollisionTest, WhoCanBeHit) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kC, sq.code, 20, 20);  // the caller is of the type asked for
  int32_t asleep = add(kC, sq.code, 21, 20);
  int32_t frozen = add(kC, sq.code, 22, 20);
  int32_t killed = add(kC, sq.code, 23, 20);
  int32_t m7 = add(kC, sq.code, 24, 20);
  int32_t m8 = add(kC, sq.code, 24, 20);
  mem[asleep + P_STATUS] = ST_ASLEEP;
  mem[frozen + P_STATUS] = ST_FROZEN;
  mem[killed + P_STATUS] = ST_KILLED;
  mem[m7 + P_COORD_TYPE] = 2;
  mem[m8 + P_COORD_TYPE] = 3;
  EXPECT_EQ(collide(me, kC), frozen);
  EXPECT_EQ(collide(me, kC), 0);
}

TEST_F(CollisionTest, DirectionTableWithANegativeCodeMirrorsTheCandidate) {
  // The bar of MirroredCandidateIsWalkedMirrored, chosen by a table of four
  // directions whose entry for angle 90000 is -bar: mirrored, its solid pixel
  // shows at x + 2.
  Pic sq = plain(10, 10, 7);
  Pic bar = make_pic(10, 1, [](int32_t x, int32_t) { return (uint8_t)(x == 0 ? 9 : 0); }, 2, 0);
  int32_t table = 20000;
  mem[table] = 4;
  mem[table + 1] = sq.code;
  mem[table + 2] = -bar.code;
  mem[table + 3] = sq.code;
  mem[table + 4] = sq.code;
  int32_t me = add(kA, sq.code, 20, 20);
  int32_t other = add(kC, 0, 13, 20);
  mem[other + P_GRAPH_TABLE] = table;
  mem[other + P_ANGLE] = 90000 + 360000 * 3;
  mem[other + P_FLAGS] = 0x102;
  EXPECT_EQ(collide(me, kC), other);
  EXPECT_EQ(mem[other + P_FLAGS], 3);          // bit 0 set, bits above 7 cleared
  EXPECT_EQ(mem[other + P_ANGLE], 90000 + 360000 * 3);  // the angle word is left alone
  EXPECT_EQ(mem[other + P_GRAPH], 0);
  mem[other + P_X] = 26;                       // pixel at 28: no touch
  next_frame(me);
  EXPECT_EQ(collide(me, kC), 0);
}

TEST_F(CollisionTest, ResolutionDividesThePosition) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 1000, 200);  // resolution 10: (100, 20), box 95..104
  mem[me + P_RESOLUTION] = 10;
  int32_t left = add(kC, sq.code, 90, 20);   // box 85..94
  int32_t right = add(kC, sq.code, 109, 20); // box 104..113
  (void)left;
  EXPECT_EQ(collide(me, kC), right);
  EXPECT_EQ(collide(me, kC), 0);
}

// ---------------------------------------------------------------------------
// Scroll windows and mode 7

class CollisionScrollTest : public CollisionTest {
 protected:
  // Window 2 in region 1 at screen (10, 5), its plane 0 at (30, 40): a
  // process in it at (x, y) shows at (x - 20, y - 35).
  void SetUp() override {
    CollisionTest::SetUp();
    plane_ = plain(200, 200, 1);
    set_region(1, 10, 5, 60, 50);
    call(bi_start_scroll, {2, 0, plane_.code, 0, 1, 0});
    set_scroll(2, 0, 30, 40);
  }
  Pic plane_;
};

TEST_F(CollisionScrollTest, CallerInAWindowIsMovedByItsOffset) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 60, 70);  // shows at (40, 35): box 35..44, 30..39
  mem[me + P_COORD_TYPE] = 1;
  mem[me + P_WINDOW_MASK] = 4;
  int32_t unmoved = add(kC, sq.code, 70, 75);  // touches only the unmoved box
  int32_t there = add(kC, sq.code, 49, 44);    // box 44..53, 39..48: corner (44, 39)
  (void)unmoved;
  EXPECT_EQ(collide(me, kC), there);
  EXPECT_EQ(collide(me, kC), 0);
  // A window mask naming only window 3, which is off: no window, result 0.
  mem[me + P_WINDOW_MASK] = 8;
  next_frame(me);
  EXPECT_EQ(collide(me, kC), 0);
  EXPECT_EQ(mem[me + P_GETID_NEXT], 0);
}

TEST_F(CollisionScrollTest, CandidatesInAWindowAreMovedAndMustShowInTheCallersWindow) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 40, 35);  // screen box 35..44, 30..39
  int32_t in_window = add(kC, sq.code, 68, 78);  // shows at (48, 43): corner (43, 38)
  mem[in_window + P_COORD_TYPE] = 1;
  EXPECT_EQ(collide(me, kC), in_window);
  mem[in_window + P_WINDOW_MASK] = 2;  // only window 1, which is off
  next_frame(me);
  EXPECT_EQ(collide(me, kC), 0);
  // Caller and candidate both in window 2: compared in screen coordinates.
  mem[me + P_COORD_TYPE] = 1;
  mem[me + P_X] = 60;
  mem[me + P_Y] = 70;
  mem[in_window + P_WINDOW_MASK] = 4 | 1;
  next_frame(me);
  EXPECT_EQ(collide(me, kC), in_window);
  mem[in_window + P_WINDOW_MASK] = 1;  // shows in window 0 only, not the caller's
  next_frame(me);
  EXPECT_EQ(collide(me, kC), 0);
}

// One change the program makes between two calls of one frame, bringing
// a candidate that did not touch the caller onto it: the search under way
// finds it.
TEST_F(CollisionScrollTest, WhatChangesBetweenTwoCallsOfAFrameIsSeen) {
  Pic sq = plain(10, 10, 7);                                          // centre (5, 5)
  Pic bar = make_pic(41, 1, [](int32_t, int32_t) { return (uint8_t)4; }, 0, 0);  // x .. x + 40
  Pic wide = make_pic(41, 1, [](int32_t, int32_t) { return (uint8_t)4; }, 20, 0);
  Pic tall = make_pic(1, 21, [](int32_t, int32_t) { return (uint8_t)4; }, 0, 10);
  Pic dot = plain(1, 1, 4);
  Pic pointed = make_pic(10, 10, [](int32_t, int32_t) { return (uint8_t)4; }, 0, 0);
  int32_t table = 20000;
  Pic lying = plain(21, 3, 4);                                        // centre (10, 1)
  Pic mine = plain(10, 10, 7);
  int32_t first = add(kC, mine.code, 20, 20);
  int32_t other = add(kC, sq.code, 0, 0);
  int32_t me = add(kA, mine.code, 20, 20);  // box 15..24 in both axes
  struct Case {
    const char *what;
    std::function<void(int32_t *)> before, change;
    bool graphic = false;  // the change is one a built-in makes to a graphic
  } cases[] = {
      {"x", [](int32_t *q) { q[P_X] = 60; }, [](int32_t *q) { q[P_X] = 28; }},
      {"y", [](int32_t *q) { q[P_Y] = -20; }, [](int32_t *q) { q[P_Y] = 11; }},
      {"resolution", [](int32_t *q) { q[P_X] = q[P_Y] = 60; }, [](int32_t *q) { q[P_RESOLUTION] = 3; }},
      {"size", [](int32_t *q) { q[P_X] = 60; }, [](int32_t *q) { q[P_SIZE] = 900; }},
      {"angle", [&](int32_t *q) { q[P_GRAPH] = lying.code, q[P_Y] = 33; }, [](int32_t *q) { q[P_ANGLE] = 90000; }},
      {"mirror", [&](int32_t *q) { q[P_GRAPH] = bar.code, q[P_X] = 30; }, [](int32_t *q) { q[P_FLAGS] = 1; }},
      {"graph", [&](int32_t *q) { q[P_GRAPH] = dot.code, q[P_X] = 40; }, [&](int32_t *q) { q[P_GRAPH] = wide.code; }},
      {"file", [](int32_t *q) { q[P_FILE] = 5; }, [](int32_t *q) { q[P_FILE] = 0; }},
      {"status", [](int32_t *q) { q[P_STATUS] = ST_ASLEEP; }, [](int32_t *q) { q[P_STATUS] = ST_ALIVE; }},
      {"type", [](int32_t *q) { q[P_PROC_TYPE] = kA; }, [](int32_t *q) { q[P_PROC_TYPE] = kC; }},
      {"mode 7", [](int32_t *q) { q[P_COORD_TYPE] = 2; }, [](int32_t *q) { q[P_COORD_TYPE] = 0; }},
      {"into a window", [](int32_t *q) { q[P_X] = 40, q[P_Y] = 55; }, [](int32_t *q) { q[P_COORD_TYPE] = 1; }},
      {"window scrolled",
       [](int32_t *q) { q[P_COORD_TYPE] = 1, q[P_X] = 100, q[P_Y] = 55; },  // shows at (80, 20)
       [](int32_t *) { set_scroll(2, 0, 90, 40); }},
      {"table entry",
       [&](int32_t *q) { q[P_GRAPH_TABLE] = table, mem[table] = 1, mem[table + 1] = dot.code, q[P_Y] = 30; },
       [&](int32_t *) { mem[table + 1] = tall.code; }},
      {"centre", [&](int32_t *q) { q[P_GRAPH] = pointed.code, q[P_X] = 25; },
       [&](int32_t *) { g[0].grf[pointed.code][GR_POINTS] = 9; }, true},
      {"graphic replaced", [&](int32_t *q) { q[P_GRAPH] = dot.code, q[P_X] = 26; },
       [&](int32_t *) { std::swap(g[0].grf[dot.code], g[0].grf[sq.code]); }, true},
  };
  // First with a few graphics known to collision, then with more than it
  // reads again at every call.
  for (int known = 0; known < 2; known++)
  for (const Case &c : cases) {
    if (known == 1 && &c == cases) {
      for (int i = 0; i < 20; i++) {
        mem[me + P_GRAPH] = plain(3, 3, 1).code;
        next_frame(me);
        collide(me, kC);
      }
      mem[me + P_GRAPH] = mine.code;
    }
    int32_t *q = mem + other;
    q[P_PROC_TYPE] = kC;
    q[P_STATUS] = ST_ALIVE;
    q[P_X] = q[P_Y] = 20;
    q[P_GRAPH] = sq.code;
    q[P_COORD_TYPE] = q[P_FLAGS] = q[P_ANGLE] = q[P_FILE] = q[P_RESOLUTION] = q[P_GRAPH_TABLE] = 0;
    q[P_SIZE] = 100;
    c.before(q);
    next_frame(me);
    EXPECT_EQ(collide(me, kC), first) << c.what << known;
    EXPECT_EQ(collide(me, kC), 0) << c.what << known << ": touches before the change";
    next_frame(me);
    EXPECT_EQ(collide(me, kC), first) << c.what << known;
    as_stores(table, [&] { c.change(q); });
    if (c.graphic) mem_all_changed = true;
    EXPECT_EQ(collide(me, kC), other) << c.what << known;
    EXPECT_EQ(collide(me, kC), 0) << c.what << known;
    set_scroll(2, 0, 30, 40);
    if (g[0].grf[dot.code] != g[0].grf[sq.code] && graphic_width(g[0].grf[dot.code]) != 1)
      std::swap(g[0].grf[dot.code], g[0].grf[sq.code]);
    g[0].grf[pointed.code][GR_POINTS] = 0;
  }
}

// ---------------------------------------------------------------------------
// Errors

TEST_F(CollisionTest, EveryErrorOfTheCaller) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 20, 20);
  add(kC, sq.code, 20, 20);
  struct Case {
    int32_t word, value, graph, error;
  } cases[] = {
      {P_COORD_TYPE, 2, sq.code, 139},
      {P_FILE, 64, sq.code, 109},
      {P_FILE, -1, sq.code, 109},
      {P_FILE, 0, 0, 110},  // no graphic
      {P_FILE, 0, 2000, 110},
      {P_FILE, 7, 999, 111},
      {P_FILE, 7, 1000, 110},
      {P_FILE, 0, 1999, 121},
      {P_SIZE, 1000000, sq.code, 100},  // a mask of 100000 x 100000 bytes
  };
  for (const Case &c : cases) {
    int32_t saved = mem[me + c.word];
    mem[me + c.word] = c.value;
    mem[me + P_GRAPH] = c.graph;
    next_frame(me);
    EXPECT_EQ(error_of([&] { collide(me, kC); }), c.error) << c.error;
    sp = 0;
    next_frame(me);
    EXPECT_EQ(ignoring(c.error, bi_collision, {kC}), 0) << c.error;
    mem[me + c.word] = saved;
    mem[me + P_GRAPH] = sq.code;
  }
  // A bad direction table: 0 without an error.
  mem[20000] = 257;
  mem[me + P_GRAPH_TABLE] = 20000;
  next_frame(me);
  EXPECT_EQ(error_of([&] { EXPECT_EQ(collide(me, kC), 0); }), 0);
}

TEST_F(CollisionTest, DefectiveCandidatesAreSkippedSilently) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 20, 20);
  int32_t bad_file = add(kC, sq.code, 20, 20);
  int32_t bad_code = add(kC, 0, 20, 20);
  int32_t missing = add(kC, 1999, 20, 20);
  int32_t bad_table = add(kC, sq.code, 20, 20);
  int32_t good = add(kC, sq.code, 20, 20);
  mem[bad_file + P_FILE] = 99;
  mem[20000] = 0;
  mem[bad_table + P_GRAPH_TABLE] = 20000;
  (void)bad_code, (void)missing;
  EXPECT_EQ(error_of([&] { EXPECT_EQ(collide(me, kC), good); }), 0);
}

// ---------------------------------------------------------------------------
// Random scenes against a literal transcription of the rule

// The rule written out step by step, with its own pixel walks for the
// unrotated candidates.
struct Literal {
  struct Shape {
    const uint8_t *pixels;
    int32_t w, h, cx, cy, x, y, angle, size, flags;
  };
  int32_t L, T, R, B, an, al, r_caller;
  std::vector<uint8_t> mask, scratch;

  // 0, -1 for a bad table, else the error.
  static int graphic(int32_t b, Shape *s) {
    int32_t *q = mem + b;
    int32_t code = q[P_GRAPH], angle = q[P_ANGLE];
    int32_t t = q[P_GRAPH_TABLE];
    if (t >= 1) {
      int32_t n = mem[t];
      if (n < 1 || n > 256) return -1;
      while (angle < 0) angle += 360000;
      while (angle >= 360000) angle -= 360000;
      int32_t d = ((angle + 360000 / (2 * n)) * n) / 360000;
      if (d >= n) d = 0;
      q[P_FLAGS] &= 0xFE;
      code = mem[t + 1 + d];
      if (code < 0) {
        code = -code;
        q[P_FLAGS] |= 1;
      }
      angle = 0;
    }
    int32_t file = q[P_FILE];
    if (code < 1 || code >= (file == 0 ? 2000 : 1000)) return 110;
    if (!g[file].grf) return 111;
    const uint8_t *gr = g[file].grf[code];
    if (!gr) return 121;
    s->w = graphic_width(gr);
    s->h = graphic_height(gr);
    s->cx = s->w / 2;
    s->cy = s->h / 2;
    if (graphic_num_points(gr) > 0) {
      int32_t px, py;
      graphic_point(gr, 0, &px, &py);
      if (px != 0xFFFF) s->cx = px, s->cy = py;
    }
    s->pixels = graphic_pixels(gr);
    s->angle = angle;
    s->size = q[P_SIZE];
    s->flags = q[P_FLAGS];
    s->x = q[P_X];
    s->y = q[P_Y];
    if (q[P_RESOLUTION] > 0) {
      s->x /= q[P_RESOLUTION];
      s->y /= q[P_RESOLUTION];
    }
    return 0;
  }
  static void box(const Shape &s, int32_t *l, int32_t *t, int32_t *r, int32_t *b) {
    if (s.angle != 0) {
      *l = s.x, *t = s.y, *r = s.w, *b = s.h;
      sp_size(l, t, r, b, s.cx, s.cy, s.angle, s.size, s.flags);
      return;
    }
    int32_t ex = s.flags & 1 ? s.w - 1 - s.cx : s.cx, ey = s.flags & 2 ? s.h - 1 - s.cy : s.cy;
    if (s.size == 100) {
      *l = s.x - ex, *t = s.y - ey, *r = *l + s.w - 1, *b = *t + s.h - 1;
      return;
    }
    *l = s.x - s.size * ex / 100;
    *t = s.y - s.size * ey / 100;
    *r = std::max(*l, *l + s.w * s.size / 100 - 1);
    *b = std::max(*t, *t + s.h * s.size / 100 - 1);
  }
  static int32_t first_window(int32_t wm) {
    for (int k = 0; k < 10; k++)
      if (iscroll[k].on && (wm == 0 || (wm >> k) & 1)) return k;
    return -1;
  }
  uint8_t m(int32_t i, int32_t j) const { return mask[(size_t)(j * an + i)]; }
  uint8_t src(const Shape &s, int32_t col, int32_t row) const {
    if (s.flags & 1) col = s.w - 1 - col;
    if (s.flags & 2) row = s.h - 1 - row;
    return s.pixels[row * s.w + col];
  }
  bool test_normal(const Shape &s, int32_t x, int32_t y) const {
    for (int32_t j = 0; j < s.h; j++)
      for (int32_t i = 0; i < s.w; i++)
        if (src(s, i, j) && m(x + i, y + j)) return true;
    return false;
  }
  bool test_cortado(const Shape &s, int32_t x, int32_t y) const {
    int32_t lc = x < 0 ? -x : 0, rc = x + s.w - an > 0 ? x + s.w - an : 0;
    int32_t tc = y < 0 ? -y : 0, bc = y + s.h - al > 0 ? y + s.h - al : 0;
    for (int32_t j = tc; j < s.h - bc; j++)
      for (int32_t i = lc; i < s.w - rc; i++)
        if (src(s, i, j) && m(x + i, y + j)) return true;
    return false;
  }
  bool test_escalado(const Shape &s, int32_t x, int32_t y) const {
    int32_t ex = s.flags & 1 ? s.w - 1 - s.cx : s.cx, ey = s.flags & 2 ? s.h - 1 - s.cy : s.cy;
    int32_t left = x - s.size * ex / 100, top = y - s.size * ey / 100;
    int32_t sw = s.w * s.size / 100, sh = s.h * s.size / 100;
    int32_t right = left + sw - 1, bottom = top + sh - 1;
    if (right < left || bottom < top || right < 0 || bottom < 0 || left >= an || top >= al) return false;
    int32_t step_x = (int32_t)((float)(s.w * 256) / (float)sw), step_y = (int32_t)((float)(s.h * 256) / (float)sh);
    int32_t lc = left < 0 ? -left : 0, rc = right >= an ? right - an + 1 : 0;
    int32_t tc = top < 0 ? -top : 0, bc = bottom >= al ? bottom - al + 1 : 0;
    int32_t u0 = step_x * lc, du = step_x, v = step_y * tc, dv = step_y;
    if (s.flags & 1) u0 = s.w * 256 - u0 - 1, du = -step_x;
    if (s.flags & 2) v = s.h * 256 - v - 1, dv = -step_y;
    for (int32_t j = 0; j < sh - tc - bc; j++, v += dv) {
      int32_t u = u0;
      for (int32_t i = 0; i < sw - lc - rc; i++, u += du)
        if (s.pixels[(v >> 8) * s.w + (u >> 8)] && m(left + lc + i, top + tc + j)) return true;
    }
    return false;
  }
  bool test_rotado(const Shape &s) {
    for (int k = 0; k < 8; k++) p[k] -= (k & 1) ? T : L;
    scratch.assign(mask.size(), 0);
    Target t = buffer_target(scratch.data(), an, al);
    sp_rotado_p(t, s.pixels, s.w, s.h, s.flags & 3);
    for (size_t i = 0; i < mask.size(); i++)
      if (scratch[i] && mask[i]) return true;
    return false;
  }

  int32_t scan(int32_t start, int32_t type, int32_t k) {
    int32_t *me = mem + id;
    if (type == 0) {
      int32_t x = mouse[0], y = mouse[1];
      return x >= L && x <= R && y >= T && y <= B && m(x - L, y - T) ? id : 0;
    }
    int32_t b;
    for (b = start; b <= id_end; b += iloc_len) {
      int32_t *q = mem + b;
      if (b == id || q[P_PROC_TYPE] != type) continue;
      if (q[P_STATUS] != ST_ALIVE && q[P_STATUS] != ST_FROZEN) continue;
      if (q[P_COORD_TYPE] >= 2) continue;
      int32_t win = -1;
      if (q[P_COORD_TYPE] == 1) {
        if (k >= 0) {
          if (q[P_WINDOW_MASK] != 0 && !((q[P_WINDOW_MASK] >> k) & 1)) continue;
          win = k;
        } else {
          win = first_window(q[P_WINDOW_MASK]);
          if (win < 0) continue;
        }
      }
      if (q[P_FILE] < 0 || q[P_FILE] > 63) continue;
      Shape s;
      if (graphic(b, &s) != 0) continue;
      if (win >= 0) {
        s.x += iscroll[win].x - iscroll[win].plane[0].x;
        s.y += iscroll[win].y - iscroll[win].plane[0].y;
      }
      int32_t l, t, r, bo;
      if (s.angle != 0) {
        if (r_caller < 0) r_caller = (int32_t)std::sqrt((double)((an * an + al * al) >> 2));
        int32_t rb = (int32_t)std::sqrt((double)(s.w * s.w + s.h * s.h)) * s.size / 100;
        double dx = (L + R) / 2 - s.x, dy = (T + B) / 2 - s.y;
        int32_t d = (int32_t)std::sqrt(dx * dx + dy * dy);
        if (d > r_caller + rb) continue;
      }
      box(s, &l, &t, &r, &bo);
      if (!(l <= R && r >= L && t <= B && bo >= T)) continue;
      bool hit;
      if (s.angle != 0) {
        hit = test_rotado(s);
      } else if (s.size == 100) {
        int32_t ex = s.flags & 1 ? s.w - 1 - s.cx : s.cx, ey = s.flags & 2 ? s.h - 1 - s.cy : s.cy;
        int32_t lx = s.x - L - ex, ty = s.y - T - ey;
        if (lx >= 0 && ty >= 0 && lx + s.w <= an && ty + s.h <= al)
          hit = test_normal(s, lx, ty);
        else if (lx < an && ty < al && lx + s.w > 0 && ty + s.h > 0)
          hit = test_cortado(s, lx, ty);
        else
          hit = false;
      } else {
        hit = test_escalado(s, s.x - L, s.y - T);
      }
      if (hit) {
        me[P_GETID_NEXT] = b + iloc_len;
        return b;
      }
    }
    me[P_GETID_NEXT] = b;
    return 0;
  }

  int32_t collision(int32_t type) {
    int32_t *me = mem + id;
    if (me[P_COORD_TYPE] == 2) return 0;
    int32_t start;
    if (me[P_GETID_NEXT] == 0 || me[P_GETID_KEY] != type) {
      me[P_GETID_KEY] = type;
      start = id_start;
    } else {
      start = me[P_GETID_NEXT];
      if (start > id_end) return 0;
    }
    if (me[P_FILE] < 0 || me[P_FILE] > 63) return 0;
    Shape s;
    if (graphic(id, &s) != 0) return 0;
    box(s, &L, &T, &R, &B);
    an = R - L + 1;
    al = B - T + 1;
    mask.assign((size_t)(an * al), 0);
    Target t = buffer_target(mask.data(), an, al);
    if (s.angle != 0) {
      for (int k = 0; k < 8; k++) p[k] -= (k & 1) ? T : L;
      sp_rotado_p(t, s.pixels, s.w, s.h, s.flags);
    } else if (s.size == 100) {
      sp_normal(t, s.pixels, 0, 0, s.w, s.h, s.flags);
    } else {
      sp_escalado(t, s.pixels, s.x - L, s.y - T, s.w, s.h, s.cx, s.cy, s.size, s.flags);
    }
    int32_t k = -1;
    if (me[P_COORD_TYPE] == 1) {
      k = first_window(me[P_WINDOW_MASK]);
      if (k < 0) return 0;
      int32_t dx = iscroll[k].x - iscroll[k].plane[0].x, dy = iscroll[k].y - iscroll[k].plane[0].y;
      L += dx, R += dx, T += dy, B += dy;
    }
    r_caller = -1;
    return scan(start, type, k);
  }
};

// The random choices of the scene tests, all from one generator.
struct Dice {
  std::mt19937 gen;
  explicit Dice(uint32_t seed) : gen(seed) {}
  uint32_t operator()() { return gen(); }
  int32_t range(int32_t a, int32_t b) { return a + (int32_t)(gen() % (uint32_t)(b - a + 1)); }
  int32_t pick(std::initializer_list<int32_t> v) { return v.begin()[gen() % v.size()]; }
};

class CollisionSceneTest : public CollisionScrollTest {
 protected:
  void SetUp() override {
    CollisionScrollTest::SetUp();
    set_region(2, 0, 30, 40, 30);
    call(bi_start_scroll, {0, 0, plane_.code, 0, 2, 0});
    set_scroll(0, 0, 17, 5);
    for (int e : {100, 109, 110, 111, 121, 139}) omitidos[nomitidos++] = e;
    // A translucency table under which some colours vanish over colour 0.
    saved_ghost_ = ghost;
    for (int s = 0; s < 256; s++)
      for (int t = 0; t < 256; t++) table_[s * 256 + t] = (uint8_t)(s % 4 == 3 ? t : s);
    ghost = table_;
  }
  void TearDown() override {
    ghost = saved_ghost_;
    nomitidos = 0;
    CollisionScrollTest::TearDown();
  }
  // Graphics of random sizes, densities and centres.
  std::vector<int32_t> random_pics(Dice &rng, int count) {
    std::vector<int32_t> codes;
    for (int i = 0; i < count; i++) {
      int32_t w = rng.range(1, 16), h = rng.range(1, 16), density = rng.range(2, 4);
      std::vector<uint8_t> px((size_t)(w * h));
      for (auto &c : px) c = rng() % 4 < (uint32_t)density ? (uint8_t)rng.range(1, 255) : 0;
      const int32_t px0s[] = {-1, -1, 0, 3, 0xFFFF, 40};
      codes.push_back(register_pic(w, h, px, px0s[rng() % 6], rng.range(0, 6)).code);
    }
    return codes;
  }
  // The words a scene varies, each with its values (the table's address
  // standing for a direction table).
  struct WordValues {
    int32_t word;
    std::vector<int32_t> values;
  };
  static const std::vector<WordValues> &scene_words() {
    static const std::vector<WordValues> words = {
        {P_STATUS, {ST_ALIVE, ST_ALIVE, ST_ALIVE, ST_ALIVE, ST_ALIVE, ST_FROZEN, ST_ASLEEP, ST_KILLED, ST_FREE}},
        {P_COORD_TYPE, {0, 0, 0, 0, 0, 1, 1, 2, -1}},
        {P_WINDOW_MASK, {0, 0, 1, 4, 5, 2}},
        {P_FLAGS, {0, 1, 2, 3, 4, 5, 6, 7, 0x100, 0x103}},
        {P_SIZE, {100, 100, 100, 50, 150, 200, 0, 33, 7}},
        {P_ANGLE, {0, 0, 0, 90000, -45000, 180000, 1234, -399999}},
        {P_RESOLUTION, {0, 0, 0, 2, -3}},
        {P_FILE, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 5}},
        {P_GRAPH_TABLE, {0, 0, 0, 0, 0, -1}},
    };
    return words;
  }
  // Gives word k of scene_words() one of its values.
  static void set_word(int32_t *q, size_t k, Dice &rng, int32_t table) {
    const WordValues &w = scene_words()[k];
    int32_t v = w.values[rng() % w.values.size()];
    q[w.word] = w.word == P_GRAPH_TABLE && v < 0 ? table : v;
  }
  // Random status and drawing words for block q (its position and graph
  // are kept, but for a few defective graphs).
  static void randomize(int32_t *q, Dice &rng, int32_t table) {
    for (size_t k = 0; k < scene_words().size(); k++) set_word(q, k, rng, table);
    if (q[P_ANGLE] == 1234) q[P_ANGLE] = (int32_t)(rng() % 800001) - 400000;
    if (rng() % 20 == 0) q[P_GRAPH] = rng() % 2 ? 0 : 1999;
    if (q[P_RESOLUTION] > 0) q[P_X] *= 2, q[P_Y] *= 2;
  }
  // Empties the process area.
  void clear_area() {
    for (int32_t b = id_start; b <= id_end; b += kBlockLen) mem[b + P_STATUS] = ST_FREE;
    procesos = 0;
    id_end = id_start;
    mem[id_init + P_CHILD] = 0;
  }
  // Calls collision(type) as the current process, then the literal rule
  // on the memory as it was before: both must give the same result and
  // leave the same words. The engine's result goes to *got.
  ::testing::AssertionResult same_as_literal(Literal &lit, int32_t type, int32_t *got) {
    int32_t caller = id;
    std::vector<int32_t> before(mem + id_start, mem + id_end + kBlockLen);
    *got = call(bi_collision, {type});
    std::vector<int32_t> after(mem + id_start, mem + id_end + kBlockLen);
    std::copy(before.begin(), before.end(), mem + id_start);
    sp = 0;
    id = caller;
    int32_t want = lit.collision(type);
    sp = 0;
    if (*got != want) return ::testing::AssertionFailure() << "got " << *got << ", the rule gives " << want;
    if (!std::equal(after.begin(), after.end(), mem + id_start))
      return ::testing::AssertionFailure() << "the words written differ";
    return ::testing::AssertionSuccess();
  }
  uint8_t *saved_ghost_ = nullptr;
  uint8_t table_[65536];
};

TEST_F(CollisionSceneTest, ScanMatchesTheLiteralRuleOnRandomScenes) {
  Dice rng(1234);
  std::vector<int32_t> codes = random_pics(rng, 8);
  Literal lit;
  int64_t hits = 0, calls = 0, rotated = 0, scaled = 0, scrolled = 0, pointer = 0;
  for (int scene = 0; scene < 3000; scene++) {
    clear_area();
    int32_t table = 20000;
    mem[table] = rng.pick({4, 4, 1, 0, 300});
    for (int i = 1; i <= 4; i++) mem[table + i] = codes[rng() % codes.size()] * rng.pick({1, -1});
    int32_t n = rng.range(2, 40);
    std::vector<int32_t> blocks;
    for (int i = 0; i < n; i++) {
      int32_t b = add(rng.pick({kA, kC, kC, 13}), codes[rng() % codes.size()], rng.range(-5, 30), rng.range(-5, 30));
      randomize(mem + b, rng, table);
      blocks.push_back(b);
    }
    int32_t caller = blocks[rng() % blocks.size()];
    id = caller;
    for (int c = 0; c < 8; c++) {
      int32_t type = rng.pick({kC, kC, kC, kA, 13, 0});
      mouse[0] = rng.range(-2, 30);
      mouse[1] = rng.range(-2, 30);
      if (rng() % 2 == 0) next_frame(caller);
      int32_t got;
      ASSERT_TRUE(same_as_literal(lit, type, &got)) << "scene " << scene << " call " << c << " type " << type;
      calls++;
      hits += got != 0;
      if (got && type == 0) pointer++;
      if (got && type != 0 && mem[got + P_GRAPH_TABLE] == 0 && mem[got + P_ANGLE] != 0) rotated++;
      if (got && type != 0 && mem[got + P_SIZE] != 100) scaled++;
      if (got && type != 0 && mem[got + P_COORD_TYPE] == 1) scrolled++;
    }
  }
  // The scenes are varied enough to hit and to miss.
  EXPECT_GT(hits, calls / 40);
  EXPECT_LT(hits, calls * 9 / 10);
  EXPECT_GT(rotated, 20);
  EXPECT_GT(scaled, 20);
  EXPECT_GT(scrolled, 20);
  EXPECT_GT(pointer, 10);
}

// Many processes, and between two calls of one frame the program changes
// things: processes move, turn, grow, change graphic, type, status,
// coordinates or window; a direction table's entries change; a window
// scrolls; a graphic gets another centre or another graphic takes its
// code. A search under way continues over the changed blocks.
TEST_F(CollisionSceneTest, ScanMatchesTheLiteralRuleWhileTheProgramChangesThingsBetweenCalls) {
  Dice rng(4321);
  std::vector<int32_t> all_codes = random_pics(rng, 24), codes;
  std::vector<uint8_t *> records;
  for (int32_t c : all_codes) records.push_back(g[0].grf[c]);
  Literal lit;
  int32_t table = 60000;  // above the largest area
  int64_t calls = 0, hits = 0, continued = 0, changes = 0;
  for (int scene = 0; scene < 60; scene++) {
    if (scene % 30 == 0) {  // a few graphics, then more than the engine reads again at every call
      reset_collision();
      codes.assign(all_codes.begin(), all_codes.begin() + (scene == 0 ? 8 : 24));
    }
    clear_area();
    mem[table] = rng.pick({4, 4, 4, 2, 0});
    for (int i = 1; i <= 4; i++) mem[table + i] = codes[rng() % codes.size()] * rng.pick({1, -1});
    int32_t n = rng.range(50, 400), field = rng.pick({40, 80, 150});
    std::vector<int32_t> blocks;
    for (int i = 0; i < n; i++) {
      int32_t b = add(rng.pick({kA, kC, kC, 13}), codes[rng() % codes.size()], rng.range(-10, field), rng.range(-10, field));
      randomize(mem + b, rng, table);
      blocks.push_back(b);
    }
    for (int32_t b : blocks) next_frame(b);
    auto any = [&] { return blocks[rng() % blocks.size()]; };
    int32_t caller = any(), type = kC;
    for (int c = 0; c < 60; c++) {
      // What the program does before its next call.
      for (int k = rng.range(0, 4); k > 0; k--, changes++) {
        int32_t *q = mem + any();
        int which = (int)(rng() % 15);
        as_stores(table, [&] {
        switch (which) {
          case 0: case 1: case 2: q[P_X] += rng.range(-8, 8); q[P_Y] += rng.range(-8, 8); break;
          case 3: q[P_X] = rng.range(-10, field); q[P_Y] = rng.range(-10, field); break;
          case 4: q[P_GRAPH] = codes[rng() % codes.size()]; break;
          case 5: set_word(q, rng() % scene_words().size(), rng, table); break;
          case 6: q[P_PROC_TYPE] = rng.pick({kA, kC, 13}); break;
          case 7: q[P_ANGLE] += rng.range(-30000, 30000); q[P_SIZE] = rng.pick({100, 50, 150, q[P_SIZE]}); break;
          case 8: mem[table + rng.range(1, 4)] = codes[rng() % codes.size()] * rng.pick({1, -1}); break;
          case 9: set_scroll(rng.pick({0, 2}), 0, rng.range(0, 60), rng.range(0, 60)); break;
          case 10: {  // another centre for a graphic with a point 0
            uint8_t *gr = records[rng() % records.size()];
            if (graphic_num_points(gr) > 0) {
              int32_t x = rng.pick({0, 2, 7, 0xFFFF}), y = rng.range(0, 9);
              uint8_t pt[4] = {(uint8_t)x, (uint8_t)(x >> 8), (uint8_t)y, 0};
              memcpy(gr + GR_POINTS, pt, 4);
            }
            break;
          }
          case 11: randomize(q, rng, table); break;
          case 12: q[P_RESOLUTION] = q[P_RESOLUTION] == 2 ? 0 : 2; break;
          case 13: {  // a graphic's pixels are drawn over
            uint8_t *gr = records[rng() % records.size()];
            uint8_t *px = graphic_pixels(gr);
            int32_t n = graphic_width(gr) * graphic_height(gr);
            for (int k = rng.range(1, 8); k > 0; k--) px[rng() % n] = rng() % 2 ? 0 : (uint8_t)rng.range(1, 255);
            break;
          }
          default:  // two graphics trade their codes
            std::swap(g[0].grf[codes[rng() % codes.size()]], g[0].grf[codes[rng() % codes.size()]]);
        }
        });
        if (which == 10 || which >= 13) mem_all_changed = true;  // graphics change only through built-ins
      }
      if (rng() % 3 == 0) {  // another process's turn, mostly one that can be tested
        caller = any();
        if (rng() % 4 != 0) {
          as_stores(table, [&] {
            int32_t *q = mem + caller;
            q[P_COORD_TYPE] = q[P_FILE] = q[P_GRAPH_TABLE] = 0;
            q[P_GRAPH] = codes[rng() % codes.size()];
          });
        }
      }
      if (rng() % 8 == 0) next_frame(caller);
      id = caller;
      if (rng() % 4 == 0) type = rng.pick({kC, kC, kA, 13, 0});
      bool continuing = mem[caller + P_GETID_NEXT] != 0 && mem[caller + P_GETID_KEY] == type;
      mouse[0] = rng.range(-2, field);
      mouse[1] = rng.range(-2, field);
      int32_t got;
      ASSERT_TRUE(same_as_literal(lit, type, &got)) << "scene " << scene << " call " << c << " type " << type;
      calls++;
      hits += got != 0;
      continued += continuing && got != 0;
    }
  }
  EXPECT_GT(hits, calls / 10);
  EXPECT_LT(hits, calls * 9 / 10);
  EXPECT_GT(continued, 50);
  EXPECT_GT(changes, 1000);
}

// ---------------------------------------------------------------------------
// Every way memory changes between two calls

// What the test's own plug-in function and built-in write: a process's
// position, directly, without a mark, as such code may.
int32_t direct_block, direct_x, direct_y;
void plugin_writer() {
  mem[direct_block + P_X] = direct_x;
  mem[direct_block + P_Y] = direct_y;
}
void builtin_writer() {
  plugin_writer();
  ret(1, 0);
}

class CollisionPathsTest : public CollisionSceneTest {
 protected:
  static constexpr int32_t kCode = 50000;  // the mover's code, above every block
  static constexpr int kPluginSlot = 3;
  void SetUp() override {
    CollisionSceneTest::SetUp();
    register_geometry_builtins();
    saved_builtin_ = builtin_table[bi_system];
    builtin_table[bi_system] = builtin_writer;
    ExternDirs[kPluginSlot] = plugin_writer;
  }
  void TearDown() override {
    builtin_table[bi_system] = saved_builtin_;
    ExternDirs[kPluginSlot] = nullptr;
    CollisionSceneTest::TearDown();
  }
  // A process that runs code the test writes at kCode, up to its frame.
  int32_t add_mover() {
    int32_t b = add(99, 0, 0, 0);
    mem[b + P_CALLER] = 0;  // its frame goes back to the scheduler
    return b;
  }
  void run_mover(int32_t mover, std::initializer_list<int32_t> code) {
    int32_t at = kCode;
    for (int32_t w : code) mem[at++] = w;
    mem[at] = op_frame;
    int32_t caller = id;
    id = ide = mover;
    ip = kCode;
    sp = 0;
    nucleo_exec();
    id = caller;
    sp = 0;
  }
  builtin_fn saved_builtin_ = nullptr;
};

TEST_F(CollisionPathsTest, EachWayOfWritingRaisesTheFlagOrMarksThePage) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 20, 20);
  int32_t other = add(kC, sq.code, 60, 60);
  int32_t third = add(kC, sq.code, 70, 70);
  int32_t mover = add_mover();
  fast_mode = true;
  auto page_of = [](int64_t a) { return (mem_marks[a >> MARK_PAGE_SHIFT] & MARK_LISTED) != 0; };
  struct Case {
    const char *what;
    std::function<void()> act;
    bool all;              // raises mem_all_changed
    int64_t marked;        // a word whose page is then marked, or -1
  } cases[] = {
      {"store", [&] { run_mover(mover, {op_push, other + P_X, op_push, 21, op_store_drop}); }, false, other + P_X},
      {"x_advance", [&] { id = other; call(bi_x_advance, {0, 5}); id = me; }, false, other + P_X},
      {"get_id", [&] { id = me; call(bi_get_id, {kC}); }, false, me + P_GETID_NEXT},
      {"collision", [&] { id = me; call(bi_collision, {kC}); }, false, me + P_GETID_NEXT},
      {"abs", [&] { call(bi_abs, {-4}); }, false, -1},
      {"a built-in not listed", [&] { direct_block = other, direct_x = direct_y = 3; call(bi_system, {0}); }, true, -1},
      {"plug-in function",
       [&] { direct_block = other, direct_x = direct_y = 4; run_mover(mover, {op_call_plugin, kPluginSlot}); }, true,
       -1},
      {"creation", [&] { id = third; proc_clone(kCode); id = me; }, true, -1},
      {"ending", [&] { elimina_proceso(id_end); }, true, -1},
      {"frame start", [&] { frame_start(); }, true, -1},
  };
  for (const Case &c : cases) {
    mem_take_marks();
    c.act();
    EXPECT_EQ(mem_all_changed, c.all) << c.what;
    if (c.marked >= 0) {
      EXPECT_TRUE(page_of(c.marked)) << c.what;
    }
  }
  fast_mode = false;
}

TEST_F(CollisionPathsTest, AWriteOutsideTheLoopWithItsMarkIsSeen) {
  Pic sq = plain(10, 10, 7);
  int32_t me = add(kA, sq.code, 20, 20);
  int32_t other = add(kC, sq.code, 80, 80);
  for (int i = 0; i < 40; i++) add(kC, sq.code, 200 + 12 * i, 200);  // blocks that never touch
  EXPECT_EQ(collide(me, kC), 0);
  next_frame(me);
  EXPECT_EQ(collide(me, kC), 0);  // the frame's whole look is taken
  mem[other + P_X] = 25;
  mem[other + P_Y] = 22;
  mem_mark(other + P_X);
  mem_mark(other + P_Y);
  mem[me + P_GETID_NEXT] = 0;
  mem_mark(me + P_GETID_NEXT);
  EXPECT_EQ(collide(me, kC), other);
}

// Many processes; between two calls of a frame the scene changes through
// the interpreter's stores, a marking built-in, a built-in and a plug-in
// function that write without marks, process creation and ending, a C++
// write with its mark, and new frames.
TEST_F(CollisionPathsTest, ScanMatchesTheLiteralRuleWhateverWroteTheChanges) {
  Dice rng(777);
  std::vector<int32_t> codes = random_pics(rng, 10);
  Literal lit;
  int32_t table = 60000;
  int64_t calls = 0, hits = 0, changes[8] = {};
  const int32_t words[] = {P_X, P_Y, P_GRAPH, P_SIZE, P_ANGLE, P_FLAGS, P_PROC_TYPE, P_STATUS, P_COORD_TYPE};
  for (int scene = 0; scene < 16; scene++) {
    clear_area();
    mem[table] = 4;
    for (int i = 1; i <= 4; i++) mem[table + i] = codes[rng() % codes.size()];
    int32_t n = rng.range(200, 500), field = rng.pick({500, 1000});
    std::vector<int32_t> blocks;
    for (int i = 0; i < n; i++) {
      int32_t b = add(rng.pick({kA, kC, kC}), codes[rng() % codes.size()], rng.range(-10, field), rng.range(-10, field));
      if (rng() % 4 == 0) randomize(mem + b, rng, table);
      blocks.push_back(b);
    }
    int32_t mover = add_mover();
    auto any = [&] { return blocks[rng() % blocks.size()]; };
    int32_t caller = any();
    auto value_for = [&](int32_t w) {  // positions mostly near the caller's
      switch (w) {
        case P_X: case P_Y: return rng() % 3 ? mem[caller + w] + rng.range(-12, 12) : rng.range(-10, field);
        case P_GRAPH: return codes[rng() % codes.size()];
        case P_SIZE: return rng.pick({100, 50, 150});
        case P_ANGLE: return rng.pick({0, 0, 90000, 33000});
        case P_FLAGS: return rng.pick({0, 1, 2, 3});
        case P_PROC_TYPE: return rng.pick({kA, kC});
        case P_STATUS: return rng.pick({ST_ALIVE, ST_ALIVE, ST_FROZEN, ST_ASLEEP});
        default: return rng.pick({0, 0, 0, 1, 2});
      }
    };
    fast_mode = true;
    for (int c = 0; c < 50; c++) {
      for (int k = rng.range(0, 3); k > 0; k--) {
        int32_t q = any(), w = words[rng() % std::size(words)], v = value_for(w);
        // The ways that raise mem_all_changed are rarer, so that each one's
        // own change has calls to show up in before the next raise.
        static constexpr int kPaths[] = {0, 0, 0, 0, 1, 1, 1, 6, 6, 6, 2, 3, 4, 5, 7};
        int path = kPaths[rng() % std::size(kPaths)];
        changes[path]++;
        switch (path) {
          case 0: run_mover(mover, {op_push, q + w, op_push, v, op_store_drop, op_push, q + P_Y, op_push,
                                    value_for(P_Y), op_store_drop});
            break;
          case 1: id = q, call(bi_x_advance, {rng.range(0, 360000), rng.range(-20, 20)}), id = caller; break;
          // The writers without marks move a process, mostly next to the caller.
          case 2:
            direct_block = q, direct_x = value_for(P_X), direct_y = value_for(P_Y);
            call(bi_system, {0});
            break;
          case 3:
            direct_block = q, direct_x = value_for(P_X), direct_y = value_for(P_Y);
            run_mover(mover, {op_call_plugin, kPluginSlot});
            break;
          case 4:  // a new process, a copy of another, then placed apart
            if (mem[q + P_STATUS] == ST_FREE) break;
            id = q;
            proc_clone(kCode);
            id = caller;
            mem[mem[q + P_CHILD] + P_X] = value_for(P_X);  // the clone is q's youngest child
            mem_mark(mem[q + P_CHILD] + P_X);
            break;
          case 5:
            if (q != caller && q != mover && mem[q + P_STATUS] != ST_FREE) elimina_proceso(q);
            break;
          case 6: mem[q + w] = v, mem_mark(q + w); break;
          default: next_frame(caller);
        }
      }
      if (rng() % 6 == 0) {  // another process's turn, one that can be tested
        caller = any();
        for (int32_t w : {P_COORD_TYPE, P_FILE, P_GRAPH_TABLE, P_STATUS}) {
          mem[caller + w] = w == P_STATUS ? ST_ALIVE : 0;
          mem_mark(caller + w);
        }
      }
      id = caller;
      int32_t type = rng.pick({kC, kC, kA});
      int32_t got;
      ASSERT_TRUE(same_as_literal(lit, type, &got)) << "scene " << scene << " call " << c << " type " << type;
      calls++;
      hits += got != 0;
    }
    fast_mode = false;
  }
  EXPECT_GT(hits, calls / 40);  // sparse scenes: hits come from what moves near the caller
  for (int64_t k : changes) EXPECT_GT(k, 30);
}

}  // namespace
