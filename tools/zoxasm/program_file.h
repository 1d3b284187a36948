// The program file: a code byte that fixes where the header sits, the ten
// header words, then the zlib-compressed image of mem words 9..imem-1. A game
// can also be one file: the engine, the program file, an optional zip, and a
// 10-byte trailer (program length, zip length, "QZ").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "assembler.h"

namespace zoxasm {

constexpr uint8_t CODE_BYTE_SHORT = 0x6a;  // header at byte 602
constexpr uint8_t CODE_BYTE_LONG = 0x90;   // header at byte 11984

// Byte offset of the header for a code byte; -1 when it is not one.
int header_offset(uint8_t code_byte);

// The standalone program file of an assembled program.
std::vector<uint8_t> build_program_file(const Assembly &assembly);
// A program file as read back.
struct ProgramFile {
  bool appended = false;     // found through a trailer
  size_t offset = 0;         // where the program file starts in what was read
  size_t length = 0;         // its length
  size_t zip_length = 0;     // appended form only
  uint8_t code_byte = 0;
  int32_t header[10] = {};
  std::vector<int32_t> image;  // mem words from 9 on, as far as the image goes
  std::vector<std::string> warnings;  // oddities that do not stop a listing
};

// Finds and decodes the program file in `bytes` (standalone or appended).
bool read_program_file(const std::vector<uint8_t> &bytes, ProgramFile &out, std::string &error);

}  // namespace zoxasm
