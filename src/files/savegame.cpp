// Saved games: a range of the program's memory written to a file as it is,
// and read back over a range.
#include <sys/types.h>

#include <cstring>

#include "files/lookup.h"
#include "files/safe_write.h"
#include "files/userfiles.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/malloc.h"
#include "vm/mem.h"
#include "vm/trace.h"

// Longest file name the saved-game built-ins take.
constexpr size_t SAVE_NAME_CAP = 256;

// The range must start at word 9 or later and its bytes must end inside the
// program area (count units of any size, so a large unit cannot reach past
// it). A file that cannot be written completely answers 0 like one that
// cannot be created, and an old file of that name stays as it was.
static void _save() {
  int32_t name_value = arg(3, 0), offset = arg(3, 1), count = arg(3, 2);
  ret(3, 0);
  int64_t bytes = (int64_t)count * file_unit_size();
  if (offset < 9 || count < 0 || (int64_t)offset + count > imem_max ||
      4 * (int64_t)offset + bytes > 4 * (int64_t)imem_max)
    return e(122);
  char name[SAVE_NAME_CAP];
  SafeFile sf;
  if (!program_name(name_value, name, sizeof name) || !open_save_file(name, &sf)) return;
  safe_put(&sf, memb + 4 * (int64_t)offset, (size_t)bytes);
  if (safe_commit(&sf)) pila[sp] = name_value;
}

// The whole words of the file are read over the range (a partial last word
// is not). A short read is error 127 and answers 0.
static void _load() {
  int32_t name_value = arg(2, 0), offset = arg(2, 1);
  ret(2, 0);
  int32_t unit = file_unit_size();
  if (!capar(offset)) return e(125);
  char name[SAVE_NAME_CAP];
  if (!program_name(name_value, name, sizeof name)) return;
  trace("loading data from: %s\n", name);
  FILE *f = zox_open_file(name);
  if (!f) {
    trace("not found\n");
    return;
  }
  fseeko(f, 0, SEEK_END);
  int64_t words = (int64_t)ftello(f) / 4;
  fseeko(f, 0, SEEK_SET);
  if (words < 0 || !capar_write(offset, 4 * words)) {
    fclose(f);
    return e(125);
  }
  size_t units = (size_t)(4 * words / unit);
  size_t got = fread(memb + 4 * (int64_t)offset, (size_t)unit, units, f);
  fclose(f);
  if (got < units) return e(127);
  pila[sp] = name_value;
}

void register_savegame_builtins() {
  static const BuiltinRow rows[] = {
      {bi_save, _save},
      {bi_load, _load},
  };
  register_builtins(own_files, rows);
}
