// The packfile: one container of zlib-compressed entries in the start
// directory, found at start-up by the program's signature.
//
// Layout (little-endian): "dat" 1A 0D 0A 00, a version byte, three 32-bit
// signatures, a 32-bit entry count, the directory (28 bytes per entry: a
// 16-byte upper-case name without directory, NUL-terminated, first byte 0
// for a deleted entry; data offset from the start of the file; compressed
// length; uncompressed length), then the entries' zlib streams.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int PACK_HEADER_BYTES = 24;
constexpr int PACK_ENTRY_BYTES = 28;
constexpr int PACK_NAME_BYTES = 16;
extern const uint8_t PACK_MAGIC[7];

struct PackEntry {
  char name[PACK_NAME_BYTES];
  uint32_t offset;
  uint32_t compressed;
  uint32_t size;
};

extern char packfile[128];    // name of the packfile found; empty when none
extern PackEntry *packdir;    // its directory
extern int32_t npackfiles;    // entries in it; 0 = no packfile
extern uint8_t *packptr;      // data of the entry last read; the caller takes and frees it

// The program's signature: header words 0..8 folded into 32 bits. Word 0
// enters without the flag bits the loader clears (0x80, 0x200, 0x400), so a
// program file and the running program give the same value. The fold is
// s = 0x2E5A4F58; for each word w: s = rotate_left(s, 7) XOR w; finally
// s XOR (s >> 15). The packfile tool uses this same function.
uint32_t pack_signature(const int32_t header[9]);

// The entry name under which a resource name is packed: base name with its
// extension, upper case. False when it does not fit in 15 characters.
bool pack_entry_name(const char *name, char out[PACK_NAME_BYTES]);

// Looks through the regular files of the current directory whose names
// contain a dot, in alphabetical order, for the first packfile that carries
// the running program's signature, and keeps its directory.
void busca_packfile();
// Forgets the packfile (start-up and tests).
void packfile_reset();
// The entry for a name: -1 when there is none (or the packfile cannot be
// read), -2 when memory is short or the data does not inflate to the
// stated length, else the uncompressed length with the data in packptr.
// Backslashes in the name become slashes in place.
int32_t read_packfile(char *name);
// Deletes the entry for a name from the directory, in memory and in the
// packfile, so that a file the program writes is no longer hidden by it.
void packfile_del(const char *name);
