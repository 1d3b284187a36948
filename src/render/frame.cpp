// Frame composition: restore, depth-ordered painting, fade step, dump and
// dirty spans; pinta_sprite, save_region, kill_invisible.
//
// Choices:
// - The paint order is computed once per frame: the candidate processes are
//   collected in block order in the same pass that clears their painted
//   marks and boxes, sorted by z descending (ties in block order), and
//   merged with the other elements, which win ties against processes. This
//   gives exactly the order of choosing, again and again, the deepest
//   unpainted element, in linear time (a radix sort on the depth) instead
//   of O(n^2), and with no sorting at all when the processes are already
//   in depth order.
// - Clip rectangles are cut to the screen before painting, so a region
//   defined for a larger screen can never make a painter write outside the
//   frame buffer.
// - A direction table (graph_table) whose words lie outside the program's
//   memory paints nothing, like a table of a wrong size.
// - The pointer is painted with errors silenced; the error-silencing code is
//   put back afterwards so that it does not leak into the rest of the frame.
#include "render/frame.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "display/dirty.h"
#include "display/palette.h"
#include "display/text.h"
#include "display/video.h"
#include "files/graphics.h"
#include "input/input.h"
#include "render/map_builtins.h"
#include "render/sprite.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "vm/scheduler.h"
#include "vm/trace.h"

int32_t snum;
int32_t dll_loaded;

void (*background_to_buffer)();
void (*pre_process_buffer)();
void (*post_process_buffer)();
void (*post_process_scroll)();
void (*post_process_m7)();
put_sprite_hook_fn putsprite;
void (*resolve_hooks)();

WindowLayer scroll_layer;
WindowLayer m7_layer;
FlatLayer text_layer;
FlatLayer drawing_layer;

constexpr int NUM_WINDOWS = 10;
// Others than processes: drawing, pointer, text, 10 scroll and 10 mode-7 windows.
constexpr int MAX_OTHERS = 3 + 2 * NUM_WINDOWS;

// ---------------------------------------------------------------------------
// Layers

static WindowView view_of(const WindowLayer &layer, int n) {
  WindowView v{};
  if (layer.view && n >= 0 && n < NUM_WINDOWS) layer.view(n, &v);
  return v;
}
WindowView scroll_view(int n) { return view_of(scroll_layer, n); }
WindowView m7_view(int n) { return view_of(m7_layer, n); }
bool scroll_active(int n) { return scroll_view(n).on != 0; }
bool m7_active(int n) { return m7_view(n).on != 0; }

static bool layer_in_use(const FlatLayer &layer) { return layer.in_use && layer.in_use(); }

// ---------------------------------------------------------------------------
// One process

int32_t direction_count(int32_t table) {
  if (!mem_word_ok(table)) return 0;
  int32_t n = mem[table];
  return n >= 1 && n <= 256 && mem_range_ok((int64_t)table + 1, n) ? n : 0;
}

int32_t direction_graph(int32_t *p, int32_t table, int32_t n, int32_t a, int32_t turn) {
  int32_t flags = p[P_FLAGS] & 254;
  int32_t index = ((turn / (2 * n) + a) * n) / turn;
  if (index >= n) index = 0;
  int32_t entry = mem[table + 1 + index];
  int32_t graph = entry;
  if (entry < 0) {
    graph = -entry;
    flags |= 1;
  }
  p[P_FLAGS] = flags;
  return graph;
}

void pick_direction(int32_t *p, int32_t table, int32_t n, int32_t a, int32_t turn) {
  p[P_GRAPH] = direction_graph(p, table, n, a, turn);
}

// Chooses the graphic from the direction table at word `table` by the
// angle, which is stored back brought into 0..359999. False when the table
// is unusable.
static bool choose_from_table(int32_t *p, int32_t table) {
  int32_t n = direction_count(table);
  if (n == 0) return false;
  int32_t angle = p[P_ANGLE] % 360000;
  if (angle < 0) angle += 360000;
  p[P_ANGLE] = angle;
  pick_direction(p, table, n, angle, 360000);
  return true;
}

// The screen clipped to the process's scroll window or region.
static Target process_target(const int32_t *p, bool in_scroll, const WindowView &win) {
  if (!in_scroll || !win.on) return screen_target(p[P_REGION]);
  return window_target(win.x, win.y, win.an, win.al);
}

Target window_target(int32_t x, int32_t y, int32_t an, int32_t al) {
  Target t = screen_target(-1);
  t.clip = cut_clip({x, y, x + an, y + al}, vga_an, vga_al);
  return t;
}

