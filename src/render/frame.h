// Frame composition: once every process has run its frame, restore the
// background, paint every visible element from the deepest to the nearest
// into `copia` (processes, scroll windows, mode-7 windows, the text layer,
// the drawing layer and the mouse pointer), advance the palette fade, show
// the frame and record the screen spans it covered so that the next frame
// restores exactly those. Also the painting of one process (pinta_sprite),
// the box it leaves for the next restore (save_region) and the removal of
// window-bound processes no window shows (kill_invisible).
//
// Depth order: greater depth is painted earlier (further back). Among equal
// depths the order of painting is: drawing layer, pointer, text layer,
// scroll windows 9 down to 0, mode-7 windows 9 down to 0, processes in
// block order. A process whose z is -2147483648 is never painted.
//
// The order is found by sorting the candidate processes once per frame
// (stably, by z descending) and merging them with the at most 23 other
// elements; depths are read once when painting starts (painting never
// changes a depth).
#pragma once
#include <cstdint>

#include "render/sprite.h"

// ---------------------------------------------------------------------------
// State

extern int32_t snum;        // scroll window being painted; pinta_sprite reads it for scroll coordinates
extern int32_t dll_loaded;  // 1 once the plug-in hooks have been resolved (first frame)

// ---------------------------------------------------------------------------
// Plug-in hooks of the frame; null when no plug-in provides them.
// (buffer_to_video and post_process live in vm/scheduler.h.)

extern void (*background_to_buffer)();  // replaces the background restore
extern void (*pre_process_buffer)();    // after the restore, before any painting
extern void (*post_process_buffer)();   // after every layer is painted, before the palette step
extern void (*post_process_scroll)();   // called by the scroll renderer before a window's processes
extern void (*post_process_m7)();       // called by the mode-7 renderer after each plane
// Replaces the painter for processes: (pixels, x, y, width, height, centre x,
// centre y, angle, size, flags). No box is recorded then.
using put_sprite_hook_fn = void (*)(uint8_t *pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                                    int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags);
extern put_sprite_hook_fn putsprite;

// Looks up the frame, palette, file and screen-saver hooks in the plug-in
// export pool; set by the plug-in subsystem, called once by the first frame.
// Null: no plug-in can provide a hook.
extern void (*resolve_hooks)();

// ---------------------------------------------------------------------------
// Layers built by other subsystems. Each is a set of function pointers that
// its subsystem fills in at start-up; while one is null the layer shows
// nothing (no window is active, no text or drawing is in use).

// The state of one scroll or mode-7 window as frame composition needs it.
struct WindowView {
  int32_t on;            // 0 inactive; scroll: 1 one plane, 2 two planes; mode-7: 1
  int32_t x, y, an, al;  // rectangle on the screen: left, top, width, height
  int32_t x0, y0;        // scroll windows: position of plane 0 (scroll coordinates)
};
struct WindowLayer {
  void (*view)(int n, WindowView *v);  // window n (0..9); null: every window inactive
  void (*paint)(int n);                // paints active window n (scroll: snum is n already)
};
extern WindowLayer scroll_layer;  // scroll_simple / scroll_parallax, with its processes
extern WindowLayer m7_layer;      // pinta_m7, with its processes

// The text layer (depth text_z, system word 1539) and the drawing layer
// (depth draw_z, word 1594) are each painted all at once.
struct FlatLayer {
  bool (*in_use)();        // some entry has something to show
  void (*paint)();         // pinta_textos(0) / pinta_drawings()
  void (*record_boxes)();  // text layer: volcado_parcial of the box of every text drawn
};
extern FlatLayer text_layer;
extern FlatLayer drawing_layer;

// Window state through the layers (inactive when the layer is not built).
WindowView scroll_view(int n);
WindowView m7_view(int n);
bool scroll_active(int n);
bool m7_active(int n);

// ---------------------------------------------------------------------------
// The frame

// Start-up, once the screen size is known: every clipping region becomes the
// whole screen, the hooks count as not yet resolved, compose_frame becomes
// the frame loop's frame end, the texts of display/text.h become the text
// layer, and a change of screen mode makes region 0 the whole new screen
// (unless that step is already provided).
void render_init();
// The frame end (frame_end_hook): first-frame hook look-up, a pointer moved
// by the program, skipped frames, background restore, painting,
// post_process_buffer, the fade step, the dump and the dirty spans.
void compose_frame();

// The steps of compose_frame, for tests and benchmarks.
void restore_background();  // restore by restore_type (and the full-screen scroll window rule)
void paint_elements();      // every element in depth order
void record_spans();        // the dirty spans for the next frame's restore

// One element of the paint order.
enum ElementKind : int32_t {
  EL_DRAWING,  // the drawing layer
  EL_POINTER,  // the mouse pointer
  EL_TEXT,     // the text layer
  EL_SCROLL,   // scroll window `n`
  EL_M7,       // mode-7 window `n`
  EL_PROCESS,  // the process whose block is `n`
};
struct Element {
  ElementKind kind;
  int32_t n;
};
// The order in which paint_elements would paint the current state: fills
// out[0..count) and returns count (at most 23 + the number of blocks; out
// must have that room). Like painting, it first clears every block's
// painted mark (frame_done) and box.
int32_t paint_order(Element *out);

// ---------------------------------------------------------------------------
// One process

// Paints the process `ide` (vm/interp.h) with its drawing words; for a
// process in scroll coordinates the window is `snum`. Errors are never
// raised: an invalid file, graphic or direction table paints nothing.
void pinta_sprite();
// Direction tables (n, g0 .. g(n-1) at word `table`): n when it is 1..256
// and the table lies in memory, else 0. pick_direction stores into the
// process p the graphic for angle a of a full turn `turn` (the entry
// ((turn / 2n + a) * n) / turn, 0 past the end; a negative entry mirrors)
// and clears flags bit 0 and the bits above 7. direction_graph does the
// same but returns the graphic instead of storing it.
int32_t direction_count(int32_t table);
void pick_direction(int32_t *p, int32_t table, int32_t n, int32_t a, int32_t turn);
int32_t direction_graph(int32_t *p, int32_t table, int32_t n, int32_t a, int32_t turn);
// The screen clipped to a window's rectangle (an x al pixels at x, y).
Target window_target(int32_t x, int32_t y, int32_t an, int32_t al);
// Stores the box just painted (x0s..y1s, cut to the clip rectangle it was
// painted with) into the box words of `ide`, when it is in screen
// coordinates and the box is not empty.
void save_region(const ClipRect &clip);
// Removes at once every process in scroll (mode-7) coordinates that no
// active scroll (mode-7) window shows.
void kill_invisible();
