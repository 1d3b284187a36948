// Finding a resource by name: the file system with its eight name variants,
// then the zip archive; the packfile in front of both for the loaders.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int FULL_MAX = 144;  // longest path `full` holds
constexpr int NAME_VARIANTS = 8;

extern char full[FULL_MAX + 1];  // the last path tried by zox_open_file; empty when nothing was found

// Name decomposition: dir = up to and including the last "/"; base = after
// it up to the first "."; ext = from that "." to the end ("" when none).
struct SplitName {
  const char *dir;
  size_t dir_len;
  const char *base;
  size_t base_len;
  const char *ext;  // dot included
  size_t ext_len;
};
SplitName split_name(const char *name);

// Every backslash of a name becomes a slash.
void slashes(char *name);
// The eight paths zox_open_file tries for a name, in order. A path that
// would not fit in FULL_MAX characters is left empty (it is never tried).
void name_variants(const char *name, char out[NAME_VARIANTS][FULL_MAX + 1]);

// Opens a resource for reading: the name (its backslashes become slashes
// in place), then its variants, then the archive. Null when not found; a
// name longer than FULL_MAX characters is never found.
FILE *zox_open_file(char *name);

// A file name given by the program (string address or single character):
// its backslashes become slashes in the program's string, and the text is
// copied into out. False, with out empty, when it does not fit in cap - 1
// characters.
bool program_name(int32_t value, char *out, size_t cap);

// Reading a whole resource: the packfile first (when one was found), else
// zox_open_file. On RES_OK *data is a malloc'd buffer of *len bytes (plus
// one spare zero byte) that the caller frees.
enum ResourceStatus {
  RES_OK = 0,
  RES_NOT_FOUND = 1,  // the loader's "not found" error
  RES_NO_MEMORY = 2,  // error 100: no memory, or a packfile entry that does not inflate
  RES_PACK_FAILED = 3,  // error 200: an empty packfile entry
};
ResourceStatus read_resource(char *name, uint8_t **data, size_t *len);
// Reads an open stream to its end into a malloc'd buffer (plus one spare
// zero byte) and closes it. False when memory is short.
bool read_stream(FILE *f, uint8_t **data, size_t *len);

// The resources' first state: an empty graphic table, no open files, no
// packfile (start-up then searches the current directory for one).
void files_reset();
// The graphic built-ins (load_fpg, unload_fpg, load_map, unload_map,
// new_map, load_screen, save_map, save_pcx).
void register_files_builtins();
