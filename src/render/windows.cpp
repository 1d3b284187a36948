// What scroll and mode-7 windows share.
#include "render/windows.h"

#include <algorithm>
#include <cstdlib>

#include "files/graphics.h"
#include "render/sprite.h"
#include "vm/errors.h"
#include "vm/mem.h"
#include "vm/process.h"

bool window_start_checks(int32_t reg, int32_t file, int32_t graph, int32_t back, int32_t *x, int32_t *y,
                         int32_t *an, int32_t *al) {
  // The region index is checked before it is used to read the region table, so an out-of-range reg
  // never reaches region[reg].
  if (reg < 0 || reg >= MAX_REGIONS) return e(108), false;
  *x = region[reg][0];
  *y = region[reg][2];
  *an = region[reg][1] - region[reg][0];
  *al = region[reg][3] - region[reg][2];
  if (*an <= 0 || *al <= 0) return e(146), false;
  if (file < 0 || file >= MAX_FPG) return e(109), false;
  // max_grf is set here, before the graph checks, so it keeps the value for this file even when a
  // later check fails.
  max_grf = file == 0 ? FILE0_CODES : FPG_CODES;
  if (graph < 0 || graph >= max_grf || back < 0 || back >= max_grf) return e(110), false;
  if (!g[file].grf) return e(111), false;
  return true;
}

static WindowSprite *room;
static size_t room_size;

WindowSprite *window_sprite_room(int32_t last_block) {
  // One slot per iloc_len-sized block from id_start; e.g. id_start 100, iloc_len 10, last_block
  // 130 gives 4; below id_start gives 0.
  size_t blocks = last_block >= id_start ? (size_t)(last_block - id_start) / (size_t)iloc_len + 1 : 0;
  if (blocks > room_size) {
    // Growing to at least double keeps repeated growth amortized.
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
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.second != b.second) return a.second > b.second;
    return a.block < b.block;
  });
}
