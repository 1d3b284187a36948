// Program files exactly as the engine reads them: loader, then a few
// frames of whatever the image holds.
#include <cstdint>
#include <string>

#include "engine/engine.h"
#include "support.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "vm/scheduler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_setup();
  std::string path = fuzz_file(data, size, ".zox");
  std::string name = "zoxplay";
  char *argv[] = {name.data(), path.data(), nullptr};
  jump_budget = 20000;
  try {
    load_program(2, argv);
    vm_init();
    for (int frame = 0; frame < 8 && procesos > 0; frame++) mainloop();
  } catch (FuzzStop &) {
  }
  free_saved_stacks();
  clear_textos();
  mem_release();
  return 0;
}
