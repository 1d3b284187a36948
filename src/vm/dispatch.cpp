// The built-in dispatcher and the small built-ins of the vm itself.
#include <cstdio>
#include <cstdlib>

#include "vm/builtins.h"
#include "vm/coder.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/scheduler.h"
#include "vm/strvalue.h"

builtin_fn builtin_table[NUM_BUILTINS];
int32_t v_function;

// Built-ins that write memory only through the store marks (mem_mark or
// the checked helpers) and change no graphic, each one read for it: the
// readers of numbers, keys, joystick and process words, the movers that
// mark the words they move, and the searches that mark their caller's
// search words. After any other built-in mem_all_changed is raised.
static constexpr int marked_writers[] = {
    bi_key,      bi_collision,  bi_get_id,    bi_get_distx, bi_get_disty,     bi_get_angle,
    bi_get_dist, bi_rand,       bi_fget_dist, bi_fget_angle, bi_advance,      bi_abs,
    bi_rand_seed, bi_sqrt,      bi_pow,       bi_near_angle, bi_get_joy_button, bi_get_joy_position,
    bi_x_advance, bi_char,      bi_sin,       bi_cos,       bi_tan,           bi_asin,
    bi_acos,     bi_atan,       bi_atan2,
};
// Those codes, and the ones accepted without effect.
static constexpr struct MarkedTable {
  bool ok[NUM_BUILTINS] = {};
  constexpr MarkedTable() {
    for (int code : marked_writers) ok[code] = true;
    for (int code = 0; code < NUM_BUILTINS; code++)
      if (builtin_info[code].state == bs_none) ok[code] = true;
  }
} marked_table;

[[noreturn]] static void table_fault(const char *what, int code) {
  char line[128];
  snprintf(line, sizeof line, "built-in table: %s (%s, code %d)", what, fname[code], code);
  fatal(line);
}

void register_builtins(BuiltinOwner owner, const BuiltinRow *rows, int count) {
  for (int i = 0; i < count; i++) {
    int code = rows[i].code;
    const BuiltinInfo &row = builtin_info[code];
    if (row.owner != owner) table_fault("registered by a subsystem that does not own it", code);
    if (row.state == bs_absent) table_fault("registered but listed as absent", code);
    if (builtin_table[code] && builtin_table[code] != rows[i].fn) table_fault("registered twice", code);
    builtin_table[code] = rows[i].fn;
  }
}

void check_builtins_registered() {
  for (int code = 0; code < NUM_BUILTINS; code++)
    if (builtin_info[code].state != bs_absent && !builtin_table[code])
      table_fault("listed as built but not registered", code);
}

int32_t arg(int n, int i) { return pila[sp - n + 1 + i]; }

void ret(int n, int32_t v) {
  sp -= n - 1;
  pila[sp] = v;
}

[[noreturn]] static void not_implemented(int code) {
  char line[96];
  snprintf(line, sizeof line, "built-in %s (code %d) is not available in this engine", fname[code],
           code);
  fatal(line);
}

// While the handler runs, ip stays on the code word, so ip - 1 is the
// builtin instruction: every fault raised inside names it.
void function() {
  old_reloj = get_reloj();
  int code = mem_word_ok(ip) ? (uint8_t)mem[ip] : 0;
  v_function = code;
  clear_error_file();
  if (code < NUM_BUILTINS) {
    // The arguments must be on the stack before the handler reads them.
    if (sp < builtin_info[code].args) [[unlikely]]
      vm_fault("Stack underflow: depth", sp, ip - 1);
    if (!builtin_table[code]) not_implemented(code);
    builtin_table[code]();
    if (!marked_table.ok[code]) mem_all_changed = true;
  }
  ip++;
}

// Codes of functions this engine accepts and ignores: the stack is left
// exactly as it was.
static void no_effect() {}

static void _system() {
  printf("system call not implemented yet\n");
}

static void _abs() {
  int32_t v = arg(1, 0);
  ret(1, v < 0 ? (int32_t)(0u - (uint32_t)v) : v);
}

static void _char() {
  int32_t v = arg(1, 0);
  if (!is_char_value(v)) {
    uint8_t buf[2];
    size_t len;
    v = str_bytes(v, buf, &len)[0];
  }
  ret(1, v);
}

static void push_zero() { ret(0, 0); }
static void replace_with_zero() { ret(1, 0); }

static void ignore_error() {
  int32_t n = arg(1, 0);
  bool full = nomitidos >= MAX_OMITIDOS;
  if (!is_omitted(n) && !full) omitidos[nomitidos++] = n;
  ret(1, 0);
  if (full) e(168);
}

void register_vm_builtins() {
  static const BuiltinRow rows[] = {
      {bi_system, _system},         {bi_abs, _abs},
      {bi_char, _char},             {bi_flush, push_zero},
      {bi_setdrive, replace_with_zero}, {bi_memory_free, push_zero},
      {bi_ignore_error, ignore_error},
  };
  register_builtins(own_vm, rows);
  // Every code accepted without effect shares one handler.
  for (int code = 0; code < NUM_BUILTINS; code++)
    if (builtin_info[code].state == bs_none) builtin_table[code] = no_effect;
  register_scheduler_builtins();
  register_encode_builtin();
}
