// The key-driven byte generator used to encipher data (the encode built-ins)
// and to decipher the engine's error-text block.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int CODER_WARMUP = 64;              // steps discarded after seeding
constexpr uint32_t CODER_OFFSET_MEMORY = 0x5a17;  // added to the word count by encode
constexpr uint32_t CODER_OFFSET_FILE = 0x1d3b;    // added to the byte count by encode_file
// Key of the enciphered error-text block.
constexpr const char TEXT_BLOCK_KEY[] = "zoxp";

extern uint8_t seed_coder[128];  // the state; byte 127 is the cursor

void init_rnd_coder(uint32_t n, const char *key);
uint8_t rndb();
// XORs `len` bytes with the generator's next outputs.
void coder_apply(uint8_t *data, size_t len);
// Registers the encode built-in (a range of words enciphered in place).
void register_encode_builtin();
