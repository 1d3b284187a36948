// Program files exactly as the engine reads them: loader, then a few
// frames of whatever the image holds.
#include <cstdint>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_setup();
  fuzz_run_program(fuzz_file(data, size, ".zox"));
  return 0;
}
