// Paint order of the processes inside scroll and mode-7 windows.
#include "render/window_sprites.h"

#include <algorithm>
#include <cstdlib>

#include "vm/errors.h"
#include "vm/mem.h"
#include "vm/process.h"

// Holds one reusable scratch list of window sprites and sorts it into paint order.
static WindowSprite *room;
static size_t room_size;

WindowSprite *window_sprite_room(int32_t last_block) {
  // One slot per process block from id_start up to last_block, in steps of iloc_len.
  size_t blocks = last_block >= id_start ? (size_t)(last_block - id_start) / (size_t)iloc_len + 1 : 0;
  if (blocks > room_size) {
    // Growth at least doubles, so repeated small increases do not reallocate every time.
    size_t size = std::max(blocks, 2 * room_size);
    WindowSprite *more = (WindowSprite *)realloc(room, size * sizeof *more);
    if (!more) exer(1);
    room = more;
    room_size = size;
  }
  return room;
}

void sort_window_sprites(WindowSprite *list, int32_t count) {
  std::sort(list, list + count, [](const WindowSprite &a, const WindowSprite &b) {
    // Greater depth comes first, then greater second; block ascending settles ties, since
    // std::sort is not stable.
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.second != b.second) return a.second > b.second;
    return a.block < b.block;
  });
}
