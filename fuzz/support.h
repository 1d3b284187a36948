// Shared set-up of the fuzz targets: the engine's exit path becomes an
// exception, runs are headless, and inputs can be handed to loaders that
// want a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

struct FuzzStop {};

// Once per process: headless SDL, fast mode, exit hook, quiet stdout.
void fuzz_setup();
// A small memory region and the resource subsystems, for targets that call
// built-ins directly; the working directory becomes a private one.
void fuzz_setup_resources();
// Calls built-in `code` with the arguments; a stopped run throws FuzzStop.
int32_t fuzz_call(int code, std::initializer_list<int32_t> args);
// Puts a NUL-terminated name into mem and returns its word address.
int32_t fuzz_name(const char *name);
// Loads the program file at `path` and runs a few frames of it under a jump
// budget, calls `inspect` (when given) with the final state, then forgets
// everything the run kept.
void fuzz_run_program(const std::string &path, void (*inspect)() = nullptr);
// Resource files through the load built-ins.
enum ResourceKind { RES_FPG, RES_MAP, RES_PCX, RES_PAL };
void fuzz_resource(ResourceKind kind, const uint8_t *data, size_t size);
// The same bytes handed straight to the format's parser; every byte of
// what it gives is read, so that a layout pointing outside the input shows.
void fuzz_parse(ResourceKind kind, const uint8_t *data, size_t size);
// A packfile (with the running program's signature patched in) or a zip
// archive beside the engine, read through the file lookup.
void fuzz_archive(bool packfile, const uint8_t *data, size_t size);
// Writes the bytes to a per-process file in /dev/shm (or /tmp) and returns its path.
std::string fuzz_file(const uint8_t *data, size_t size, const char *suffix);
// A program file: the ten header words and the compressed memory image
// (the words from address 9 on), written like fuzz_file; "" when zlib fails.
std::string fuzz_program_file(const int32_t header[10], const std::vector<int32_t> &image, const char *suffix);
// Any bytes as a file through decode_file (false) or uncompress_file (true),
// after the in-memory transform behind each.
void fuzz_coded_file(bool compressed, const uint8_t *data, size_t size);
// A saved game through load (see fuzz_load.cpp for the input's layout).
void fuzz_load_file(const uint8_t *data, size_t size);
