// FNT fonts: the parser alone, then load_fnt with the font drawn as a text
// on screen and into a graphic by write_in_map, and unloaded.
#include <cstdio>

#include "display/text.h"
#include "display/video.h"
#include "files/fnt.h"
#include "vm/mem.h"
#include "support.h"

static void draw_and_unload(int32_t font) {
  const int32_t text = 3100;  // "AZaz09 \x80\xff" at word 3100
  const char chars[] = "AZaz09 \x80\xff";
  for (size_t i = 0; i < sizeof chars; i++) memb[4 * text + i] = (uint8_t)chars[i];
  fuzz_call(16, {font, 5, 7, 4, text});                                 // write, centred
  fuzz_call(16, {font, -3, vga_al - 2, 8, text});                       // write, past the corner
  pinta_textos(0);
  fuzz_call(75, {fuzz_call(152, {font, text, 4})});  // write_in_map, unload_map
  fuzz_call(18, {0});                                // delete_text
  fuzz_call(76, {font});                             // unload_fnt
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FntMetrics m;
  parse_fnt(data, size, &m, nullptr);
  fuzz_setup_resources();
  static bool texts = false;
  if (!texts) {
    texts = true;
    if (!copia) alloc_frame_buffers();
    text_init();
    register_font_builtins();
    register_text_builtins();
  }
  remove("f.fnt");
  if (FILE *f = fopen("f.fnt", "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  try {
    int32_t font = fuzz_call(15, {fuzz_name("f.fnt")});  // load_fnt
    if (font > 0) draw_and_unload(font);
  } catch (FuzzStop &) {
  }
  return 0;
}