// ZOXPLAY_DEBUG: a process that asks for a graphic that does not exist is
// not shown, and nothing else says so; this names it on standard error,
// once for each process type, file and graphic (a hundred bullets without
// their graphic give one note).
static void note_invisible(const int32_t *p) {
  if (!debug_mode()) return;
  constexpr int MAX_NOTES = 256;
  static struct {
    int32_t type, file, graph;
  } noted[MAX_NOTES];
  static int num_noted;
  int32_t type = p[P_PROC_TYPE], file = p[P_FILE], graph = p[P_GRAPH];
  for (int i = 0; i < num_noted; i++)
    if (noted[i].type == type && noted[i].file == file && noted[i].graph == graph) return;
  if (num_noted == MAX_NOTES) return;
  noted[num_noted++] = {type, file, graph};
  int32_t fault = graphic_fault(file, graph);
  debug_note("process %d (type %d) is not shown: graphic %d of file %d: %s (error %d)", p[P_PROC_ID], type,
             graph, file, text[fault] ? text[fault] : "", fault);
}

void pinta_sprite() {
  int32_t *p = mem + ide;
  int32_t file = p[P_FILE];
  if (file < 0 || file >= MAX_FPG) return note_invisible(p);
  int32_t table = p[P_GRAPH_TABLE];
  if (table >= 1 && !choose_from_table(p, table)) return;
  uint8_t *gr = graphic_find(file, p[P_GRAPH]);
  if (!gr) return note_invisible(p);

  bool in_scroll = p[P_COORD_TYPE] == 1;
  WindowView win = in_scroll ? scroll_view(snum) : WindowView{};
  int32_t x = p[P_X], y = p[P_Y];
  if (p[P_RESOLUTION] > 0) {
    x /= p[P_RESOLUTION];
    y /= p[P_RESOLUTION];
  }
  if (in_scroll) {
    x = x - win.x0 + win.x;
    y = y - win.y0 + win.y;
  }
  int32_t angle = p[P_ANGLE], size = p[P_SIZE], flags = p[P_FLAGS];
  if (putsprite) {
    int32_t w = graphic_width(gr), h = graphic_height(gr), cx, cy;
    graphic_center(gr, &cx, &cy);
    putsprite(graphic_pixels(gr), x, y, w, h, cx, cy, angle, size, flags);
    return;
  }
  Target t = process_target(p, in_scroll, win);
  // A direction table's angle only selects the graphic.
  PaintBox box = paint_graphic(t, gr, x, y, table > 0 ? 0 : angle, size, flags);
  x0s = box.x0;
  y0s = box.y0;
  x1s = box.x1;
  y1s = box.y1;
  save_region(t.clip);
}

void save_region(const ClipRect &clip) {
  int32_t *p = mem + ide;
  if (p[P_COORD_TYPE] != 0) return;
  x0s = std::max(x0s, clip.x0);
  x1s = std::min(x1s, clip.x1);
  y0s = std::max(y0s, clip.y0);
  y1s = std::min(y1s, clip.y1);
  if (x1s >= x0s && y1s >= y0s) {
    p[P_BOX_X0] = x0s;
    p[P_BOX_Y0] = y0s;
    p[P_BOX_X1] = x1s;
    p[P_BOX_Y1] = y1s;
  }
}

// True when some active window of the layer shows a process with this mask.
static bool shown_in(const WindowLayer &layer, int32_t mask) {
  for (int n = 0; n < NUM_WINDOWS; n++)
    if (view_of(layer, n).on && (mask == 0 || (mask >> n & 1))) return true;
  return false;
}

void kill_invisible() {
  for (int32_t b = id_start; b <= id_end; b += iloc_len) {  // id_end shrinks as blocks go
    const int32_t *p = mem + b;
    if (p[P_STATUS] == ST_FREE) continue;
    int32_t coord = p[P_COORD_TYPE];
    if ((coord == 1 && !shown_in(scroll_layer, p[P_WINDOW_MASK])) ||
        (coord == 2 && !shown_in(m7_layer, p[P_WINDOW_MASK])))
      elimina_proceso(b);
  }
}

// ---------------------------------------------------------------------------
// The paint order

// Candidate processes of this frame as sort keys: the high half orders by z
// descending, the low half is the block (ascending = block order), so keys
// are unique and an ordinary sort is stable in effect.
static uint64_t *proc_keys;
static uint64_t *sort_scratch;  // same room as proc_keys
static size_t proc_keys_room;
static int32_t proc_count;

struct Other {
  int32_t depth;
  int32_t rank;  // tie order: 0 drawing, 1 pointer, 2 text, 3..12 scroll 9..0, 13..22 mode-7 9..0
  Element element;
};
static Other others[MAX_OTHERS];
static int32_t other_count;

static uint64_t process_key(int32_t z, int32_t block) {
  uint32_t descending = ~((uint32_t)z ^ 0x80000000u);  // greater z -> smaller key
  return (uint64_t)descending << 32 | (uint32_t)block;
}
static int32_t key_z(uint64_t key) { return (int32_t)(~(uint32_t)(key >> 32) ^ 0x80000000u); }
static int32_t key_block(uint64_t key) { return (int32_t)(uint32_t)key; }

