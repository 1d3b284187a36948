// Names shared by the assembler and the disassembler: the runtime words of a
// process block (usable as local operands) and the ten header words.
#pragma once
#include <cstdint>

namespace zoxasm {

struct RuntimeLocal {
  const char *name;
  int offset;  // word offset in the process block
  int32_t initial;  // value in the template unless overridden
};

// Every named runtime word, in offset order.
extern const RuntimeLocal runtime_locals[];
extern const int num_runtime_locals;

// Name of the runtime word at `offset`, or nullptr when it has none.
const char *runtime_local_name(int offset);

// Names of the header words mem[0..9].
extern const char *const header_word_names[10];

}  // namespace zoxasm
