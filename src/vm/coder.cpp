// Byte generator: 128 bytes of state seeded from a number and a key.
#include "vm/coder.h"

uint8_t seed_coder[128];

void init_rnd_coder(uint32_t n, const char *key) {
  for (int i = 0; i < 128; i++) seed_coder[i] = (uint8_t)(n >> (8 * (i % 4)));
  for (int i = 0; i < 127 && key[i]; i++) seed_coder[i] ^= (uint8_t)key[i];
  // Keeps the cursor below 128, so seed_coder[a] in rndb stays inside the array.
  seed_coder[127] &= 127;
  for (int i = 0; i < CODER_WARMUP; i++) rndb();
}

uint8_t rndb() {
  int a = seed_coder[127];
  int j = (a + seed_coder[a]) % 128;
  // Keeps the cursor off byte 127, so a step never overwrites it as an output slot; for example, a
  // = 100 with seed_coder[100] = 27 gives 127, which becomes 0.
  if (j == 127) j = 0;
  seed_coder[127] = (uint8_t)j;
  uint8_t v = (uint8_t)(a + seed_coder[j] + 1);
  seed_coder[j] = v;
  return v;
}

void coder_apply(uint8_t *data, size_t len) {
  for (size_t i = 0; i < len; i++) data[i] ^= rndb();
}
