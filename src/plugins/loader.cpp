// Loading and unloading plug-in libraries with the platform's dynamic loader,
// their entry points, and the registration of their functions.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/dos.h"
#include "plugins/plugins.h"
#include "vm/interp.h"
#include "vm/strvalue.h"
#include "vm/trace.h"

const char *dll_error;
void *pe[MAX_PLUGINS];
int32_t nDLL;
int32_t nExt;
register_function COM_export = CMP_export;

constexpr int NAME_CUT = 255;  // characters of a name that form the path

static const char *const NO_ENTRY = "Couldn't find ZOX entrypoint";
static const char *const NO_LIBRARY = "Couldn't find ZOX zoxlibrary";

// Each entry point is looked up by three names, in this order.
static const char *const MAIN_NAMES[] = {"zoxmain", "_zoxmain", "W?zoxmain"};
static const char *const LIBRARY_NAMES[] = {"zoxlibrary", "_zoxlibrary", "W?zoxlibrary"};
static const char *const END_NAMES[] = {"zoxend", "_zoxend", "W?zoxend"};

using import_function = void *(*)(const char *name);
using export_function = int (*)(const char *name, void *value);
using remove_function = void (*)(const char *name);
using main_entry = void (*)(import_function, export_function);
using library_entry = void (*)(register_function);
using end_entry = void (*)(import_function, remove_function);

// The first of the three names the library defines, as a function of type F.
template <class F>
static F entry(void *handle, const char *const (&names)[3]) {
  for (const char *name : names) {
    void *p = dlsym(handle, name);
    if (p) {
      F f;
      static_assert(sizeof f == sizeof p, "function pointers must be pointer-sized");
      memcpy(&f, &p, sizeof f);
      return f;
    }
  }
  return nullptr;
}

bool plugins_enabled() {
  const char *v = getenv("ZOXPLAY_PLUGINS");
  return !(v && strcmp(v, "0") == 0);
}

bool points_into(const void *p, void *lib) {
  if (!p) return false;
  link_map *own = nullptr, *found = nullptr;
  Dl_info info;
  if (dlinfo(lib, RTLD_DI_LINKMAP, &own) != 0) return false;
  if (!dladdr1(p, &info, reinterpret_cast<void **>(&found), RTLD_DL_LINKMAP)) return false;
  return found == own;
}

// Closes a library once nothing the engine keeps points into it.
static void close_library(void *handle) {
  pool_forget(handle);
  hooks_forget(handle);
  for (int i = 0; i < nExt; i++)
    if (points_into(reinterpret_cast<const void *>(ExternDirs[i]), handle)) ExternDirs[i] = nullptr;
  dlclose(handle);
}

// A failed load past its opening: the message, then the library closed.
static void *refuse(void *handle, const char *message) {
  if (message) {
    puts(message);
    dll_error = message;
  }
  close_library(handle);
  return nullptr;
}

void *ZOX_LoadDll(char *name) {
  for (char *c = name; *c; c++)
    if (*c == '\\') *c = '/';
  dll_error = nullptr;
  char path[2 + NAME_CUT + 1];
  snprintf(path, sizeof path, "./%.*s", NAME_CUT, name);
  trace("Loading dll [%s]\n", path);
  void *handle = dlopen(path, RTLD_LAZY);
  if (!handle) {
    puts("Not found");
    return nullptr;
  }
  main_entry zoxmain = entry<main_entry>(handle, MAIN_NAMES);
  if (!zoxmain) return refuse(handle, NO_ENTRY);
  zoxmain(ZOX_import, ZOX_export);
  if (dll_error) return refuse(handle, nullptr);
  library_entry zoxlibrary = entry<library_entry>(handle, LIBRARY_NAMES);
  if (!zoxlibrary) return refuse(handle, NO_LIBRARY);
  zoxlibrary(COM_export);
  if (dll_error) return refuse(handle, nullptr);
  return handle;
}

void ZOX_UnLoadDll(void *handle) {
  end_entry zoxend = entry<end_entry>(handle, END_NAMES);
  if (zoxend) zoxend(ZOX_import, ZOX_RemoveExport);
  close_library(handle);
}

void unload_plugins() {
  while (nDLL > 0) ZOX_UnLoadDll(pe[--nDLL]);
}

void CNT_export(const char *, plugin_function, int) {}

void CMP_export(const char *name, plugin_function function, int param_count) {
  if (nExt >= MAX_PLUGIN_FUNCTIONS) {
    fprintf(stderr, "zoxplay: plug-in function %s refused: all %d slots are taken\n", name,
            MAX_PLUGIN_FUNCTIONS);
    return;
  }
  ExternDirs[nExt] = function;
  trace("%s[%d] %x %d \n", name, nExt, (unsigned)(uintptr_t)function, param_count);
  nExt++;
}

// Loads a plug-in into the next free entry of pe; false when the table is
// full or the load failed.
static bool load_into_table(char *name) {
  if (nDLL >= MAX_PLUGINS) {
    fprintf(stderr, "zoxplay: plug-in %s refused: %d are loaded already\n", name, MAX_PLUGINS);
    return false;
  }
  pe[nDLL] = ZOX_LoadDll(name);
  return pe[nDLL] != nullptr;
}

void LookForAutoLoadDlls() {
  nDLL = 0;
  find_t rec;
  for (unsigned more = _dos_findfirst("*.so", FIND_FILES, &rec); more == 0; more = _dos_findnext(&rec)) {
    if (!load_into_table(rec.name)) continue;
    if (ZOX_import("Autoload"))
      nDLL++;
    else
      close_library(pe[nDLL]);
  }
}

void load_plugin(int32_t name_addr) {
  uint8_t one[2];
  size_t len;
  str_bytes(name_addr, one, &len);  // a single character lands in one
  char *name = reinterpret_cast<char *>(is_char_value(name_addr) ? one : str_dest(name_addr, (int64_t)len + 1));
  if (!plugins_enabled()) {
    fprintf(stderr, "zoxplay: plug-in %s not loaded: ZOXPLAY_PLUGINS=0\n", name);
    return;
  }
  if (load_into_table(name)) nDLL++;
}

void plugins_reset() {
  while (nDLL > 0) close_library(pe[--nDLL]);
  pool_clear();
  memset(ExternDirs, 0, sizeof ExternDirs);
  nExt = 0;
  dll_error = nullptr;
}
