// zoxtexts: appends an error-text block to an engine file, plain or
// enciphered, followed by its 4-byte little-endian length. The engine file
// is rewritten whole through a temporary file, so a failed run leaves it
// as it was.
//
//   zoxtexts append ENGINE TEXTS [--cipher]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/cli.h"
#include "files/wholefile.h"
#include "vm/bytes.h"
#include "vm/coder.h"

static const char USAGE[] = "usage: zoxtexts append ENGINE TEXTS [--cipher]\n";

static int fail(const std::string &message) {
  fprintf(stderr, "zoxtexts: %s\n", message.c_str());
  return 1;
}

int main(int argc, char **argv) {
  int info = tool_info(argc, argv, "zoxtexts", USAGE);
  if (info >= 0) return info;
  if (argc < 4 || strcmp(argv[1], "append") != 0) {
    fputs(USAGE, stderr);
    return 2;
  }
  bool cipher = argc > 4 && strcmp(argv[4], "--cipher") == 0;
  std::string engine = argv[2], error;
  if (same_file(engine, argv[3])) return fail(engine + " is also the texts file: give the texts separately");
  std::vector<uint8_t> block, file;
  if (!read_whole_file(argv[3], block, &error)) return fail(error);
  if (cipher) {
    init_rnd_coder((uint32_t)block.size(), TEXT_BLOCK_KEY);
    coder_apply(block.data(), block.size());
    static const uint8_t tag[4] = {'Z', 'k', '!', 0};
    block.insert(block.begin(), tag, tag + 4);
  }
  // A new engine file is made from nothing, as appending would.
  FILE *probe = fopen(engine.c_str(), "rb");
  if (probe) {
    fclose(probe);
    if (!read_whole_file(engine, file, &error)) return fail(error);
  }
  file.insert(file.end(), block.begin(), block.end());
  append_u32(file, (uint32_t)block.size());
  if (!write_whole_file(engine, file, &error)) return fail(error);
  return 0;
}
