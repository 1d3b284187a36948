// Processes: creation, cloning, yielding, ending and removal, the saved
// stacks of callers waiting for a function, and the frame scheduler.
#pragma once
#include <cstdint>
#include <cstring>

#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"

extern int32_t id_init;   // the root block (never runs, adopts orphans)
extern int32_t id_start;  // first user block
extern int32_t id_end;    // last block that may be in use
extern int32_t id_old;    // where the frame scan resumes
extern int32_t procesos;  // live user processes

// Lays out the process area after the program's data: the root block and
// the first user process, which starts at header word 1.
void init_process_area();

// The process instructions. On entry ip is the address after the
// instruction. The yield and end instructions return false when control
// goes back to the scheduler, true when execution continues (in a caller).
// proc_create and proc_end are inlined into the interpreter (below).
void proc_clone(int32_t resume_ip);
bool proc_frame(bool with_pct, int32_t pct);
// Takes the current process's next parameter from the stack.
int32_t take_param();
// True when b lies in the process area (it may still be free or corrupt).
inline bool in_process_area(int32_t b) {
  return b >= id_init && (int64_t)b <= (int64_t)imem_max - iloc_len;
}
// take_param for process b where no check fails: false, with nothing
// taken, when b is outside the area or its next parameter outside the
// stack. The interpreter inlines it and calls take_param only then.
inline bool take_param_of(int32_t b, int32_t *v) {
  if (!in_process_area(b)) [[unlikely]] return false;
  int32_t i = mem[b + P_PARAM_NEXT];
  if ((uint32_t)i >= (uint32_t)PILA_SIZE) [[unlikely]] return false;
  mem[b + P_PARAM_NEXT] = i + 1;
  *v = pila[i];
  return true;
}

// Removes process b from the tree and frees its block.
void elimina_proceso(int32_t b);
// Sets status s on b, its descendants and its older siblings' subtrees.
void signal_tree(int32_t b, int32_t s);
// True when b is the offset of a live block (odd, in the area, mem[b] == b).
bool is_process(int32_t b);

// Saved evaluation stacks of waiting callers (0 = none).
void guarda_pila(int32_t b, int32_t base);
void carga_pila(int32_t b);
void actualiza_pila(int32_t handle, int32_t value);
void discard_saved_stack(int32_t b);
void free_saved_stacks();

// ---------------------------------------------------------------------------
// Creation and ending. The interpreter runs the common case of each inline
// (proc_create_quick, proc_end_quick): every check the rule makes is done
// first, on values that the effects cannot change, and only when none can
// fail do the effects follow, in the rule's order. Anything else (a fault,
// a search for a free block, siblings, children, a saved stack, the hand-back
// to the scheduler) goes to proc_create and proc_end, which do it all.
//
// Process blocks and their links live in mem, where a program can overwrite
// them; every block a link leads to is checked before it is used, and walks
// along links are bounded by the number of blocks, so corrupted links stop
// the program with a fault instead of crashing or looping.

// op_create run by process `creator`, which resumes at `resume`, with the
// stack index `top`: the new process's block (the template, its id, the
// links) becomes `id` and is returned; it runs from entry on the same
// stack. The faults name the instruction before ip.
int32_t proc_create(int32_t creator, int32_t entry, int32_t resume, int32_t top);

// op_end (with_value false) and op_return of process `cur`, with ip the
// address after the instruction. True when execution continues in the
// caller (ip, sp and id are its), false when control goes back to the
// scheduler.
bool proc_end(int32_t cur, bool with_value, int32_t value);

// Copies n >= COPY_HEAD words from s to d, which lie apart, in vector
// moves: the first COPY_HEAD words, then eight at a time, the last eight
// (which may overlap the ones before) in one go.
constexpr int64_t COPY_HEAD = 24;
[[gnu::always_inline]] inline void copy_words(int32_t *d, const int32_t *s, int64_t n) {
  memcpy(d, s, COPY_HEAD * 4);
  for (int64_t i = COPY_HEAD; i + 8 < n; i += 8) memcpy(d + i, s + i, 32);
  memcpy(d + n - 8, s + n - 8, 32);
}

// proc_create when the stack is low (top is its top), every block up to
// id_end is in use (procesos blocks from id_start end where the new block
// b, the next one, starts) and b fits, b lies after the translated code
// area and after a template of COPY_HEAD words or more (the template copy
// and the entry's proc_type reach no code and need no memmove), the
// creator's block lies in the area below b's (the copy does not reach its
// child word) and its youngest child is 0 or in the area. The caller has
// checked that the entry's first three words lie in memory. Returns true
// with b in *out, or false with nothing done. m is mem.
[[gnu::always_inline]] inline bool proc_create_quick(int32_t *m, int32_t creator, int32_t entry, int32_t resume,
                                                     const int32_t *top, int32_t *out) {
  const int32_t lo = id_init, step = iloc_len, before = procesos, end = id_end;
  const int64_t hi = (int64_t)imem_max - step, n = iloc_pub_len;
  const int64_t b = (int64_t)end + step;
  if (top > pila + SP_CREATE_LIMIT || creator < lo || creator >= b - P_CHILD ||
      (int64_t)before * step + id_start != b || b > hi || b < xhi || n < COPY_HEAD || iloc + n > b) [[unlikely]]
    return false;
  int32_t *c = m + creator;
  const int32_t older = c[P_CHILD];
  if (older && (older < lo || older > hi)) [[unlikely]] return false;
  mem_all_changed = true;
  c[P_SAVED_IP] = resume;
  id2 = creator;
  procesos = before + 1;
  id_end = (int32_t)b;
  int32_t *p = m + b;
  copy_words(p, m + iloc, n);
  p[P_PROC_ID] = (int32_t)b;
  id = (int32_t)b;
  p[P_OLDER] = older;
  if (older) m[older + P_YOUNGER] = (int32_t)b;
  c[P_CHILD] = (int32_t)b;
  p[P_PARENT] = creator;
  p[P_CALLER] = creator;
  if (m[entry + 2] == 0) p[P_CALL_DEPTH] = (int32_t)((uint32_t)c[P_CALL_DEPTH] + 1);  // a function
  *out = (int32_t)b;
  return true;
}

