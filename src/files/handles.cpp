// File handles: fopen, fclose, fread, fwrite, fseek, ftell, filelength.
// Buffers are word addresses of the program's memory, checked as one range
// before any byte moves.
#include <sys/types.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "files/lookup.h"
#include "files/packfile.h"
#include "files/userfiles.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/malloc.h"
#include "vm/mem.h"
#include "vm/strvalue.h"

FILE *tabfiles[MAX_FILES];

int32_t file_unit_size() {
  if (mem[W_FILE_UNIT_SIZE] <= 0) mem[W_FILE_UNIT_SIZE] = 1;
  return mem[W_FILE_UNIT_SIZE];
}

int32_t to_units(int64_t bytes, int32_t unit) {
  int64_t u = bytes >= 0 ? (bytes + unit - 1) / unit : -((-bytes) / unit);
  return u > INT32_MAX ? INT32_MAX : (int32_t)u;
}

void tabfiles_reset() {
  for (FILE *&f : tabfiles) {
    if (f) fclose(f);
    f = nullptr;
  }
}

// The stream of an open handle, or null after error 170.
static FILE *handle_file(int32_t h) {
  if (h >= 1 && h <= 2 * MAX_FILES - 1 && (h & 1) && tabfiles[h / 2]) return tabfiles[h / 2];
  e(170);
  return nullptr;
}

static void _fopen() {
  int32_t name_value = arg(2, 0), mode_value = arg(2, 1);
  ret(2, 0);
  uint8_t buf[2];
  size_t len;
  const uint8_t *m = str_bytes(mode_value, buf, &len);
  if (strspn(reinterpret_cast<const char *>(m), "rwa+") < len) e(166);
  char mode[16];
  if (len > sizeof mode - 2) len = sizeof mode - 2;
  memcpy(mode, m, len);
  strcpy(mode + len, "b");
  char name[FULL_MAX + 1];
  if (!program_name(name_value, name, sizeof name) || !name[0]) return;
  packfile_del(name);
  // The name, E/name, base.ext, E/base.ext; no case variants.
  char paths[NAME_VARIANTS][FULL_MAX + 1];
  name_variants(name, paths);
  FILE *f = nullptr;
  for (int v : {0, 1, 3, 6}) {
    if (paths[v][0] && (f = fopen(paths[v], mode))) break;
  }
  if (!f) {
    if (errno == EMFILE || errno == ENFILE) e(169);
    return;
  }
  for (int i = 0; i < MAX_FILES; i++) {
    if (!tabfiles[i]) {
      tabfiles[i] = f;
      pila[sp] = 2 * i + 1;
      return;
    }
  }
  fclose(f);
  e(169);
}

// fclose(0) closes every handle (their data reaches the files) and answers 0.
static void _fclose() {
  int32_t h = arg(1, 0);
  ret(1, 0);
  if (h == 0) return tabfiles_reset();
  if (h < 1 || h > 2 * MAX_FILES - 1 || !(h & 1)) return;
  FILE *f = handle_file(h);
  if (!f) return;
  tabfiles[h / 2] = nullptr;
  pila[sp] = fclose(f) == 0;
}

// The common start of fread/fwrite(buffer, count, handle): leaves result 0
// and gives the open file, with the buffer's bytes and their count, or null
// (after raising `range_error` when the buffer is not valid data for all
// `count` units, as `check` says: capar_write for a buffer read into).
static FILE *transfer(int range_error, bool (*check)(int32_t, int64_t), uint8_t **at, int64_t *bytes) {
  int32_t buffer = arg(3, 0), count = arg(3, 1), h = arg(3, 2);
  ret(3, 0);
  FILE *f = handle_file(h);
  if (!f) return nullptr;
  *bytes = (int64_t)count * file_unit_size();
  if (count < 0 || !check(buffer, *bytes)) {
    e(range_error);
    return nullptr;
  }
  *at = memb + 4 * (int64_t)buffer;
  return f;
}

static void _fread() {
  uint8_t *at;
  int64_t bytes;
  FILE *f = transfer(125, capar_write, &at, &bytes);
  if (!f) return;
  size_t got = fread(at, 1, (size_t)bytes, f);
  // A partial last unit counts as read; its missing bytes become 0.
  if (to_units((int64_t)got, file_unit_size()) < bytes / file_unit_size()) return e(127);
  memset(at + got, 0, (size_t)bytes - got);
  pila[sp] = 1;
}

static void _fwrite() {
  uint8_t *at;
  int64_t bytes;
  FILE *f = transfer(122, capar_range, &at, &bytes);
  if (!f) return;
  if (fwrite(at, 1, (size_t)bytes, f) != (size_t)bytes) return e(124);
  pila[sp] = 1;
}

static void _fseek() {
  int32_t h = arg(3, 0), position = arg(3, 1), origin = arg(3, 2);
  ret(3, 0);
  FILE *f = handle_file(h);
  if (f) fseeko(f, (off_t)position * file_unit_size(), origin);
}

static void _ftell() {
  FILE *f = handle_file(arg(1, 0));
  ret(1, f ? to_units((int64_t)ftello(f), file_unit_size()) : 0);
}

static void _filelength() {
  FILE *f = handle_file(arg(1, 0));
  int64_t length = 0;
  if (f) {
    off_t at = ftello(f);
    fseeko(f, 0, SEEK_END);
    length = (int64_t)ftello(f);
    fseeko(f, at, SEEK_SET);
  }
  ret(1, f ? to_units(length, file_unit_size()) : 0);
}

void register_handle_builtins() {
  static const BuiltinRow rows[] = {
      {bi_fopen, _fopen},
      {bi_fclose, _fclose},
      {bi_fread, _fread},
      {bi_fwrite, _fwrite},
      {bi_fseek, _fseek},
      {bi_ftell, _ftell},
      {bi_filelength, _filelength},
  };
  register_builtins(own_files, rows);
}
