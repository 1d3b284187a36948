#include "files/wholefile.h"

#include <cstdio>

#include "vm/trailer.h"

bool read_whole_file(const std::string &path, std::vector<uint8_t> &out) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

bool write_whole_file(const std::string &path, const std::vector<uint8_t> &data) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
  return fclose(f) == 0 && ok;
}

std::vector<uint8_t> append_game(const std::vector<uint8_t> &engine, const std::vector<uint8_t> &program,
                                 const std::vector<uint8_t> &zip) {
  std::vector<uint8_t> out(engine);
  out.insert(out.end(), program.begin(), program.end());
  out.insert(out.end(), zip.begin(), zip.end());
  append_trailer(out, (uint32_t)program.size(), (uint32_t)zip.size());
  return out;
}
