// The bytecode interpreter and the machine state that built-ins see.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int PILA_SIZE = 2624;   // words of the evaluation stack
constexpr int PILA_GUARD = 16;    // spare words on both sides: room for any built-in's arguments
constexpr int SP_CREATE_LIMIT = 2048;  // deepest stack at which a process may be created
constexpr int MAX_PLUGIN_FUNCTIONS = 1024;

extern int32_t pila_storage[PILA_GUARD + PILA_SIZE + PILA_GUARD];
// The evaluation stack: pila[1..sp] hold values; sp = 0 is empty.
inline int32_t *const pila = pila_storage + PILA_GUARD;

extern int32_t sp;               // index of the top value
extern int32_t ip;               // next word to read
extern int32_t id;               // block of the process executing
extern int32_t ide;              // block the scheduler started
extern int32_t id2;              // creator during process creation
extern int32_t inicio_privadas;  // private-local initialisation cursor (block-relative)
extern int32_t oo;               // scratch length counter of the string instructions

// Plug-in functions by slot; a function works on pila and sp itself.
extern void (*ExternDirs[MAX_PLUGIN_FUNCTIONS])();
// Loads the plug-in named by the string at a word address; set by the
// plug-in subsystem. Without it the load instruction does nothing.
extern void (*load_plugin_hook)(int32_t name_addr);

// Nonzero asks the running interpreter to call vm_attention_hook at its next
// taken jump (every endless loop takes one). Set from signal handlers and a
// timer thread, so it is a lock-free atomic; the hook clears it.
extern std::atomic<int> vm_attention;
// Runs with the machine state in the globals; may end the run.
extern void (*vm_attention_hook)();
// Answers a request: clears vm_attention, then calls the hook.
void vm_attend();

// Runs every instruction on the plain loop, which decodes each opcode byte,
// instead of the translated code (vm/xcode.h). Both do exactly the same;
// tests and the differential fuzz target compare them.
extern bool vm_plain_loop;

#ifdef ZOX_JUMP_BUDGET
extern int64_t jump_budget;  // jumps a fuzzing run may still make
#endif

// Runs from ip as process id until the chain started by the scheduler
// yields or ends. Does not return when the program is stopped.
void nucleo_exec();
