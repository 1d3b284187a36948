// Process instructions, removal of processes and saved stacks.
//
// Process blocks and their links live in mem, where a program can overwrite
// them; every block a link leads to is checked before it is used, and walks
// along links are bounded by the number of blocks, so corrupted links stop
// the program with a fault instead of crashing or looping.
#include "vm/process.h"

#include <cstdlib>
#include <cstring>

#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"

int32_t id_init, id_start, id_end, id_old, procesos;

// Lowest block that may be free: every block from id_start below it is in
// use. Creation starts its search here instead of at id_start, which finds
// the same block (the lowest free one) without rescanning the used ones.
static int32_t free_hint;

static inline bool in_area(int32_t b) {
  return b >= id_init && (int64_t)b <= (int64_t)imem_max - iloc_len;
}

// The words of block b, after checking that b lies in the process area.
static int32_t *blk(int32_t b) {
  if (!in_area(b)) vm_fault("Process link to a non-process address", b, ip - 1);
  return mem + b;
}

bool is_process(int32_t b) { return (b & 1) && b <= id_end && in_area(b) && mem[b] == b; }

static int32_t max_blocks() { return (int32_t)(((int64_t)imem_max - id_init) / iloc_len + 1); }

void init_process_area() {
  id_init = imem;
  imem = id_start = id_end = id_init + iloc_len;
  free_hint = id_start;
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

// The lowest free block at or after `from`, or the block after id_end,
// which then becomes id_end. Fatal when the area is full.
static int32_t find_free_block(int32_t from) {
  int32_t b = from;
  for (; b <= id_end; b += iloc_len)
    if (mem[b + P_STATUS] == ST_FREE) break;
  if (b > id_end) {
    if ((int64_t)b > (int64_t)imem_max - iloc_len) exer(2);
    id_end = b;
  }
  free_hint = b + iloc_len;
  return b;
}

// Makes b the youngest child of `parent`.
static void link_child(int32_t parent, int32_t b) {
  int32_t *p = blk(parent);
  int32_t older = p[P_CHILD];
  mem[b + P_OLDER] = older;
  if (older) blk(older)[P_YOUNGER] = b;
  p[P_CHILD] = b;
  mem[b + P_PARENT] = parent;
}

void proc_create(int32_t entry) {
  int32_t creator = id;
  int32_t *c = blk(creator);
  c[P_SAVED_IP] = ip;
  if (sp > SP_CREATE_LIMIT) exer(3);
  if (!mem_word_ok((int64_t)entry + 2)) vm_fault("Process entry out of memory at address", entry, ip - 2);
  id2 = creator;
  int32_t before = procesos++;
  bool all_used = (int64_t)(before - 1) * iloc_len + id_start == id_end;
  int32_t b = find_free_block(all_used ? id_end + iloc_len : (free_hint > id_start ? free_hint : id_start));
  memmove(mem + b, mem + iloc, (size_t)iloc_pub_len * 4);
  mem[b + P_PROC_ID] = b;
  id = b;
  link_child(creator, b);
  mem[b + P_CALLER] = creator;
  if (mem[entry + 2] == 0) mem[b + P_CALL_DEPTH] = (int32_t)((uint32_t)c[P_CALL_DEPTH] + 1);  // a function
  ip = entry;
}

void proc_clone(int32_t resume_ip) {
  int32_t creator = id;
  blk(creator);
  procesos++;
  int32_t b = find_free_block(free_hint > id_start ? free_hint : id_start);
  memcpy(mem + b, mem + creator, (size_t)iloc_len * 4);
  mem[b + P_PROC_ID] = b;
  mem[b + P_SAVED_IP] = resume_ip;
  mem[b + P_CALLER] = 0;
  mem[b + P_YOUNGER] = 0;
  mem[b + P_CHILD] = 0;
  link_child(creator, b);
}

// Stack index where process b leaves its result.
static int32_t result_slot(int32_t *p) {
  int64_t slot = (int64_t)p[P_PARAM_NEXT] - p[P_PARAM_COUNT];
  if (slot < 0 || slot >= PILA_SIZE) vm_fault("Process result slot outside the stack: index", slot, ip - 1);
  return (int32_t)slot;
}

int32_t take_param() {
  int32_t *p = blk(id);
  int32_t i = p[P_PARAM_NEXT];
  if (i < 0 || i >= PILA_SIZE) vm_fault("Parameter outside the stack: index", i, ip - 1);
  p[P_PARAM_NEXT] = i + 1;
  return pila[i];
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

bool proc_end(bool with_value, int32_t value) {
  int32_t cur = id;
  int32_t *p = blk(cur);
  sp = result_slot(p);
  pila[sp] = with_value ? value : cur;
  int32_t caller = p[P_CALLER];
  id = caller;
  elimina_proceso(cur);
  if (caller & 1) {
    ip = blk(caller)[P_SAVED_IP];
    return true;
  }
  if (with_value && caller != 0) actualiza_pila(blk(caller - 1)[P_SAVED_STACK], value);
  blk(ide)[P_FRAME_DONE] = 1;
  return false;
}

void elimina_proceso(int32_t b) {
  int32_t *p = blk(b);
  p[P_STATUS] = ST_FREE;
  procesos--;
  discard_saved_stack(b);  // a waiting caller removed before its function returned
  int32_t parent = p[P_PARENT];
  if (parent) {
    int32_t *q = blk(parent);
    if (q[P_CHILD] == b) q[P_CHILD] = p[P_OLDER];
    if (p[P_CALL_DEPTH] > 0 && q[P_STATUS] == ST_ASLEEP) {
      q[P_STATUS] = ST_ALIVE;
      q[P_FRAME_DONE] = 0;
    }
  }
  if (p[P_OLDER]) blk(p[P_OLDER])[P_YOUNGER] = p[P_YOUNGER];
  if (p[P_YOUNGER]) blk(p[P_YOUNGER])[P_OLDER] = p[P_OLDER];
  if (p[P_CHILD]) {  // orphans join the root's children, in front
    int32_t last = 0;
    int32_t steps = max_blocks();
    for (int32_t c = p[P_CHILD]; c; c = mem[c + P_OLDER]) {
      if (--steps < 0) vm_fault("Process siblings form a loop at block", c, ip - 1);
      int32_t *k = blk(c);
      k[P_PARENT] = id_init;
      k[P_CALLER] = 0;
      last = c;
    }
    int32_t root_child = mem[id_init + P_CHILD];
    mem[last + P_OLDER] = root_child;
    if (root_child) blk(root_child)[P_YOUNGER] = last;
    mem[id_init + P_CHILD] = p[P_CHILD];
  }
  while (id_end > id_start && mem[id_end + P_STATUS] == ST_FREE) id_end -= iloc_len;
  if (b < free_hint) free_hint = b;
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
