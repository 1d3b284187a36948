// Plug-in libraries: shared libraries loaded at run time that add functions
// (called by slot number with call_plugin) and hooks (named functions that
// replace or follow steps of frame drawing, palette handling, file loading
// and the screen saver). Engine and plug-ins meet in the export pool, a table
// of named pointers. The ABI plug-ins see is include/zoxplay_plugin.h.
//
// Choices:
// - The pool copies every name it is given: a plug-in closed again (a
//   start-up plug-in that does not stay, a failed load, an unloaded one)
//   takes its string constants with it.
// - Closing a library removes every pool entry, hook and function slot whose
//   value points into that library's code or data, so nothing can call into
//   unloaded code or read its freed memory afterwards.
// - 128 loaded libraries and 1024 function slots: a load or a registration
//   beyond them is refused with a line on standard error.
// - ZOXPLAY_PLUGINS=0 in the environment turns every load off (start-up and
//   the load instruction), with a line on standard error for each refused
//   program load.
#pragma once
#include <cstdint>

constexpr int MAX_PLUGINS = 128;

// ---------------------------------------------------------------------------
// The export pool

// Adds (a copy of) name with value unless the name is present: nonzero when
// added; 0 when the name exists (its value stays) or memory is short.
int ZOX_export(const char *name, void *value);
// The value of the entry named name; null when there is none, and always
// null while dll_error is set.
void *ZOX_import(const char *name);
// Removes the entry named name, if any: the newest entry moves into its place.
void ZOX_RemoveExport(const char *name);
// Entries from the oldest (0) to the newest (pool_size() - 1).
int pool_size();
const char *pool_name(int i);
void *pool_value(int i);
// Empties the pool.
void pool_clear();
// Removes every entry whose value lies inside the library `lib` (a handle).
void pool_forget(void *lib);

// ---------------------------------------------------------------------------
// Libraries

using plugin_function = void (*)();
// The registration routine handed to a plug-in's library entry.
using register_function = void (*)(const char *name, plugin_function function, int param_count);

extern const char *dll_error;       // null, or the message of the last failed load
extern void *pe[MAX_PLUGINS];       // handles of the plug-ins kept loaded
extern int32_t nDLL;                // entries of pe in use
extern int32_t nExt;                // next free slot of ExternDirs (vm/interp.h)
extern register_function COM_export;  // CNT_export while start-up plug-ins load, then CMP_export

// Ignores a registration (start-up plug-ins).
void CNT_export(const char *name, plugin_function function, int param_count);
// Stores the function in the next free slot of ExternDirs and prints
// "name[slot] address count".
void CMP_export(const char *name, plugin_function function, int param_count);

// Whether the environment allows loading (ZOXPLAY_PLUGINS is not "0").
bool plugins_enabled();
// Loads a plug-in from the working directory and runs its main and library
// entries; its backslashes become slashes in place. The handle, or null.
void *ZOX_LoadDll(char *name);
// Runs the plug-in's exit entry, then closes it.
void ZOX_UnLoadDll(void *handle);
// Loads every "*.so" of the working directory; those that find "Autoload"
// in the pool stay loaded, the others are closed again.
void LookForAutoLoadDlls();
// Unloads every kept plug-in, last loaded first.
void unload_plugins();
// The load instruction: loads the plug-in named by the program string at
// word name_addr (changed in place) and keeps it in pe when it loads.
void load_plugin(int32_t name_addr);
// Closes whatever an earlier run in this process left open (a run that ended
// by an error keeps its plug-ins) and empties the pool and the tables.
void plugins_reset();
// Whether p lies in the code or data of the library `lib` (a handle).
bool points_into(const void *p, void *lib);

// ---------------------------------------------------------------------------
// Hooks

// Looks up every hook by name, in their fixed order, and keeps the pointers
// for the rest of the run. A name the pool lacks leaves its hook as it is.
void resolve_plugin_hooks();
// Clears every hook that points into the library `lib`.
void hooks_forget(void *lib);

// ---------------------------------------------------------------------------
// Start-up

// A new run: whatever an earlier run left loaded is closed, the pool gets
// the engine's own entries, the start-up plug-ins are loaded, and the
// interpreter's load instruction, the first frame's hook look-up and the
// unloading at the end are connected.
void plugins_init();
