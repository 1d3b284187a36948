// Packfiles and zip archives: the first input byte picks the kind. A
// packfile gets the running program's signature patched in so that the
// search accepts it; then every entry (or a few member names) is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/archive.h"
#include "files/packfile.h"
#include "support.h"
#include "vm/mem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz_setup_resources();
  if (size < 1) return 0;
  std::vector<uint8_t> file(data + 1, data + size);
  bool pack = data[0] & 1;
  if (pack && file.size() >= PACK_HEADER_BYTES) {
    uint32_t sig = pack_signature(mem);
    memcpy(&file[8], &sig, 4);
  }
  remove("a.dat");
  remove("data.zox");
  FILE *f = fopen(pack ? "a.dat" : "data.zox", "wb");
  if (!f) return 0;
  fwrite(file.data(), 1, file.size(), f);
  fclose(f);
  try {
    if (pack) {
      packfile_reset();
      busca_packfile();
      for (int32_t i = 0; i < npackfiles && i < 64; i++) {
        char name[PACK_NAME_BYTES + 1] = {0};
        memcpy(name, packdir[i].name, PACK_NAME_BYTES);
        if (read_packfile(name) > 0) free(packptr);
        packptr = nullptr;
      }
      packfile_reset();
    } else {
      for (const char *m : {"a.map", "gfx/hero.fpg", "A.PAL", "x"}) zoxz_open_file(m);
    }
  } catch (FuzzStop &) {
  }
  return 0;
}
