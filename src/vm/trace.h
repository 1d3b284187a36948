// The engine's trace lines and its debugging notes.
//
// Trace lines narrate what the engine does (a video mode set, a file looked
// for, the keyboard started) on standard output; ZOXPLAY_QUIET=1 silences
// them. Error lines and what the program itself prints are never trace
// lines. ZOXPLAY_DEBUG=1 adds notes on standard error that explain what a
// newcomer would otherwise have to guess (a process that never reaches
// frame, an invisible process, the file behind an error).
#pragma once

// Reads ZOXPLAY_QUIET and ZOXPLAY_DEBUG again (they are read at first use):
// set, not empty and not "0" means on.
void trace_read_environment();
bool quiet_mode();  // ZOXPLAY_QUIET
bool debug_mode();  // ZOXPLAY_DEBUG

// One trace line, printf-style, on standard output unless quiet.
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));
// One note on standard error, "zoxplay: " and the text, only when debugging.
void debug_note(const char *format, ...) __attribute__((format(printf, 1, 2)));
