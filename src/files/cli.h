// Command-line conventions every tool shares: --help prints the usage on
// standard output with status 0, --version prints the tool's name and the
// release it belongs to.
#pragma once
#include <cstdio>
#include <cstring>

// The release of the engine and its tools.
constexpr char ZOX_RELEASE[] = "2.02a";

// Handles --help and --version given as the only argument: returns the exit
// status (0) when it did, -1 otherwise.
inline int tool_info(int argc, char **argv, const char *tool, const char *usage) {
  if (argc != 2) return -1;
  if (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h")) {
    fputs(usage, stdout);
    return 0;
  }
  if (!strcmp(argv[1], "--version")) {
    printf("%s %s\n", tool, ZOX_RELEASE);
    return 0;
  }
  return -1;
}
