// The process instructions in full: creation, cloning, yielding, ending,
// removal of processes and the walks over the tree. The interpreter inlines
// the common case of creation and ending (process.h) and calls these for
// the rest; the same rules on links hold here (every link checked, every
// walk bounded).
#include "vm/process.h"

#include <cstdlib>
#include <cstring>

#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"

int32_t id_init, id_start, id_end, id_old, procesos;

// Bounds of the process area (lo <= block <= hi).
struct ProcArea {
  int32_t lo;
  int64_t hi;
};
static ProcArea proc_area() { return {id_init, (int64_t)imem_max - iloc_len}; }

// The faults of the process instructions, at the instruction ip - 1.
[[noreturn]] static void bad_process_link(int32_t b);
[[noreturn]] static void bad_result_slot(int64_t slot);
[[noreturn]] static void bad_process_entry(int32_t entry);  // at ip - 2

// The words of block b, after checking that b lies in the process area.
static int32_t *proc_block(int32_t b, ProcArea a) {
  if (b < a.lo || b > a.hi) [[unlikely]] bad_process_link(b);
  return mem + b;
}
static int32_t *blk(int32_t b) { return proc_block(b, proc_area()); }

static void bad_process_link(int32_t b) { vm_fault("Process link to a non-process address", b, ip - 1); }
static void bad_result_slot(int64_t slot) { vm_fault("Process result slot outside the stack: index", slot, ip - 1); }
static void bad_process_entry(int32_t entry) { vm_fault("Process entry out of memory at address", entry, ip - 2); }

bool is_process(int32_t b) { return (b & 1) && b <= id_end && in_process_area(b) && mem[b] == b; }

// The lowest free block at or after `from`, or the block after id_end,
// which then becomes id_end. Fatal when the area is full.
// The search reads every status word on its way and keeps no cursor of
// blocks known to be in use: a program can write any block's status (a
// store, a signal of kind -1, a loaded saved game), and a freed block below
// such a cursor would be missed. Creation skips the search whenever every
// block up to id_end is counted as in use, the common case.
static int32_t find_free_block(int32_t from) {
  const int32_t end = id_end, step = iloc_len;
  int32_t b = from;
  while (b <= end && mem[b + P_STATUS] != ST_FREE) b += step;
  if (b > end) {
    if ((int64_t)b > (int64_t)imem_max - step) [[unlikely]] exer(2);
    id_end = b;
  }
  return b;
}

static int32_t max_blocks() { return (int32_t)(((int64_t)imem_max - id_init) / iloc_len + 1); }

// Makes b the youngest child of `parent`, whose block p is checked.
static void link_child(int32_t parent, int32_t *p, int32_t b, ProcArea a) {
  int32_t older = p[P_CHILD];
  mem[b + P_OLDER] = older;
  if (older) proc_block(older, a)[P_YOUNGER] = b;
  p[P_CHILD] = b;
  mem[b + P_PARENT] = parent;
}

int32_t proc_create(int32_t creator, int32_t entry, int32_t resume, int32_t top) {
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
  if ((int64_t)(before - 1) * step + id_start != end)
    b = find_free_block(id_start);
  else if (b > a.hi) [[unlikely]]
    exer(2);
  else
    id_end = b;
  memmove(mem + b, mem + iloc, (size_t)iloc_pub_len * 4);  // a header may overlap them
  mem[b + P_PROC_ID] = b;
  id = b;
  link_child(creator, c, b, a);
  mem[b + P_CALLER] = creator;
  if (mem[entry + 2] == 0) mem[b + P_CALL_DEPTH] = (int32_t)((uint32_t)c[P_CALL_DEPTH] + 1);  // a function
  return b;
}

void init_process_area() {
  mem_all_changed = true;
  id_init = imem;
  imem = id_start = id_end = id_init + iloc_len;
  procesos = 1;
  mem[iloc + P_BOX_X1] = -1;
  // memmove: a header may place the template where the blocks begin.
  memmove(mem + id_init, mem + iloc, (size_t)iloc_pub_len * 4);
  mem[id_init + P_PROC_ID] = mem[id_init + P_GETID_NEXT] = id_init;
  mem[id_init + P_STATUS] = ST_ALIVE;
  memmove(mem + id_start, mem + iloc, (size_t)iloc_pub_len * 4);
  mem[id_start + P_PROC_ID] = mem[id_start + P_GETID_NEXT] = id_start;
  mem[id_start + P_STATUS] = ST_ALIVE;
  mem[id_start + P_SAVED_IP] = mem[HDR_START_IP];
  mem[id_init + P_CHILD] = id_start;
  mem[id_start + P_PARENT] = id_init;
  id_old = id_start;
}

void proc_clone(int32_t resume_ip) {
  mem_all_changed = true;
  ProcArea a = proc_area();
  int32_t creator = id;
  int32_t *c = proc_block(creator, a);
  procesos++;
  int32_t b = find_free_block(id_start);
  memcpy(mem + b, mem + creator, (size_t)iloc_len * 4);
  mem[b + P_PROC_ID] = b;
  mem[b + P_SAVED_IP] = resume_ip;
  mem[b + P_CALLER] = 0;
  mem[b + P_YOUNGER] = 0;
  mem[b + P_CHILD] = 0;
  link_child(creator, c, b, a);
}

