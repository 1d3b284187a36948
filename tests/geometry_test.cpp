// Geometry, trigonometry and random-number built-ins: exact values.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "services/geometry.h"
#include "services/random.h"
#include "support/vm_fixture.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"

namespace {

// Pins exact results of the geometry, trigonometry and random built-ins, each run through the
// fixture's call with its argument list. Angles are in thousandths of a degree with y growing down
// the screen, so 90000 points up, and sines, cosines and ratios are scaled by 1000, so sin(30000)
// is 500. kMin and kMax feed the extremes, where the results show wrapping or saturation.
// Process-relative built-ins read the block at kCaller, and the tests set its fields directly in
// mem at the block address plus an offset such as P_X.
constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;

class GeometryBuiltins : public VmFixture {
 protected:
  // The base SetUp runs first, then both built-in groups are registered, before any test calls
  // them.
  void SetUp() override {
    VmFixture::SetUp();
    register_geometry_builtins();
    register_random_builtins();
    id = kCaller;
  }
  // Places a process block's position.
  void place(int32_t block, int32_t x, int32_t y) {
    // Writes straight into the block's P_X and P_Y words, where the built-ins read them back.
    mem[block + P_X] = x;
    mem[block + P_Y] = y;
  }
  // Block addresses in mem: the caller's own block, and a second one 100 words later for the
  // built-ins that measure to a process.
  static constexpr int32_t kCaller = 5001, kOther = 5101;
};

// One table row: the built-in's arguments in order and its expected result; EXPECT_TABLE picks the
// call by args.size(), passing four for any size beyond three.
struct Case {
  std::vector<int32_t> args;
  int32_t expected;
};

// Runs one built-in over a table of argument lists.
#define EXPECT_TABLE(code, ...)                                                  \
  for (const Case &c : std::vector<Case>{__VA_ARGS__}) {                          \
    int32_t got;                                                                  \
    switch (c.args.size()) {                                                      \
      case 1: got = call(code, {c.args[0]}); break;                               \
      case 2: got = call(code, {c.args[0], c.args[1]}); break;                    \
      case 3: got = call(code, {c.args[0], c.args[1], c.args[2]}); break;         \
      default: got = call(code, {c.args[0], c.args[1], c.args[2], c.args[3]}); \
    }                                                                             \
    std::string where = #code "(";                                               \
    for (int32_t a : c.args) where += std::to_string(a) + ",";                   \
    EXPECT_EQ(got, c.expected) << where << ")";                                   \
  }

// get_distx and get_disty take (angle, distance) and give the x part and the negated y part,
// truncated toward zero: 30000 with 1000 gives 866 and -500, and 123456 with -777 gives cos
// 123.456° ≈ -0.552 times -777 ≈ 428.8, so 428.
TEST_F(GeometryBuiltins, ComponentsOfADistance) {
  // Along 90000 the single-precision cosine is a tiny negative number: 0, and
  // the move goes up the screen.
  EXPECT_TABLE(bi_get_distx, {{90000, 100}, 0}, {{45000, 100}, 70}, {{0, 100}, 100},
               {{180000, 100}, -100}, {{270000, 100}, 0}, {{30000, 1000}, 866},
               {{-45000, kMax}, 1518500224}, {{123456, -777}, 428}, {{359999, 50000}, 50000},
               {{0, kMax}, kMin});  // 2^31 after rounding: out of range
  EXPECT_TABLE(bi_get_disty, {{90000, 100}, -100}, {{45000, 100}, -70}, {{0, 100}, 0},
               {{270000, 100}, 100}, {{30000, 1000}, -500}, {{-45000, kMax}, 1518500224},
               {{123456, -777}, 648}, {{270000, kMax}, kMin});
}

TEST_F(GeometryBuiltins, AngleAndDistanceBetweenPoints) {
  // fget_angle(x1, y1, x2, y2) measures from the first point to the second with y pointing down:
  // (3, -4) lies up and to the right, atan(4/3) = 53.13°, so 53130; equal points give 0.
  EXPECT_TABLE(bi_fget_angle, {{0, 0, 0, -10}, 90000}, {{0, 0, 0, 10}, -90000},
               {{0, 0, -10, 0}, 180000}, {{0, 0, 10, 0}, 0}, {{0, 0, 3, -4}, 53130},
               {{7, 7, 7, 7}, 0}, {{5, 5, -100, 200}, -118300},
               {{kMin, 0, kMax, 0}, 180000});  // the x difference wraps to -1
  // fget_dist truncates: (3, 4) gives 5, and kMin to kMax wraps both differences to -1, so sqrt(2)
  // ≈ 1.41 gives 1.
  EXPECT_TABLE(bi_fget_dist, {{0, 0, 3, 4}, 5}, {{0, 0, 100000, 0}, 100000}, {{4, 4, 4, 4}, 0},
               {{10, 10, -30000, 40000}, 49998}, {{0, 0, 99999, 99999}, 141410},
               {{0, 0, 46000, 1}, 46000}, {{kMin, kMin, kMax, kMax}, 1});
}

// P_RESOLUTION is 10 on both blocks, yet the results come from the raw positions: (103, 104) seen
// from (100, 100) gives distance 5 and angle -53130, not a tenth of them.
TEST_F(GeometryBuiltins, AngleAndDistanceToAProcessUseRawPositions) {
  place(kCaller, 100, 100);
  mem[kCaller + P_RESOLUTION] = mem[kOther + P_RESOLUTION] = 10;
  struct {
    int32_t x, y, angle, dist;
  } cases[] = {{100, 50, 90000, 50}, {100, 150, -90000, 50}, {40, 100, 180000, 60},
               {103, 104, -53130, 5}, {100, 100, 0, 0}};
  for (auto c : cases) {
    place(kOther, c.x, c.y);
    EXPECT_EQ(call(bi_get_angle, {kOther}), c.angle) << c.x << "," << c.y;
    EXPECT_EQ(call(bi_get_dist, {kOther}), c.dist) << c.x << "," << c.y;
  }
}

// A block address of -1001 lies outside mem: the built-in prints "outside memory" and ends the
// program with EngineExit instead of reading there.
TEST_F(GeometryBuiltins, ProcessOutsideMemoryStopsTheProgram) {
  for (Builtin code : {bi_get_angle, bi_get_dist}) {
    testing::internal::CaptureStdout();
    EXPECT_THROW(call(code, {-1001}), EngineExit);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("outside memory"), std::string::npos);
    sp = 0;
  }
}

