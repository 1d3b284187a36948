// The engine's graphic files as the tool writes and reads them: MAP, FPG,
// PAL, and PCX for reading.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zoxgfx {

using Bytes = std::vector<uint8_t>;

struct Point {
  int x, y;  // stored as 16-bit values; x = -1 (FFFF) means "centre of the graphic"
};

struct Graphic {
  int code = 0;
  std::string description;  // up to 32 bytes
  std::string filename;     // up to 12 bytes
  int width = 0, height = 0;
  std::vector<Point> points;
  std::vector<uint8_t> pixels;
};

Bytes make_map(const Graphic &gr, const uint8_t palette[768]);
Bytes make_fpg(const std::vector<Graphic> &graphics, const uint8_t palette[768]);
Bytes make_pal(const uint8_t palette[768]);

// What a file holds: its palette and its graphics (PCX and MAP files hold
// one, with code 0 for PCX and the MAP's stored code). False with a reason
// when the file is of no known kind or damaged; an FPG whose records stop
// making sense is read up to the last good record, with a warning.
struct Contents {
  std::string kind;  // "fpg", "map", "pcx", "pal"
  uint8_t palette[768];
  std::vector<Graphic> graphics;
  std::string warning;
};
bool read_contents(const Bytes &file, Contents &out, std::string &error);


}  // namespace zoxgfx
