// Built-in functions: the table of 166 handlers, their names, and the
// dispatcher called by the builtin instructions.
//
// Calling convention: arguments are pushed first to last, so a built-in with
// n arguments finds them at pila[sp-n+1 .. sp]; it removes them and leaves one
// result in pila[sp-n+1]. A built-in without arguments pushes its result.
// Subsystems fill the handlers through register_builtins at start-up; the
// vm itself never calls into them. Codes, names and argument counts come
// from the table in vm/builtin_table.h.
#pragma once
#include <cstdint>

#include "vm/builtin_table.h"

using builtin_fn = void (*)();

// One row of a subsystem's registration array.
struct BuiltinRow {
  Builtin code;
  builtin_fn fn;
};

extern const char *const fname[NUM_BUILTINS];  // names by code ("load_map/pcx" for doubles)
extern builtin_fn builtin_table[NUM_BUILTINS];  // handlers by code; null = not built yet
extern int32_t v_function;                      // code now executing; -1 silences e()

// Code of a built-in name (either half of a double name); -1 when unknown.
int builtin_by_name(const char *name);
// Installs a subsystem's handlers. A row whose code the table gives to
// another owner, or marks absent or without effect, or a code already bound
// to another handler, stops the run: the table and the arrays disagree.
void register_builtins(BuiltinOwner owner, const BuiltinRow *rows, int count);
template <int N>
void register_builtins(BuiltinOwner owner, const BuiltinRow (&rows)[N]) {
  register_builtins(owner, rows, N);
}
// The former one-code registration: any remaining call names the new way.
template <typename... T>
void register_builtin(T...) {
  static_assert(sizeof...(T) == 0,
                "register_builtin is gone: add {bi_<name>, handler} to the subsystem's BuiltinRow array "
                "and turn the row of vm/builtin_table.h from absent to built");
}
// Stops the run when a built row of the table has no handler; called once
// every subsystem has registered.
void check_builtins_registered();
// Registers every built-in of the vm subsystem itself.
void register_vm_builtins();
// The vm's start-up once mem holds the image: system pointers, process
// area, defaults of the system block, clock; registers the vm built-ins.
void vm_init();
// The dispatcher: reads the code at ip, checks the arguments are on the
// stack, runs the handler, raises mem_all_changed unless the built-in
// writes only through the store marks (the table `marked_writers` of
// vm/dispatch.cpp), then advances ip past the code.
void function();

// Argument access for handlers: arg(n, i) is argument i (0-based) of a
// built-in taking n arguments; ret(n, v) removes the n arguments and leaves v.
int32_t arg(int n, int i);
void ret(int n, int32_t v);
