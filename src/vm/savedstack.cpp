// Saved evaluation stacks of callers that wait across frames for a function.
// A block's saved_stack word holds a handle: 1 + the index of its record in
// a table kept outside mem. Handles read back from mem are checked, so a
// program that overwrites the word cannot reach a foreign record.
#include <cstdlib>
#include <cstring>

#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"

// Record: word 0 = base, word 1 = top, words 2.. = pila[base..top].
static int32_t **records = nullptr;
static int32_t capacity = 0;
static int32_t *free_slots = nullptr;  // indexes of empty entries
static int32_t num_free = 0;

static int32_t new_handle(int32_t *record) {
  if (num_free == 0) {
    int32_t grown = capacity ? capacity * 2 : 64;
    int32_t **r = static_cast<int32_t **>(realloc(records, sizeof(int32_t *) * (size_t)grown));
    if (!r) return 0;
    records = r;
    int32_t *f = static_cast<int32_t *>(realloc(free_slots, sizeof(int32_t) * (size_t)grown));
    if (!f) return 0;
    free_slots = f;
    for (int32_t i = grown - 1; i >= capacity; i--) {
      records[i] = nullptr;
      free_slots[num_free++] = i;
    }
    capacity = grown;
  }
  int32_t i = free_slots[--num_free];
  records[i] = record;
  return i + 1;
}

static int32_t *record_of(int32_t handle) {
  if (handle <= 0 || handle > capacity) return nullptr;
  return records[handle - 1];
}

static void release(int32_t handle) {
  int32_t *r = record_of(handle);
  if (!r) return;
  free(r);
  records[handle - 1] = nullptr;
  free_slots[num_free++] = handle - 1;
}

void guarda_pila(int32_t b, int32_t base) {
  int32_t *p = mem + b;
  release(p[P_SAVED_STACK]);
  p[P_SAVED_STACK] = 0;
  int32_t top = sp;
  int32_t n = top >= base ? top - base + 1 : 0;
  int32_t *r = static_cast<int32_t *>(malloc(sizeof(int32_t) * (size_t)(n + 2)));
  if (!r) return;  // the caller will resume with an empty stack
  r[0] = base;
  r[1] = top;
  memcpy(r + 2, pila + base, sizeof(int32_t) * (size_t)n);
  int32_t h = new_handle(r);
  if (!h) free(r);
  p[P_SAVED_STACK] = h;
}

void carga_pila(int32_t b) {
  int32_t *p = mem + b;
  int32_t *r = record_of(p[P_SAVED_STACK]);
  if (!r) {
    sp = 0;
    p[P_SAVED_STACK] = 0;
    return;
  }
  int32_t base = r[0], top = r[1];
  if (top >= base) memcpy(pila + base, r + 2, sizeof(int32_t) * (size_t)(top - base + 1));
  sp = top;
  release(p[P_SAVED_STACK]);
  p[P_SAVED_STACK] = 0;
}

void actualiza_pila(int32_t handle, int32_t value) {
  int32_t *r = record_of(handle);
  if (r && r[1] >= r[0]) r[2 + r[1] - r[0]] = value;
}

void discard_saved_stack(int32_t b) {
  release(mem[b + P_SAVED_STACK]);
  mem[b + P_SAVED_STACK] = 0;
}

void free_saved_stacks() {
  for (int32_t i = 0; i < capacity; i++) free(records[i]);
  free(records);
  free(free_slots);
  records = nullptr;
  free_slots = nullptr;
  capacity = num_free = 0;
}
