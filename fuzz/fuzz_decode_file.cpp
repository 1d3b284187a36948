// Enciphered files through decode_file: any bytes as the file on disk.
#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_coded_file(false, data, size);
  return 0;
}
