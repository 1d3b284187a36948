// Built-ins that act on processes and the frame rate: signal, get_id,
// let_me_alone, exit and set_fps.
#include <cstdio>

#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "vm/scheduler.h"
#include "vm/strvalue.h"

// Applies signal kind k to block b (and its subtree for kinds 100 and up).
static void signal_one(int32_t b, int32_t k) {
  if (k <= 99) {
    mem[b + P_STATUS] = k + 1;
  } else {
    mem[b + P_STATUS] = k - 99;
    if (mem[b + P_CHILD]) signal_tree(mem[b + P_CHILD], k - 99);
  }
}

// signal(target, kind): a process id, or a process type for all of its kind.
static void _signal() {
  int32_t t = arg(2, 0), k = arg(2, 1);
  int32_t result = 0;
  if ((t & 1) && t >= id_init && t <= id_end && mem[t] == t) {
    if (mem[t + P_STATUS] != ST_FREE) {
      signal_one(t, k);
      result = t;
    }
  } else {
    for (int32_t b = id_start; b <= id_end; b += iloc_len)
      if (mem[b + P_STATUS] != ST_FREE && mem[b + P_PROC_TYPE] == t) signal_one(b, k);
  }
  ret(2, result);
}

// get_id(type): the next process of that type, 0 when there is none; the
// enumeration state lives in the caller's getid_next / getid_key words.
static void get_id() {
  int32_t t = arg(1, 0);
  int32_t key = (int32_t)(0u - (uint32_t)t);  // the negated type, wrapping for INT_MIN
  int32_t *me = mem + id;
  int32_t b;
  if (me[P_GETID_NEXT] != 0 && me[P_GETID_KEY] == key) {
    b = me[P_GETID_NEXT];
  } else {
    b = id_init;
    me[P_GETID_KEY] = key;
  }
  if (b < id_init) b = id_init;  // a start word the program overwrote
  int32_t found = 0;
  for (; b <= id_end; b += iloc_len) {
    int32_t s = mem[b + P_STATUS];
    if (b != id && mem[b + P_PROC_TYPE] == t && (s == ST_ALIVE || s == ST_FROZEN)) {
      found = b;
      break;
    }
  }
  me[P_GETID_NEXT] = found ? found + iloc_len : id_end + iloc_len;
  mem_mark_range(id + P_GETID_NEXT, id + P_GETID_KEY + 1);
  ret(1, found);
}

static void let_me_alone() {
  for (int32_t b = id_start; b <= id_end; b += iloc_len)
    if (b != id && mem[b + P_STATUS] != ST_FREE) mem[b + P_STATUS] = ST_KILLED;
  ret(0, 0);
}

// exit(message, status): ends the run at once with the program's status.
static void _exit_dos() {
  int32_t message = arg(2, 0), status = arg(2, 1);
  if (unload_plugins_hook) unload_plugins_hook();
  run_shutdown_steps();
  uint8_t buf[2];
  size_t len;
  const uint8_t *s = str_bytes(message, buf, &len);
  fwrite(s, 1, len, stdout);
  putchar('\n');
  zox_exit(status);
}

static void set_fps() {
  int32_t f = arg(2, 0), s = arg(2, 1);
  max_saltos = s < 0 ? 0 : (s > 10 ? 10 : s);
  if (f <= 4) f = 4;
  if (f > 100) f = 100;
  ireloj = f == 4 ? 25.0 : f == 100 ? 1.0 : 100.0 / f;
  ret(2, f);
}

void register_scheduler_builtins() {
  static const BuiltinRow rows[] = {
      {bi_signal, _signal},
      {bi_get_id, get_id},
      {bi_set_fps, set_fps},
      {bi_let_me_alone, let_me_alone},
      {bi_exit, _exit_dos},
  };
  register_builtins(own_vm, rows);
}
