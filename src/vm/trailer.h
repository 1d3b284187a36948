// The trailer of a one-file game: the engine's file, then the program file,
// an optional zip archive, then 10 bytes (program length, archive length,
// both 32-bit little-endian, then "QZ"). The engine reads it to find its
// program and the end of its own error texts; the tools read and write it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr size_t TRAILER_BYTES = 10;

enum TrailerKind {
  TRAILER_NONE,     // no "QZ", or a program length of 0: a plain file
  TRAILER_FOUND,    // a program (and maybe an archive) inside the file
  TRAILER_OUTSIDE,  // "QZ" with lengths that reach before the start of the file
};

struct GameTrailer {
  uint32_t program = 0, zip = 0;  // the stored lengths
  uint64_t program_start = 0;     // offset of the program file
  uint64_t zip_start = 0;         // offset of the archive (right after the program)
  uint64_t engine_end = 0;        // where the engine's own bytes end
};

// Reads the last 10 bytes of a file of file_len bytes (tail = null or
// file_len < 10: no trailer). Offsets are filled for TRAILER_FOUND only;
// engine_end is file_len otherwise.
TrailerKind parse_trailer(const uint8_t *tail, uint64_t file_len, GameTrailer *out);
// The same on a file held whole in memory.
TrailerKind parse_trailer_of(const std::vector<uint8_t> &file, GameTrailer *out);
// The same read from the end of an open file (its position is left anywhere).
TrailerKind read_trailer(FILE *f, GameTrailer *out);
// Appends the trailer for a program of `program` bytes and an archive of `zip` bytes.
void append_trailer(std::vector<uint8_t> &out, uint32_t program, uint32_t zip);
