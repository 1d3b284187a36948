// Scroll windows: ten screen rectangles, each showing one or two large
// graphics (planes). Plane 0 is the foreground; in a two-plane window plane
// 1 is the background, seen through the foreground's colour-0 pixels. A
// plane wraps around (the graphic repeats endlessly) or stops at its edges.
// A window can follow a process (its camera), and processes in scroll
// coordinates (coord_type 1) are drawn inside it, in front of both planes.
//
// Scrolling is incremental: each plane keeps a copy of exactly what the
// window shows, and a move by up to half the window only fetches the
// columns and rows that come into view; a larger move redraws the copy. In
// a two-plane window every foreground row carries a list of alternating
// see-through and solid runs, so that composing the planes is a sequence
// of block copies.
//
// The program sees window n as the 10 words of `scroll` entry n:
//   0 z, 1 camera, 2 ratio, 3 speed, 4 region1, 5 region2, 6 x0, 7 y0
//   (plane 0 position), 8 x1, 9 y1 (plane 1 position).
#pragma once
#include <cstdint>

constexpr int MAX_SCROLLS = 10;
constexpr int SCROLL_WORDS = 10;  // words of one `scroll` entry
constexpr int MAX_RUNS = 32;      // runs stored per row; more: the row is composed pixel by pixel

// Words of a `scroll` entry.
enum ScrollWord {
  SW_Z = 0,
  SW_CAMERA = 1,
  SW_RATIO = 2,
  SW_SPEED = 3,
  SW_REGION1 = 4,
  SW_REGION2 = 5,
  SW_X0 = 6,  // plane p's position: words 6 + 2p, 7 + 2p
};

// Wrap bits of a window's flags: plane 0 horizontally, vertically, then plane 1.
constexpr int32_t WRAP_X0 = 1, WRAP_Y0 = 2, WRAP_X1 = 4, WRAP_Y1 = 8;

// The runs of one foreground row: run 0 see-through (possibly empty), run 1
// solid, run 2 see-through, ...; count is the index of the last run. Only
// runs 0..31 are kept; a count of 32 or more means the row has too many.
struct ScrollRuns {
  int32_t count;
  int16_t run[MAX_RUNS];
};
static_assert(sizeof(ScrollRuns) == 68, "a run entry is one count and 32 half-words");

// One plane of a window. The buffer holds (al + 1) rows of an bytes: the
// first al rows form a ring and the last is a spare row. Window row r
// starts at origin + r * an, minus al * an once r reaches `wrap` (the number
// of rows that start inside the ring); the one row that runs past the
// ring's end continues into the spare row, so every window row is an
// consecutive bytes.
struct ScrollPlane {
  uint8_t *buffer;        // buffer0 / buffer1
  int32_t origin;         // origin0 / origin1, as an offset into the buffer
  int32_t wrap;           // wrap0 / wrap1
  const uint8_t *map;     // map0 / map1: the graphic's pixels
  int32_t map_an, map_al; // the graphic's width and height
  int32_t x, y;           // position: the graphic pixel shown at the window's top-left
  const uint8_t *record;  // the graphic's record, to notice it being unloaded
  int32_t code;           // its code in file `file`
};

// The runtime record of one window.
struct ScrollWindow {
  int32_t on;              // 0 inactive, 1 one plane, 2 two planes
  int32_t x, y, an, al;    // rectangle on the screen: left, top, width, height
  ScrollPlane plane[2];    // plane 0 (foreground), plane 1 (background)
  int32_t flags;           // wrap bits WRAP_*
  int32_t run_row;         // ring start of the run table
  ScrollRuns *runs;        // al entries; entry (run_row + r) mod al is window row r's
  int32_t file;            // the file both plane graphics come from
};

extern ScrollWindow iscroll[MAX_SCROLLS];  // the ten windows

// ---------------------------------------------------------------------------
// Operations on window n (0..9), as the built-ins and frame composition use
// them. Window rows and columns are counted from the window's top-left.

// Places plane `plane` at (x, y), clamped, and redraws its buffer; stores
// the position into the plane's two words.
void set_scroll(int32_t n, int32_t plane, int32_t x, int32_t y);
// Moves a plane by (mx, my): incrementally when the move is at most half
// the window in both axes, else as set_scroll.
void move_scroll(int32_t n, int32_t plane, int32_t mx, int32_t my);
// The per-frame update: follow the camera, or take the positions the
// program wrote into words 6..9.
void mover_scroll(int32_t n, bool two_planes);
// Rebuilds the run entry of window row r from plane 0's buffer.
void process_scan(int32_t n, int32_t r);
// Redraws the whole buffer of plane k at the plane's position (and plane
// 0's runs in a two-plane window).
void fill_plane(int32_t n, int32_t k);
// One-pixel moves of plane k, which is at (x, y) before the move: the
// column or row coming into view is fetched, the runs follow.
void scroll_right(int32_t n, int32_t k, int32_t x, int32_t y);
void scroll_left(int32_t n, int32_t k, int32_t x, int32_t y);
void scroll_down(int32_t n, int32_t k, int32_t x, int32_t y);
void scroll_up(int32_t n, int32_t k, int32_t x, int32_t y);

// Window row r of a plane: `an` consecutive bytes.
uint8_t *scroll_row(const ScrollWindow &w, const ScrollPlane &p, int32_t r);
// The run entry of window row r.
ScrollRuns &scroll_runs(const ScrollWindow &w, int32_t r);

// Paints window n into the frame (`snum` is n): the per-frame update, the
// planes, the post_process_scroll hook, then the window's processes.
void scroll_simple(int32_t n);
void scroll_parallax(int32_t n);
// Paints the processes of window n in depth order.
void pinta_sprites_scroll(int32_t n);

// Stops window n as stop_scroll does, without the range check.
void stop_scroll_window(int32_t n);

// Start-up and tests: every window inactive with no buffers; frame
// composition learns about the windows; set_mode stops them.
void scroll_init();
// Registers start_scroll, stop_scroll, refresh_scroll and move_scroll.
void register_scroll_builtins();
