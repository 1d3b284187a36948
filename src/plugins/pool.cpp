// The export pool: named pointers shared by the engine and its plug-ins.
//
// Entries are kept oldest first in one growing array, which is the pool's
// newest-first list read backwards: a look-up searches from the newest
// entry, and a removal moves the newest entry into the freed place.
#include <cstdlib>
#include <cstring>

#include "plugins/plugins.h"

namespace {
struct Entry {
  char *name;  // the pool's own copy
  void *value;
};
Entry *entries;  // oldest first
int count, capacity;

int find(const char *name) {
  for (int i = count - 1; i >= 0; i--)
    if (strcmp(entries[i].name, name) == 0) return i;
  return -1;
}

// Frees entry i; the newest entry takes its place.
void remove_at(int i) {
  free(entries[i].name);
  entries[i] = entries[--count];
}
}  // namespace

int ZOX_export(const char *name, void *value) {
  if (!name || find(name) >= 0) return 0;
  if (count == capacity) {
    int grown = capacity ? 2 * capacity : 64;
    Entry *e = static_cast<Entry *>(realloc(entries, grown * sizeof(Entry)));
    if (!e) return 0;
    entries = e;
    capacity = grown;
  }
  char *copy = strdup(name);
  if (!copy) return 0;
  entries[count++] = Entry{copy, value};
  return 1;
}

void *ZOX_import(const char *name) {
  if (dll_error || !name) return nullptr;
  int i = find(name);
  return i < 0 ? nullptr : entries[i].value;
}

void ZOX_RemoveExport(const char *name) {
  int i = name ? find(name) : -1;
  if (i >= 0) remove_at(i);
}

int pool_size() { return count; }
const char *pool_name(int i) { return entries[i].name; }
void *pool_value(int i) { return entries[i].value; }

void pool_clear() {
  while (count) remove_at(count - 1);
}

void pool_forget(void *lib) {
  for (int i = count - 1; i >= 0; i--)
    if (points_into(entries[i].value, lib)) remove_at(i);
}
