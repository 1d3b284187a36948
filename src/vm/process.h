// Processes: creation, cloning, yielding, ending and removal, the saved
// stacks of callers waiting for a function, and the frame scheduler.
#pragma once
#include <cstdint>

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
void proc_create(int32_t entry);
void proc_clone(int32_t resume_ip);
bool proc_frame(bool with_pct, int32_t pct);
bool proc_end(bool with_value, int32_t value);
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
