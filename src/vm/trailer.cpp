/*
 * Decodes and encodes the ten-byte trailer that ends a one-file game. parse_trailer does every
 * check on the last ten bytes, and the other two readers only fetch those bytes, from a vector or
 * from an open file, before handing them to it.
 */
#include "vm/trailer.h"

#include "vm/bytes.h"

TrailerKind parse_trailer(const uint8_t *tail, uint64_t file_len, GameTrailer *out) {
  *out = GameTrailer();
  out->engine_end = file_len;
  if (!tail || file_len < TRAILER_BYTES || tail[8] != 'Q' || tail[9] != 'Z') return TRAILER_NONE;
  uint32_t program = get_u32(tail), zip = get_u32(tail + 4);
  if (program == 0) return TRAILER_NONE;
  out->program = program;
  out->zip = zip;
  // The sum is taken in 64 bits so that two lengths near the 32-bit limit cannot wrap. For
  // example, program 100 and zip 0 in a 1000-byte file give stored 110, program_start 890 and
  // zip_start 990.
  uint64_t stored = (uint64_t)program + zip + TRAILER_BYTES;
  if (stored > file_len) return TRAILER_OUTSIDE;
  out->program_start = file_len - stored;
  out->zip_start = out->program_start + program;
  out->engine_end = out->program_start;
  return TRAILER_FOUND;
}

TrailerKind parse_trailer_of(const std::vector<uint8_t> &file, GameTrailer *out) {
  const uint8_t *tail = file.size() >= TRAILER_BYTES ? file.data() + file.size() - TRAILER_BYTES : nullptr;
  return parse_trailer(tail, file.size(), out);
}

TrailerKind read_trailer(FILE *f, GameTrailer *out) {
  uint8_t tail[TRAILER_BYTES];
  // A failed seek, or a negative ftell, reaches parse_trailer as length 0 with no tail, which
  // gives TRAILER_NONE.
  if (fseek(f, 0, SEEK_END) != 0) return parse_trailer(nullptr, 0, out);
  long len = ftell(f);
  bool read = len >= (long)TRAILER_BYTES && fseek(f, len - (long)TRAILER_BYTES, SEEK_SET) == 0 &&
              fread(tail, 1, TRAILER_BYTES, f) == TRAILER_BYTES;
  return parse_trailer(read ? tail : nullptr, len < 0 ? 0 : (uint64_t)len, out);
}

void append_trailer(std::vector<uint8_t> &out, uint32_t program, uint32_t zip) {
  append_u32(out, program);
  append_u32(out, zip);
  out.push_back('Q');
  out.push_back('Z');
}
