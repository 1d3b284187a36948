// The platform under the engine: the screen, the input events, the
// joystick, the sound mixer and the clock, as one table of functions.
// platform_sdl.cpp is SDL 1.2 with SDL_mixer; platform_null.cpp needs no
// device at all (scripted events, a mixer that records what it is asked, a
// clock that only moves when told) and is what tests run on in-process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One input event, as SDL 1.2 reports it, without SDL types.
struct InputEvent {
  enum Type { QUIT, KEY_DOWN, KEY_UP, MOUSE_MOTION, MOUSE_DOWN, MOUSE_UP, OTHER };
  Type type = OTHER;
  int sym = 0;           // SDL 1.2 key symbol (SDLKey value)
  int scancode = 0;      // hardware scan code SDL gives with the key
  uint32_t mod = 0;      // SDL 1.2 modifier bits (MOD_* below)
  uint32_t unicode = 0;  // translated character, 0 when none
  int x = 0, y = 0;      // window position of a motion event
  int button = 0;        // 1 left, 2 middle, 3 right, 4 and up: wheel
};

// SDL 1.2 modifier bits (KMOD_*), for building events.
enum SdlModifier : uint32_t {
  MOD_LSHIFT = 0x0001,
  MOD_RSHIFT = 0x0002,
  MOD_LCTRL = 0x0040,
  MOD_RCTRL = 0x0080,
  MOD_LALT = 0x0100,
  MOD_RALT = 0x0200,
  MOD_LMETA = 0x0400,
  MOD_RMETA = 0x0800,
  MOD_NUM = 0x1000,
  MOD_CAPS = 0x2000,
  MOD_MODE = 0x4000,
};

// The surface as it is now, for tests and tools.
struct ScreenInfo {
  int width, height;  // surface pixels (the frame times screen_scale, rows as shown_rows)
  bool fullscreen;
};

// How a screen is opened.
enum ScreenKind {
  SCREEN_WINDOW,       // a window
  SCREEN_FULL,         // full screen, software surface
  SCREEN_FULL_FLIPPED  // full screen, double-buffered hardware surface
};

struct PlatformChunk;  // a sample, converted by the mixer to its output format
struct PlatformMusic;  // a song the mixer streams from bytes in memory

// A mixer effect: called on the audio thread for each mixing pass of a
// channel with its buffer (len bytes), which it may overwrite.
typedef void (*MixEffect)(int channel, void *stream, int len, void *udata);
typedef void (*MixEffectDone)(int channel, void *udata);

// Mixer decoder flags (SDL_mixer's MIX_INIT_*).
enum MixDecoder { MIX_FLAC = 1, MIX_MOD = 2, MIX_MP3 = 4, MIX_OGG = 8, MIX_FLUIDSYNTH = 16 };
// Sample format of signed 16-bit little-endian samples (SDL's AUDIO_S16LSB).
constexpr uint16_t MIX_S16LSB = 0x8010;

struct Platform {
  const char *name;
  // Start of the whole library (every subsystem); shut at exit.
  void (*start)();
  // The reason of the last failure, for messages.
  const char *(*error)();

  // Clock: milliseconds since start, and a pause.
  uint32_t (*ticks)();
  void (*delay)(uint32_t ms);

  // Screen: an 8-bit surface of w x h pixels (replaces the one open; false
  // and no screen when it cannot be had). The pointer is hidden and the
  // caption set on every open.
  bool (*open_screen)(int w, int h, ScreenKind kind);
  uintptr_t (*screen_handle)();  // the open surface, 0 when none
  bool (*screen_info)(ScreenInfo *info);
  // Copies a w x h 8-bit picture to the surface, each pixel `scale` pixels
  // wide and the h rows filling `rows` surface rows (scale_copy), and shows it.
  void (*show)(const uint8_t *pixels, int pitch, int w, int h, int scale, int rows);
  // Shows a BMP picture (the start-up picture) in the surface's colours.
  void (*show_bmp)(const uint8_t *bytes, size_t len, int scale, int rows);
  // Sends 256 colours (8-bit components); false when refused.
  bool (*set_palette)(const uint8_t rgb[768]);
  bool (*screen_palette)(uint8_t rgb[768]);           // as the surface holds them
  bool (*screen_pixels)(std::vector<uint8_t> *pixels);  // width * height indices
  // Saves the surface as a BMP file (frame recording); nothing on failure.
  void (*save_bmp)(const char *path);

  // Input: key translation and repeat, then one pending event at a time.
  void (*input_setup)();
  bool (*poll_event)(InputEvent *ev);
  // Whether an event waiting in the queue (left there) asks to end the run:
  // a quit, Alt+X or Control+Escape (Alt or Control may be held already).
  bool (*quit_pending)(bool alt_held, bool control_held);
  // Joystick 0: joy_count() devices; joy_open() opens device 0 and keeps it
  // only if it has a hat (true then). Buttons and axes read it now.
  int (*joy_count)();
  bool (*joy_open)();
  int (*joy_buttons)();
  int (*joy_axes)();
  int (*joy_button)(int button);
  int (*joy_axis)(int axis);  // -32768..32767

  // Mixer. mix_init returns the decoders that came up.
  int (*mix_init)(int decoders);
  bool (*mix_open)(int frequency, uint16_t format, int channels, int chunk_size);
  PlatformChunk *(*mix_load_chunk)(const uint8_t *bytes, size_t len);  // null: refused
  void (*mix_free_chunk)(PlatformChunk *chunk);                        // stops its channels
  // The converted samples of a chunk.
  const uint8_t *(*mix_chunk_data)(PlatformChunk *chunk, uint32_t *len);
  // Starts a chunk (channel -1: the first free one; loops -1: without end;
  // ticks -1: no time limit); the channel, or -1.
  int (*mix_play_channel)(int channel, PlatformChunk *chunk, int loops, int ticks);
  void (*mix_halt_channel)(int channel);       // -1: every channel
  int (*mix_playing)(int channel);             // -1: how many play
  int (*mix_volume)(int channel, int volume);  // 0..128; -1 only asks; the old volume
  void (*mix_panning)(int channel, uint8_t left, uint8_t right);
  void (*mix_register_effect)(int channel, MixEffect effect, MixEffectDone done, void *udata);
  void (*mix_lock)();    // holds the audio thread off
  void (*mix_unlock)();
  PlatformMusic *(*music_load)(const uint8_t *bytes, size_t len);  // null: refused
  void (*music_free)(PlatformMusic *music);                         // halts it if it plays
  void (*music_play)(PlatformMusic *music, int loops);              // loops -1: without end
  void (*music_halt)();
  int (*music_volume)(int volume);  // 0..128; -1 only asks; the old volume
  bool (*music_playing)();
};

extern const Platform sdl_platform;
extern const Platform null_platform;
// The platform the engine runs on (sdl_platform unless a test chose another).
extern const Platform *platform;

// Starts the platform and makes its clock the engine's clock.
void platform_start();
