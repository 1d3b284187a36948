// Archive lookup through minizip. The stock stdio file functions are
// wrapped so that the archive appears to minizip as a file of its own: its
// offset 0 is datastartpos inside the engine's file and its end lies 10
// bytes before that file's end (the trailer). Without an appended archive
// the window is the whole of "data.zox".
#include "files/archive.h"

#include <minizip/unzip.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "files/lookup.h"
#include "vm/trace.h"

int32_t datastartpos = 0;
char exebin[256];
uint8_t *zipptr = nullptr;

constexpr int TRAILER_BYTES = 10;
// Deflate expands at most about 1032 times; a member claiming more than
// that (relative to the whole archive) is damaged and is not allocated.
constexpr uint64_t MAX_INFLATE_RATIO = 1032;

// A window [start, end) of a file, as minizip sees it.
struct Window {
  zlib_filefunc64_def stock;  // the stdio functions being wrapped
  uint64_t start;
  uint64_t end;
  int64_t trailer;  // bytes after the window at the end of the file
  uint64_t pos;     // position inside the window
};

static voidpf ZCALLBACK window_open(voidpf opaque, const void *filename, int mode) {
  Window *w = static_cast<Window *>(opaque);
  voidpf stream = w->stock.zopen64_file(w->stock.opaque, filename, mode);
  if (!stream) return nullptr;
  if (w->stock.zseek64_file(w->stock.opaque, stream, 0, ZLIB_FILEFUNC_SEEK_END) != 0) {
    w->stock.zclose_file(w->stock.opaque, stream);
    return nullptr;
  }
  uint64_t size = w->stock.ztell64_file(w->stock.opaque, stream);
  if (size < w->start + (uint64_t)w->trailer) {
    w->stock.zclose_file(w->stock.opaque, stream);
    return nullptr;
  }
  w->end = size - (uint64_t)w->trailer;
  w->pos = 0;
  return stream;
}

static uLong ZCALLBACK window_read(voidpf opaque, voidpf stream, void *buf, uLong size) {
  Window *w = static_cast<Window *>(opaque);
  uint64_t left = w->end - w->start - w->pos;
  if (size > left) size = (uLong)left;
  if (size == 0) return 0;
  if (w->stock.zseek64_file(w->stock.opaque, stream, w->start + w->pos, ZLIB_FILEFUNC_SEEK_SET) != 0)
    return 0;
  uLong got = w->stock.zread_file(w->stock.opaque, stream, buf, size);
  w->pos += got;
  return got;
}

static uLong ZCALLBACK window_write(voidpf, voidpf, const void *, uLong) { return 0; }

static ZPOS64_T ZCALLBACK window_tell(voidpf opaque, voidpf) {
  return static_cast<Window *>(opaque)->pos;
}

static long ZCALLBACK window_seek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
  Window *w = static_cast<Window *>(opaque);
  uint64_t length = w->end - w->start;
  uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? w->pos
                  : origin == ZLIB_FILEFUNC_SEEK_END ? length
                                                      : 0;
  // minizip passes negative distances from the end as wrapped values.
  uint64_t to = base + offset;
  if (to > length) return -1;
  w->pos = to;
  return 0;
}

static int ZCALLBACK window_close(voidpf opaque, voidpf stream) {
  Window *w = static_cast<Window *>(opaque);
  return w->stock.zclose_file(w->stock.opaque, stream);
}

static int ZCALLBACK window_error(voidpf opaque, voidpf stream) {
  Window *w = static_cast<Window *>(opaque);
  return w->stock.zerror_file(w->stock.opaque, stream);
}

// Opens the archive: the engine's own file when data is appended to it,
// else "data.zox". Null when there is none.
static unzFile open_archive(Window *w, zlib_filefunc64_def *funcs) {
  fill_fopen64_filefunc(&w->stock);
  const char *path = datastartpos != 0 ? exebin : "data.zox";
  w->start = datastartpos != 0 ? (uint64_t)datastartpos : 0;
  w->trailer = datastartpos != 0 ? TRAILER_BYTES : 0;
  w->end = 0;
  w->pos = 0;
  funcs->zopen64_file = window_open;
  funcs->zread_file = window_read;
  funcs->zwrite_file = window_write;
  funcs->ztell64_file = window_tell;
  funcs->zseek64_file = window_seek;
  funcs->zclose_file = window_close;
  funcs->zerror_file = window_error;
  funcs->opaque = w;
  unzFile zip = unzOpen2_64(path, funcs);
  trace("loaded zip: %lx %s %d\n", (unsigned long)(uintptr_t)zip, exebin, datastartpos);
  return zip;
}

// Reads the current member whole. Returns its length, or -1 when it is
// damaged or memory is short.
static int64_t read_member(unzFile zip, uint64_t archive_bytes, uint8_t **out) {
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return -1;
  uint64_t size = info.uncompressed_size;
  if (size > 0x7FFFFFFF || size > (archive_bytes + 64) * MAX_INFLATE_RATIO) return -1;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return -1;
  uint8_t *buf = static_cast<uint8_t *>(malloc((size_t)size + 1));
  int64_t got = 0;
  bool ok = buf != nullptr;
  while (ok && (uint64_t)got < size) {
    int n = unzReadCurrentFile(zip, buf + got, (unsigned)(size - (uint64_t)got));
    if (n <= 0) ok = false;
    else got += n;
  }
  // Closing checks the CRC once the whole member was read.
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  if (!ok) {
    free(buf);
    return -1;
  }
  buf[got] = 0;
  *out = buf;
  return got;
}

int32_t zoxz_open_file(const char *member) {
  trace("zoxz open file: [%s]\n", member);
  Window w;
  zlib_filefunc64_def funcs;
  unzFile zip = open_archive(&w, &funcs);
  trace("Looking for %s\n", member);
  if (!zip) return 0;
  int32_t result = 0;
  if (unzGoToFirstFile(zip) == UNZ_OK && unzLocateFile(zip, member, 2) == UNZ_OK) {
    trace("FOUND IT!\n");
    uint8_t *data = nullptr;
    int64_t n = read_member(zip, w.end - w.start, &data);
    if (n >= 0) {
      free(zipptr);
      zipptr = data;
      result = (int32_t)n;
      trace("Read %d of %d byte\n", result, result);
    }
  }
  unzClose(zip);
  return result;
}

FILE *memz_open_file(char *name) {
  slashes(name);
  SplitName s = split_name(name);
  char member[FULL_MAX + 2];
  if (s.base_len + s.ext_len > FULL_MAX) return nullptr;
  memcpy(member, s.base, s.base_len);
  memcpy(member + s.base_len, s.ext, s.ext_len);
  member[s.base_len + s.ext_len] = 0;
  int32_t n = zoxz_open_file(member);
  if (n == 0) {
    char prefixed[2 * FULL_MAX + 4];
    size_t e = s.ext_len > 1 ? s.ext_len : 0;  // "E/" or nothing
    if (e) {
      memcpy(prefixed, s.ext + 1, e - 1);
      prefixed[e - 1] = '/';
    }
    memcpy(prefixed + e, member, s.base_len + s.ext_len + 1);
    for (char *c = prefixed; *c; c++) *c = (char)tolower((unsigned char)*c);
    n = zoxz_open_file(prefixed);
  }
  if (n == 0) return nullptr;
  trace("zipptr %lx, len: %d\n", (unsigned long)(uintptr_t)zipptr, n);
  return fmemopen(zipptr, (size_t)n, "rb");
}
