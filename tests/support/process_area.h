// Process blocks made by hand for tests that compose frames without running
// a program: a root block and its children, laid out as the loader does.
#pragma once
#include <cstdint>

constexpr int32_t kBlockLen = 40;  // words per process block in these tests
constexpr int32_t kRoot = 3001;    // where the root block starts

// Makes an empty process area: the root alive at kRoot, no other process.
void make_process_area();
// A new process block (alive, size 100) in coordinates `coord` at (x, y),
// the youngest child of the root. The first one takes id_start.
int32_t add_process(int32_t coord, int32_t z, int32_t graph, int32_t x, int32_t y);
