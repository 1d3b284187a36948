// The error-text block at the end of the engine's file, plain or
// enciphered: the input is the whole file.
#include <cstdint>
#include <cstring>
#include <string>

#include "support.h"
#include "vm/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_setup();
  std::string path = fuzz_file(data, size, ".texts");
  inicializa_textos(path.c_str());
  volatile size_t total = 0;
  for (const char *t : text)
    if (t) total = total + strlen(t);  // every text must end inside the block
  clear_textos();
  return 0;
}
