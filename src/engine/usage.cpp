// The engine's own command-line options: --help and --version. Any other
// first argument is the program file (or, for a game appended to the
// engine, the game's own argument: such games never see these options
// taken away, see load_program).
#include <cstdio>
#include <cstring>

#include "engine/engine.h"

static const char USAGE[] =
    "Usage: zoxplay GAME [ARGUMENTS...]\n"
    "       zoxplay --help | --version\n"
    "\n"
    "Runs the compiled program GAME; the ARGUMENTS reach it through argc/argv.\n"
    "\n"
    "Environment variables (all optional):\n"
    "  ZOXPLAY_FAST=1          no start-up picture, frames run as fast as they can\n"
    "  ZOXPLAY_MAX_FRAMES=N    end the run (status 26) after N shown frames\n"
    "  ZOXPLAY_SNAPSHOT=FILE   write the last frame to FILE (PCX) when the run ends\n"
    "  ZOXPLAY_SCALE=N         show every frame N times larger (1 to 4)\n"
    "  ZOXPLAY_ASPECT=4:3      show 320 x 200 and 640 x 400 screens stretched to 4:3\n"
    "  ZOXPLAY_QUIET=1         no trace lines (modes set, files looked for); errors stay\n"
    "  ZOXPLAY_DEBUG=1         notes on standard error: a process that runs for seconds\n"
    "                          without reaching frame, a process whose graphic does not\n"
    "                          exist, the file behind an error\n"
    "  SDL_VIDEODRIVER=dummy   run without a display\n"
    "  SDL_AUDIODRIVER=dummy   run without a sound device\n"
    "\n"
    "Keys:\n"
    "  Alt+X, Control+Escape, closing the window, Control+C: end the run (status 26)\n"
    "  Alt+Enter               switch between window and full screen\n"
    "  Control+Alt+P           save the frame as SNAP0000.PCX, SNAP0001.PCX, ...\n"
    "  Control+Alt+0 / 9       start / stop recording frames as out00006.bmp, ...\n";

bool command_line_option(const char *arg) {
  if (strcmp(arg, "--help") == 0) {
    fputs(USAGE, stdout);
  } else if (strcmp(arg, "--version") == 0) {
    printf("%s\n", ENGINE_VERSION_LINE);
  } else {
    return false;
  }
  return true;
}
