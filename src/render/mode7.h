// Mode-7 windows: ten screen rectangles, each showing a graphic as an
// endless floor (or ceiling) seen in perspective from a camera standing
// behind a process and looking the way it faces. Processes in mode-7
// coordinates (coord_type 2) stand on the floor, scaled by their distance
// and painted far ones first. Everything is computed per frame from the
// camera process; a window keeps no picture of its own.
//
// The floor is drawn row by row: each window row below the horizon is a
// line across the floor at one distance, sampled with 16.16 fixed-point
// steps taken from 8.24 sine and cosine tables. The picture depends on
// every rounding, so the arithmetic is kept exactly: 32-bit sums wrap
// around, products of the tables are taken in 64 bits.
//
// The program sees window n as the 7 words of `m7` entry n:
//   0 z, 1 camera, 2 height, 3 distance, 4 horizon, 5 focus, 6 color.
#pragma once
#include <cstdint>

constexpr int MAX_M7 = 10;
constexpr int M7_WORDS = 7;
constexpr int SIN_STEPS = 4096;  // table entries per turn

enum M7Word { MW_Z = 0, MW_CAMERA = 1, MW_HEIGHT = 2, MW_DISTANCE = 3, MW_HORIZON = 4, MW_FOCUS = 5, MW_COLOR = 6 };

// The runtime record of one window.
struct M7Window {
  int32_t on;               // 0 inactive, 1 active
  int32_t x, y, an, al;     // rectangle on the screen: left, top, width, height
  const uint8_t *map;       // pixels of the floor graphic
  const uint8_t *outer;     // pixels repeated outside the floor; null for none
  int32_t map_an, map_al;   // size of the floor graphic
  int32_t outer_an, outer_al;  // size of the outer graphic (powers of two)
  // The graphics shown, to notice them being unloaded: file, codes, records.
  int32_t file, map_code, outer_code;
  const uint8_t *map_record, *outer_record;
};

extern M7Window im7[MAX_M7];               // the ten windows
extern int32_t seno[SIN_STEPS + 1];        // sine by 4096ths of a turn, 8.24 fixed point
extern int32_t coseno[SIN_STEPS + 1];      // cosine, the same

// Builds the sine and cosine tables (start-up).
void init_sin_cos();

// Paints window n (frame composition): floor, post_process_m7, processes.
void pinta_m7(int32_t n);
// The floor rows of window n for an eye at (eye_x, eye_y) in 16.16 floor
// pixels (y pointing up), h14 = height * 16384, looking at table angle ti.
void pinta_modo7(int32_t n, int32_t eye_x, int32_t h14, int32_t eye_y, int32_t ti);
// Places and paints the processes of window n; rad is the camera's angle.
void pinta_sprites_m7(int32_t n, int32_t eye_x, int32_t eye_y_neg, float rad);
// Paints one process at screen (sx, sy), scaled, with direction dir
// (4096ths of a turn relative to the camera).
void pinta_sprite_m7(int32_t n, int32_t block, int32_t sx, int32_t sy, int32_t scale, int32_t dir);

// Stops window n as stop_mode7 does, without the range check.
void stop_mode7_window(int32_t n);

// Start-up and tests: every window inactive, the tables built, frame
// composition learns about the windows, and set_mode stops every scroll
// and mode-7 window.
void mode7_init();
// Registers start_mode7 and stop_mode7.
void register_mode7_builtins();
