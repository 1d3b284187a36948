// The SDL screen: opening it, the start-up picture, the palette upload, the
// per-frame copy of the frame buffer with the display keys, full screen,
// screenshots, frame recording, and the settings of automated runs.
//
// Choices:
// - A frame is shown with one SDL_UpdateRect on a software surface and with
//   SDL_Flip on a double-buffered one: the picture is the same as updating
//   and then flipping, without copying it to the window twice.
// - ZOXPLAY_SCALE enlarges the window by whole pixels; every copy to the
//   surface (frames and the start-up picture) goes through scale_copy. The
//   enlargement is lowered so that the window stays within 4096 pixels on
//   each side; if the enlarged window cannot be opened, the frame is shown at
//   its own size.
// - When not even a plain window can be opened the run ends with
//   "Error: cannot open a W x H screen: <reason>" and status 26.
// - The start-up picture is shown the first time a screen is opened (not
//   again after a failed switch back from full screen), and never in fast
//   mode.
// - Recorded frames go to the directory the engine started in.
#include "display/video.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/palette.h"
#include "display/splash.h"
#include "files/pcx.h"
#include "input/input.h"
#include "vm/errors.h"
#include "vm/exit.h"
#include "vm/mem.h"
#include "vm/scheduler.h"

int32_t vga_an = 320, vga_al = 200;
uint8_t *copia, *copia2;
uint8_t fsmode;
int32_t recording, framecount;
int video_scale = 1;
int screen_scale = 1;
int32_t max_frames, frames_shown;

static SDL_Surface *vga;
static bool screen_opened_before;
static char snapshot_path[4400];
static char record_dir[4097];
// The palette as last sent to the surface, so that an unchanged palette is
// not sent again every frame.
static uint8_t sent_dac[768];
static bool sent_valid;

int parse_scale(const char *text) {
  if (!text || !*text) return 1;
  char *end;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (*end || v < 1) return 1;
  return errno == ERANGE || v > 4 ? 4 : (int)v;
}

// ZOXPLAY_MAX_FRAMES: a positive count; anything else means no limit.
static int32_t parse_count(const char *text) {
  if (!text || !*text) return 0;
  char *end;
  errno = 0;
  long long v = strtoll(text, &end, 10);
  if (*end || v < 1) return 0;
  return errno == ERANGE || v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

void video_read_environment() {
  video_scale = parse_scale(getenv("ZOXPLAY_SCALE"));
  max_frames = parse_count(getenv("ZOXPLAY_MAX_FRAMES"));
  const char *snap = getenv("ZOXPLAY_SNAPSHOT");
  snapshot_path[0] = 0;
  if (snap && *snap) {
    if (snap[0] == '/' || !zoxpath[0])
      snprintf(snapshot_path, sizeof snapshot_path, "%s", snap);
    else
      snprintf(snapshot_path, sizeof snapshot_path, "%s/%s", zoxpath, snap);
  }
  snprintf(record_dir, sizeof record_dir, "%s", zoxpath[0] ? zoxpath : ".");
}

int fitting_scale(int scale, int w, int h) {
  while (scale > 1 && ((int64_t)w * scale > MAX_WINDOW_SIDE || (int64_t)h * scale > MAX_WINDOW_SIDE)) scale--;
  return scale < 1 ? 1 : scale;
}

void alloc_frame_buffers() {
  free(copia);
  free(copia2);
  size_t n = (size_t)vga_an * (size_t)vga_al;
  copia = (uint8_t *)calloc(n, 1);
  copia2 = (uint8_t *)calloc(n, 1);
  if (!copia || !copia2) exer(1);
  init_volcado();
}

void scale_copy(const uint8_t *src, int src_pitch, int w, int h, uint8_t *dst, int dst_pitch,
                int dst_w, int dst_h, int scale) {
  if (scale < 1) scale = 1;
  int out_w = std::min(w * scale, dst_w), out_h = std::min(h * scale, dst_h);
  if (out_w <= 0 || out_h <= 0) return;
  if (scale == 1) {
    if (src_pitch == out_w && dst_pitch == out_w) {
      memcpy(dst, src, (size_t)out_w * (size_t)out_h);
      return;
    }
    for (int y = 0; y < out_h; y++)
      memcpy(dst + (size_t)y * dst_pitch, src + (size_t)y * src_pitch, (size_t)out_w);
    return;
  }
  for (int sy = 0; sy * scale < out_h; sy++) {
    uint8_t *row = dst + (size_t)sy * scale * dst_pitch;
    const uint8_t *s = src + (size_t)sy * src_pitch;
    int whole = out_w / scale;  // source pixels whose block fits entirely
    uint8_t *d = row;
    for (int sx = 0; sx < whole; sx++, d += scale) memset(d, s[sx], (size_t)scale);
    if (whole * scale < out_w) memset(d, s[whole], (size_t)(out_w - whole * scale));
    for (int r = 1; r < scale && sy * scale + r < out_h; r++)
      memcpy(row + (size_t)r * dst_pitch, row, (size_t)out_w);
  }
}

// Shows what was copied into the surface.
static void present(int w, int h) {
  if ((vga->flags & SDL_DOUBLEBUF) == SDL_DOUBLEBUF)
    SDL_Flip(vga);
  else
    SDL_UpdateRect(vga, 0, 0, (Uint32)std::min(w, vga->w), (Uint32)std::min(h, vga->h));
}

// Copies an 8-bit picture to the surface (enlarged by screen_scale) and
// shows it.
static void show_picture(const uint8_t *pixels, int pitch, int w, int h) {
  bool lock = SDL_MUSTLOCK(vga);
  if (lock && SDL_LockSurface(vga) < 0) return;
  scale_copy(pixels, pitch, w, h, (uint8_t *)vga->pixels, vga->pitch, vga->w, vga->h, screen_scale);
  if (lock) SDL_UnlockSurface(vga);
  present(w * screen_scale, h * screen_scale);
}

// The start-up picture in the surface's colours. Each colour is matched
// with SDL_MapRGB: the 32-bit to 8-bit blit of the installed SDL 1.2 maps
// pixels with these masks to colour 0.
static void show_splash() {
  const std::vector<uint8_t> &file = madewithsplash();
  SDL_Surface *pic = SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), (int)file.size()), 1);
  if (!pic) return;
  if (pic->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(pic)) {
    std::vector<uint8_t> mapped((size_t)pic->w * (size_t)pic->h);
    Uint32 last_pixel = 0;
    Uint8 last_index = 0;
    bool have_last = false;
    for (int y = 0; y < pic->h; y++) {
      const Uint32 *row = (const Uint32 *)((const uint8_t *)pic->pixels + (size_t)y * pic->pitch);
      for (int x = 0; x < pic->w; x++) {
        if (!have_last || row[x] != last_pixel) {
          Uint8 r, g, b;
          SDL_GetRGB(row[x], pic->format, &r, &g, &b);
          last_index = (Uint8)SDL_MapRGB(vga->format, r, g, b);
          last_pixel = row[x];
          have_last = true;
        }
        mapped[(size_t)y * pic->w + x] = last_index;
      }
    }
    show_picture(mapped.data(), pic->w, pic->w, pic->h);
  }
  SDL_FreeSurface(pic);
}

