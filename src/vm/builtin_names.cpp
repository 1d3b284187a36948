// Names of the 166 built-in functions, indexed by code. Used in error lines
// and by the assembler and disassembler.
#include "vm/builtins.h"

#include <cstring>

const char *const fname[NUM_BUILTINS] = {
#define ZOX_BI_NAME(code, ident, name, args, owner, state) name,
    ZOX_BUILTINS(ZOX_BI_NAME)
#undef ZOX_BI_NAME
};

int builtin_by_name(const char *name) {
  for (int i = 0; i < NUM_BUILTINS; i++) {
    if (strcmp(fname[i], name) == 0) return i;
    // A double name answers to either half ("load_map/pcx": load_map, load_pcx).
    const char *slash = strchr(fname[i], '/');
    if (!slash) continue;
    size_t stem = strcspn(fname[i], "_") + 1;  // "load_"
    size_t first = (size_t)(slash - fname[i]);
    if (strlen(name) == first && strncmp(name, fname[i], first) == 0) return i;
    if (strncmp(name, fname[i], stem) == 0 && strcmp(name + stem, slash + 1) == 0) return i;
  }
  return -1;
}
