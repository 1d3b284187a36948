/* zoxplay_plugin.h: the interface between zoxplay and its plug-in libraries.
 *
 * A plug-in is a shared library (built with -fPIC -shared) that defines up to
 * three entry points, found by name with the platform's dynamic loader:
 *
 *   zoxmain(import, export)   required; runs first, right after loading
 *   zoxlibrary(register)      required; registers the plug-in's functions
 *   zoxend(import, remove)    optional; runs before the library is closed
 *
 * (The loader also accepts "_zoxmain", "_zoxlibrary", "_zoxend".)
 *
 * Engine and plug-in share an export pool of named pointers. The engine puts
 * its own entries there at start (the table below); a plug-in takes them with
 * import() and adds its own with export(): data, and the hooks listed below.
 * Names are copied by the pool. A name can be exported once: exporting it
 * again returns 0 and keeps the first value.
 *
 * Where plug-ins come from:
 * - At start, every "*.so" file of the working directory is loaded. Its
 *   zoxmain runs; registrations made by its zoxlibrary are ignored. It stays
 *   loaded only when the pool then holds a non-null "Autoload" entry, and
 *   since the entry stays, so does every later one. A plug-in that does not
 *   stay is closed again and every pool entry pointing into it is removed.
 * - The program loads one with the load_plugin instruction, by file name in
 *   the working directory. Its functions get the next free slots (0, 1, ...
 *   across all loaded plug-ins), called with call_plugin SLOT.
 * - ZOXPLAY_PLUGINS=0 in the environment turns both off.
 *
 * Hooks are looked up once, at the end of the first frame: a hook exported
 * later is never called. When a plug-in is unloaded (at the end of the run,
 * or by the program's exit), every pool entry, hook and function slot
 * pointing into it is dropped.
 *
 * A plug-in runs native code with pointers into the engine. It can break
 * every guarantee the engine gives (memory checks, the frame, the files),
 * and nothing stops it: load only plug-ins you trust.
 */
#ifndef ZOXPLAY_PLUGIN_H
#define ZOXPLAY_PLUGIN_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- The pool and the entry points -------------------------------------- */

/* The value exported under name, or NULL (also NULL for every name while
 * the last load of a plug-in failed for a missing entry point). */
typedef void *(*zox_import_fn)(const char *name);
/* Adds name -> value; nonzero when added, 0 when the name exists. */
typedef int (*zox_export_fn)(const char *name, void *value);
/* Removes the entry named name, if any. */
typedef void (*zox_remove_fn)(const char *name);

/* A function the program calls with call_plugin: it takes its arguments
 * from the engine's stack and leaves its result there (see below). */
typedef void (*zox_function)(void);
/* Registers a function under the next free slot and prints
 * "name[slot] address param_count". param_count is informative: the
 * function itself removes its arguments. */
typedef void (*zox_register_fn)(const char *name, zox_function function, int param_count);

#if defined(__GNUC__)
#define ZOX_PLUGIN_API __attribute__((visibility("default")))
#else
#define ZOX_PLUGIN_API
#endif

ZOX_PLUGIN_API void zoxmain(zox_import_fn import_fn, zox_export_fn export_fn);
ZOX_PLUGIN_API void zoxlibrary(zox_register_fn register_fn);
ZOX_PLUGIN_API void zoxend(zox_import_fn import_fn, zox_remove_fn remove_fn);

/* ---- What the engine exports, by name and type --------------------------- */

/* functions */
typedef FILE *(*zox_fopen_fn)(const char *path, const char *mode); /* "zox_fopen" */
typedef int (*zox_fclose_fn)(FILE *file);                          /* "zox_fclose" */
typedef void *(*zox_malloc_fn)(size_t bytes);                      /* "zox_malloc" */
typedef void (*zox_free_fn)(void *block);                          /* "zox_free" */
/* "zox_rand": a random integer from low to high, from the engine's generator
 * (the one the program's rand uses). */
typedef int32_t (*zox_rand_fn)(int32_t low, int32_t high);
/* "zox_text_out": draws text with the system font (6 x 8) into the frame at
 * (x, y), clipped to the screen; returns the character where it stopped
 * (0 when the whole text was drawn). */
typedef int (*zox_text_out_fn)(const char *text, int x, int y);

