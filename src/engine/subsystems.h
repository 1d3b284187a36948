// The engine's subsystems, one row each, in start-up order. Start-up,
// shut-down and the test fixtures loop over the rows instead of naming the
// subsystems one by one; a new subsystem (or the plug-ins) is one more row.
#pragma once

struct Subsystem {
  const char *name;
  void (*init)();               // start-up work that needs the program or the platform; null = none
  void (*reset)();              // its tables to their first state, and the hooks it sets in the
                                // layers below; needs no program and no window; null = none
  void (*register_builtins)();  // its rows of the built-in table; null = none
  void (*shutdown)();           // undone at every way out, last started first; null = none
};

extern const Subsystem subsystems[];  // in start-up order
extern const int num_subsystems;

// Start-up, once the program is in mem: every row's reset, init and
// built-ins in order, each shut-down registered as a shut-down step; then
// the check that every built row of the built-in table has its handler.
void subsystems_start();
// Brings one subsystem back to its first state and registers its
// built-ins; false when no row has that name.
bool reset_subsystem(const char *name);
// Every subsystem's reset and built-ins: a fresh engine state without a
// program or a window, for tests.
void reset_all_subsystems();
