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

uint8_t *mem_marks = nullptr;
int32_t *marked_pages = nullptr;
int32_t marked_count = 0;
bool mem_all_changed = true;
bool mem_code_marked = false;

// Words past the addressable end that are mapped but never reachable by a
// program address. They hold zeros (nop), so straight-line execution that
// runs off the end lands on a nop, whose bounds check stops it; an
// instruction's operand words there can be read without leaving the map.
static constexpr int64_t GUARD_WORDS = 16;

// The mapping itself is kept for the next run; releasing only forgets it.
void mem_release() {
  xcode_forget();  // its table lies in the region
  mem = nullptr;
  memb = nullptr;
  memw = nullptr;
  mem_words = 0;
  mem_marks = nullptr;
  marked_pages = nullptr;
  marked_count = 0;
  mem_all_changed = true;
  mem_code_marked = false;
}

void mem_mark_pages(int64_t first, int64_t end) {
  for (int64_t pg = first >> MARK_PAGE_SHIFT, last = (end - 1) >> MARK_PAGE_SHIFT; pg <= last; pg++)
    mem_mark_page((uint32_t)pg);
}

void mem_take_marks() {
  for (int32_t i = 0; i < marked_count; i++) mem_marks[marked_pages[i]] &= MARK_CODE;
  marked_count = 0;
  mem_all_changed = false;
}

// Maps a zero-filled region of `bytes`. A region left by an earlier run is
// reused when it is large enough (dropping its pages zeroes it), which keeps
// repeated in-process runs cheap.
static void *map_region(size_t bytes) {
  static void *kept = nullptr;
  static size_t kept_bytes = 0;
  if (kept && kept_bytes >= bytes && madvise(kept, kept_bytes, MADV_DONTNEED) == 0) return kept;
  if (kept) munmap(kept, kept_bytes);
  kept = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  kept_bytes = kept == MAP_FAILED ? 0 : bytes;
  if (kept == MAP_FAILED) kept = nullptr;
  return kept;
}

bool mem_reserve(int64_t words) {
  mem_release();
  if (words <= 0 || words > IMEM_MAX_LIMIT) return false;
  int64_t heap = words + RUNTIME_AREA_WORDS;
  heap += (heap & 1) ? 0 : 1;  // blocks start on odd words; keep the heap start odd
  int64_t total = heap + HEAP_WORDS;
  // Before the words: the handler table of the translated code and the
  // mark bytes, at the same distance from mem for every program (see
  // XCODE_BEFORE_MEM, MARKS_BEFORE_MEM). After them: the list of marked
  // pages, one entry per page at most (a page is listed only while its byte
  // is 0 -> 1).
  int64_t pages = (total >> MARK_PAGE_SHIFT) + 1;
  size_t words_bytes = (size_t)(total + GUARD_WORDS) * 4;
  uint8_t *p = static_cast<uint8_t *>(map_region(XCODE_BEFORE_MEM + words_bytes + (size_t)pages * 4));
  if (!p) return false;
  memb = p + XCODE_BEFORE_MEM;
  mem = reinterpret_cast<int32_t *>(memb);
  mem_marks = memb - MARKS_BEFORE_MEM;
  memw = reinterpret_cast<uint16_t *>(memb);
  marked_pages = reinterpret_cast<int32_t *>(memb + words_bytes);
  marked_count = 0;
  mem_all_changed = true;
  mem_code_marked = false;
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