// Stack index where the process of block p leaves its result.
static int32_t result_slot(const int32_t *p) {
  int64_t slot = (int64_t)p[P_PARAM_NEXT] - p[P_PARAM_COUNT];
  if (slot < 0 || slot >= PILA_SIZE) [[unlikely]] bad_result_slot(slot);
  return (int32_t)slot;
}

int32_t take_param() {
  int32_t v;
  if (take_param_of(id, &v)) return v;
  int32_t i = blk(id)[P_PARAM_NEXT];
  vm_fault("Parameter outside the stack: index", i, ip - 1);
}

bool proc_frame(bool with_pct, int32_t pct) {
  int32_t cur = id;
  int32_t *p = blk(cur);
  if (with_pct) {
    int32_t acc = (int32_t)((uint32_t)p[P_FRAME_ACC] + (uint32_t)pct);  // wraps like the program's own sums
    if (acc > 99) {
      acc -= 100;
      p[P_FRAME_DONE] = 1;
    }
    p[P_FRAME_ACC] = acc;
  }
  sp = result_slot(p);
  p[P_SAVED_IP] = ip;
  // A function that yields freezes its caller; to the caller's own caller
  // that caller then looks as if it had yielded, and so on up the chain.
  for (int32_t steps = 0;; steps++) {
    p[P_GETID_NEXT] = p[P_GETID_KEY] = 0;
    pila[sp] = cur;
    int32_t caller = p[P_CALLER];
    id = caller;
    if ((caller & 1) == 0) {
      if (!with_pct) blk(ide)[P_FRAME_DONE] = 1;
      return false;
    }
    int32_t *c = blk(caller);
    ip = c[P_SAVED_IP];
    if (p[P_CALL_DEPTH] <= 0) {
      p[P_CALLER] = 0;
      if (!with_pct) p[P_FRAME_DONE] = 1;
      return true;
    }
    if (steps > max_blocks()) vm_fault("Process callers form a loop at block", cur, ip - 1);
    p[P_CALLER] = caller + 1;  // even: the caller was resumed once
    guarda_pila(caller, result_slot(c));
    sp = result_slot(c);
    c[P_STATUS] = ST_ASLEEP;
    cur = caller;
    p = c;
  }
}

static void adopt_orphans(int32_t *p, ProcArea a) {
  int32_t last = 0;
  int32_t steps = max_blocks();
  for (int32_t c = p[P_CHILD]; c; c = mem[c + P_OLDER]) {
    if (--steps < 0) vm_fault("Process siblings form a loop at block", c, ip - 1);
    int32_t *k = proc_block(c, a);
    k[P_PARENT] = id_init;
    k[P_CALLER] = 0;
    last = c;
  }
  int32_t root_child = mem[id_init + P_CHILD];
  mem[last + P_OLDER] = root_child;
  if (root_child) proc_block(root_child, a)[P_YOUNGER] = last;
  mem[id_init + P_CHILD] = p[P_CHILD];
}

// Removes process b, whose block p is checked.
static void remove_block(int32_t b, int32_t *p, ProcArea a) {
  mem_all_changed = true;
  p[P_STATUS] = ST_FREE;
  procesos--;
  if (p[P_SAVED_STACK]) discard_saved_stack(b);  // a waiting caller removed before its function returned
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
  if (p[P_CHILD]) adopt_orphans(p, a);
  const int32_t start = id_start, step = iloc_len;
  int32_t end = id_end;
  while (end > start && mem[end + P_STATUS] == ST_FREE) end -= step;
  id_end = end;
}

bool proc_end(int32_t cur, bool with_value, int32_t value) {
  const ProcArea a = proc_area();
  int32_t *p = proc_block(cur, a);
  const int32_t slot = result_slot(p);
  sp = slot;
  pila[slot] = with_value ? value : cur;
  const int32_t caller = p[P_CALLER];
  id = caller;
  remove_block(cur, p, a);
  if (caller & 1) {
    ip = proc_block(caller, a)[P_SAVED_IP];
    return true;
  }
  // The caller is 0, or even (it was resumed once): back to the scheduler.
  if (with_value && caller != 0) actualiza_pila(blk(caller - 1)[P_SAVED_STACK], value);
  blk(ide)[P_FRAME_DONE] = 1;
  return false;
}

void elimina_proceso(int32_t b) {
  ProcArea a = proc_area();
  remove_block(b, proc_block(b, a), a);
}

void signal_tree(int32_t b, int32_t s) {
  // Depth-first over child and older links with an explicit stack, kept
  // between calls (a fault inside the walk leaves nothing to free).
  static int32_t *todo = nullptr;
  static int32_t capacity = 0;
  int32_t budget = max_blocks();
  if (capacity < budget + 2) {
    int32_t *grown = static_cast<int32_t *>(realloc(todo, sizeof(int32_t) * ((size_t)budget + 2)));
    if (!grown) exer(1);
    todo = grown;
    capacity = budget + 2;
  }
  int n = 0;
  todo[n++] = b;
  while (n > 0) {
    int32_t c = todo[--n];
    if (--budget < 0) vm_fault("Process tree forms a loop at block", c, ip - 1);
    int32_t *k = blk(c);
    k[P_STATUS] = s;
    if (k[P_OLDER]) todo[n++] = k[P_OLDER];
    if (k[P_CHILD]) todo[n++] = k[P_CHILD];
  }
}
