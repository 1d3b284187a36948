// zoxtexts: appends an error-text block to an engine file, plain or
// enciphered, followed by its 4-byte little-endian length.
//
//   zoxtexts append ENGINE TEXTS [--cipher]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vm/coder.h"

static bool read_file(const char *path, std::vector<unsigned char> &out) {
  FILE *f = fopen(path, "rb");
  if (!f) return false;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return true;
}

int main(int argc, char **argv) {
  if (argc < 4 || strcmp(argv[1], "append") != 0) {
    fprintf(stderr, "usage: zoxtexts append ENGINE TEXTS [--cipher]\n");
    return 2;
  }
  bool cipher = argc > 4 && strcmp(argv[4], "--cipher") == 0;
  std::vector<unsigned char> block;
  if (!read_file(argv[3], block)) {
    fprintf(stderr, "zoxtexts: cannot read %s\n", argv[3]);
    return 1;
  }
  if (cipher) {
    init_rnd_coder((uint32_t)block.size(), TEXT_BLOCK_KEY);
    coder_apply(block.data(), block.size());
    static const unsigned char tag[4] = {'Z', 'k', '!', 0};
    block.insert(block.begin(), tag, tag + 4);
  }
  FILE *f = fopen(argv[2], "ab");
  if (!f) {
    fprintf(stderr, "zoxtexts: cannot open %s\n", argv[2]);
    return 1;
  }
  uint32_t len = (uint32_t)block.size();
  unsigned char lenbytes[4] = {(unsigned char)len, (unsigned char)(len >> 8),
                               (unsigned char)(len >> 16), (unsigned char)(len >> 24)};
  bool ok = fwrite(block.data(), 1, block.size(), f) == block.size() &&
            fwrite(lenbytes, 1, 4, f) == 4;
  ok = (fclose(f) == 0) && ok;
  if (!ok) {
    fprintf(stderr, "zoxtexts: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
