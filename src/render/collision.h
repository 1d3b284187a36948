// Pixel-exact collision between processes: the collision built-in.
//
// The caller's graphic is painted, as it would be drawn, into a byte mask
// covering its screen box; every candidate of the asked type is then walked
// with its own painter's geometry over that mask until a position where
// both the candidate's pixel and the mask are solid. Successive calls within
// a frame return the touching processes in block order, then 0; the search
// state lives in the caller's getid_next and getid_key words, shared with
// get_id (which keys its searches by the negated type). Type 0 asks whether
// the mouse pointer's hot spot lies on a solid pixel of the caller.
//
// Everything is compared in screen coordinates: processes in scroll
// coordinates are moved by their window's corner minus its plane-0
// position; processes in mode-7 coordinates take no part.
//
// Collision lives with the painters (render/) because the mask and the
// candidate walks are the painters' geometry.
#pragma once
#include <cstdint>

// Forgets the graphics and boxes the built-in keeps between calls, as at
// start-up; results never depend on them.
void reset_collision();
// Registers the collision built-in.
void register_collision_builtins();
