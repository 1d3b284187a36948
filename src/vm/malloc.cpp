// Memory blocks. Their storage lies in the heap part of the memory region,
// so a block is reached through ordinary word addresses and falls under the
// same access check as the rest of mem.
#include "vm/malloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/mem.h"

MallocEntry zoxmalloc[MAX_BLOCKS];

void clear_zoxmalloc() { memset(zoxmalloc, 0, sizeof zoxmalloc); }

bool capar(int32_t a) {
  if (a >= 1 && a <= imem_max) return true;
  if (a == 0) return false;
  for (const MallocEntry &m : zoxmalloc)
    if (m.ptr && a >= m.first && a <= m.end) return true;
  return false;
}

bool capar_range(int32_t a, int64_t bytes) {
  if (bytes < 0 || !capar(a)) return false;
  int64_t end = (int64_t)a + (bytes + 3) / 4;  // first word not touched
  if (a <= imem_max) return end <= imem_max;
  for (const MallocEntry &m : zoxmalloc)
    if (m.ptr && a >= m.first && end <= m.end) return true;
  return false;
}

bool capar_write(int32_t a, int64_t bytes) {
  if (!capar_range(a, bytes)) return false;
  mem_note_write(a, (int64_t)a + (bytes + 3) / 4);
  return true;
}

// First gap of at least `words` words in the heap (blocks start on odd
// words: sizes are rounded up to even). 0 when there is none.
static int32_t find_gap(int64_t words) {
  int64_t need = words + (words & 1);
  int32_t starts[MAX_BLOCKS], ends[MAX_BLOCKS];
  int n = 0;
  for (const MallocEntry &m : zoxmalloc)
    if (m.ptr) starts[n] = m.first, ends[n] = m.end, n++;
  int order[MAX_BLOCKS];
  for (int i = 0; i < n; i++) order[i] = i;
  std::sort(order, order + n, [&](int a, int b) { return starts[a] < starts[b]; });
  int64_t at = heap_start;
  for (int i = 0; i < n; i++) {
    if (starts[order[i]] - at >= need) break;
    int64_t end = ends[order[i]];
    at = std::max(at, end + (end & 1 ? 0 : 1));  // next odd word
  }
  return at + need <= (int64_t)heap_start + HEAP_WORDS ? (int32_t)at : 0;
}

static void _malloc() {
  int32_t n = arg(1, 0);
  int slot = 0;
  while (slot < MAX_BLOCKS && zoxmalloc[slot].ptr) slot++;
  int32_t result = 0;
  if (slot == MAX_BLOCKS) {
    ret(1, 0);
    e(179);
    return;
  }
  if (n <= 0) {
    ret(1, 0);
    e(181);
    return;
  }
  int32_t w = find_gap(n);
  if (!w) {
    ret(1, 0);
    e(100);
    return;
  }
  memset(mem + w, 0, (size_t)n * 4);
  zoxmalloc[slot] = {mem + w, w, w + n};
  result = w;
  ret(1, result);
}

// Gives the pages wholly inside a freed block back to the system; they
// read as zero when touched again.
static void release_pages(int32_t *p, int64_t words) {
  const uintptr_t page = 4096;
  uintptr_t lo = ((uintptr_t)p + page - 1) & ~(page - 1);
  uintptr_t hi = ((uintptr_t)(p + words)) & ~(page - 1);
  if (hi > lo) madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_DONTNEED);
}

static void _free() {
  int32_t w = arg(1, 0);
  for (MallocEntry &m : zoxmalloc) {
    if (m.ptr && w != 0 && m.first == w) {
      release_pages(m.ptr, (int64_t)m.end - m.first);
      m = {nullptr, 0, 0};
      ret(1, 1);
      return;
    }
  }
  ret(1, 0);
  e(180);
}

void register_malloc_builtins() {
  static const BuiltinRow rows[] = {
      {bi_malloc, _malloc},
      {bi_free, _free},
  };
  register_builtins(own_vm, rows);
}
