// zoxsplash: writes the engine's start-up picture (the BMP file image the
// engine shows when its screen first opens) to a file, to look at it.
//   zoxsplash OUT.bmp
#include <cstdio>
#include <string>

#include "display/splash.h"
#include "files/cli.h"
#include "files/wholefile.h"

static const char USAGE[] = "usage: zoxsplash OUT.bmp\n";

int main(int argc, char **argv) {
  int info = tool_info(argc, argv, "zoxsplash", USAGE);
  if (info >= 0) return info;
  if (argc != 2) {
    fputs(USAGE, stderr);
    return 2;
  }
  std::string error;
  if (!write_whole_file(argv[1], madewithsplash(), &error)) {
    fprintf(stderr, "zoxsplash: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
