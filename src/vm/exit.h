// The one way out of the engine. Every end (normal end of the run, fatal
// error, unignored run-time error, the exit built-in) goes through zox_exit,
// which tests and fuzz targets can intercept to run a whole program in-process.
#pragma once

constexpr int EXIT_STATUS_ENGINE = 26;  // every end the engine decides itself

extern char zoxpath[4097];  // working directory at start; restored before exiting

// Subsystems register what must be undone before the process ends (video
// mode, keyboard); run_shutdown_steps runs them, last registered first.
void register_shutdown_step(void (*step)());
void run_shutdown_steps();
// Things that happen at every end, whatever the path (the frame snapshot).
void register_exit_step(void (*step)());

// Changes back to zoxpath, runs the exit steps and ends with `status`.
[[noreturn]] void zox_exit(int status);
// When set, zox_exit calls it instead of ending the process; it must not
// return (a test throws or jumps out of the run).
extern void (*zox_exit_hook)(int status);
