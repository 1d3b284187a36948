// Compressed files through uncompress_file: a length field that lies, a
// stream that ends early or inflates to more than it claims.
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_coded_file(true, data, size);
  return 0;
}
