#include "program_file.h"

#include <zlib.h>

#include <cstdio>

#include "vm/bytes.h"
#include "vm/mem.h"
#include "vm/trailer.h"

namespace zoxasm {

namespace {

// zlib never expands data by more than this ratio, so a larger image_len
// cannot come from the stream at hand: refuse it before allocating.
constexpr uint64_t MAX_INFLATE_RATIO = 1100;

}  // namespace

int header_offset(uint8_t code_byte) {
  if (code_byte == CODE_BYTE_SHORT) return 602;
  if (code_byte == CODE_BYTE_LONG) return 11984;
  return -1;
}

std::vector<uint8_t> build_program_file(const Assembly &a) {
  std::vector<uint8_t> out((size_t)header_offset(a.code_byte), 0);
  out[0] = 'Z';
  out[1] = 'X';
  out[2] = a.code_byte;
  for (int32_t h : a.header) append_u32(out, (uint32_t)h);

  std::vector<uint8_t> raw;
  raw.reserve(a.image.size() * 4);
  for (int32_t w : a.image) append_u32(raw, (uint32_t)w);
  uLongf packed_len = compressBound((uLong)raw.size());
  std::vector<uint8_t> packed(packed_len);
  // compress2 only fails for lack of room, which compressBound rules out.
  compress2(packed.data(), &packed_len, raw.data(), (uLong)raw.size(), Z_BEST_COMPRESSION);
  out.insert(out.end(), packed.begin(), packed.begin() + (long)packed_len);
  return out;
}

// Where the program file lies: behind a valid trailer, else the whole input.
static void locate(const std::vector<uint8_t> &bytes, ProgramFile &out) {
  out.offset = 0;
  out.length = bytes.size();
  GameTrailer t;
  if (parse_trailer_of(bytes, &t) != TRAILER_FOUND || t.program < 3) return;
  if (header_offset(bytes[t.program_start + 2]) < 0) return;
  out.appended = true;
  out.offset = (size_t)t.program_start;
  out.length = t.program;
  out.zip_length = t.zip;
}

bool read_program_file(const std::vector<uint8_t> &bytes, ProgramFile &out, std::string &error) {
  locate(bytes, out);
  const uint8_t *p = bytes.data() + out.offset;
  size_t len = out.length;
  if (len < 3) {
    error = "not a program file: only " + std::to_string(len) + " bytes";
    return false;
  }
  out.code_byte = p[2];
  int h = header_offset(out.code_byte);
  if (h < 0) {
    char hex[8];
    snprintf(hex, sizeof hex, "0x%02x", out.code_byte);
    error = std::string("not a program file: code byte ") + hex + " (expected 0x6a or 0x90)";
    return false;
  }
  if (len < (size_t)h + 40) {
    error = "truncated program file: the header ends at byte " + std::to_string(h + 40) + " but there are " +
            std::to_string(len) + " bytes";
    return false;
  }
  for (int i = 0; i < 10; i++) out.header[i] = (int32_t)get_u32(p + h + 4 * i);

  int64_t image_len = out.header[HDR_IMAGE_LEN];
  const uint8_t *packed = p + h + 40;
  size_t packed_len = len - (size_t)h - 40;
  if (packed_len == 0) {
    error = "truncated program file: nothing after the header";
    return false;
  }
  if (image_len <= 0 || image_len > 4 * IMEM_MAX_LIMIT ||
      (uint64_t)image_len > packed_len * MAX_INFLATE_RATIO + 1024) {
    error = "bad image_len " + std::to_string(image_len) + " for " + std::to_string(packed_len) +
            " compressed bytes";
    return false;
  }
  // One byte of spare room tells a longer stream (the room gets used) from a
  // cut-off one (zlib reports the missing end).
  std::vector<uint8_t> raw((size_t)image_len + 1);
  uLongf raw_len = (uLongf)raw.size();
  int z = uncompress(raw.data(), &raw_len, packed, (uLong)packed_len);
  if (z == Z_BUF_ERROR) {
    out.warnings.push_back("the image inflates to more than image_len bytes; the rest is ignored");
    raw_len = (uLongf)image_len;
  } else if (z != Z_OK) {
    error = std::string("the compressed image is damaged or truncated (zlib: ") + zError(z) + ")";
    return false;
  } else if ((int64_t)raw_len != image_len) {
    out.warnings.push_back("the image inflates to " + std::to_string(raw_len) + " bytes, image_len says " +
                           std::to_string(image_len));
  }
  raw.resize(((size_t)raw_len + 3) / 4 * 4, 0);
  out.image.resize(raw.size() / 4);
  for (size_t i = 0; i < out.image.size(); i++) out.image[i] = (int32_t)get_u32(&raw[4 * i]);
  return true;
}

}  // namespace zoxasm
