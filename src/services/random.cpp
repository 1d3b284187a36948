// The random generator and its built-ins.
#include "services/random.h"


#include "vm/builtins.h"
#include "vm/strings.h"

uint8_t seed[128];

uint8_t rnd() {
  // The cursor is always 0..126 after a step; the mask only matters for a
  // state that did not come from init_rnd.
  int j = seed[127] & 127;
  int i = (j + seed[j]) % 128;
  if (i == 127) i = 0;
  seed[127] = (uint8_t)i;
  seed[i] = (uint8_t)(j + seed[i] + 1);
  return seed[i];
}

void init_rnd(int32_t n) {
  uint32_t u = (uint32_t)n;
  for (int k = 0; k < 128; k++) seed[k] = (uint8_t)(u >> (8 * (k % 4)));
  // Byte 127 is the cursor and gets the top byte of n. A negative seed puts
  // 128..255 there, an index outside the pool: the cursor is taken mod 128,
  // so seed n < 0 starts from cursor (n >> 24) & 127. Non-negative seeds are
  // unaffected.
  seed[127] &= 127;
  for (int k = 0; k < 2048; k++) rnd();
}

int32_t _random(int32_t low, int32_t high) {
  if (high < low) {
    int32_t t = low;
    low = high;
    high = t;
  }
  uint32_t b1 = rnd(), b2 = rnd(), b3 = rnd(), b4 = rnd();
  int32_t v = (int32_t)(((b1 & 127) << 24) | (b2 << 16) | (b3 << 8) | b4);
  if (low < -2147483640 && high > 2147483640) return v;
  // The span wraps in 32 bits (a span of 2^31 or more comes out negative);
  // the remainder keeps the sign of v, which is never negative.
  int32_t span = (int32_t)((uint32_t)high - (uint32_t)low + 1u);
  int32_t r = span == 0 ? v : v % span;  // span 0 needs the full range, handled above
  return (int32_t)((uint32_t)low + (uint32_t)r);
}

static void zoxrandom() { ret(2, _random(arg(2, 0), arg(2, 1))); }

static void rand_seed() {
  int32_t n = arg(1, 0);
  init_rnd(n);
  ret(1, n);
}

void register_random_builtins() {
  static const BuiltinRow rows[] = {
      {bi_rand, zoxrandom},
      {bi_rand_seed, rand_seed},
  };
  register_builtins(own_services, rows);
  sort_random_byte = rnd;  // sort shuffles with the same sequence
}
