// FPG graphic libraries straight through their parser, then through their load built-in.
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_parse(RES_FPG, data, size);
  fuzz_resource(RES_FPG, data, size);
  return 0;
}
