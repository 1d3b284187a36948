// Packfile directories and entries, through the start-up search and reads.
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_archive(true, data, size);
  return 0;
}
