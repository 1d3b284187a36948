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

void register_builtin(int code, builtin_fn fn) {
  if (code >= 0 && code < NUM_BUILTINS) builtin_table[code] = fn;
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

void function() {
  old_reloj = get_reloj();
  int code = mem_word_ok(ip) ? (uint8_t)mem[ip] : 0;
  ip++;
  v_function = code;
  if (code >= NUM_BUILTINS) return;
  if (!builtin_table[code]) not_implemented(code);
  builtin_table[code]();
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
  static const int no_effect_codes[] = {79, 80, 81, 88, 89, 90, 91, 92, 93, 94,
                                        95, 96, 97, 98, 99, 100, 132, 137};
  for (int code : no_effect_codes) register_builtin(code, no_effect);
  register_builtin(47, _system);
  register_builtin(57, _abs);
  register_builtin(83, _char);
  register_builtin(129, push_zero);         // flush
  register_builtin(133, replace_with_zero); // setdrive
  register_builtin(138, push_zero);         // memory_free
  register_builtin(139, ignore_error);
  register_scheduler_builtins();
  register_encode_builtin();
}
