// Graphic and palette files through the load built-ins: the first input
// byte picks the kind (FPG, MAP, PCX, PAL), the rest is the file.
#include <cstdint>
#include <string>

#include "support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_setup_resources();
  if (size < 1) return 0;
  static const char *const names[] = {"f.fpg", "m.map", "p.pcx", "c.pal"};
  const char *name = names[data[0] % 4];
  FILE *f = fopen(name, "wb");
  if (!f) return 0;
  fwrite(data + 1, 1, size - 1, f);
  fclose(f);
  try {
    switch (data[0] % 4) {
      case 0:  // load_fpg, then unload it
        fuzz_call(20, {fuzz_call(3, {fuzz_name(name)})});
        break;
      case 1:
      case 2:  // load_map / load_pcx, then unload
        fuzz_call(75, {fuzz_call(73, {fuzz_name(name)})});
        break;
      default:  // load_pal
        fuzz_call(2, {fuzz_name(name)});
        break;
    }
  } catch (FuzzStop &) {
  }
  return 0;
}
