// Integer geometry and trigonometry: angles in thousandths of a degree
// (360000 a full turn, counter-clockwise on screen), ratios in thousandths.
// The results are bit-exact: single-precision roundings are taken at fixed
// points and every conversion to an integer truncates toward zero.
#pragma once
#include <cstdint>

// Thousandths of a degree per radian (180000 / pi).
constexpr double ANGLE_PER_RADIAN = 57295.77951;

// x and y components of `distance` along `angle` (y in screen direction, so a
// positive angle gives a negative y).
int32_t get_distx(int32_t angle, int32_t distance);
int32_t get_disty(int32_t angle, int32_t distance);
// Angle and distance from (x0, y0) to (x1, y1).
int32_t point_angle(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t point_dist(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Truncation toward zero to 32 bits; NaN and values outside the range give
// -2147483648, as the x86-64 conversion instruction does.
int32_t trunc_i32(double v);

// get_distx .. get_dist, fget_dist, fget_angle, advance, x_advance,
// near_angle, sqrt, pow, sin .. atan2.
void register_geometry_builtins();