static void grow_keys(size_t n) {
  if (n <= proc_keys_room) return;
  size_t room = std::max<size_t>(n, 2 * proc_keys_room);
  uint64_t *more = (uint64_t *)realloc(proc_keys, room * sizeof *more);
  if (!more) exer(1);
  proc_keys = more;
  more = (uint64_t *)realloc(sort_scratch, room * sizeof *more);
  if (!more) exer(1);
  sort_scratch = more;
  proc_keys_room = room;
}

// Sorts keys collected in block order by their depth half, keeping block
// order among equal depths: a stable radix sort on the four bytes of the
// depth, skipping every byte that all keys share (depths usually span a
// small range, so one or two passes do).
static void sort_keys(uint64_t *keys, int32_t n) {
  if (n <= 64) {
    std::sort(keys, keys + n);  // the block half makes every key unique
    return;
  }
  uint32_t count[4][256] = {};
  for (int32_t i = 0; i < n; i++) {
    uint32_t d = (uint32_t)(keys[i] >> 32);
    for (int b = 0; b < 4; b++) count[b][d >> (8 * b) & 255]++;
  }
  uint64_t *src = keys, *dst = sort_scratch;
  for (int b = 0; b < 4; b++) {
    int shift = 32 + 8 * b;
    if (count[b][src[0] >> shift & 255] == (uint32_t)n) continue;
    uint32_t at[256], sum = 0;
    for (int v = 0; v < 256; v++) {
      at[v] = sum;
      sum += count[b][v];
    }
    for (int32_t i = 0; i < n; i++) dst[at[src[i] >> shift & 255]++] = src[i];
    std::swap(src, dst);
  }
  if (src != keys) memcpy(keys, src, (size_t)n * sizeof *keys);
}

// Clears every block's painted mark and box, and collects the candidate
// processes (alive or frozen, screen coordinates, z above the minimum) in
// depth order.
static void collect_processes() {
  int32_t blocks = id_end >= id_start ? (id_end - id_start) / iloc_len + 1 : 0;
  grow_keys((size_t)blocks);
  int32_t n = 0;
  bool sorted = true;
  uint64_t last = 0;
  for (int32_t b = id_start; b <= id_end; b += iloc_len) {
    int32_t *p = mem + b;
    p[P_FRAME_DONE] = 0;
    p[P_BOX_X1] = -1;
    int32_t status = p[P_STATUS];
    if ((status == ST_ALIVE || status == ST_FROZEN) && p[P_COORD_TYPE] == 0 && p[P_Z] != INT32_MIN) {
      uint64_t key = process_key(p[P_Z], b);
      sorted = sorted && key > last;
      proc_keys[n++] = last = key;
    }
  }
  if (!sorted) sort_keys(proc_keys, n);
  proc_count = n;
}

static void add_other(int32_t depth, int32_t rank, ElementKind kind, int32_t n) {
  // Insertion into the sorted list (at most 23 entries): depth descending, rank ascending.
  int32_t i = other_count++;
  while (i > 0 &&
         (others[i - 1].depth < depth || (others[i - 1].depth == depth && others[i - 1].rank > rank))) {
    others[i] = others[i - 1];
    i--;
  }
  others[i] = {depth, rank, {kind, n}};
}

static void collect_others() {
  other_count = 0;
  add_other(mem[W_DRAW_Z], 0, EL_DRAWING, 0);
  add_other(mouse[2], 1, EL_POINTER, 0);
  add_other(mem[W_TEXT_Z], 2, EL_TEXT, 0);
  for (int n = 0; n < NUM_WINDOWS; n++) {
    WindowView s = scroll_view(n), m = m7_view(n);
    if (s.on) add_other(scroll[10 * n], 3 + (NUM_WINDOWS - 1 - n), EL_SCROLL, n);
    if (m.on) add_other(m7[7 * n], 3 + NUM_WINDOWS + (NUM_WINDOWS - 1 - n), EL_M7, n);
  }
}

// Calls visit(element) for every element in paint order: the sorted
// processes merged with the sorted others, which win ties.
template <class Visit>
static void merge_order(Visit visit) {
  int32_t i = 0, j = 0;
  while (i < proc_count || j < other_count) {
    if (j < other_count && (i == proc_count || others[j].depth >= key_z(proc_keys[i])))
      visit(others[j++].element);
    else
      visit(Element{EL_PROCESS, key_block(proc_keys[i++])});
  }
}

int32_t paint_order(Element *out) {
  collect_processes();
  collect_others();
  int32_t count = 0;
  merge_order([&](const Element &el) { out[count++] = el; });
  return count;
}

// ---------------------------------------------------------------------------
// Painting