static SDL_Surface *open_window() {
  return SDL_SetVideoMode(vga_an * screen_scale, vga_al * screen_scale, 8, 0);
}

void svmode() {
  if (!screen_opened_before) {
    screen_opened_before = true;
    if (!fast_mode) {
      splashtime = 5000;
      splash_start = clock_ms();
    }
  }
  printf("setting new video mode %d %d %x\n", vga_an, vga_al, (unsigned)(uintptr_t)vga);
  SDL_ShowCursor(0);
  vga = nullptr;  // the old screen surface belongs to SDL, which replaces it
  sent_valid = false;
  screen_scale = fitting_scale(video_scale, vga_an, vga_al);
  if (fsmode == 1)
    vga = SDL_SetVideoMode(vga_an * screen_scale, vga_al * screen_scale, 8, SDL_FULLSCREEN);
  if (!vga) vga = open_window();
  if (!vga && screen_scale > 1) {
    printf("The window cannot be %d times larger; showing the frame at its own size\n", screen_scale);
    screen_scale = 1;
    vga = open_window();
  }
  if (!vga) {
    char line[300];
    snprintf(line, sizeof line, "cannot open a %d x %d screen: %s", vga_an, vga_al, SDL_GetError());
    fatal(line);
  }
  printf("Set mode: %d,%d\n", vga->w, vga->h);
  SDL_WM_SetCaption("ZOXPLAY", "");
  if (splashtime >= 1) show_splash();
}

void set_dac() {
  if (splashtime > 0 || !vga) return;
  SDL_Color colours[256];
  for (int i = 0; i < 256; i++) {
    colours[i].r = (Uint8)(dac[3 * i] * 4);
    colours[i].g = (Uint8)(dac[3 * i + 1] * 4);
    colours[i].b = (Uint8)(dac[3 * i + 2] * 4);
    colours[i].unused = 0;
  }
  memcpy(sent_dac, dac, sizeof sent_dac);
  sent_valid = true;
  if (!SDL_SetPalette(vga, SDL_LOGPAL | SDL_PHYSPAL, colours, 0, 256)) printf("Failed to set palette :(\n");
}

// The windowed mode at the frame's size, set twice as a way back from
// full screen. False when it cannot be had.
static bool back_to_window() {
  int w = vga_an * screen_scale, h = vga_al * screen_scale;
  if (!(vga = SDL_SetVideoMode(w, h, 8, 0))) return false;
  vga = SDL_SetVideoMode(w, h, 8, 0);
  sent_valid = false;
  return vga != nullptr;
}

int32_t toggle_fs() {
  if (!vga) return 0;
  if (vga->flags & SDL_FULLSCREEN) {
    if (!back_to_window()) return 0;  // the next dump opens a screen again
    fsmode = 0;
    set_dac();
    return 1;
  }
  SDL_Surface *full = SDL_SetVideoMode(vga->w, vga->h, 8, SDL_FULLSCREEN | SDL_DOUBLEBUF | SDL_HWSURFACE);
  sent_valid = false;
  if (!full) {
    vga = open_window();
    set_dac();
    fsmode = 0;
    return 0;
  }
  vga = full;
  fsmode = 1;
  set_dac();
  return 1;
}

