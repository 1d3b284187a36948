// The zip archive of a game's data: appended to the engine's own file (from
// datastartpos up to the 10-byte trailer) or lying in the current directory
// as "data.zox". Read with minizip through replaceable file functions that
// make every archive offset count from the start of the archive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

extern int32_t datastartpos;  // offset of an archive appended to the engine's file; 0 = none
extern char exebin[256];      // the engine's own path, when an archive is appended (set by the loader)
extern uint8_t *zipptr;       // data of the member last read; freed when the next one is read

// Reads a member (stored name compared without regard to ASCII case) into
// zipptr. Returns the bytes read, or 0 when the archive or the member is
// absent, damaged or fails its CRC check.
int32_t zoxz_open_file(const char *member);
// A read-only memory stream over an archive member found by the name's
// base and extension, then by E/base.ext in lower case. Null when absent.
// Valid until the next member is read.
FILE *memz_open_file(char *name);
