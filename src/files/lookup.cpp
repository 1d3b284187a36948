// File lookup: the eight name variants, the archive fallback, the
// whole-resource reader shared by the loaders.
#include "files/lookup.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "files/archive.h"
#include "files/graphics.h"
#include "files/packfile.h"
#include "files/userfiles.h"
#include "vm/errors.h"
#include "vm/mem.h"
#include "vm/strvalue.h"
#include "vm/trace.h"

char full[FULL_MAX + 1];

// Example: "gfx/hero.map.bak" gives dir "gfx/" (4), base "hero" (4) and ext ".map.bak" (8),
// because the base ends at the first dot after the last slash.
SplitName split_name(const char *name) {
  SplitName s;
  const char *slash = strrchr(name, '/');
  s.dir = name;
  s.dir_len = slash ? (size_t)(slash - name) + 1 : 0;
  s.base = name + s.dir_len;
  const char *dot = strchr(s.base, '.');
  s.base_len = dot ? (size_t)(dot - s.base) : strlen(s.base);
  s.ext = s.base + s.base_len;
  s.ext_len = strlen(s.ext);
  return s;
}

void slashes(char *name) {
  for (; *name; name++)
    if (*name == '\\') *name = '/';
}

static void to_upper(char *s) {
  for (; *s; s++) *s = (char)toupper((unsigned char)*s);
}
static void to_lower(char *s) {
  for (; *s; s++) *s = (char)tolower((unsigned char)*s);
}

// Joins up to three parts into out; false (out empty) when they do not fit.
static bool join(char *out, const char *a, size_t na, const char *b, size_t nb, const char *c,
                 size_t nc) {
  if (na + nb + nc > FULL_MAX) {
    out[0] = 0;
    return false;
  }
  memcpy(out, a, na);
  memcpy(out + na, b, nb);
  memcpy(out + na + nb, c, nc);
  out[na + nb + nc] = 0;
  return true;
}

// "E/" for an extension ".E", "" for none.
static size_t ext_prefix(const SplitName &s, char *out) {
  // No extension, or a lone ".", gives no prefix; otherwise ".map" gives "map/" and length 4, the
  // same as ext_len.
  if (s.ext_len <= 1) return 0;
  memcpy(out, s.ext + 1, s.ext_len - 1);
  out[s.ext_len - 1] = '/';
  return s.ext_len;
}

// For "maps/a.fpg" the variants are, in order: "maps/a.fpg", "fpg/maps/a.fpg", "FPG/MAPS/A.FPG",
// "a.fpg", "A.FPG", "a.fpg", "fpg/a.fpg" and "fpg/a.fpg".
void name_variants(const char *name, char out[NAME_VARIANTS][FULL_MAX + 1]) {
  SplitName s = split_name(name);
  char prefix[FULL_MAX + 2];
  // An extension too long for prefix gets a length of FULL_MAX + 1, so every join that uses the
  // prefix refuses it and leaves that variant empty without reading prefix.
  size_t np = s.ext_len <= FULL_MAX ? ext_prefix(s, prefix) : FULL_MAX + 1;
  size_t nn = strlen(name);
  // A name that starts with "/" gets the extension without a second "/".
  size_t np_for_name = (np > 0 && name[0] == '/') ? np - 1 : np;
  join(out[0], name, nn, "", 0, "", 0);
  join(out[1], prefix, np_for_name, name, nn, "", 0);
  strcpy(out[2], out[1]);
  to_upper(out[2]);
  join(out[3], s.base, s.base_len, s.ext, s.ext_len, "", 0);
  strcpy(out[4], out[3]);
  to_upper(out[4]);
  strcpy(out[5], out[3]);
  to_lower(out[5]);
  join(out[6], prefix, np, s.base, s.base_len, s.ext, s.ext_len);
  strcpy(out[7], out[6]);
  to_lower(out[7]);
}