// advance(distance) moves along the block's P_ANGLE, x_advance(angle, distance) along its own
// angle; both return 0. From (1000, 1000) at 45000, a distance of 100 moves 70 each way, giving
// (1070, 930).
TEST_F(GeometryBuiltins, AdvanceMovesAlongTheAngle) {
  struct {
    Builtin code;
    std::vector<int32_t> args;
    int32_t angle, coord_type, x, y;
  } cases[] = {
      {bi_advance, {100}, 45000, 0, 1070, 930},
      {bi_advance, {100}, 90000, 1, 1000, 900},
      {bi_advance, {-100}, 0, 2, 900, 1000},
      {bi_advance, {100}, 45000, 3, 1000, 1000},  // coordinates of type 3 never move
      {bi_x_advance, {270000, 100}, 0, 0, 1000, 1100},
      {bi_x_advance, {180000, 50}, 90000, 0, 950, 1000},  // the angle word is not used
      {bi_x_advance, {45000, 100}, 0, 3, 1000, 1000},
  };
  for (auto &c : cases) {
    place(kCaller, 1000, 1000);
    mem[kCaller + P_ANGLE] = c.angle;
    mem[kCaller + P_COORD_TYPE] = c.coord_type;
    int32_t r = c.args.size() == 1 ? call(c.code, {c.args[0]}) : call(c.code, {c.args[0], c.args[1]});
    EXPECT_EQ(r, 0);
    EXPECT_EQ(mem[kCaller + P_X], c.x) << c.code << " angle " << c.angle;
    EXPECT_EQ(mem[kCaller + P_Y], c.y) << c.code << " angle " << c.angle;
  }
  // kMax plus a step of 1 along angle 0 wraps to kMin rather than saturating.
  place(kCaller, kMax, 0);  // positions wrap
  mem[kCaller + P_COORD_TYPE] = 0;
  call(bi_x_advance, {0, 1});
  EXPECT_EQ(mem[kCaller + P_X], kMin);
}

