// The program's own files: numbered handles, directory listings, file
// information, saved games and the encode and compress built-ins over files.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int MAX_FILES = 32;  // handles 1, 3, .. 63

extern FILE *tabfiles[MAX_FILES];  // open files of the program; entry i is handle 2 * i + 1

// The bytes per unit of the file built-ins (system word file_unit_size); a
// value of 0 or less is replaced by 1 and stored back.
int32_t file_unit_size();
// A byte count as units, rounded up (clamped to 32 bits).
int32_t to_units(int64_t bytes, int32_t unit);

// Forgets every handle, closing the streams (start-up and tests).
void tabfiles_reset();

void register_handle_builtins();     // fopen .. filelength
void register_directory_builtins();  // get_dirinfo, get_fileinfo, chdir, mkdir, remove
void register_savegame_builtins();   // save, load
void register_coded_file_builtins(); // encode_file, decode_file, compress_file, uncompress_file
