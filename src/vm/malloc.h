// Memory blocks handed to the program (malloc/free) and the data address
// rule by which built-ins decide whether a word address may be used.
#pragma once
#include <cstdint>

constexpr int MAX_BLOCKS = 256;

struct MallocEntry {
  int32_t *ptr;   // storage; null = free entry
  int32_t first;  // word address of the first word
  int32_t end;    // first + number of words
};
extern MallocEntry zoxmalloc[MAX_BLOCKS];

// Whether word address a is valid data: inside the program area, or inside
// (or just at the end of) a block.
bool capar(int32_t a);
// Whether `bytes` bytes from word address a may be used as one buffer: a is
// valid data and the bytes stay inside the area a lies in (the program area
// below imem_max, or one block), without spilling into the next.
bool capar_range(int32_t a, int64_t bytes);
// capar_range for a buffer about to be written: also notes the write
// (mem_note_write), so that code it reaches runs as written.
bool capar_write(int32_t a, int64_t bytes);
void clear_zoxmalloc();
void register_malloc_builtins();
