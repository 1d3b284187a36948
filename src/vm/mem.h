// The program's memory: one array of 32-bit words that holds the header, the
// system block, the program's globals and code, the process blocks, the
// runtime's scratch strings and argument strings, and the storage of memory
// blocks handed out by malloc.
//
// The whole array is one reserved region: [0, imem_max) for the program,
// then the runtime area, then the block heap. Every access a program makes is
// checked against `mem_words`, so no address it computes can reach outside
// the region; memory blocks are plain word ranges inside it.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vm/xcode.h"

// Header words (mem[0..9]).
enum HeaderWord {
  HDR_PROG_FLAGS = 0,
  HDR_START_IP = 1,
  HDR_ILOC = 2,
  HDR_MAX_PROCESS = 3,
  HDR_RESERVED4 = 4,
  HDR_PRIV_LEN = 5,
  HDR_ILOC_PUB_LEN = 6,
  HDR_RESERVED7 = 7,
  HDR_IMEM = 8,
  HDR_IMAGE_LEN = 9,
};

// Words of a process block used by the runtime.
enum ProcessWord {
  P_PROC_ID = 0,
  P_GETID_NEXT = 1,
  P_PROC_TYPE = 2,
  P_GETID_KEY = 3,
  P_STATUS = 4,
  P_PARAM_COUNT = 5,
  P_PARAM_NEXT = 6,
  P_SAVED_IP = 7,
  P_SAVED_STACK = 8,
  P_FRAME_DONE = 9,
  P_LAYER_DONE = 10,
  P_M7_DEPTH = 11,
  P_M7_SIDE = 12,
  P_FRAME_ACC = 13,
  P_BOX_X0 = 14,
  P_BOX_Y0 = 15,
  P_BOX_X1 = 16,
  P_BOX_Y1 = 17,
  P_CALL_DEPTH = 18,
  P_CALLER = 19,
  P_PARENT = 20,
  P_CHILD = 21,
  P_YOUNGER = 22,
  P_OLDER = 23,
  P_COORD_TYPE = 25,
  P_X = 26,
  P_Y = 27,
  P_Z = 28,
  P_GRAPH = 29,
  P_FLAGS = 30,
  P_SIZE = 31,
  P_ANGLE = 32,
  P_REGION = 33,
  P_FILE = 34,
  P_GRAPH_TABLE = 35,
  P_HEIGHT = 36,
  P_WINDOW_MASK = 37,
  P_RESOLUTION = 38,
  P_FIRST_FREE_LOCAL = 39,
};

// Process status values.
enum ProcessStatus { ST_FREE = 0, ST_KILLED = 1, ST_ALIVE = 2, ST_ASLEEP = 3, ST_FROZEN = 4 };

// Fixed words of the system block.
enum SystemWord {
  W_MOUSE = 9,
  W_SCROLL = 23,
  W_M7 = 123,
  W_JOY = 193,
  W_SETUP = 201,
  W_NET = 212,
  W_M8 = 221,
  W_DIRINFO = 261,
  W_FILEINFO = 1287,
  W_VIDEO_MODES = 1433,
  W_TIMERS = 1529,
  W_TEXT_Z = 1539,
  W_FADING = 1540,
  W_SHIFT_STATE = 1541,
  W_KEY_CHAR = 1542,
  W_KEY_CODE = 1543,
  W_JOY_PRESENT = 1545,
  W_RESTORE_TYPE = 1546,
  W_DUMP_TYPE = 1547,
  W_MAX_PROCESS_TIME = 1548,
  W_MEASURED_FPS = 1549,
  W_ARGC = 1550,
  W_ARGV = 1551,
  W_WAIT_RETRACE = 1593,
  W_DRAW_Z = 1594,
  W_NUM_VIDEO_MODES = 1595,
  W_FILE_UNIT_SIZE = 1596,
  W_FIRST_GLOBAL = 1597,  // the program's own globals start here
};

constexpr uint32_t STRING_MARKER = 0xdad00000u;  // high 12 bits of a string variable's marker
constexpr uint32_t STRING_MARKER_MASK = 0xfff00000u;
constexpr int RUNTIME_AREA_BYTES = 21560;       // scratch strings, arguments, file names
constexpr int RUNTIME_AREA_WORDS = RUNTIME_AREA_BYTES / 4;
constexpr int FILENAMES_BYTES = 16400;
constexpr int SCRATCH_STRING_WORDS = 258;       // marker + 257 words of text
constexpr int SCRATCH_STRING_CHARS = 1027;      // longest text a scratch string holds
constexpr int ARGUMENT_AREA_WORDS = 258;
constexpr int MAX_PROGRAM_ARGS = 10;
// Largest program area a header may ask for (words); keeps every address of
// the region, heap included, a positive 32-bit value.
constexpr int64_t IMEM_MAX_LIMIT = 0x10000000;
// Room reserved after the runtime area for malloc blocks (words). The pages
// are only backed by memory once a block is actually used.
constexpr int64_t HEAP_WORDS = 0x4000000;

extern int32_t *mem;    // the words
extern uint8_t *memb;   // the same storage as bytes
extern uint16_t *memw;  // the same storage as unsigned 16-bit halves
extern uint32_t mem_words;   // words a program may address: program area, runtime area, heap
extern int32_t heap_start;   // first word of the malloc heap

extern int32_t imem_max;      // words of the program area
extern int32_t imem;          // after start-up: first word after the root block
extern int32_t iloc;          // word offset of the process-block template
extern int32_t iloc_len;      // words per process block (even)
extern int32_t iloc_pub_len;  // public words per block (the template's length)

