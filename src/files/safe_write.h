// Whole-file writes that never lose the old file: the new content goes to a
// temporary file in the target's directory, is flushed and synced, and only
// then is renamed over the target. On any failure the temporary file is
// removed and the target is left exactly as it was.
//
// Also the output-file rule shared by save, save_map and save_pcx.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>

struct SafeFile {
  int fd;                 // the temporary file, open for writing
  bool failed;            // a write was refused
  char target[PATH_MAX];  // the file to replace
  char temp[PATH_MAX];    // the temporary file
};

extern bool safe_write_sync;  // sync the data before the rename (benchmarks time it apart)
// Fault injection for tests: the writer accepts this many more bytes, then
// every write fails as on a full disk (-1: no limit).
extern int64_t safe_write_limit;
// Fault injection for tests: called just before the rename; a non-zero
// errno it returns makes the rename fail with it.
extern int (*safe_write_before_rename)(const SafeFile *sf);

// Opens the temporary file that will replace `target`. It is named
// `temp_name` when that is given and no such file exists, else a hidden
// unique name beside the target. False when no file can be created there.
bool safe_begin(SafeFile *sf, const char *target, const char *temp_name = nullptr);
// Flushes, syncs and closes the temporary file and renames it over the
// target. False when anything failed: the temporary file is then removed and
// the target untouched.
bool safe_commit(SafeFile *sf);
// Appends bytes to the temporary file; false (and the commit will fail)
// when they cannot all be written.
bool safe_put(SafeFile *sf, const void *data, size_t n);
// Closes and removes the temporary file.
void safe_abort(SafeFile *sf);
// The whole file in one call: `n` bytes of `data`, or a second piece after
// the first (either may be empty).
bool safe_write_file(const char *target, const void *a, size_t na, const void *b = nullptr, size_t nb = 0,
                     const char *temp_name = nullptr);

// The output-file rule for files the program writes: the packed copy of the
// name is deleted from the packfile; the file goes into the directory named
// after its extension when it can be created there, else into the current
// directory (the name's own directory part is not used). Begins the safe
// write there; false when neither place takes a file or the name does not
// fit. The name's backslashes become slashes in place.
bool open_save_file(char *name, SafeFile *sf);
