// Whole-file reads and writes with error messages that name the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zoxasm {

bool read_file(const std::string &path, std::vector<uint8_t> &bytes, std::string &error);
// Replaces the file; `executable` adds the execute bits (an appended game).
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes, bool executable,
                std::string &error);

}  // namespace zoxasm