// Whether block x, which a link of block b names, lies in the process area
// more than P_OLDER words away from b: what the removal of b writes into x
// is then none of b's words that it reads afterwards.
[[gnu::always_inline]] inline bool far_block(int32_t x, int32_t b, int32_t lo, int64_t hi) {
  return x >= lo && x <= hi && (uint32_t)(x - b + P_OLDER) > 2u * P_OLDER;
}

// proc_end in its commonest case: cur is the last block (id_end, which
// the runtime only moves between blocks of the area, so cur is one of
// them), not the first user block; the block just below it is its caller
// and parent, alive; cur has no other link and no saved stack, and a result
// slot on the stack. The removal then writes nothing it reads, clears the
// caller's child word if it names cur, and the last block in use becomes
// the caller (whose status is not free). Leaves the value in the slot,
// removes cur and gives the caller (now id), the caller's saved ip, where
// it resumes, and the slot; false with nothing done otherwise.
[[gnu::always_inline]] inline bool proc_end_last(int32_t *m, int32_t cur, int32_t value, int32_t &caller_out,
                                                 int32_t &resume_out, int64_t &slot_out) {
  if (cur != id_end) [[unlikely]] return false;
  const int32_t step = iloc_len, caller = cur - step;
  int32_t *p = m + cur, *q = p - step;
  if (p[P_CALLER] != caller || p[P_PARENT] != caller || cur <= id_start ||
      (p[P_SAVED_STACK] | p[P_CHILD] | p[P_YOUNGER] | p[P_OLDER]) != 0 || q[P_STATUS] != ST_ALIVE) [[unlikely]]
    return false;
  const int64_t slot = (int64_t)p[P_PARAM_NEXT] - p[P_PARAM_COUNT];
  if ((uint64_t)slot >= (uint64_t)PILA_SIZE) [[unlikely]] return false;
  pila[slot] = value;
  id = caller;
  mem_all_changed = true;
  p[P_STATUS] = ST_FREE;
  procesos--;
  if (q[P_CHILD] == cur) q[P_CHILD] = 0;
  id_end = caller;
  caller_out = caller;
  resume_out = q[P_SAVED_IP];
  slot_out = slot;
  return true;
}

// proc_end when process cur, in the area, has a result slot on the stack,
// an odd caller that is also its parent and a block away from it, no
// children, no saved stack, no younger sibling, and an older one that is 0
// or a block away: what proc_end_last does, in general. False with nothing
// done otherwise.
[[gnu::always_inline]] inline bool proc_end_quick(int32_t *m, int32_t cur, int32_t value, int32_t &caller_out,
                                                  int32_t &resume_out, int64_t &slot_out) {
  if (proc_end_last(m, cur, value, caller_out, resume_out, slot_out)) [[likely]] return true;
  const int32_t lo = id_init;
  const int64_t hi = (int64_t)imem_max - iloc_len;
  if (cur < lo || cur > hi) [[unlikely]] return false;
  int32_t *p = m + cur;
  const int64_t slot = (int64_t)p[P_PARAM_NEXT] - p[P_PARAM_COUNT];
  const int32_t caller = p[P_CALLER], older = p[P_OLDER];
  if ((uint64_t)slot >= (uint64_t)PILA_SIZE || !(caller & 1) || p[P_PARENT] != caller ||
      !far_block(caller, cur, lo, hi) || (p[P_SAVED_STACK] | p[P_CHILD] | p[P_YOUNGER]) != 0) [[unlikely]]
    return false;
  if (older && !far_block(older, cur, lo, hi)) [[unlikely]] return false;
  slot_out = slot;
  pila[slot] = value;
  id = caller;
  mem_all_changed = true;
  p[P_STATUS] = ST_FREE;
  procesos--;
  int32_t *q = m + caller;
  if (q[P_CHILD] == cur) q[P_CHILD] = older;
  if (p[P_CALL_DEPTH] > 0 && q[P_STATUS] == ST_ASLEEP) {
    q[P_STATUS] = ST_ALIVE;
    q[P_FRAME_DONE] = 0;
  }
  if (older) m[older + P_YOUNGER] = 0;  // cur's younger sibling
  const int32_t start = id_start, step = iloc_len;
  int32_t end = id_end;
  if (end == cur && end > start) end -= step;  // the status just cleared
  while (end > start && m[end + P_STATUS] == ST_FREE) end -= step;
  id_end = end;
  caller_out = caller;
  resume_out = q[P_SAVED_IP];
  return true;
}