void rvmode() {
  if (vga && (vga->flags & SDL_FULLSCREEN)) {
    back_to_window();
    fsmode = 0;
    set_dac();
  }
}

void volcadosdl(const uint8_t *frame) {
  if (!vga) {
    printf("setting up screen for first time %d %d\n", vga_an, vga_al);
    svmode();
    set_dac();
  }
  show_picture(frame, vga_an, vga_an, vga_al);
}

void screenshot(const uint8_t *frame) {
  char name[32];
  for (int n = 0;; n++) {
    snprintf(name, sizeof name, "SNAP%04d.PCX", n);
    FILE *f = fopen(name, "rb");
    if (!f) break;
    fclose(f);
  }
  graba_PCX(frame, vga_an, vga_al, paleta, name);  // a file that cannot be made is not reported
}

// One frame of a recording: every measured_fps / 12 frames (every frame
// when the rate is below 12) the surface is saved as a BMP file.
static void record_frame() {
  framecount++;
  int32_t every = std::max(mem[W_MEASURED_FPS] / 12, 1);
  if (vga && framecount % every == 0 && framecount >= 6 && framecount <= 29999) {
    char path[4200];
    snprintf(path, sizeof path, "%s/out%05d.bmp", record_dir, framecount);
    if (SDL_RWops *rw = SDL_RWFromFile(path, "wb")) SDL_SaveBMP_RW(vga, rw, 1);
  }
  if (framecount > 30000) alt_x = 1;
}

// Drains input events until the key is released (or the run is asked to end).
static void wait_release(int code) {
  for (;;) {
    tecla();
    if (!kbdFLAGS[code] || alt_x) return;
    clock_sleep(5);
  }
}

static bool control_alt() {
  return (mem[W_SHIFT_STATE] & (SHIFT_CONTROL | SHIFT_ALT)) == (SHIFT_CONTROL | SHIFT_ALT);
}

void volcado(const uint8_t *frame) {
  if (control_alt()) {
    if (kbdFLAGS[SC_0]) recording = 1;
    if (kbdFLAGS[SC_9]) recording = 0;
  }
  if (recording == 1) record_frame();
  if (control_alt() && kbdFLAGS[SC_P]) {
    screenshot(frame);
    wait_release(SC_P);
  }
  if ((mem[W_SHIFT_STATE] & SHIFT_ALT) && kbdFLAGS[SC_ENTER]) {
    toggle_fs();
    wait_release(SC_ENTER);
  }
  volcadosdl(frame);
  init_volcado();
  frames_shown++;
  if (max_frames > 0 && frames_shown >= max_frames) alt_x = 1;  // as if the window were closed
}

// Shows the frame until frame composition provides its own frame end:
// the palette when it changed, then the dump.
static void show_frame() {
  if (saltar_volcado) return;
  if (!sent_valid || memcmp(sent_dac, dac, sizeof sent_dac) != 0) set_dac();
  volcado(copia);
}

static void full_dump() { volcadosdl(copia); }

// ZOXPLAY_SNAPSHOT: the last composed frame, written as the screenshot key
// would write it, whatever way the run ends.
static void write_snapshot() {
  if (snapshot_path[0] && copia) graba_PCX(copia, vga_an, vga_al, paleta, snapshot_path);
}

void video_init() {
  video_read_environment();
  init_volcado();
  detectar_vesa();
  register_shutdown_step(rvmode);
  register_exit_step(write_snapshot);
  full_dump_hook = full_dump;
  if (!frame_end_hook) frame_end_hook = show_frame;
  svmode();
}

bool screen_info(ScreenInfo *info) {
  if (!vga) return false;
  *info = {vga->w, vga->h, (vga->flags & SDL_FULLSCREEN) != 0};
  return true;
}

bool screen_palette(uint8_t rgb[768]) {
  if (!vga || !vga->format->palette) return false;
  const SDL_Palette *p = vga->format->palette;
  for (int i = 0; i < 256; i++) {
    SDL_Color c = i < p->ncolors ? p->colors[i] : SDL_Color{0, 0, 0, 0};
    rgb[3 * i] = c.r;
    rgb[3 * i + 1] = c.g;
    rgb[3 * i + 2] = c.b;
  }
  return true;
}

bool screen_pixels(std::vector<uint8_t> *pixels) {
  if (!vga || vga->format->BitsPerPixel != 8) return false;
  bool lock = SDL_MUSTLOCK(vga);
  if (lock && SDL_LockSurface(vga) < 0) return false;
  pixels->resize((size_t)vga->w * (size_t)vga->h);
  for (int y = 0; y < vga->h; y++)
    memcpy(pixels->data() + (size_t)y * vga->w, (const uint8_t *)vga->pixels + (size_t)y * vga->pitch,
           (size_t)vga->w);
  if (lock) SDL_UnlockSurface(vga);
  return true;
}
