// The screen: the frame buffer and background, the SDL surface they are
// shown on, the dirty-span list and the video modes.
#pragma once
#include <cstdint>
#include <vector>

#include "display/dirty.h"
#include "display/platform.h"

extern int32_t vga_an, vga_al;  // frame size in pixels (320 x 200 until a mode is set)
extern uint8_t *copia;          // the frame being composed, vga_an * vga_al bytes
extern uint8_t *copia2;         // the background, same size

extern uint8_t fsmode;       // 1 while full screen
extern int32_t recording;    // 1 while frames are being recorded (Control+Alt+0 / 9)
extern int32_t framecount;   // frames dumped while recording, never reset
// The quit request: set by closing the window, by Alt+X and by the frame
// limit of automated runs; never cleared.
extern int32_t alt_x;

// Limits of the screen size a program may ask for. The height of a mode code
// is its remainder by 1000, so it never exceeds 999.
constexpr int32_t MAX_SCREEN_WIDTH = 4096;
constexpr int32_t MAX_SCREEN_HEIGHT = 999;

// Settings of automated and enlarged runs, from the environment.
extern int video_scale;       // ZOXPLAY_SCALE: window pixels per frame pixel asked for, 1..4
extern int screen_scale;      // the enlargement of the screen now open
extern bool video_aspect;     // ZOXPLAY_ASPECT=4:3: 320 x 200 and 640 x 400 frames shown at 4:3
// An enlarged window stays within this many pixels on each side.
constexpr int MAX_WINDOW_SIDE = 4096;
// The largest enlargement up to `scale` that keeps a w x h frame within
// MAX_WINDOW_SIDE (1 when even that does not fit).
int fitting_scale(int scale, int w, int h);
// ZOXPLAY_ASPECT as a switch: only "4:3" turns the correction on.
bool parse_aspect(const char *text);
// Window rows that show the h rows of a w x h frame enlarged `scale` times:
// h * scale, or 6/5 of that when the 4:3 correction applies (320 x 200 and
// 640 x 400 frames, whose pixels were drawn taller than wide).
int shown_rows(int w, int h, int scale);
// The frame row shown on window row y when h frame rows fill `rows` window
// rows: y * h / rows, rounded down. Frame row r thus covers window rows
// ceil(r * rows / h) up to the next one's start: a whole number of rows and
// a fraction that adds one row now and then (200 rows on 240: every fifth
// row, starting with row 0, is shown twice).
inline int frame_row(int y, int h, int rows) { return (int)((int64_t)y * h / rows); }
// The frame row under window row y of the screen now open (mouse positions).
int window_to_frame_row(int y);
extern int32_t max_frames;    // ZOXPLAY_MAX_FRAMES: end after this many shown frames; 0 = no limit
extern int32_t frames_shown;  // frames shown so far
// ZOXPLAY_SCALE as a factor: 1 when unset or not a number, at most 4.
int parse_scale(const char *text);
// Reads ZOXPLAY_SCALE, ZOXPLAY_ASPECT, ZOXPLAY_MAX_FRAMES and ZOXPLAY_SNAPSHOT (a relative
// snapshot path is taken from the directory the engine started in).
void video_read_environment();

// (Re)allocates copia and copia2 at vga_an x vga_al, zero-filled, and
// empties the dirty-span list; fatal error 1 when there is no memory.
void alloc_frame_buffers();
// Start-up of the screen: settings from the environment, dirty-span list,
// mode list, the screen with the start-up picture, the frame-loop hooks,
// the shut-down step (leave full screen) and the exit step (snapshot).
void video_init();

// Opens the screen surface for vga_an x vga_al (times screen_scale). The
// first time, the start-up picture is shown for 5 s (not in fast mode).
// When no window can be opened at all the run ends with an error line.
void svmode();
// Leaves full screen (every way out).
void rvmode();
// Uploads the shown palette `dac` (6-bit components, sent times 4).
void set_dac();
// Switches between window and full screen; 1 on success, 0 on failure.
int32_t toggle_fs();
// The per-frame dump: display keys (screenshot, recording, full screen),
// the whole frame to the screen, then an empty dirty-span list.
void volcado(const uint8_t *frame);
// The display keys, looked at by the input layer before each dump: they
// start or stop the recording (and record the frame while it is on), take a
// screenshot of `frame` or switch full screen.
extern void (*display_keys_hook)(const uint8_t *frame);
// While recording: saves the screen as the next "outNNNNN.bmp" of the
// recording directory every few frames; ends the run after 30000.
void record_frame();
// Copies a vga_an x vga_al frame to the surface and shows it.
void volcadosdl(const uint8_t *frame);
// Writes the frame as the next free "SNAP%04d.PCX".
void screenshot(const uint8_t *frame);

// Copies a w x h 8-bit picture into a surface of dst_w x dst_h pixels,
// each source pixel becoming `scale` pixels across and its rows filling
// `rows` surface rows (frame_row picks the row each one shows); what falls
// outside the destination is cut.
void scale_copy(const uint8_t *src, int src_pitch, int w, int h, uint8_t *dst, int dst_pitch,
                int dst_w, int dst_h, int scale, int rows);

// The video mode list (video_modes, num_video_modes) and set_mode (36).
void detectar_vesa();
void register_video_builtins();
// Plug-in hook: replaces svmode inside set_mode.
extern void (*set_video_mode)();
// Steps of set_mode that belong to other subsystems; null ones are skipped.
extern void (*mode_fade_out_hook)();    // fade to black and wait until it is done
extern void (*mode_fade_stop_hook)();   // fade speed 0 (before the palette is sent again)
extern void (*mode_windows_hook)();     // stop every active scroll and mode-7 window, 0..9
extern void (*mode_region_hook)();      // region 0 = the whole new screen
extern void (*mode_fade_in_hook)();     // start a fade-in

// The surface as it is now, for tests and tools. False when there is none.
bool screen_info(ScreenInfo *info);
bool screen_palette(uint8_t rgb[768]);  // 8-bit components as the surface holds them
bool screen_pixels(std::vector<uint8_t> *pixels);  // width * height palette indices
