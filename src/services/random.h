// The engine's random generator: a 128-byte table stepped one byte at a
// time. It serves the rand built-in, the shuffle of the sort built-in and
// plug-in libraries, so all of them draw from one sequence.
#pragma once
#include <cstdint>

// Generator state: bytes 0..126 are the pool, byte 127 the index of the pool
// byte changed last.
extern uint8_t seed[128];

// Seeds the generator with the four bytes of n repeated and runs it 2048
// steps.
void init_rnd(int32_t n);
// One step; returns the pool byte it changed.
uint8_t rnd();
// A random integer in low..high (the bounds may come in either order).
// Always takes four steps.
int32_t _random(int32_t low, int32_t high);

// rand (21) and rand_seed (60). Also seeds the generator from the clock, as
// the engine does once at start-up.
void register_random_builtins();
