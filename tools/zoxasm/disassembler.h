// Lists a program file: its form, code byte and header, the system words
// it sets, the data area, the process-block template and the code.
#pragma once
#include <iosfwd>

#include "program_file.h"

namespace zoxasm {

void disassemble(const ProgramFile &file, std::ostream &out);

}  // namespace zoxasm
