// Bytecode: the input becomes the program's own words, placed after the
// system block with a sane header around them, so that every input
// reaches the interpreter. Byte 0 picks the start address, byte 1 the
// process limit, bytes 2 and 3 the private and extra public locals; the
// rest are the words from address 1597 on (the template starts there too).
#include <zlib.h>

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
  std::vector<uint8_t> file(602 + 40);
  file[2] = 0x6a;
  memcpy(&file[602], header, 40);
  uLongf packed = compressBound(image.size() * 4);
  std::vector<uint8_t> z(packed);
  if (compress(z.data(), &packed, reinterpret_cast<uint8_t *>(image.data()), image.size() * 4) != Z_OK)
    return 0;
  file.insert(file.end(), z.begin(), z.begin() + (long)packed);
  fuzz_run_program(fuzz_file(file.data(), file.size(), ".img.zox"));
  return 0;
}
