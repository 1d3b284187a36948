// encode_file, decode_file, compress_file and uncompress_file: every file a
// pattern names is read whole, transformed in memory, and replaced through a
// temporary file, so a failure at any point leaves the old file intact.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "files/coded_files.h"
#include "files/dos.h"
#include "files/lookup.h"
#include "files/safe_write.h"
#include "files/userfiles.h"
#include "vm/builtins.h"
#include "vm/bytes.h"
#include "vm/coder.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/strvalue.h"

const uint8_t ENCODED_SIGNATURE[8] = {'d', 'j', '!', 0x1A, 0x0D, 0x0A, 0xFF, 0x00};
const uint8_t COMPRESSED_SIGNATURE[8] = {'z', 'x', '!', 0x1A, 0x0D, 0x0A, 0xFF, 0x00};

constexpr int ERR_NO_MEMORY = 100, ERR_FILE = 105, ERR_SHORT_READ = 127;
// Deflate never makes more than 1032 bytes of one byte of its stream.
constexpr uint64_t MAX_INFLATE_RATIO = 1032;

// Reads a whole file into a malloc'd buffer. 0, or the error: 105 when it
// cannot be opened, 100 when memory is short, 127 when it reads short.
static int read_whole(const char *path, uint8_t **data, size_t *len) {
  FILE *f = fopen(path, "rb");
  struct stat st;
  if (!f) return ERR_FILE;
  if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    fclose(f);
    return ERR_FILE;
  }
  *len = (size_t)st.st_size;
  *data = static_cast<uint8_t *>(malloc(*len ? *len : 1));
  if (!*data) {
    fclose(f);
    return ERR_NO_MEMORY;
  }
  bool whole = fread(*data, 1, *len, f) == *len;
  fclose(f);
  if (whole) return 0;
  free(*data);
  return ERR_SHORT_READ;
}

void coded_temp_name(const char *path, const char *suffix, char *out, size_t cap) {
  SplitName s = split_name(path);
  snprintf(out, cap, "%.*s%s", (int)(s.dir_len + s.base_len), path, suffix);
}

static bool has_signature(const uint8_t *data, size_t len, const uint8_t signature[8]) {
  return len >= 8 && memcmp(data, signature, 8) == 0;
}

CodedResult encode_bytes(int mode, uint8_t *data, size_t len, const char *key) {
  if (has_signature(data, len, ENCODED_SIGNATURE) == (mode == 1)) return {CODED_UNCHANGED};
  uint8_t *body = mode == 1 ? data : data + 8;
  size_t n = mode == 1 ? len : len - 8;
  init_rnd_coder((uint32_t)(n + CODER_OFFSET_FILE), key);
  coder_apply(body, n);
  if (mode == 1) return {CODED_OK, ENCODED_SIGNATURE, 8, body, n};
  return {CODED_OK, body, n};
}

CodedResult compress_bytes(int mode, const uint8_t *data, size_t len, uint8_t head[12], uint8_t **owned) {
  *owned = nullptr;
  if (mode == 1) {
    if (has_signature(data, len, COMPRESSED_SIGNATURE) || len > UINT32_MAX) return {CODED_UNCHANGED};
    uLongf size = len + len / 100 + 256;
    *owned = static_cast<uint8_t *>(malloc(size));
    if (!*owned || compress(*owned, &size, data, len) != Z_OK) return {CODED_FAILED};
    if ((int64_t)size >= (int64_t)len - 12) return {CODED_UNCHANGED};  // no gain
    memcpy(head, COMPRESSED_SIGNATURE, 8);
    put_u32(head + 8, (uint32_t)len);
    return {CODED_OK, head, 12, *owned, size};
  }
  CompressedLayout z;
  ParseWhy why;
  if (!parse_compressed(data, len, &z, &why)) return {why.fault == PARSE_WRONG_KIND ? CODED_UNCHANGED : CODED_FAILED};
  // The stream must inflate to exactly the stored length.
  *owned = static_cast<uint8_t *>(malloc(z.length ? z.length : 1));
  uLongf got = z.length;
  if (!*owned || uncompress(*owned, &got, z.stream, z.stream_len) != Z_OK || got != z.length) return {CODED_FAILED};
  return {CODED_OK, *owned, z.length};
}

bool parse_compressed(const uint8_t *bytes, size_t len, CompressedLayout *out, ParseWhy *why) {
  if (!has_signature(bytes, len, COMPRESSED_SIGNATURE)) return parse_fail(why, PARSE_WRONG_KIND, "no compressed-file signature");
  if (!bytes_fit(len, 8, 4)) return parse_fail(why, PARSE_TRUNCATED, "no room for the length");
  out->length = get_u32(bytes + 8);
  out->stream = bytes + 12;
  out->stream_len = len - 12;
  if (out->length > MAX_INFLATE_RATIO * out->stream_len)
    return parse_fail(why, PARSE_BAD_SIZE, "a length the stream cannot inflate to");
  return true;
}

// One file: 0, or the error number that failed it.
static int code_file(int mode, bool compressing, const char *path, const char *key) {
  uint8_t *data, *owned = nullptr, head[12];
  size_t len;
  int err = read_whole(path, &data, &len);
  if (err) return err;
  CodedResult r = compressing ? compress_bytes(mode, data, len, head, &owned) : encode_bytes(mode, data, len, key);
  if (r.status == CODED_OK) {
    char temp[PATH_MAX];
    coded_temp_name(path, compressing ? "ZX!" : "dj!", temp, sizeof temp);
    if (!safe_write_file(path, r.a, r.na, r.b, r.nb, temp)) err = ERR_FILE;
  }
  if (r.status == CODED_FAILED) err = ERR_NO_MEMORY;
  free(owned);
  free(data);
  return err;
}

// Every file the pattern names (in the pattern's own directory); a failure
// makes the result 0, is reported, and the next file is processed.
static void each_file(int nargs, int mode, bool compressing) {
  int32_t pattern_value = arg(nargs, 0), key_value = nargs > 1 ? arg(nargs, 1) : 0;
  ret(nargs, 1);
  char key[128] = "";
  if (nargs > 1) {
    uint8_t buf[2];
    size_t n;
    const uint8_t *k = str_bytes(key_value, buf, &n);
    memcpy(key, k, n < sizeof key - 1 ? n : sizeof key - 1);
  }
  char pattern[PATH_MAX];
  if (!program_name(pattern_value, pattern, sizeof pattern)) return;
  size_t dir_len = split_name(pattern).dir_len;
  char path[PATH_MAX + 256];
  find_t rec;
  for (unsigned r = _dos_findfirst(pattern, FIND_FILES, &rec); r == 0; r = _dos_findnext(&rec)) {
    snprintf(path, sizeof path, "%.*s%s", (int)dir_len, pattern, rec.name);
    int err = code_file(mode, compressing, path, key);
    if (!err) continue;
    pila[sp] = 0;
    e(err);
  }
}

static void encode_file() { each_file(2, 1, false); }
static void decode_file() { each_file(2, 0, false); }
static void compress_file() { each_file(1, 1, true); }
static void uncompress_file() { each_file(1, 0, true); }

void register_coded_file_builtins() {
  static const BuiltinRow rows[] = {
      {bi_encode_file, encode_file},
      {bi_decode_file, decode_file},
      {bi_compress_file, compress_file},
      {bi_uncompress_file, uncompress_file},
  };
  register_builtins(own_files, rows);
}
