// Geometry and trigonometry built-ins.
//
// Every library call below is the double-precision one, given explicitly
// double arguments: with <cmath> a float argument would select the float
// overload and change the results.
#include "services/geometry.h"

#include <cmath>
#include <cstdlib>

#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"

int32_t trunc_i32(double v) {
  if (v > -2147483649.0 && v < 2147483648.0) return (int32_t)v;
  return INT32_MIN;
}

// Angle in radians, rounded to single precision twice: the angle itself and
// the quotient.
static inline double radians(int32_t angle) {
  return (double)(float)((double)(float)angle / ANGLE_PER_RADIAN);
}

// trunc(single(f) * single(scale)) with the product in single precision.
static inline int32_t scaled(double f, int32_t scale) {
  float product = (float)f * (float)scale;
  return trunc_i32(product);
}

static inline int32_t wrap_neg(int32_t v) { return (int32_t)(0u - (uint32_t)v); }
static inline int32_t wrap_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static inline int32_t wrap_sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }

int32_t get_distx(int32_t angle, int32_t distance) { return scaled(cos(radians(angle)), distance); }

int32_t get_disty(int32_t angle, int32_t distance) {
  return wrap_neg(scaled(sin(radians(angle)), distance));
}

// Angle of the vector (dx, dy), dy already pointing up the screen.
static int32_t vector_angle(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return 0;
  return trunc_i32((double)(float)atan2((double)dy, (double)dx) * ANGLE_PER_RADIAN);
}

// Length of (dx, dy): halves both until |dx| + |dy| <= 45999 so that the sum
// of squares fits 32 bits, then scales the root back.
static int32_t vector_length(int32_t dx, int32_t dy) {
  double f = 1;
  while (std::llabs((int64_t)dx) + std::llabs((int64_t)dy) > 45999) {
    dx /= 2;
    dy /= 2;
    f *= 2;
  }
  int32_t sum = dx * dx + dy * dy;
  return trunc_i32(f * sqrt((double)sum));
}

int32_t point_angle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return vector_angle(wrap_sub(x1, x0), wrap_sub(y0, y1));
}

int32_t point_dist(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return vector_length(wrap_sub(x1, x0), wrap_sub(y0, y1));
}

// Word w of the process block at `block`; a block that does not lie inside
// memory stops the program.
static int32_t &proc_word(int32_t block, int w) {
  int64_t a = (int64_t)block + w;
  if (!mem_word_ok(a)) vm_fault("Process block outside memory at address", block, ip - 1);
  return mem[a];
}

static void _get_distx() { ret(2, get_distx(arg(2, 0), arg(2, 1))); }
static void _get_disty() { ret(2, get_disty(arg(2, 0), arg(2, 1))); }

// get_angle and get_dist read the target's raw x and y words whatever the
// block holds; only a block outside memory is refused.
static void get_angle() {
  int32_t target = arg(1, 0);
  int32_t tx = proc_word(target, P_X), ty = proc_word(target, P_Y);
  ret(1, point_angle(proc_word(id, P_X), proc_word(id, P_Y), tx, ty));
}

static void get_dist() {
  int32_t target = arg(1, 0);
  int32_t tx = proc_word(target, P_X), ty = proc_word(target, P_Y);
  ret(1, point_dist(proc_word(id, P_X), proc_word(id, P_Y), tx, ty));
}

static void fget_dist() { ret(4, point_dist(arg(4, 0), arg(4, 1), arg(4, 2), arg(4, 3))); }
static void fget_angle() { ret(4, point_angle(arg(4, 0), arg(4, 1), arg(4, 2), arg(4, 3))); }

static void move_caller(int32_t angle, int32_t distance) {
  if (proc_word(id, P_COORD_TYPE) == 3) return;
  int32_t &x = proc_word(id, P_X);
  int32_t &y = proc_word(id, P_Y);
  x = wrap_add(x, get_distx(angle, distance));
  y = wrap_add(y, get_disty(angle, distance));
  mem_mark(&x - mem);
  mem_mark(&y - mem);
}

