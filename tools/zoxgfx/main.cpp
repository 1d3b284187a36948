// zoxgfx: the engine's graphic files from PNG pictures and back.
//
//   zoxgfx map IMAGE.png OUT.map [--point X,Y]... [--palette FILE]
//   zoxgfx fpg OUT.fpg [--palette FILE] CODE=IMAGE.png[@X,Y]...
//   zoxgfx pal OUT.pal IMAGE.png...
//   zoxgfx fnt OUT.fnt FONT --size PX [...] | --sheet SHEET.png --cell WxH [...]  (fonts.h)
//   zoxgfx list FILE
//   zoxgfx export FILE OUT [--code N]
//
// Pictures given together share one 256-colour palette of 6-bit
// components; transparent pixels (alpha below 128) become colour 0. Control
// point 0 is the graphic's centre; without points the engine centres the
// graphic. --palette takes the palette of a PAL, FPG, MAP or PCX file
// instead of building one.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/cli.h"
#include "files/wholefile.h"
#include "fonts.h"
#include "formats.h"
#include "image.h"

using namespace zoxgfx;

namespace {

const char USAGE[] =
    "usage: zoxgfx map IMAGE.png OUT.map [--point X,Y]... [--palette FILE]\n"
    "       zoxgfx fpg OUT.fpg [--palette FILE] CODE=IMAGE.png[@X,Y]...\n"
    "       zoxgfx pal OUT.pal IMAGE.png...\n"
    "       zoxgfx fnt OUT.fnt FONT --size PX [--charset cp437|latin1] [--colour R,G,B] [--palette FILE]\n"
    "       zoxgfx fnt OUT.fnt --sheet SHEET.png --cell WxH [--first CODE] [--palette FILE]\n"
    "       zoxgfx list FILE\n"
    "       zoxgfx export FILE OUT [--code N]\n"
    "       zoxgfx --help | --version\n";

// Exit status 2 marks bad usage, as opposed to status 1 from fail.
int usage() {
  fputs(USAGE, stderr);
  return 2;
}

// Prints the message after the tool's name and gives exit status 1.
int fail(const std::string &message) {
  fprintf(stderr, "zoxgfx: %s\n", message.c_str());
  return 1;
}

// "X,Y" with both in -1..65535 (-1 stands for FFFF).
bool parse_point(const char *text, Point *p) {
  // strtol must consume digits before a comma and the whole rest after it. So "10,20" passes,
  // while "10,", ",20" and "10,20x" fail. For x, both -1 and 65535 are accepted.
  char *end;
  long x = strtol(text, &end, 10);
  if (end == text || *end != ',') return false;
  const char *ys = end + 1;
  long y = strtol(ys, &end, 10);
  if (end == ys || *end) return false;
  if (x < -1 || x > 65535 || y < -1 || y > 65535) return false;
  *p = Point{(int)x, (int)y};
  return true;
}

// Only '/' separates directories here.
std::string base_name(const std::string &path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes the palette of any file read_contents accepts. An FPG warning is dropped here, and a PAL
// yields its palette with no graphics.
bool palette_from(const std::string &path, uint8_t palette[768], std::string &error) {
  Bytes f;
  if (!read_whole_file(path, f, &error)) return false;
  Contents c;
  if (!read_contents(f, c, error)) return error = path + ": " + error, false;
  memcpy(palette, c.palette, 768);
  return true;
}

// The shared palette of the pictures: the one given, or one built for them.
bool choose_palette(const std::string &from, const std::vector<Rgba> &images, uint8_t palette[768],
                    std::string &error) {
  // A palette file, when given, wins. Otherwise one palette is built from all the pictures
  // together, which is how they come to share it.
  if (!from.empty()) return palette_from(from, palette, error);
  std::vector<const Rgba *> all;
  for (const Rgba &im : images) all.push_back(&im);
  size_t colours = build_palette(all, palette);
  if (colours > 255)
    fprintf(stderr,
            "zoxgfx: note: the pictures hold %zu colours (at 6 bits per component); reduced to 255 by "
            "median cut, colour 0 being transparency\n",
            colours);
  return true;
}

// Refuses control points outside the graphic (x = -1, FFFF, marks the centre).
bool points_inside(const std::string &what, const std::vector<Point> &points, const Rgba &im, std::string &error) {
  // Only upper bounds are checked, since parse_point already keeps values at -1 or above.
  for (const Point &p : points) {
    bool centre = p.x == -1 || p.x == 0xFFFF;
    if (!centre && (p.x >= im.width || p.y >= im.height)) {
      error = what + ": control point " + std::to_string(p.x) + "," + std::to_string(p.y) +
              " is outside the " + std::to_string(im.width) + " x " + std::to_string(im.height) + " picture";
      return false;
    }
  }
  return true;
}

// The write of a tool's output: refused when it is one of the inputs.
int write_output(const std::string &out, const std::vector<std::string> &inputs, const Bytes &bytes) {
  // An empty string from output_is_input means out is not one of the inputs. Any text it returns,
  // or any write error, becomes the failure message.
  std::string error = output_is_input(out, inputs);
  if (error.empty() && write_whole_file(out, bytes, &error)) return 0;
  return fail(error);
}

// Only size and pixels are set; callers add the code, points and names.
Graphic graphic_of(const Rgba &im, const uint8_t palette[768]) {
  Graphic gr;
  gr.width = im.width;
  gr.height = im.height;
  gr.pixels = index_pixels(im, palette);
  return gr;
}

// Expects zoxgfx map IN OUT, then options. Any unknown or incomplete option ends in usage.
int cmd_map(int argc, char **argv) {
  if (argc < 4) return usage();
  std::string in = argv[2], out = argv[3], from;
  std::vector<Point> points;
  for (int i = 4; i < argc; i++) {
    Point p;
    if (!strcmp(argv[i], "--point") && i + 1 < argc && parse_point(argv[i + 1], &p)) {
      points.push_back(p);
      i++;
    } else if (!strcmp(argv[i], "--palette") && i + 1 < argc) {
      from = argv[++i];
    } else {
      return usage();
    }
  }
  // Checked before anything is read, so an input is never overwritten.
  std::string error = output_is_input(out, {in, from});
  if (!error.empty()) return fail(error);
  std::vector<Rgba> images(1);
  if (!read_png(in, images[0], error)) return fail(error);
  if (images[0].width < 1 || images[0].height < 1) return fail(in + ": empty picture");
  // The MAP stores the point count in 16 bits.
  if (points.size() > 65535) return fail("too many control points");
  if (!points_inside(in, points, images[0], error)) return fail(error);
  uint8_t palette[768];
  if (!choose_palette(from, images, palette, error)) return fail(error);
  Graphic gr = graphic_of(images[0], palette);
  gr.points = points;
  // The description is the input's base name cut to 32 bytes. A MAP has no filename field, and
  // make_map writes its code of 0 as 1.
  gr.description = base_name(in).substr(0, 32);
  return write_output(out, {in, from}, make_map(gr, palette));
  return 0;
}

// Reads every CODE=IMAGE argument first, then builds one palette for all pictures and indexes each
// picture against it. images, graphics and paths stay index-aligned throughout.
int cmd_fpg(int argc, char **argv) {
  if (argc < 4) return usage();
  std::string out = argv[2], from;
  std::vector<Graphic> graphics;
  std::vector<Rgba> images;
  std::vector<std::string> paths;
  std::string error;
  for (int i = 3; i < argc; i++) {
    if (!strcmp(argv[i], "--palette") && i + 1 < argc) {
      from = argv[++i];
      continue;
    }
    // CODE=IMAGE.png[@X,Y]...
    std::string arg = argv[i];
    std::string::size_type eq = arg.find('=');
    if (eq == std::string::npos) return usage();
    char *end;
    // The number must end exactly at the '=', so "5x=a.png" and "=a.png" fail.
    long code = strtol(arg.c_str(), &end, 10);
    if (end != arg.c_str() + eq || code < 1 || code > 999) return fail(arg + ": codes are 1..999");
    for (const Graphic &g : graphics)
      if (g.code == code) return fail(arg + ": code " + std::to_string(code) + " given twice");
    std::string rest = arg.substr(eq + 1);
    std::string::size_type at = rest.find('@');
    std::string path = rest.substr(0, at);
    Graphic gr;
    gr.code = (int)code;
    // Splits the text after the path on '@'. For example, "5=hero.png@10,20@-1,0" gives path
    // hero.png and points (10,20) and (-1,0). The last piece runs to the end of the string because
    // next is npos.
    while (at != std::string::npos) {
      std::string::size_type next = rest.find('@', at + 1);
      Point p;
      if (!parse_point(rest.substr(at + 1, next - at - 1).c_str(), &p)) return fail(arg + ": points are @X,Y");
      gr.points.push_back(p);
      at = next;
    }
    images.emplace_back();
    if (!read_png(path, images.back(), error)) return fail(error);
    if (images.back().width < 1 || images.back().height < 1) return fail(path + ": empty picture");
    if (!points_inside(arg, gr.points, images.back(), error)) return fail(error);
    gr.description = base_name(path).substr(0, 32);
    // FPG records hold a 12-byte filename and a 32-byte description, both taken from the base
    // name.
    gr.filename = base_name(path).substr(0, 12);
    graphics.push_back(gr);
    paths.push_back(path);
  }
  if (graphics.empty()) return fail("no pictures given");
  // The palette file joins the inputs, so it cannot be the output either.
  paths.push_back(from);
  error = output_is_input(out, paths);
  if (!error.empty()) return fail(error);
  uint8_t palette[768];
  if (!choose_palette(from, images, palette, error)) return fail(error);
  // Pixels are indexed only now, because the palette depends on every picture.
  for (size_t i = 0; i < graphics.size(); i++) {
    Graphic g = graphic_of(images[i], palette);
    graphics[i].width = g.width;
    graphics[i].height = g.height;
    graphics[i].pixels = std::move(g.pixels);
  }
  return write_output(out, paths, make_fpg(graphics, palette));
  return 0;
}

// Every argument after OUT.pal is a picture, and at least one is needed.
int cmd_pal(int argc, char **argv) {
  if (argc < 4) return usage();
  std::vector<Rgba> images(argc - 3);
  std::vector<std::string> inputs(argv + 3, argv + argc);
  std::string error = output_is_input(argv[2], inputs);
  if (!error.empty()) return fail(error);
  for (int i = 3; i < argc; i++)
    if (!read_png(argv[i], images[i - 3], error)) return fail(error);
  uint8_t palette[768];
  // With no palette file given, choose_palette always builds one, so its result needs no check.
  choose_palette("", images, palette, error);
  return write_output(argv[2], inputs, make_pal(palette));
  return 0;
}

// Warnings from a partly read FPG go to stderr without failing the load.
bool load(const std::string &path, Contents &c) {
  Bytes f;
  std::string error;
  if (!read_whole_file(path, f, &error)) return fail(error), false;
  if (!read_contents(f, c, error)) return fail(path + ": " + error), false;
  if (!c.warning.empty()) fprintf(stderr, "zoxgfx: %s: %s\n", path.c_str(), c.warning.c_str());
  return true;
}

int cmd_list(int argc, char **argv) {
  if (argc != 3) return usage();
  Bytes f;
  // FNT is tried first on the raw bytes. If that read fails, load reports the error.
  if (read_whole_file(argv[2], f) && is_fnt(f)) return list_fnt(argv[2], f);
  Contents c;
  if (!load(argv[2], c)) return 1;
  if (c.kind == "pal") {
    printf("pal: a palette of 256 colours, no graphics\n");
    return 0;
  }
  printf("%s, %zu graphic%s\n", c.kind.c_str(), c.graphics.size(), c.graphics.size() == 1 ? "" : "s");
  for (const Graphic &g : c.graphics) {
    printf("%4d  %5d x %-5d", g.code, g.width, g.height);
    for (const Point &p : g.points) printf("  (%d,%d)", p.x == 0xFFFF ? -1 : p.x, p.y);
    if (!g.description.empty()) printf("  \"%s\"", g.description.c_str());
    printf("\n");
  }
  // Exit status 1 when part of the file could not be read.
  return c.warning.empty() ? 0 : 1;
}

int cmd_export(int argc, char **argv) {
  // Accepts FILE OUT alone (argc 4) or followed by --code N (argc 6).
  if (argc != 3 + 1 && argc != 3 + 3) return usage();
  std::string out = argv[3];
  long code = -1;
  if (argc == 6) {
    if (strcmp(argv[4], "--code")) return usage();
    code = strtol(argv[5], nullptr, 10);
  }
  Contents c;
  if (!load(argv[2], c)) return 1;
  std::string error = output_is_input(out, {argv[2]});
  if (!error.empty()) return fail(error);
  if (c.kind == "pal") return fail(std::string(argv[2]) + ": a palette holds no graphic to export");
  // A MAP or PCX always exports its one graphic. An FPG exports a single graphic only when --code
  // is given; otherwise it exports every graphic into a directory.
  if (c.kind != "fpg" || code >= 0) {
    // One picture: the MAP or PCX itself, or the FPG graphic asked for.
    const Graphic *pick = c.kind == "fpg" ? nullptr : c.graphics.empty() ? nullptr : &c.graphics[0];
    // If an FPG holds duplicate codes, the last matching record is the one exported.
    for (const Graphic &g : c.graphics)
      if (c.kind == "fpg" && g.code == code) pick = &g;
    if (!pick) return fail(std::string(argv[2]) + ": no such graphic");
    if (!write_png(out, to_rgba(pick->pixels.data(), pick->width, pick->height, c.palette), error)) return fail(error);
    return 0;
  }
  // The directory may already exist, so mkdir's result is not checked. A real failure shows up
  // when the files are written.
  mkdir(out.c_str(), 0755);
  for (const Graphic &g : c.graphics) {
    char name[16];
    // Files are named by zero-padded code; for example, code 7 gives OUT/007.png.
    snprintf(name, sizeof name, "/%03d.png", g.code);
    error = output_is_input(out + name, {argv[2]});
    if (!error.empty()) return fail(error);
    if (!write_png(out + name, to_rgba(g.pixels.data(), g.width, g.height, c.palette), error)) return fail(error);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // A non-negative result is the exit status for --help or --version, which are handled before any
  // command.
  int info = tool_info(argc, argv, "zoxgfx", USAGE);
  if (info >= 0) return info;
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "map") return cmd_map(argc, argv);
  if (cmd == "fpg") return cmd_fpg(argc, argv);
  if (cmd == "pal") return cmd_pal(argc, argv);
  if (cmd == "fnt") return cmd_fnt(argc, argv);
  if (cmd == "list") return cmd_list(argc, argv);
  if (cmd == "export") return cmd_export(argc, argv);
  return usage();
}
