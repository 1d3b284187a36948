// Directory built-ins: get_dirinfo, get_fileinfo, chdir, mkdir, remove.
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "files/dos.h"
#include "files/lookup.h"
#include "files/userfiles.h"
#include "vm/builtins.h"
#include "vm/interp.h"
#include "vm/mem.h"

constexpr int DIRINFO_WORDS = 1026;
constexpr int MAX_LISTED = 1024;
constexpr int SLOT_BYTES = 16;

// Words of the fileinfo block.
enum FileinfoWord {
  FI_FULL_PATH = 1,
  FI_DRIVE = 65,
  FI_DIRECTORY = 67,
  FI_BASE_NAME = 132,
  FI_EXTENSION = 136,
  FI_SIZE = 138,
  FI_DAY = 139,
  FI_MONTH = 140,
  FI_YEAR = 141,
  FI_HOUR = 142,
  FI_MINUTE = 143,
  FI_SECOND = 144,
  FI_ATTRIBUTES = 145,
};
constexpr int FULL_PATH_BYTES = 256, DIRECTORY_BYTES = 256, BASE_NAME_BYTES = 12, EXTENSION_BYTES = 8;

// Longest name a directory built-in takes; longer ones find nothing.
constexpr size_t NAME_CAP = 1028;

// Copies at most cap - 1 bytes of s[0..n) into a zero-filled field of cap bytes.
static void put_field(uint8_t *field, size_t cap, const char *s, size_t n) {
  memset(field, 0, cap);
  memcpy(field, s, n < cap - 1 ? n : cap - 1);
}

static int slot_order(const void *a, const void *b) { return memcmp(a, b, SLOT_BYTES); }

static void _get_dirinfo() {
  int32_t mask_value = arg(2, 0), kind = arg(2, 1);
  ret(2, 0);
  memset(dirinfo, 0, DIRINFO_WORDS * 4);
  char mask[NAME_CAP];
  if (!program_name(mask_value, mask, sizeof mask)) return;
  int32_t first_slot = (int32_t)((filenames - memb) / 4);
  int n = 0;
  find_t rec;
  for (unsigned r = _dos_findfirst(mask, kind, &rec); r == 0 && n < MAX_LISTED; r = _dos_findnext(&rec)) {
    put_field(filenames + SLOT_BYTES * n, SLOT_BYTES, rec.name, strlen(rec.name));
    dirinfo[1 + n] = first_slot + n * (SLOT_BYTES / 4);
    n++;
  }
  dos_find_reset();
  // The name words keep pointing at slots 0, 1, 2..; the slots are sorted.
  qsort(filenames, (size_t)n, SLOT_BYTES, slot_order);
  dirinfo[0] = n;
  pila[sp] = n;
}

// The fields are filled from the name given (its directory part) and the
// entry found (its own name), in upper case. The drive is 0: names here
// never carry a drive letter.
static void _get_fileinfo() {
  int32_t name_value = arg(1, 0);
  ret(1, 0);
  char name[NAME_CAP];
  if (!program_name(name_value, name, sizeof name)) return;
  name[FULL_MAX] = 0;
  find_t rec;
  bool found = _dos_findfirst(name, FIND_NAMED, &rec) == 0;
  dos_find_reset();
  if (!found) return;
  char path[FULL_PATH_BYTES * 2];
  SplitName given = split_name(name);
  snprintf(path, sizeof path, "%.*s%s", (int)given.dir_len, name, rec.name);
  for (char *c = path; *c; c++) *c = (char)toupper((unsigned char)*c);
  SplitName s = split_name(path);
  uint8_t *info = reinterpret_cast<uint8_t *>(fileinfo);
  memset(fileinfo + 1, 0, 145 * 4);
  put_field(info + 4 * FI_FULL_PATH, FULL_PATH_BYTES, path, strlen(path));
  put_field(info + 4 * FI_DIRECTORY, DIRECTORY_BYTES, s.dir, s.dir_len);
  put_field(info + 4 * FI_BASE_NAME, BASE_NAME_BYTES, s.base, s.base_len);
  put_field(info + 4 * FI_EXTENSION, EXTENSION_BYTES, s.ext, s.ext_len);
  fileinfo[FI_DRIVE] = 0;
  fileinfo[FI_SIZE] = to_units(rec.size, file_unit_size());
  fileinfo[FI_DAY] = rec.wr_date & 31;
  fileinfo[FI_MONTH] = rec.wr_date >> 5 & 15;
  fileinfo[FI_YEAR] = (rec.wr_date >> 9) + 1980;
  fileinfo[FI_HOUR] = rec.wr_time >> 11;
  fileinfo[FI_MINUTE] = rec.wr_time >> 5 & 63;
  fileinfo[FI_SECOND] = (rec.wr_time & 31) * 2;
  fileinfo[FI_ATTRIBUTES] = rec.attrib;
  pila[sp] = 1;
}

static void zox_chdir() {
  char name[NAME_CAP];
  bool ok = program_name(arg(1, 0), name, sizeof name) && chdir(name) == 0;
  ret(1, ok);
}

// Every directory of the path is made, parent first.
static void _mkdir() {
  char name[NAME_CAP];
  bool ok = program_name(arg(1, 0), name, sizeof name);
  ret(1, 0);
  if (!ok || !name[0]) return;
  size_t n = strlen(name);
  if (name[n - 1] == '/') name[--n] = 0;
  for (size_t i = 1; i < n; i++) {
    if (name[i] != '/' || name[i - 1] == ':') continue;
    name[i] = 0;
    dos_mkdir(name);
    name[i] = '/';
  }
  if (n) dos_mkdir(name);
}

// Deletes the files, then the empty directories, whose names match the
// pattern, inside the directory the pattern names; never "." or "..".
static void _remove() {
  char pattern[NAME_CAP];
  bool ok = program_name(arg(1, 0), pattern, sizeof pattern);
  ret(1, 0);
  if (!ok) return;
  size_t dir_len = split_name(pattern).dir_len;
  char path[NAME_CAP + 256];
  find_t rec;
  for (unsigned r = _dos_findfirst(pattern, FIND_ALL_FILES, &rec); r == 0; r = _dos_findnext(&rec)) {
    snprintf(path, sizeof path, "%.*s%s", (int)dir_len, pattern, rec.name);
    remove(path);
  }
  for (unsigned r = _dos_findfirst(pattern, FIND_DIRS, &rec); r == 0; r = _dos_findnext(&rec)) {
    if (!findmask_matches(rec.name) || !strcmp(rec.name, ".") || !strcmp(rec.name, "..")) continue;
    snprintf(path, sizeof path, "%.*s%s", (int)dir_len, pattern, rec.name);
    rmdir(path);
  }
}

void register_directory_builtins() {
  static const BuiltinRow rows[] = {
      {bi_get_dirinfo, _get_dirinfo},
      {bi_get_fileinfo, _get_fileinfo},
      {bi_chdir, zox_chdir},
      {bi_mkdir, _mkdir},
      {bi_remove, _remove},
  };
  register_builtins(own_files, rows);
}
