// Built-in functions: the table of 166 handlers, their names, and the
// dispatcher called by the builtin instructions.
//
// Calling convention: arguments are pushed first to last, so a built-in with
// n arguments finds them at pila[sp-n+1 .. sp]; it removes them and leaves one
// result in pila[sp-n+1]. A built-in without arguments pushes its result.
// Subsystems fill the table through register_builtin at start-up; the vm
// itself never calls into them.
#pragma once
#include <cstdint>

constexpr int NUM_BUILTINS = 166;

using builtin_fn = void (*)();

extern const char *const fname[NUM_BUILTINS];  // names by code ("load_map/pcx" for doubles)
extern builtin_fn builtin_table[NUM_BUILTINS];  // handlers by code; null = not built yet
extern int32_t v_function;                      // code now executing; -1 silences e()

// Code of a built-in name (either half of a double name); -1 when unknown.
int builtin_by_name(const char *name);
void register_builtin(int code, builtin_fn fn);
// Registers every built-in of the vm subsystem itself.
void register_vm_builtins();
// The vm's start-up once mem holds the image: system pointers, process
// area, defaults of the system block, clock; registers the vm built-ins.
void vm_init();
// The dispatcher: reads the code at ip, advances ip, runs the handler.
void function();

// Argument access for handlers: arg(n, i) is argument i (0-based) of a
// built-in taking n arguments; ret(n, v) removes the n arguments and leaves v.
int32_t arg(int n, int i);
void ret(int n, int32_t v);
