// String values in mem: a value below 256 (unsigned) is a single character,
// anything else the word address of NUL-terminated bytes. Every read is
// bounded by the memory region and every write checked against it; a string
// that runs outside stops the program with a fault naming the instruction
// at ip - 1.
#pragma once
#include <cstddef>
#include <cstdint>

inline bool is_char_value(int32_t v) { return (uint32_t)v < 256; }

// Bytes of the string or character v (NUL-terminated). For a character the
// bytes live in buf. *len receives the length.
const uint8_t *str_bytes(int32_t v, uint8_t buf[2], size_t *len);
// Writable bytes of the string at word address a, checked for room for
// `room` bytes (including the NUL); a write into the code is noted.
uint8_t *str_dest(int32_t a, int64_t room);
// Length of a string value (1 for any character, 0 included).
int32_t str_length(int32_t v);

// The string instructions.
void str_set(int32_t dst, int32_t src);
void str_extend(int32_t s, int32_t index);
void str_append(int32_t dst, int32_t src);
int32_t str_concat(int32_t a, int32_t b);
int32_t str_minus(int32_t s, int32_t n);
void str_minus_set(int32_t s, int32_t n);
int str_compare(int32_t a, int32_t b);  // <0, 0, >0
