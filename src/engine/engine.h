// Start-up and shut-down of the engine: finding and loading the program,
// initialising every subsystem, running frames, ending.
#pragma once
#include <cstdint>

extern char own_path[4097];  // the engine's own file, as opened at start

// The whole start: find the program, load it into mem, then interprete().
// Every path ends through zox_exit.
[[noreturn]] void zox_main(int argc, char **argv);
// Loads the program (steps up to copying the arguments); ends the run on
// any failure.
void load_program(int argc, char **argv);
// The engine's name and version, first part of its banner line.
#define ENGINE_VERSION_LINE "ZOXPLAY Run time library - version 2.02a"
// Prints the answer to --help or --version and returns true; false for any
// other argument.
bool command_line_option(const char *arg);
void inicializacion();
[[noreturn]] void interprete();
void finalizacion();
// The one way out of a run that is asked to end: finalizacion, then the
// engine's own exit status.
[[noreturn]] void end_run();
// Makes the run stoppable at any time: SIGINT and SIGTERM, and the window's
// quit requests read while a process runs (see stop.cpp).
void stop_init();