// near_angle(angle, target, step) shifts the angle by whole turns of 360000 to lie within half a
// turn of the target, then moves it by at most |step|: 10000 toward 350000 becomes 370000, minus
// 5000 is 365000, and a step of -1000 acts as 1000.
TEST_F(GeometryBuiltins, NearAngleTurnsTheShortWayAndStopsAtTheTarget) {
  EXPECT_TABLE(bi_near_angle,
               {{350000, 10000, 5000}, -5000},  // taken as -10000, not brought back
               {{0, 3000, 5000}, 3000}, {{10000, 350000, 5000}, 365000},
               {{0, 3000, -1000}, 1000}, {{90000, 90000, 5}, 90000}, {{720000, 0, 1}, 0},
               {{kMin, kMax, 0}, 2147316352}, {{kMin, kMax, 1000000}, kMax},
               {{kMax, kMin, kMin}, kMin});
}

// sqrt uses the magnitude and truncates, so 15 gives 3 and kMin gives 46340; pow wraps modulo
// 2^32, so 10^10 = 10000000000 leaves 1410065408, a negative exponent gives 0, and both 0 and -3
// to the power 0 give 1.
TEST_F(GeometryBuiltins, SquareRootAndPower) {
  EXPECT_TABLE(bi_sqrt, {{16}, 4}, {{-16}, 4}, {{15}, 3}, {{0}, 0}, {{kMin}, 46340},
               {{kMax}, 46340});
  EXPECT_TABLE(bi_pow, {{2, 31}, kMin}, {{5, -1}, 0}, {{0, 0}, 1}, {{-3, 0}, 1}, {{3, 40}, 689956897},
               {{-2, 3}, -8}, {{10, 9}, 1000000000}, {{10, 10}, 1410065408},
               {{7, kMax}, -1227133513}, {{-1, 2147483646}, 1});
}

// Results are scaled by 1000 and truncated, so 45000 gives 707; tan at ±90000 and ±270000
// saturates to kMax or kMin.
TEST_F(GeometryBuiltins, SineCosineTangent) {
  EXPECT_TABLE(bi_sin, {{0}, 0}, {{30000}, 500}, {{45000}, 707}, {{90000}, 1000}, {{180000}, 0},
               {{-90000}, -1000}, {{360000}, 0}, {{1}, 0}, {{123456789}, -394});
  EXPECT_TABLE(bi_cos, {{0}, 1000}, {{30000}, 866}, {{90000}, 0}, {{180000}, -1000},
               {{123456789}, 919});
  EXPECT_TABLE(bi_tan, {{0}, 0}, {{45000}, 1000}, {{90000}, kMax}, {{-90000}, kMin},
               {{270000}, kMin}, {{-270000}, kMax}, {{89999}, 57208064}, {{135000}, -1000},
               {{180000}, 0}, {{-180000}, 0}, {{kMax}, 8981}, {{kMin}, -8983});
}

// The inverse functions take a ratio times 1000 and return thousandths of a degree; 707 is not
// exactly √2/2, so asin gives 44991 and acos 45008. atan2 takes (y, x), so (1000, -1000) gives
// 135000.
TEST_F(GeometryBuiltins, InverseFunctions) {
  EXPECT_TABLE(bi_asin, {{-1000}, -90000}, {{-500}, -30000}, {{0}, 0}, {{707}, 44991},
               {{1000}, 90000});
  EXPECT_TABLE(bi_acos, {{-1000}, 180000}, {{-500}, 120000}, {{0}, 90000}, {{707}, 45008},
               {{1000}, 0});
  EXPECT_TABLE(bi_atan, {{1000}, 45000}, {{-500}, -26565}, {{707}, 35260}, {{1001}, 45028},
               {{-5000}, -78690}, {{kMax}, 89999});
  EXPECT_TABLE(bi_atan2, {{1, 1}, 45000}, {{0, -1}, 180000}, {{-1, 0}, -90000}, {{0, 0}, 0},
               {{1000, -1000}, 135000}, {{kMax, 1}, 90000});
}

