// String built-ins (copy, append, length, compare, search, fill, case
// change, delete at both ends, number to text) and the sort built-in.
//
// Destinations of strcpy, strcat, strset and strdel must be string
// variables: the word before them is a marker 0xdad00000 + N and they hold
// at most N + 1 characters. Sources are string values (a value below 256 is
// a single character); every read is bounded by memory and every write by
// the destination's room.
#pragma once
#include <array>
#include <cstdint>

// Case tables by character code; an entry equal to ' ' leaves the character
// unchanged. strupper also folds the accented letters of code page 437 to
// plain capitals.
extern const std::array<uint8_t, 256> strupper;
extern const std::array<uint8_t, 256> strlower;

// The next byte of the engine's random generator, drawn by the shuffle of
// sort; the generator lives above the vm, which sets this when it registers.
extern uint8_t (*sort_random_byte)();

// strcpy .. strdel (101..110), itoa (154) and sort (112).
void register_string_builtins();
void register_sort_builtin();
