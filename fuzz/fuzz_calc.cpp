// The expression calculator's text.
#include <cstdint>
#include <string>

#include "support.h"
#include "vm/calc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_setup();
  // An embedded NUL ends the text early.
  std::string text(reinterpret_cast<const char *>(data), size);  // NUL-terminated copy
  // volatile keeps the result from being discarded.
  volatile int32_t v = calcular(text.c_str());
  (void)v;
  return 0;
}
