// FNT fonts for the engine: made from an outline or bitmap font through
// FreeType (TrueType, OpenType, BDF, PCF) at a pixel size, or from a PNG
// sheet of glyphs in a grid; and listed character by character.
#pragma once
#include <cstdint>
#include <string>

#include "formats.h"

namespace zoxgfx {

// One character of a font being made; width 0 = absent.
struct FontGlyph {
  int width = 0, height = 0, y_offset = 0;
  std::vector<uint8_t> pixels;  // width * height palette indices, 0 transparent
};

// The FNT file of 256 glyphs (codes 0..255) drawn with `palette`.
Bytes make_fnt(const FontGlyph glyphs[256], const uint8_t palette[768]);

// The Unicode character a code 0..255 stands for: the engine's own
// character set (code page 437) or Latin-1.
enum class Charset { cp437, latin1 };
uint32_t code_to_unicode(int code, Charset charset);

// zoxgfx fnt OUT.fnt FONT --size PX [--charset cp437|latin1] [--colour R,G,B] [--palette FILE]
// zoxgfx fnt OUT.fnt --sheet SHEET.png --cell WxH [--first CODE] [--palette FILE]
int cmd_fnt(int argc, char **argv);
// Whether a file is an FNT font; list_fnt prints its characters (status 0)
// or why it cannot be read (status 1).
bool is_fnt(const Bytes &file);
int list_fnt(const std::string &path, const Bytes &file);

}  // namespace zoxgfx
