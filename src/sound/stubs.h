// Built-ins of the animation player and the CD drive. This engine plays no
// FLI/FLC animation and finds no CD drive: they answer as if nothing were
// open or present, so programs that use them keep running.
#pragma once

void register_stub_builtins();
