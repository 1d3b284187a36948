// PCX pictures straight through their parser, then through their load built-in.
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_parse(RES_PCX, data, size);
  fuzz_resource(RES_PCX, data, size);
  return 0;
}