/* data (each value is a pointer of the type given):
 *   "stack"           int32_t *      the evaluation stack; stack[*sp] is its top
 *   "sp"              int32_t *      index of the top value
 *   "wide", "height"  int32_t *      screen width and height in pixels
 *   "buffer"          uint8_t **     the frame being composed, wide x height bytes
 *   "background"      uint8_t **     the background picture, same size
 *   "ss_time"         int32_t *      idle time before the screen saver, 1/100 s
 *   "ss_status"       int32_t *      1: the screen saver may start
 *   "ss_exit"         int32_t *      set nonzero to end the screen saver
 *   "process_size"    int32_t *      words of one process block
 *   "id_offset"       int32_t *      block of the process running
 *   "id_init_offset"  int32_t *      the root block
 *   "id_start_offset" int32_t *      first process block
 *   "id_end_offset"   int32_t *      last process block that may be in use
 *   "set_palette"     int32_t *      set to n: the palette is sent in the next n frames
 *   "ghost"           uint8_t **     translucency table, 256 x 256 (source * 256 + background)
 *   "region"          int32_t (*)[4] the 32 clipping regions: x0, x1, y0, y1 (x1, y1 exclusive)
 *   "mem"             int32_t *      the program's memory (word addresses index it)
 *   "palette"         uint8_t *      the program's palette, 256 x (r, g, b), 0..63
 *   "active_palette"  uint8_t *      the palette shown (after fading), same form
 *   "key"             uint8_t *      128 key states by scan code, 1 while held
 */

/* ---- Hooks: export a function under one of these names -------------------- */

/* No arguments: "set_video_mode" (instead of opening the screen when the
 * program sets a mode), "process_palette" (before a new palette is
 * installed), "process_active_palette" (after each faded palette is
 * computed), "background_to_buffer" (instead of restoring the background
 * into the frame), "pre_process_buffer" (after the restore, before anything
 * is drawn), "post_process_scroll" (before the processes of a scroll window
 * are drawn), "post_process_m7" (after each mode-7 plane is drawn),
 * "post_process_buffer" (after everything is drawn, before the palette is
 * sent), "buffer_to_video" (instead of showing the frame, in frames and in
 * the screen saver), "post_process" (after each process has run),
 * "ss_init", "ss_frame", "ss_end" (the screen saver's start, each of its
 * frames, its end; it only runs when "ss_frame" exists, once the user has
 * been idle for *ss_time hundredths of a second). "process_sound" is looked
 * up but never called. */
typedef void (*zox_hook_fn)(void);
/* "process_fpg", "process_map", "process_fnt": the whole file in memory,
 * right after it has been read and recognised. */
typedef void (*zox_file_hook_fn)(char *buffer, int length);
/* "put_sprite": instead of drawing a process's graphic. pixels: width x
 * height bytes, row by row; (x, y) the process's screen position; (cx, cy)
 * the graphic's centre; angle in thousandths of a degree; size in percent;
 * flags bit 0 horizontal mirror, bit 1 vertical mirror, bit 2 translucent. */
typedef void (*zox_put_sprite_fn)(uint8_t *pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags);

/* ---- Writing a function ------------------------------------------------- */

/* The program pushes the arguments first to last, then executes
 * call_plugin. A function taking n arguments finds argument i (0-based) at
 * stack[*sp - n + 1 + i], removes all n and leaves exactly one result in
 * place of the first: *sp -= n - 1 and stack[*sp] = result. A function
 * without arguments pushes its result. */
static inline int32_t zox_arg(const int32_t *stack, const int32_t *sp, int n, int i) {
  return stack[*sp - n + 1 + i];
}
static inline void zox_return(int32_t *stack, int32_t *sp, int n, int32_t result) {
  *sp -= n - 1;
  stack[*sp] = result;
}
/* A string argument is the word address of NUL-terminated bytes in mem, or
 * a single character when it is below 256. */
static inline const char *zox_string(const int32_t *mem, int32_t value, char one[2]) {
  if ((uint32_t)value < 256) {
    one[0] = (char)value;
    one[1] = 0;
    return one;
  }
  return (const char *)(mem + value);
}

#ifdef __cplusplus
}
#endif
#endif
