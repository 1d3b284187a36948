// Shared set-up of the fuzz targets: the engine's exit path becomes an
// exception, runs are headless, and inputs can be handed to loaders that
// want a file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzStop {};

// Once per process: headless SDL, fast mode, exit hook, quiet stdout.
void fuzz_setup();
// Writes the bytes to a per-process file in /dev/shm (or /tmp) and returns its path.
std::string fuzz_file(const uint8_t *data, size_t size, const char *suffix);
