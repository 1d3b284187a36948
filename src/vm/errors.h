// Run-time errors: numbered errors a program may ignore (e), fatal errors
// (exer), faults of the memory and stack checks, and the table of error texts
// read from the end of the engine's own file.
#pragma once
#include <cstdint>

// Numbered errors the engine itself adds for instructions that have no
// defined result. They can be ignored like any other numbered error; the
// instruction then yields 0 (division by zero) or wraps (overflow).
constexpr int ERR_DIVISION_BY_ZERO = 250;
constexpr int ERR_DIVISION_OVERFLOW = 251;

constexpr int MAX_OMITIDOS = 127;

extern const char *text[256];  // message texts by error number (null = none)
extern int32_t omitidos[MAX_OMITIDOS];
extern int nomitidos;
extern bool ignore_errors;  // header flag 0x200: no numbered error is reported

// True when the program asked to ignore error n.
bool is_omitted(int32_t n);
// Reports run-time error n; returns when the error is ignored, else ends
// the run with status 26.
void e(int n);
// Reports error n raised by an instruction (named after its opcode).
void e_op(int n, int opcode);
// The file a built-in is working on (the name the program gave), named on
// standard error with the errors of that call when debugging; every
// built-in call starts without one.
void note_error_file(const char *name);
void clear_error_file();
// Fatal error n: prints "Error: " and its text, ends the run with status 26.
[[noreturn]] void exer(int n);
// A line for standard error that explains the next fatal stop (for example
// which file could not be inflated); it also ends the fatal text's line.
// nullptr: none.
extern const char *fatal_note;
// Fatal error of the engine's own checks, with a free-form message.
[[noreturn]] void fatal(const char *message);
// A program touched memory outside the region, or jumped outside it.
[[noreturn]] void vm_fault(const char *what, int64_t address, int32_t instr_addr);

// Loads and parses the text block at the end of the file at `path` (the
// engine's own file; a program appended after the block is skipped).
void inicializa_textos(const char *path);
// Parses a block held in buf[0..len) (buf has room for len + 1 bytes);
// the texts point into buf, which must stay alive.
void analiza_textos(char *buf, int len);
void clear_textos();
