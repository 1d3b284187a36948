// Zip archives ("data.zox"), through the member lookup.
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_archive(false, data, size);
  return 0;
}