static void advance() {
  int32_t distance = arg(1, 0);
  move_caller(proc_word(id, P_ANGLE), distance);
  ret(1, 0);
}

static void x_advance() {
  move_caller(arg(2, 0), arg(2, 1));
  ret(2, 0);
}

static void near_angle() {
  // 64-bit arithmetic: the window target +- 180000 and the turn may pass the
  // 32-bit range for extreme arguments; the result wraps back to 32 bits.
  int64_t angle = arg(3, 0), target = arg(3, 1), step = arg(3, 2);
  if (angle < target - 180000) angle += (target - 180000 - angle + 359999) / 360000 * 360000;
  if (angle > target + 180000) angle -= (angle - target - 180000 + 359999) / 360000 * 360000;
  int64_t s = step < 0 ? -step : step;
  if (angle < target) {
    angle += s;
    if (angle > target) angle = target;
  } else {
    angle -= s;
    if (angle < target) angle = target;
  }
  ret(3, (int32_t)(uint32_t)(uint64_t)angle);
}

static void _sqrt() {
  int64_t v = arg(1, 0);
  ret(1, trunc_i32(sqrt((double)(v < 0 ? -v : v))));
}

// base multiplied by itself exponent - 1 times, wrapping in 32 bits; taken by
// squaring, which gives the same value modulo 2^32.
static void _pow() {
  int32_t base = arg(2, 0), exponent = arg(2, 1);
  uint32_t result = 0;
  if (exponent >= 0) {
    result = 1;
    uint32_t b = (uint32_t)base;
    for (uint32_t n = (uint32_t)exponent; n; n >>= 1) {
      if (n & 1) result *= b;
      b *= b;
    }
  }
  ret(2, (int32_t)result);
}

static void _sin() { ret(1, scaled(sin(radians(arg(1, 0))), 1000)); }
static void _cos() { ret(1, scaled(cos(radians(arg(1, 0))), 1000)); }

static void _tan() {
  int64_t a = arg(1, 0);
  if (a > 179999) a -= (a - 179999 + 359999) / 360000 * 360000;
  if (a < -179999) a += (-179999 - a + 359999) / 360000 * 360000;
  int32_t r;
  if (a == 90000)
    r = INT32_MAX;
  else if (a == -90000)
    r = INT32_MIN;
  else
    r = scaled(tan(radians((int32_t)a)), 1000);
  ret(1, r);
}

// Angle of an inverse function of the ratio in thousandths: the ratio is
// divided in single precision, the angle rounded to single before scaling.
static int32_t inverse_angle(double (*fn)(double), int32_t ratio) {
  float q = (float)ratio / 1000.0f;
  return trunc_i32((double)(float)fn((double)q) * ANGLE_PER_RADIAN);
}

static void arc(double (*fn)(double)) {
  int32_t ratio = arg(1, 0);
  if (ratio < -1000 || ratio > 1000) {
    ret(1, 0);
    e(171);
    return;
  }
  ret(1, inverse_angle(fn, ratio));
}

static void _asin() { arc(asin); }
static void _acos() { arc(acos); }
static void _atan() { ret(1, inverse_angle(atan, arg(1, 0))); }

static void _atan2() {
  int32_t a = arg(2, 0), b = arg(2, 1);
  ret(2, trunc_i32((double)(float)atan2((double)(float)a, (double)(float)b) * ANGLE_PER_RADIAN));
}

void register_geometry_builtins() {
  static const BuiltinRow rows[] = {
      {bi_get_distx, _get_distx},
      {bi_get_disty, _get_disty},
      {bi_get_angle, get_angle},
      {bi_get_dist, get_dist},
      {bi_fget_dist, fget_dist},
      {bi_fget_angle, fget_angle},
      {bi_advance, advance},
      {bi_sqrt, _sqrt},
      {bi_pow, _pow},
      {bi_near_angle, near_angle},
      {bi_x_advance, x_advance},
      {bi_sin, _sin},
      {bi_cos, _cos},
      {bi_tan, _tan},
      {bi_asin, _asin},
      {bi_acos, _acos},
      {bi_atan, _atan},
      {bi_atan2, _atan2},
  };
  register_builtins(own_services, rows);
}
