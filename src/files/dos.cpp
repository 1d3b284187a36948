// Directory search over scandir and fnmatch.
#include "files/dos.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "vm/trace.h"

char findmask[FINDMASK_BYTES];

// The scandir listing: each entry and the array itself are malloc'd, and dos_find_reset frees
// them.
static struct dirent **entries;  // the listing, alphabetical
static int num_entries, next_entry;
static int find_kind;
static char find_dir[PATH_MAX];  // the directory listed, "" for the current one

// Clearing the pointer and both counts makes a second call do nothing, so every search can start
// with it.
void dos_find_reset() {
  for (int i = 0; i < num_entries; i++) free(entries[i]);
  free(entries);
  entries = nullptr;
  num_entries = next_entry = 0;
}

// The mask was lowered by _dos_findfirst, so the match ignores ASCII case; names of 256 bytes or
// more never match.
bool findmask_matches(const char *name) {
  char lower[256];
  size_t n = strlen(name);
  if (n >= sizeof lower) return false;
  for (size_t i = 0; i <= n; i++) lower[i] = (char)tolower((unsigned char)name[i]);
  return fnmatch(findmask, lower, FNM_NOESCAPE) == 0;
}

// tm_year counts from 1900, so 80 is 1980 and 207 is 2107; a moment of 0 gives 1970, below 80,
// hence 1980-01-01.
void dos_date_time(int64_t t, uint16_t *date, uint16_t *time) {
  time_t tt = (time_t)t;
  struct tm tm;
  if (!localtime_r(&tt, &tm) || tm.tm_year < 80) {
    *date = 1 << 5 | 1;
    *time = 0;
    return;
  }
  if (tm.tm_year > 207) {
    *date = 127 << 9 | 12 << 5 | 31;
    *time = 23 << 11 | 59 << 5 | 29;
    return;
  }
  *date = (uint16_t)((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  *time = (uint16_t)(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

// Fills the record for an entry when it is one the search asks for.
static bool take(const char *name, find_t *rec) {
  // Only a second dot spares a name, so ".." itself is listed.
  if (name[0] == '.' && name[1] != '.') return false;  // hidden names, and "."
  char path[PATH_MAX];
  if (snprintf(path, sizeof path, "%s%s", find_dir, name) >= (int)sizeof path) return false;
  struct stat st;
  // Such a name gets size 0 and, since its time is 0, the date 1980-01-01.
  bool known = stat(path, &st) == 0;  // a name that vanished is taken as an empty file
  bool dir = known && S_ISDIR(st.st_mode);
  size_t n = strlen(name);
  if (n >= sizeof rec->name) return false;
  bool wanted;
  // FIND_DIRS ignores the mask's pattern apart from needing a "*" anywhere in it; FIND_NAMED takes
  // files and directories; every other kind takes files only.
  if (find_kind == FIND_DIRS)
    wanted = dir && strchr(findmask, '*');
  else if (find_kind == FIND_NAMED)
    wanted = findmask_matches(name);
  else
    wanted = !dir && findmask_matches(name);
  if (!wanted) return false;
  rec->attrib = dir ? ATTR_DIR : ATTR_FILE;
  rec->size = known && !dir ? (int64_t)st.st_size : 0;
  dos_date_time(known ? (int64_t)st.st_mtime : 0, &rec->wr_date, &rec->wr_time);
  memcpy(rec->name, name, n + 1);
  return true;
}

// At the end the listing is freed, so later calls also return 1 until a new _dos_findfirst.
unsigned _dos_findnext(find_t *rec) {
  while (next_entry < num_entries) {
    if (take(entries[next_entry++]->d_name, rec)) return 0;
  }
  dos_find_reset();
  return 1;
}

unsigned _dos_findfirst(const char *mask, int kind, find_t *rec) {
  trace("name is %s\n", mask);
  dos_find_reset();
  const char *slash = strrchr(mask, '/');
  size_t dir_len = slash ? (size_t)(slash - mask) + 1 : 0;
  const char *last = mask + dir_len;
  if (dir_len >= sizeof find_dir || strlen(last) >= sizeof findmask) return 1;
  memcpy(find_dir, mask, dir_len);
  find_dir[dir_len] = 0;
  for (size_t i = 0;; i++) {
    findmask[i] = (char)tolower((unsigned char)last[i]);
    if (!last[i]) break;
  }
  find_kind = kind;
  int n = scandir(dir_len ? find_dir : ".", &entries, nullptr, alphasort);
  if (n < 0) {
    entries = nullptr;
    return 1;
  }
  num_entries = n;
  return _dos_findnext(rec);
}

void dos_mkdir(const char *path) {
  trace("mkdir %s\n", path);
  // The result is ignored: an existing directory or a failure passes silently.
  mkdir(path, 0777);
}
