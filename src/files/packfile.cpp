// The packfile: search at start-up, entry reading and entry deletion.
#include "files/packfile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/lookup.h"
#include "vm/bytes.h"
#include "vm/mem.h"

const uint8_t PACK_MAGIC[7] = {'d', 'a', 't', 0x1A, 0x0D, 0x0A, 0x00};

char packfile[128];
PackEntry *packdir = nullptr;
int32_t npackfiles = 0;
uint8_t *packptr = nullptr;

// Deflate cannot expand data more than about 1032 times: a larger stated
// size marks a damaged directory and is refused before allocating it.
constexpr uint64_t MAX_INFLATE_RATIO = 1032;

uint32_t pack_signature(const int32_t header[9]) {
  uint32_t s = 0x2E5A4F58u;
  for (int i = 0; i < 9; i++) {
    uint32_t w = (uint32_t)header[i];
    if (i == HDR_PROG_FLAGS) w &= ~(0x80u | 0x200u | 0x400u);
    s = ((s << 7) | (s >> 25)) ^ w;
  }
  return s ^ (s >> 15);
}

bool pack_entry_name(const char *name, char out[PACK_NAME_BYTES]) {
  char tmp[FULL_MAX + 1];
  size_t n = strlen(name);
  memset(out, 0, PACK_NAME_BYTES);
  if (n > FULL_MAX) return false;
  memcpy(tmp, name, n + 1);
  slashes(tmp);
  SplitName s = split_name(tmp);
  if (s.base_len + s.ext_len == 0 || s.base_len + s.ext_len >= PACK_NAME_BYTES) return false;
  memcpy(out, s.base, s.base_len);
  memcpy(out + s.base_len, s.ext, s.ext_len);
  for (int i = 0; out[i]; i++) out[i] = (char)toupper((unsigned char)out[i]);
  return true;
}

static void decode_directory(const uint8_t *raw, int32_t count, PackEntry *out) {
  for (int32_t i = 0; i < count; i++) {
    const uint8_t *r = raw + (size_t)i * PACK_ENTRY_BYTES;
    memcpy(out[i].name, r, PACK_NAME_BYTES);
    out[i].offset = get_u32(r + 16);
    out[i].compressed = get_u32(r + 20);
    out[i].size = get_u32(r + 24);
  }
}

void packfile_reset() {
  free(packdir);
  packdir = nullptr;
  npackfiles = 0;
  packfile[0] = 0;
  free(packptr);
  packptr = nullptr;
}

static int regular_with_dot(const struct dirent *d) {
  if (!strchr(d->d_name, '.')) return 0;
  struct stat st;
  return stat(d->d_name, &st) == 0 && S_ISREG(st.st_mode);
}

// Examines one candidate. Returns 1 when it is the program's packfile (its
// directory is then kept), -1 when it is but its directory is unreadable
// (the search stops), 0 otherwise.
static int try_packfile(const char *name, uint32_t signature) {
  if (strlen(name) >= sizeof packfile) return 0;
  FILE *f = fopen(name, "rb");
  if (!f) return 0;
  uint8_t h[PACK_HEADER_BYTES];
  bool match = fread(h, 1, sizeof h, f) == sizeof h && memcmp(h, PACK_MAGIC, 7) == 0 &&
               (int32_t)get_u32(h + 20) > 0 &&
               (get_u32(h + 8) == signature || get_u32(h + 12) == signature || get_u32(h + 16) == signature);
  if (!match) {
    fclose(f);
    return 0;
  }
  int32_t count = (int32_t)get_u32(h + 20);
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  int result = -1;
  // A directory that cannot fit in the file is a short read: nothing is
  // allocated for it.
  if (size >= PACK_HEADER_BYTES && (uint64_t)count * PACK_ENTRY_BYTES <= (uint64_t)(size - PACK_HEADER_BYTES)) {
    size_t bytes = (size_t)count * PACK_ENTRY_BYTES;
    uint8_t *raw = static_cast<uint8_t *>(malloc(bytes));
    PackEntry *dir = static_cast<PackEntry *>(malloc((size_t)count * sizeof(PackEntry)));
    if (raw && dir && fseek(f, PACK_HEADER_BYTES, SEEK_SET) == 0 && fread(raw, 1, bytes, f) == bytes) {
      decode_directory(raw, count, dir);
      packdir = dir;
      dir = nullptr;
      npackfiles = count;
      strcpy(packfile, name);
      result = 1;
    }
    free(raw);
    free(dir);
  }
  fclose(f);
  return result;
}