FILE *zox_open_file(char *name) {
  if (!name || !name[0]) return nullptr;
  trace("trying to load [%s]\n", name);
  slashes(name);
  full[0] = 0;
  if (strlen(name) <= FULL_MAX) {
    char paths[NAME_VARIANTS][FULL_MAX + 1];
    name_variants(name, paths);
    // The variants are tried in order and empty ones are skipped; on success full keeps the path
    // that opened.
    for (auto &path : paths) {
      if (!path[0]) continue;
      strcpy(full, path);
      FILE *f = fopen(full, "rb");
      if (f) return f;
    }
    // The archive is searched with the name itself, after its slashes have been normalised.
    FILE *f = memz_open_file(name);
    if (f) return f;
  }
  trace("failed to load %s\n", full);
  // Whatever was tried last is cleared, so an empty full always means that nothing was found.
  full[0] = 0;
  return nullptr;
}

bool program_name(int32_t value, char *out, size_t cap) {
  out[0] = 0;
  uint8_t buf[2];
  size_t len;
  const uint8_t *s = str_bytes(value, buf, &len);
  // A single-character value has no string in program memory to rewrite; its copy in out is
  // normalised by slashes below.
  if (!is_char_value(value)) {
    uint8_t *w = str_dest(value, (int64_t)len + 1);
    for (size_t i = 0; i < len; i++)
      if (w[i] == '\\') w[i] = '/';
  }
  // Both len bytes and the terminating zero must fit, which is why one character of cap is kept
  // back.
  if (len + 1 > cap) return false;
  memcpy(out, s, len);
  out[len] = 0;
  slashes(out);
  note_error_file(out);
  return true;
}

bool read_stream(FILE *f, uint8_t **data, size_t *len) {
  size_t cap = 4096, n = 0;
  if (fseek(f, 0, SEEK_END) == 0) {
    long size = ftell(f);
    // A failed ftell or an empty size keeps the 4096-byte start; every buffer is cap + 1 bytes, so
    // buf[n] below always fits.
    if (size > 0) cap = (size_t)size;
    fseek(f, 0, SEEK_SET);
  }
  uint8_t *buf = static_cast<uint8_t *>(malloc(cap + 1));
  // The size is a hint only: read until the stream ends.
  while (buf) {
    n += fread(buf + n, 1, cap - n, f);
    if (n < cap) break;
    // A full buffer might be exactly the stream, so one byte is probed. Example: hint 10 and 12
    // real bytes: n = 10, the probe gets byte 11, the buffer grows to 21, n = 11, cap = 20, and
    // the next fread stops at n = 12.
    int more = fgetc(f);
    if (more == EOF) break;
    uint8_t *grown = static_cast<uint8_t *>(realloc(buf, 2 * cap + 1));
    if (!grown) {
      free(buf);
      buf = nullptr;
      break;
    }
    buf = grown;
    buf[n++] = (uint8_t)more;
    cap *= 2;
  }
  fclose(f);
  if (!buf) return false;
  buf[n] = 0;
  *data = buf;
  *len = n;
  return true;
}

ResourceStatus read_resource(char *name, uint8_t **data, size_t *len) {
  if (npackfiles > 0) {
    // -1 means the packfile has no such entry (or cannot be opened), so the file system is tried;
    // 0 is an empty entry.
    int32_t n = read_packfile(name);
    if (n == -2) return RES_NO_MEMORY;
    if (n != -1) {
      if (n <= 0) return RES_PACK_FAILED;
      *data = packptr;
      *len = (size_t)n;
      // The caller now owns the buffer; clearing packptr keeps the next read_packfile from freeing
      // it.
      packptr = nullptr;
      return RES_OK;
    }
  }
  FILE *f = zox_open_file(name);
  if (!f) return RES_NOT_FOUND;
  return read_stream(f, data, len) ? RES_OK : RES_NO_MEMORY;
}

void files_reset() {
  graphics_init();
  tabfiles_reset();
  packfile_reset();
}

void register_files_builtins() {
  register_graphics_builtins();
  register_handle_builtins();
  register_directory_builtins();
  register_savegame_builtins();
  register_coded_file_builtins();
}
