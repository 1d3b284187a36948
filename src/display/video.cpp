// The screen: opening it, the start-up picture, the palette upload, the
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
// - ZOXPLAY_ASPECT=4:3 shows 320 x 200 and 640 x 400 frames on 6/5 as many
//   rows (320 x 240, 640 x 480, times the enlargement), as the 4:3 screens
//   they were drawn for did. Rows are repeated, never blended, so the
//   picture stays sharp and keeps its palette indices; the mouse maps a
//   window row back to the frame row shown on it. Other sizes stay square.
// - When not even a plain window can be opened the run ends with
//   "Error: cannot open a W x H screen: <reason>" and status 26.
// - The start-up picture is shown the first time a screen is opened (not
//   again after a failed switch back from full screen), and never in fast
//   mode.
// - Recorded frames go to the directory the engine started in.
#include "display/video.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/palette.h"
#include "display/platform.h"
#include "display/splash.h"
#include "files/pcx.h"
#include "vm/errors.h"
#include "vm/exit.h"
#include "vm/mem.h"
#include "vm/scheduler.h"
#include "vm/trace.h"

int32_t vga_an = 320, vga_al = 200;
uint8_t *copia, *copia2;
uint8_t fsmode;
int32_t recording, framecount;
int32_t alt_x;
void (*display_keys_hook)(const uint8_t *frame);
int video_scale = 1;
int screen_scale = 1;
bool video_aspect;
int32_t max_frames, frames_shown;

static bool screen_opened_before;
static char snapshot_path[4400];
static char record_dir[4097];

int parse_scale(const char *text) {
  if (!text || !*text) return 1;
  char *end;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (*end || v < 1) return 1;
  return errno == ERANGE || v > 4 ? 4 : (int)v;
}

bool parse_aspect(const char *text) { return text && strcmp(text, "4:3") == 0; }

int shown_rows(int w, int h, int scale) {
  bool corrected = video_aspect && ((w == 320 && h == 200) || (w == 640 && h == 400));
  return corrected ? h * scale * 6 / 5 : h * scale;
}

int window_to_frame_row(int y) { return frame_row(y, vga_al, shown_rows(vga_an, vga_al, screen_scale)); }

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
  video_aspect = parse_aspect(getenv("ZOXPLAY_ASPECT"));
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
  while (scale > 1 && ((int64_t)w * scale > MAX_WINDOW_SIDE || shown_rows(w, h, scale) > MAX_WINDOW_SIDE)) scale--;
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

// One source row widened `scale` times into out_w pixels.
static void widen_row(const uint8_t *s, uint8_t *d, int out_w, int scale) {
  if (scale == 1) {
    memcpy(d, s, (size_t)out_w);
    return;
  }
  int whole = out_w / scale;  // source pixels whose block fits entirely
  for (int sx = 0; sx < whole; sx++, d += scale) memset(d, s[sx], (size_t)scale);
  if (whole * scale < out_w) memset(d, s[whole], (size_t)(out_w - whole * scale));
}

void scale_copy(const uint8_t *src, int src_pitch, int w, int h, uint8_t *dst, int dst_pitch,
                int dst_w, int dst_h, int scale, int rows) {
  if (scale < 1) scale = 1;
  int out_w = std::min(w * scale, dst_w), out_h = std::min(rows, dst_h);
  if (out_w <= 0 || out_h <= 0 || h <= 0) return;
  if (scale == 1 && rows == h && src_pitch == out_w && dst_pitch == out_w) {
    memcpy(dst, src, (size_t)out_w * (size_t)out_h);
    return;
  }
  // Each source row is widened once; the window rows after it that show
  // the same row copy it.
  int shown = -1;
  for (int y = 0; y < out_h; y++) {
    uint8_t *row = dst + (size_t)y * dst_pitch;
    int sy = frame_row(y, h, rows);
    if (sy == shown)
      memcpy(row, row - dst_pitch, (size_t)out_w);
    else
      widen_row(src + (size_t)sy * src_pitch, row, out_w, scale);
    shown = sy;
  }
}

// Copies an 8-bit picture to the surface (enlarged by screen_scale) and
// shows it.
static void show_picture(const uint8_t *pixels, int pitch, int w, int h) {
  platform->show(pixels, pitch, w, h, screen_scale, shown_rows(w, h, screen_scale));
}

