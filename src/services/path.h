// Path finding over an obstacle map (one graphic, one byte per cell: 0 is
// free, anything else blocks): a grid search over eight moves (10 straight,
// 14 diagonal) ordered by a distance estimate (mode 0) or by the cost so far
// (other modes), then a route rebuilt from the target keeping only the
// points where the line of sight is lost.
#pragma once
#include <cstdint>

constexpr int32_t PATH_ROW = 254;                    // row length of the work arrays, any map width
constexpr int32_t PATH_CELLS = PATH_ROW * PATH_ROW;  // entries of each work array
constexpr uint16_t PATH_END = 0xFFFF;                // end of the open list

extern uint16_t *distancias;   // cost from the start + 1 of each reached cell; 0 = unreached
extern uint16_t *distancias2;  // mode 0: the estimate each reached cell was queued with
extern int32_t find_status;    // work arrays allocated

// The map a search or a line test reads: an x al cells of tile x tile pixels.
struct PathMap {
  uint8_t *cells;  // row-major, row length an
  int32_t an, al, tile;
};

// Whether the line from pixel (x0, y0) to (x1, y1) crosses only free cells
// (the starting point itself is not tested). Both points lie inside the map.
bool puede_ir(const PathMap &m, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The whole search from pixel (x0, y0) to (x, y): the number of waypoints
// written to out (room for `size` words, pairs x, y), 0 when there is no
// route or no room; -1 when the work arrays cannot be allocated.
int32_t path_search(const PathMap &m, int32_t mode, int32_t x0, int32_t y0, int32_t x, int32_t y,
                    int32_t *out, int32_t size);

// Frees the work arrays (program end and test fixtures).
void path_reset();
// path_find, path_line, path_free.
void register_path_builtins();
