// Saved games through load: byte 0 chooses file_unit_size, byte 1 the
// offset (program area, its end, a memory block, invalid), the rest is the
// file, short or long.
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_load_file(data, size);
  return 0;
}
