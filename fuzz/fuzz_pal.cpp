// palette files through their load built-in.
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_resource(RES_PAL, data, size);
  return 0;
}
