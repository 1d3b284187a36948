// Bytecode: the input becomes the program's own words, placed after the
// system block with a sane header around them, so that every input
// reaches the interpreter. Byte 0 picks the start address, byte 1 the
// process limit, bytes 2 and 3 the private and extra public locals; the
// rest are the words from address 1597 on (the template starts there too).
#include <cstdint>
#include <cstring>
#include <vector>

#include "support.h"
#include "vm/mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_setup();
  if (size < 8) return 0;
  size_t nwords = (size - 4 + 3) / 4;
  std::vector<int32_t> image(W_FIRST_GLOBAL - 9 + nwords + 64, 0);
  memcpy(&image[W_FIRST_GLOBAL - 9], data + 4, size - 4);
  int32_t pub = P_FIRST_FREE_LOCAL + data[3] % 16;
  int32_t header[10] = {0,
                        W_FIRST_GLOBAL + (int32_t)(data[0] % nwords),
                        W_FIRST_GLOBAL,
                        data[1] % 64,
                        0,
                        data[2] % 16,
                        pub,
                        0,
                        (int32_t)(9 + image.size()),
                        (int32_t)(image.size() * 4)};
  std::string path = fuzz_program_file(header, image, ".img.zox");
  if (!path.empty()) fuzz_run_program(path);
  return 0;
}
