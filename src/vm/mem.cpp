// Reservation and layout of the program's memory region.
#include "vm/mem.h"

#include <sys/mman.h>

#include <cstring>

int32_t *mem = nullptr;
uint8_t *memb = nullptr;
uint16_t *memw = nullptr;
uint32_t mem_words = 0;
int32_t heap_start = 0;

int32_t imem_max = 0;
int32_t imem = 0;
int32_t iloc = 0;
int32_t iloc_len = 0;
int32_t iloc_pub_len = 0;

int32_t *mouse, *scroll, *m7, *joy, *setup, *net, *m8, *dirinfo, *fileinfo, *video_modes;
uint8_t *filenames = nullptr;
int32_t nullstring[4];
int32_t nstring = 0;

// Words past the addressable end that are mapped but never reachable by a
// program address. They hold zeros (nop), so straight-line execution that
// runs off the end lands on a nop, whose bounds check stops it; an
// instruction's operand words there can be read without leaving the map.
static constexpr int64_t GUARD_WORDS = 16;
static size_t region_bytes = 0;

void mem_release() {
  if (mem) munmap(mem, region_bytes);
  mem = nullptr;
  memb = nullptr;
  memw = nullptr;
  mem_words = 0;
  region_bytes = 0;
}

bool mem_reserve(int64_t words) {
  mem_release();
  if (words <= 0 || words > IMEM_MAX_LIMIT) return false;
  int64_t heap = words + RUNTIME_AREA_WORDS;
  heap += (heap & 1) ? 0 : 1;  // blocks start on odd words; keep the heap start odd
  int64_t total = heap + HEAP_WORDS;
  size_t bytes = (size_t)(total + GUARD_WORDS) * 4;
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                 -1, 0);
  if (p == MAP_FAILED) return false;
  region_bytes = bytes;
  mem = static_cast<int32_t *>(p);
  memb = static_cast<uint8_t *>(p);
  memw = static_cast<uint16_t *>(p);
  imem_max = (int32_t)words;
  heap_start = (int32_t)heap;
  mem_words = (uint32_t)total;
  return true;
}

void mem_layout_runtime_area() {
  for (int i = 0; i < 4; i++) {
    int32_t marker = imem_max + i * SCRATCH_STRING_WORDS;
    mem[marker] = (int32_t)(STRING_MARKER + 0x402);
    nullstring[i] = marker + 1;
  }
  nstring = 0;
  filenames = memb + 4 * (int64_t)(imem_max + 1290);
}

void mem_point_system_block() {
  mouse = mem + W_MOUSE;
  scroll = mem + W_SCROLL;
  m7 = mem + W_M7;
  joy = mem + W_JOY;
  setup = mem + W_SETUP;
  net = mem + W_NET;
  m8 = mem + W_M8;
  dirinfo = mem + W_DIRINFO;
  fileinfo = mem + W_FILEINFO;
  video_modes = mem + W_VIDEO_MODES;
}