// asin and acos accept ratios from -1000 to 1000 only: outside that range the output starts with
// "Error 171 (asin)" or "Error 171 (acos)" and EngineExit is thrown, while with ignore_errors set
// the call returns 0.
TEST_F(GeometryBuiltins, ArcOfARatioOutOfRangeIsError171) {
  for (Builtin code : {bi_asin, bi_acos}) {
    for (int32_t ratio : {1001, -1001, kMin}) {
      testing::internal::CaptureStdout();
      EXPECT_THROW(call(code, {ratio}), EngineExit);
      std::string out = testing::internal::GetCapturedStdout();
      EXPECT_EQ(out.rfind("Error 171 (" + std::string(code == bi_asin ? "asin" : "acos") + ")", 0), 0u)
          << out;
      sp = 0;
      ignore_errors = true;
      EXPECT_EQ(call(code, {ratio}), 0);
      ignore_errors = false;
      sp = 0;
    }
  }
}

// rand_seed returns its seed, and the same seed replays the same draws; the full-range and
// ±2000000000 draws are pinned as well.
TEST_F(GeometryBuiltins, SeededSequencesArePinned) {
  EXPECT_EQ(call(bi_rand_seed, {1234}), 1234);
  std::vector<int32_t> got;
  for (int i = 0; i < 8; i++) got.push_back(call(bi_rand, {0, 999}));
  EXPECT_EQ(got, (std::vector<int32_t>{922, 634, 283, 433, 776, 757, 87, 925}));
  got.clear();
  call(bi_rand_seed, {1234});
  for (int i = 0; i < 3; i++) got.push_back(call(bi_rand, {kMin, kMax}));
  for (int i = 0; i < 3; i++) got.push_back(call(bi_rand, {-2000000000, 2000000000}));
  EXPECT_EQ(got, (std::vector<int32_t>{911696922, 1691905634, 925207283, -1728258452, -1768665224,
                                       -1946570718}));
  // A negative seed starts from its top byte taken mod 128 as the cursor.
  got.clear();
  EXPECT_EQ(call(bi_rand_seed, {-1}), -1);
  for (int i = 0; i < 4; i++) got.push_back(call(bi_rand, {0, 999}));
  EXPECT_EQ(got, (std::vector<int32_t>{330, 664, 576, 720}));
  // init_rnd(0) followed by _random pins the lower-level entry points directly.
  init_rnd(0);
  EXPECT_EQ(_random(0, 999), 229);
  EXPECT_EQ(_random(0, 999), 103);
}

TEST_F(GeometryBuiltins, RandBoundsAndStepCount) {
  // Reversed bounds are exchanged; a one-value range still takes four steps.
  call(bi_rand_seed, {77});
  int32_t a = call(bi_rand, {10, 1});
  int32_t a_next = call(bi_rand, {0, 999});
  call(bi_rand_seed, {77});
  EXPECT_EQ(call(bi_rand, {1, 10}), a);
  call(bi_rand_seed, {77});
  EXPECT_EQ(call(bi_rand, {5, 5}), 5);
  EXPECT_EQ(call(bi_rand, {0, 999}), a_next);
  call(bi_rand_seed, {77});
  // Four rnd() steps leave the generator where one rand call left it, so the next draw matches
  // a_next.
  for (int i = 0; i < 4; i++) rnd();
  EXPECT_EQ(call(bi_rand, {0, 999}), a_next);

  // 6000 draws of -3..2 must stay in range and reach all six values, while each full-range draw
  // stays non-negative.
  std::set<int32_t> faces;
  for (int i = 0; i < 6000; i++) {
    int32_t v = call(bi_rand, {-3, 2});
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 2);
    faces.insert(v);
    ASSERT_GE(call(bi_rand, {kMin, kMax}), 0);  // the full range gives v itself
    int32_t wide = call(bi_rand, {-2000000000, 2000000000});
    ASSERT_GE(wide, -2000000000);
    ASSERT_LE(wide, 2000000000);
    sp = 0;
  }
  EXPECT_EQ(faces.size(), 6u);
}

}  // namespace