// Pointers into the system block and runtime area, set once mem holds the image.
extern int32_t *mouse, *scroll, *m7, *joy, *setup, *net, *m8, *dirinfo, *fileinfo, *video_modes;
extern uint8_t *filenames;
extern int32_t nullstring[4];  // word addresses of the four scratch strings
extern int32_t nstring;        // next scratch string, 0..3

// Reserves a zero-filled region for a program area of `words` words plus the
// runtime area and heap. Returns false when it cannot be had. Releases any
// earlier region first.
bool mem_reserve(int64_t words);
// Forgets the region (its mapping is kept and reused by the next reserve).
void mem_release();
// Writes the scratch-string markers and points the system pointers and
// `filenames` into the region (after mem_reserve).
void mem_layout_runtime_area();
void mem_point_system_block();

// Bounds of the region, for checked access from built-ins.
inline bool mem_word_ok(int64_t a) { return a >= 0 && a < (int64_t)mem_words; }
inline bool mem_range_ok(int64_t a, int64_t n) {
  return a >= 0 && n >= 0 && a + n <= (int64_t)mem_words;
}
inline bool mem_byte_range_ok(int64_t b, int64_t n) {
  return b >= 0 && n >= 0 && b + n <= 4 * (int64_t)mem_words;
}
// Store marks: which pages of memory were written since their reader (the
// collision built-in) last took them, so that it can look again at what
// changed instead of at everything. Every store of the interpreter marks
// the page of its word; code outside the loop marks what it writes through
// the checked helpers below (or mem_mark itself). Writes that cannot say
// what they wrote raise mem_all_changed instead: the start of a frame,
// process creation and ending, plug-ins, and every built-in not listed as
// writing only through the marks (`marked_writers`, vm/dispatch.cpp).
constexpr int MARK_PAGE_SHIFT = 5;  // pages of 32 words
constexpr uint8_t MARK_LISTED = 1;  // a page's byte: written since the marks were last taken
constexpr uint8_t MARK_CODE = 2;    // a page's byte: the page holds words of the translated code area
// The mark bytes lie just before the words, always this many bytes before
// mem, so that the interpreter reaches them from its one base register.
// Room for the largest region, and for mem_mark_range reading up to 15
// bytes past the last page; only the pages' bytes that are written take
// memory.
constexpr size_t MARKS_BEFORE_MEM =
    ((size_t)((IMEM_MAX_LIMIT + RUNTIME_AREA_WORDS + 2 + HEAP_WORDS) >> MARK_PAGE_SHIFT) + 1 + 16 + 4095) & ~(size_t)4095;
// Before the marks: the translated code's handler table (xcode.h), so that
// the interpreter dispatches from the same base register.
constexpr size_t XCODE_BEFORE_MEM =
    MARKS_BEFORE_MEM + (((size_t)(XCODE_MAX_WORDS + FUSED_MAX_SPAN) * sizeof(void *) + 4095) & ~(size_t)4095);
extern uint8_t *mem_marks;       // a byte per page of the region (mem - MARKS_BEFORE_MEM bytes): MARK_LISTED and MARK_CODE bits
extern bool mem_code_marked;     // the pages of the translated code area carry MARK_CODE
extern int32_t *marked_pages;    // the pages whose byte is 1, in marking order (never more than the pages)
extern int32_t marked_count;     // entries of marked_pages
extern bool mem_all_changed;     // any word may have changed since the marks were last taken

inline void mem_mark_page(uint32_t page) {
  if (!(mem_marks[page] & MARK_LISTED)) [[unlikely]] {
    mem_marks[page] |= MARK_LISTED;
    marked_pages[marked_count++] = (int32_t)page;
  }
}
// Word a (inside the region) was written.
inline void mem_mark(int64_t a) { mem_mark_page((uint32_t)((uint64_t)a >> MARK_PAGE_SHIFT)); }
// Marks the pages of words [first, end) one by one.
void mem_mark_pages(int64_t first, int64_t end);
// Words [first, end) (inside the region) were written. Ranges of up to 16
// pages whose bytes all say so already, most of them, are seen in two 8-byte
// reads (the marks have room for reads past the last page).
inline void mem_mark_range(int64_t first, int64_t end) {
  static_assert(std::endian::native == std::endian::little, "the first page's byte is the lowest");
  constexpr uint64_t kListed = 0x0101010101010101ull * MARK_LISTED;
  if (first >= end) return;
  uint64_t pg = (uint64_t)first >> MARK_PAGE_SHIFT, n = ((uint64_t)(end - 1) >> MARK_PAGE_SHIFT) - pg + 1;
  if (n <= 16) {
    uint64_t w0, w1;
    memcpy(&w0, mem_marks + pg, 8);
    memcpy(&w1, mem_marks + pg + 8, 8);
    uint64_t want0 = kListed >> (8 * (8 - (n < 8 ? n : 8)));
    uint64_t want1 = n > 8 ? kListed >> (8 * (16 - n)) : 0;
    if ((w0 & want0) == want0 && (w1 & want1) == want1) [[likely]] return;
  }
  mem_mark_pages(first, end);
}
// Empties the marks and lowers mem_all_changed: the reader has seen everything.
void mem_take_marks();

// Code outside the interpreter's loop that writes words [first, end) of the
// region (already checked) says so first: the pages are marked, and a write
// reaching the translated code area is noted, and the loop refreshes those
// words' handlers when the call returns, so the program runs what was
// written.
inline void mem_note_write(int64_t first, int64_t end) {
  mem_mark_range(first, end);
  if (end > xlo && first < xhi) [[unlikely]] xcode_note_written(first, end);
}
// mem_range_ok for n words from a that are about to be written: notes them.
inline bool mem_write_ok(int64_t a, int64_t n) {
  if (!mem_range_ok(a, n)) return false;
  mem_note_write(a, a + n);
  return true;
}