void busca_packfile() {
  packfile_reset();
  uint32_t signature = pack_signature(mem);
  struct dirent **list = nullptr;
  int n = scandir(".", &list, regular_with_dot, alphasort);
  bool done = false;
  for (int i = 0; i < n; i++) {
    if (!done && try_packfile(list[i]->d_name, signature) != 0) done = true;
    free(list[i]);
  }
  free(list);
}

// Index of the first directory entry with that name; -1 when none.
static int32_t find_entry(const char *name) {
  char key[PACK_NAME_BYTES];
  if (!pack_entry_name(name, key)) return -1;
  for (int32_t i = 0; i < npackfiles; i++)
    if (strncmp(key, packdir[i].name, PACK_NAME_BYTES) == 0) return i;
  return -1;
}

int32_t read_packfile(char *name) {
  slashes(name);
  int32_t i = find_entry(name);
  if (i < 0) return -1;
  const PackEntry &en = packdir[i];
  FILE *f = fopen(packfile, "rb");
  if (!f) return -1;
  // The claimed lengths are checked against the file before anything is
  // allocated: data that runs past the end, or that could not inflate to
  // the stated size, is a damaged entry.
  long file_len = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  if (file_len < 0 || (uint64_t)en.offset + en.compressed > (uint64_t)file_len || en.size > 0x7FFFFFFFu ||
      (uint64_t)en.size > ((uint64_t)en.compressed + 64) * MAX_INFLATE_RATIO) {
    fclose(f);
    return -2;
  }
  uint8_t *data = static_cast<uint8_t *>(malloc((size_t)en.size + 1));
  uint8_t *packed = static_cast<uint8_t *>(malloc(en.compressed ? en.compressed : 1));
  bool read_ok = data && packed && fseek(f, (long)en.offset, SEEK_SET) == 0 &&
                 fread(packed, 1, en.compressed, f) == en.compressed;
  fclose(f);
  if (!read_ok) {
    free(data);
    free(packed);
    return -2;
  }
  uLongf out = en.size;
  int r = uncompress(data, &out, packed, en.compressed);
  free(packed);
  if (r != Z_OK || out != en.size) {
    free(data);
    return -2;
  }
  data[en.size] = 0;
  free(packptr);
  packptr = data;
  return (int32_t)en.size;
}

void packfile_del(const char *name) {
  int32_t i = find_entry(name);
  if (i < 0) return;
  FILE *f = fopen(packfile, "rb+");
  if (!f) return;
  packdir[i].name[0] = 0;
  size_t bytes = (size_t)npackfiles * PACK_ENTRY_BYTES;
  uint8_t *raw = static_cast<uint8_t *>(malloc(bytes));
  if (raw) {
    for (int32_t k = 0; k < npackfiles; k++) {
      uint8_t *r = raw + (size_t)k * PACK_ENTRY_BYTES;
      memcpy(r, packdir[k].name, PACK_NAME_BYTES);
      put_u32(r + 16, packdir[k].offset);
      put_u32(r + 20, packdir[k].compressed);
      put_u32(r + 24, packdir[k].size);
    }
    if (fseek(f, PACK_HEADER_BYTES, SEEK_SET) == 0) fwrite(raw, 1, bytes, f);
    free(raw);
  }
  fclose(f);
}
