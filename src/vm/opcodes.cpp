// Mnemonic look-up for the assembler and disassembler.
#include "vm/opcodes.h"

#include <cstring>

int opcode_by_name(const char *name) {
  for (int i = 0; i < NUM_OPCODES; i++)
    if (strcmp(opcode_info[i].name, name) == 0) return i;
  return -1;
}
