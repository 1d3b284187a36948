// The zoxplay executable: everything happens in the engine library.
#include "engine/engine.h"

int main(int argc, char **argv) { zox_main(argc, argv); }
