// Whole-file reads and writes, and the one-file game layout, for the tools
// that prepare a game's files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file; false when it cannot be opened or read.
bool read_whole_file(const std::string &path, std::vector<uint8_t> &out);
// Replaces the file with `data`; false when it cannot be written completely.
bool write_whole_file(const std::string &path, const std::vector<uint8_t> &data);

// A one-file game: the engine's file, the program file, an optional zip
// archive, then the trailer the loader looks for (program length, archive
// length, "QZ").
std::vector<uint8_t> append_game(const std::vector<uint8_t> &engine, const std::vector<uint8_t> &program,
                                 const std::vector<uint8_t> &zip);
