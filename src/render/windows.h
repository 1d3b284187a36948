// What scroll and mode-7 windows share: the checks of their start
// built-ins, and the paint order of their processes.
#pragma once
#include <cstdint>

// The rectangle of window n (left, top, width, height) from region `reg`,
// after the checks both start built-ins make in this order: region not
// 0..31 (error 108), empty rectangle (146), file not 0..63 (109), a code
// outside 0..max_grf - 1 (110, code 0 meaning none), file not loaded (111).
// False after an error.
bool window_start_checks(int32_t reg, int32_t file, int32_t graph, int32_t back, int32_t *x, int32_t *y,
                         int32_t *an, int32_t *al);

// The processes of a window in paint order. Choosing, again and again, the
// unpainted process that comes first (greatest depth, then greatest second
// key, then lowest block) is a sort: the windows collect their candidates
// once per painting and sort them.

struct WindowSprite {
  int32_t depth;   // scroll: z; mode 7: distance in front of the eye
  int32_t second;  // mode 7: z (0 for scroll windows)
  int32_t block;
};

// Room for one candidate per block up to `last_block` (grown as needed; the
// run ends with "Out of memory!" when it cannot grow).
WindowSprite *window_sprite_room(int32_t last_block);
// Sorts into paint order: depth descending, then second descending, then block.
void sort_window_sprites(WindowSprite *list, int32_t count);
