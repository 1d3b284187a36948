// Little-endian byte readers and writers, and overflow-checked size
// arithmetic, for every file the engine, the tools and the tests read or
// write. Header only and free of any other part of the engine, so that every
// layer may use it. Fields are read byte by byte: a record may sit at any
// offset of a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

inline uint32_t get_u16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
inline int32_t get_s16(const uint8_t *p) { return (int16_t)get_u16(p); }
inline uint32_t get_u32(const uint8_t *p) { return get_u16(p) | get_u16(p + 2) << 16; }
inline int32_t get_s32(const uint8_t *p) { return (int32_t)get_u32(p); }

inline void put_u16(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
inline void put_u32(uint8_t *p, uint32_t v) {
  put_u16(p, v & 0xFFFF);
  put_u16(p + 2, v >> 16);
}

// Writers that append to a growing file.
inline void append_u16(std::vector<uint8_t> &out, uint32_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
inline void append_u32(std::vector<uint8_t> &out, uint32_t v) {
  append_u16(out, v & 0xFFFF);
  append_u16(out, v >> 16);
}

// Whether n bytes starting at `at` lie inside a buffer of len bytes, without
// overflowing whatever the values.
inline bool bytes_fit(size_t len, uint64_t at, uint64_t n) { return at <= len && n <= len - at; }

// a * b + c, false when it does not fit in 64 bits. File sizes are summed
// with this so that a hostile field can never wrap a check around.
inline bool size_mad(uint64_t a, uint64_t b, uint64_t c, uint64_t *out) {
  uint64_t p;
  return !__builtin_mul_overflow(a, b, &p) && !__builtin_add_overflow(p, c, out);
}
