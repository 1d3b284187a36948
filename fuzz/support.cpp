#include "support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "vm/exit.h"
#include "vm/scheduler.h"

[[noreturn]] static void stop(int) { throw FuzzStop{}; }

void fuzz_setup() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  fast_mode = true;
  zox_exit_hook = stop;
  if (!getenv("ZOX_FUZZ_VERBOSE") && !freopen("/dev/null", "w", stdout)) {
    // stdout stays as it was
  }
}

std::string fuzz_file(const uint8_t *data, size_t size, const char *suffix) {
  const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string path = std::string(dir) + "/zoxfuzz-" + std::to_string(getpid()) + suffix;
  FILE *f = fopen(path.c_str(), "wb");
  if (f) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  return path;
}
