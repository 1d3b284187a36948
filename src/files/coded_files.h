// Enciphered and compressed files: their signatures and the in-memory
// transforms behind encode_file, decode_file, compress_file and
// uncompress_file.
//
// Enciphered file: "dj!" 1A 0D 0A FF 00, then the content XORed with the
// byte generator seeded with (content length + CODER_OFFSET_FILE) and the key.
// Compressed file: "zx!" 1A 0D 0A FF 00, the content's length (32 bits,
// little-endian), then the content as one zlib stream.
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/parse.h"

extern const uint8_t ENCODED_SIGNATURE[8];
extern const uint8_t COMPRESSED_SIGNATURE[8];

enum CodedStatus {
  CODED_OK,         // the new content is a followed by b
  CODED_UNCHANGED,  // the file is left as it is (already in that form, or no gain)
  CODED_FAILED,     // memory is short or the stream is damaged (error 100)
};
struct CodedResult {
  CodedStatus status;
  const uint8_t *a = nullptr;
  size_t na = 0;
  const uint8_t *b = nullptr;
  size_t nb = 0;
};

// A compressed file's fields. Refused: no signature (PARSE_WRONG_KIND),
// shorter than its length field (PARSE_TRUNCATED), or a length the stream
// could never inflate to (PARSE_BAD_SIZE).
struct CompressedLayout {
  uint32_t length;        // of the content
  const uint8_t *stream;  // the zlib stream
  size_t stream_len;
};
bool parse_compressed(const uint8_t *bytes, size_t len, CompressedLayout *out, ParseWhy *why);

// Mode 1 enciphers, 0 deciphers, in place in data.
CodedResult encode_bytes(int mode, uint8_t *data, size_t len, const char *key);
// Mode 1 compresses, 0 inflates. The new content lives in head (12 bytes)
// and in a buffer returned in *owned, which the caller frees (also on
// failure). Inflating insists on exactly the stored length.
CodedResult compress_bytes(int mode, const uint8_t *data, size_t len, uint8_t head[12], uint8_t **owned);

// The temporary name of a file being rewritten: its directory, its name up
// to the first dot, then the suffix ("dj!" or "ZX!").
void coded_temp_name(const char *path, const char *suffix, char *out, size_t cap);
