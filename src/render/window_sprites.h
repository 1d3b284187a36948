// The processes of one scroll or mode-7 window in paint order. Choosing,
// again and again, the unpainted process that comes first (greatest depth,
// then greatest second key, then lowest block) is a sort: the windows
// collect their candidates once per painting and sort them.
#pragma once
#include <cstdint>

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