static int32_t pointer_box[4];  // x0, y0, x1, y1 of the pointer; x1 = -1: none

static void paint_pointer() {
  readmouse();
  x1s = -1;
  int32_t silenced = v_function;
  v_function = -1;  // a missing or invalid pointer graphic is simply not shown
  put_sprite(mouse[3], mouse[4], mouse[0], mouse[1], mouse[5], mouse[6], mouse[7], mouse[8], copia, vga_an,
             vga_al);
  v_function = silenced;
  pointer_box[0] = x0s;
  pointer_box[1] = y0s;
  pointer_box[2] = x1s;
  pointer_box[3] = y1s;
}

static void paint_texts() {
  if (!layer_in_use(text_layer)) return;
  for (int i = 0; i < 4; i++) memb[4 * (size_t)nullstring[i]] = 0;  // temporaries are emptied first
  text_layer.paint();
}

static void paint_element(const Element &el) {
  switch (el.kind) {
    case EL_DRAWING:
      if (layer_in_use(drawing_layer)) drawing_layer.paint();
      break;
    case EL_POINTER:
      paint_pointer();
      break;
    case EL_TEXT:
      paint_texts();
      break;
    case EL_SCROLL:
      snum = el.n;
      if (scroll_layer.paint) scroll_layer.paint(el.n);
      break;
    case EL_M7:
      if (m7_layer.paint) m7_layer.paint(el.n);
      break;
    case EL_PROCESS: {
      ide = el.n;
      int32_t *p = mem + ide;
      if (p[P_GRAPH] > 0 || p[P_GRAPH_TABLE] > 0) pinta_sprite();
      p[P_FRAME_DONE] = 1;
      break;
    }
  }
}

void paint_elements() {
  pointer_box[2] = -1;
  collect_processes();
  collect_others();
  merge_order(paint_element);
}

// ---------------------------------------------------------------------------
// The frame

void restore_background() {
  int32_t type = mem[W_RESTORE_TYPE];
  if (type != 0 && type != 1) return;
  WindowView s0 = scroll_view(0);
  if (s0.on && s0.x == 0 && s0.y == 0 && s0.an == vga_an && s0.al == vga_al) return;  // it covers all
  if (background_to_buffer)
    background_to_buffer();
  else if (old_restore_type != 0)
    memcpy(copia, copia2, (size_t)vga_an * (size_t)vga_al);
  else
    restore(copia, copia2);
}

static void record_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  volcado_parcial(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

void record_spans() {
  for (int32_t b = id_start; b <= id_end; b += iloc_len) {
    const int32_t *p = mem + b;
    if (p[P_BOX_X1] != -1) record_box(p[P_BOX_X0], p[P_BOX_Y0], p[P_BOX_X1], p[P_BOX_Y1]);
  }
  for (int n = 0; n < NUM_WINDOWS; n++) {
    WindowView m = m7_view(n), s = scroll_view(n);
    if (m.on) volcado_parcial(m.x, m.y, m.an, m.al);
    if (s.on) volcado_parcial(s.x, s.y, s.an, s.al);
  }
  if (pointer_box[2] != -1) record_box(pointer_box[0], pointer_box[1], pointer_box[2], pointer_box[3]);
  if (text_layer.record_boxes) text_layer.record_boxes();
  if (drawing_layer.record_boxes) drawing_layer.record_boxes();
}

void compose_frame() {
  if (!dll_loaded) {
    dll_loaded = 1;
    if (resolve_hooks) resolve_hooks();
    ss_time_counter = get_reloj() + ss_time;
  }
  if (mouse[0] != _mouse_x || mouse[1] != _mouse_y) set_mouse(mouse[0], mouse[1]);
  if (saltar_volcado || !copia) return;
  restore_background();
  if (pre_process_buffer) pre_process_buffer();
  paint_elements();
  if (post_process_buffer) post_process_buffer();
  palette_frame_step();  // waiting for the vertical retrace does nothing on this platform
  if (buffer_to_video) {
    buffer_to_video();
    return;
  }
  volcado(copia);
  if (!(mem[W_DUMP_TYPE] != 0 && mem[W_RESTORE_TYPE] != 0)) record_spans();
}

// A change of screen mode makes region 0 the whole new screen.
static void region0_whole_screen() {
  region[0][0] = region[0][2] = 0;
  region[0][1] = vga_an;
  region[0][3] = vga_al;
}

static void paint_text_layer() { pinta_textos(0); }

void render_init() {
  reset_regions();  // every region is the whole screen
  dll_loaded = 0;
  snum = 0;
  pointer_box[2] = -1;
  frame_end_hook = compose_frame;
  text_layer = FlatLayer{texts_in_use, paint_text_layer, record_text_boxes};
  mode_region_hook = region0_whole_screen;
  load_screen_hook = put_loaded_screen;
}
