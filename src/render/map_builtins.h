// The map and screen built-ins: painting into the background `copia2` and
// into graphics, single pixels, block copies, the screen copied into a
// graphic, graphic sizes and control points, and the clipping regions.
#pragma once
#include <cstdint>

// Copies rectangle (x, y, width, height) of graphic src_graph into graphic
// dest_graph of the same file at (dest_x, dest_y), colour 0 see-through
// (map_block_copy, with its errors).
void map_block_copy(int32_t file, int32_t dest_graph, int32_t dest_x, int32_t dest_y, int32_t src_graph,
                    int32_t x, int32_t y, int32_t width, int32_t height);
// Scales region n of the frame `copia` into rectangle (x, y, width, height)
// of a graphic (screen_copy, with its errors).
void screen_copy(int32_t n, int32_t file, int32_t graph, int32_t x, int32_t y, int32_t width, int32_t height);
void register_map_builtins();
// load_screen's painting (load_screen_hook): the background cleared to
// colour 0, then loose graphic `code` with its centre at the top-left corner.
void put_loaded_screen(int32_t code);