static void show_splash() {
  const std::vector<uint8_t> &file = madewithsplash();
  platform->show_bmp(file.data(), file.size(), screen_scale, shown_rows(SPLASH_WIDTH, SPLASH_HEIGHT, screen_scale));
}

static bool open_screen(ScreenKind kind) {
  return platform->open_screen(vga_an * screen_scale, shown_rows(vga_an, vga_al, screen_scale), kind);
}

void svmode() {
  if (!screen_opened_before) {
    screen_opened_before = true;
    if (!fast_mode) {
      splashtime = 5000;
      splash_start = clock_ms();
    }
  }
  trace("setting new video mode %d %d %x\n", vga_an, vga_al, (unsigned)platform->screen_handle());
  screen_scale = fitting_scale(video_scale, vga_an, vga_al);
  bool open = fsmode == 1 && open_screen(SCREEN_FULL);
  if (!open) open = open_screen(SCREEN_WINDOW);
  if (!open && screen_scale > 1) {
    trace("The window cannot be %d times larger; showing the frame at its own size\n", screen_scale);
    screen_scale = 1;
    open = open_screen(SCREEN_WINDOW);
  }
  if (!open) {
    char line[300];
    snprintf(line, sizeof line, "cannot open a %d x %d screen: %s", vga_an, vga_al, platform->error());
    fatal(line);
  }
  ScreenInfo info;
  platform->screen_info(&info);
  trace("Set mode: %d,%d\n", info.width, info.height);
  if (splashtime >= 1) show_splash();
}

void set_dac() {
  if (splashtime > 0 || !platform->screen_handle()) return;
  uint8_t colours[768];
  for (int i = 0; i < 768; i++) colours[i] = (uint8_t)(dac[i] * 4);
  if (!platform->set_palette(colours)) printf("Failed to set palette :(\n");
}

// The windowed mode at the frame's size, set twice as a way back from
// full screen. False when it cannot be had.
static bool back_to_window() {
  if (!open_screen(SCREEN_WINDOW)) return false;
  return open_screen(SCREEN_WINDOW);
}

// Whether the screen now open is full screen.
static bool full_screen_now() {
  ScreenInfo info;
  return platform->screen_info(&info) && info.fullscreen;
}

int32_t toggle_fs() {
  ScreenInfo info;
  if (!platform->screen_info(&info)) return 0;
  if (info.fullscreen) {
    if (!back_to_window()) return 0;  // the next dump opens a screen again
    fsmode = 0;
    set_dac();
    return 1;
  }
  bool full = platform->open_screen(info.width, info.height, SCREEN_FULL_FLIPPED);
  if (!full) {
    open_screen(SCREEN_WINDOW);
    set_dac();
    fsmode = 0;
    return 0;
  }
  fsmode = 1;
  set_dac();
  return 1;
}

void rvmode() {
  if (full_screen_now()) {
    back_to_window();
    fsmode = 0;
    set_dac();
  }
}

void volcadosdl(const uint8_t *frame) {
  if (!platform->screen_handle()) {
    trace("setting up screen for first time %d %d\n", vga_an, vga_al);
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
void record_frame() {
  framecount++;
  int32_t every = std::max(mem[W_MEASURED_FPS] / 12, 1);
  if (framecount % every == 0 && framecount >= 6 && framecount <= 29999) {
    char path[4200];
    snprintf(path, sizeof path, "%s/out%05d.bmp", record_dir, framecount);
    platform->save_bmp(path);
  }
  if (framecount > 30000) alt_x = 1;
}

void volcado(const uint8_t *frame) {
  if (display_keys_hook) display_keys_hook(frame);
  volcadosdl(frame);
  init_volcado();
  frames_shown++;
  if (max_frames > 0 && frames_shown >= max_frames) alt_x = 1;  // as if the window were closed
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
  register_exit_step(write_snapshot);
  full_dump_hook = full_dump;
  svmode();
}

bool screen_info(ScreenInfo *info) { return platform->screen_info(info); }
bool screen_palette(uint8_t rgb[768]) { return platform->screen_palette(rgb); }
bool screen_pixels(std::vector<uint8_t> *pixels) { return platform->screen_pixels(pixels); }
