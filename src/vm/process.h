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
// Creation and ending, inlined into the interpreter: the calls of function
// processes are as frequent as any statement. The rare parts are calls.
//
// Process blocks and their links live in mem, where a program can overwrite
// them; every block a link leads to is checked before it is used, and walks
// along links are bounded by the number of blocks, so corrupted links stop
// the program with a fault instead of crashing or looping. Globals that are
// not in mem are read once into locals: the compiler cannot keep them in
// registers across stores into blocks.

// Bounds of the process area (lo <= block <= hi).
struct ProcArea {
  int32_t lo;
  int64_t hi;
};
inline ProcArea proc_area() { return {id_init, (int64_t)imem_max - iloc_len}; }

// The faults of the process instructions, at the instruction ip - 1.
[[noreturn]] void bad_process_link(int32_t b);
[[noreturn]] void bad_result_slot(int64_t slot);
[[noreturn]] void bad_process_entry(int32_t entry);  // at ip - 2

// The words of block b, after checking that b lies in the process area.
inline int32_t *proc_block(int32_t b, ProcArea a) {
  if (b < a.lo || b > a.hi) [[unlikely]] bad_process_link(b);
  return mem + b;
}

// The lowest free block at or after `from`, or the block after id_end,
// which then becomes id_end. Fatal when the area is full.
int32_t find_free_block(int32_t from);

// Makes b the youngest child of `parent`, whose block p is checked.
[[gnu::always_inline]] inline void link_child(int32_t parent, int32_t *p, int32_t b, ProcArea a) {
  int32_t older = p[P_CHILD];
  mem[b + P_OLDER] = older;
  if (older) proc_block(older, a)[P_YOUNGER] = b;
  p[P_CHILD] = b;
  mem[b + P_PARENT] = parent;
}

// op_create run by process `creator`, which resumes at `resume`, with the
// stack index `top`: the new process's block (the template, its id, the
// links) becomes `id` and is returned; it runs from entry on the same
// stack. The faults name the instruction before ip.
[[gnu::always_inline]] inline int32_t proc_create(int32_t creator, int32_t entry, int32_t resume, int32_t top) {
  mem_all_changed = true;
  const ProcArea a = proc_area();
  int32_t *c = proc_block(creator, a);
  c[P_SAVED_IP] = resume;
  if (top > SP_CREATE_LIMIT) [[unlikely]] exer(3);
  if (!mem_word_ok(entry) || !mem_word_ok((int64_t)entry + 2)) [[unlikely]] bad_process_entry(entry);
  id2 = creator;
  const int32_t before = procesos, end = id_end, step = iloc_len;
  procesos = before + 1;
  int32_t b = end + step;
  if ((int64_t)(before - 1) * step + id_start != end) [[unlikely]]
    b = find_free_block(id_start);
  else if (b > a.hi) [[unlikely]]
    exer(2);
  else
    id_end = b;
  int32_t *m = mem;
  memmove(m + b, m + iloc, (size_t)iloc_pub_len * 4);  // a header may overlap them
  m[b + P_PROC_ID] = b;
  id = b;
  link_child(creator, c, b, a);
  m[b + P_CALLER] = creator;
  if (m[entry + 2] == 0) m[b + P_CALL_DEPTH] = (int32_t)((uint32_t)c[P_CALL_DEPTH] + 1);  // a function
  return b;
}

// Stack index where the process of block p leaves its result.
inline int32_t result_slot(const int32_t *p) {
  int64_t slot = (int64_t)p[P_PARAM_NEXT] - p[P_PARAM_COUNT];
  if (slot < 0 || slot >= PILA_SIZE) [[unlikely]] bad_result_slot(slot);
  return (int32_t)slot;
}

// The children of a removed block p join the root's children, in front.
void adopt_orphans(int32_t *p, ProcArea a);

// Removes process b, whose block p is checked.
[[gnu::always_inline]] inline void remove_block(int32_t b, int32_t *p, ProcArea a) {
  mem_all_changed = true;
  p[P_STATUS] = ST_FREE;
  procesos--;
  if (p[P_SAVED_STACK]) [[unlikely]] discard_saved_stack(b);  // a waiting caller removed before its function returned
  int32_t parent = p[P_PARENT];
  if (parent) {
    int32_t *q = proc_block(parent, a);
    if (q[P_CHILD] == b) q[P_CHILD] = p[P_OLDER];
    if (p[P_CALL_DEPTH] > 0 && q[P_STATUS] == ST_ASLEEP) {
      q[P_STATUS] = ST_ALIVE;
      q[P_FRAME_DONE] = 0;
    }
  }
  if (p[P_OLDER]) proc_block(p[P_OLDER], a)[P_YOUNGER] = p[P_YOUNGER];
  if (p[P_YOUNGER]) proc_block(p[P_YOUNGER], a)[P_OLDER] = p[P_OLDER];
  if (p[P_CHILD]) [[unlikely]] adopt_orphans(p, a);
  const int32_t start = id_start, step = iloc_len;
  int32_t end = id_end;
  while (end > start && mem[end + P_STATUS] == ST_FREE) end -= step;
  id_end = end;
}

// proc_end's ending when the caller is not waiting (it is 0, or even: it
// was resumed once): control goes back to the scheduler.
void end_to_scheduler(bool with_value, int32_t value, int32_t caller);

// op_end and op_return of process `cur`, with ip the address after the
// instruction. True when execution continues in the caller (ip, sp and id
// are its), false when control goes back to the scheduler.
[[gnu::always_inline]] inline bool proc_end(int32_t cur, bool with_value, int32_t value) {
  const ProcArea a = proc_area();
  int32_t *p = proc_block(cur, a);
  const int32_t slot = result_slot(p);
  sp = slot;
  pila[slot] = with_value ? value : cur;
  const int32_t caller = p[P_CALLER];
  id = caller;
  remove_block(cur, p, a);
  if (caller & 1) [[likely]] {
    ip = proc_block(caller, a)[P_SAVED_IP];
    return true;
  }
  end_to_scheduler(with_value, value, caller);
  return false;
}
