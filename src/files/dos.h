// The old-style directory search the file, encode and compress built-ins sit
// on, over POSIX: a listing of one directory in alphabetical order, walked
// entry by entry with a mask and a kind.
//
// The directory listed is the mask's own directory part ("sub/*.dat" lists
// sub/), the current directory when it has none; the mask's last part is
// matched against the names.
#pragma once
#include <cstdint>

constexpr uint8_t ATTR_FILE = 0;
constexpr uint8_t ATTR_DIR = 16;

// Kinds of search.
constexpr int FIND_FILES = 0;  // files whose names match the mask
constexpr int FIND_ALL_FILES = 6;  // the same (used to delete files)
constexpr int FIND_DIRS = 16;  // every directory, when the mask holds a "*"
constexpr int FIND_NAMED = 22;  // files and directories whose names match

constexpr int FINDMASK_BYTES = 255;

struct find_t {
  uint8_t attrib;    // ATTR_DIR or ATTR_FILE
  uint16_t wr_time;  // last write, DOS format: hour << 11 | minute << 5 | second / 2
  uint16_t wr_date;  // last write, DOS format: (year - 1980) << 9 | month << 5 | day
  int64_t size;      // bytes
  char name[256];    // the entry's name, without directory
};

extern char findmask[FINDMASK_BYTES];  // the mask's last part, lower case

// Starts a search; 0 when an entry was found (in rec), 1 otherwise.
unsigned _dos_findfirst(const char *mask, int kind, find_t *rec);
// The next entry of the same search, same result convention.
unsigned _dos_findnext(find_t *rec);
// Frees the listing of the last search.
void dos_find_reset();

// The DOS date and time of a moment, in local time; years before 1980 give
// 1980-01-01 00:00:00 and years after 2107 give 2107-12-31 23:59:58.
void dos_date_time(int64_t t, uint16_t *date, uint16_t *time);

// Whether an entry's name, in lower case, matches findmask (shell wildcards,
// backslash not special).
bool findmask_matches(const char *name);

// Creates a directory, reporting "mkdir %s" on standard output; an existing
// directory or a failure is not reported.
void dos_mkdir(const char *path);
