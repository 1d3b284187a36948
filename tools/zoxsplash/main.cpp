// zoxsplash: writes the engine's start-up picture (the BMP file image the
// engine shows when its screen first opens) to a file, to look at it.
//   zoxsplash OUT.bmp
#include <cstdio>

#include "display/splash.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: zoxsplash OUT.bmp\n");
    return 2;
  }
  const std::vector<uint8_t> &file = madewithsplash();
  FILE *f = fopen(argv[1], "wb");
  if (!f || fwrite(file.data(), 1, file.size(), f) != file.size() || fclose(f) != 0) {
    fprintf(stderr, "zoxsplash: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
