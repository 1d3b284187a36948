// The platform on SDL 1.2 and SDL_mixer 1.2: the only file that talks to
// them.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdlib>
#include <cstring>

#include "display/platform.h"
#include "display/video.h"

// The engine's format and decoder constants are passed to SDL and SDL_mixer unconverted, so they
// must equal SDL's values.
static_assert(SDL_FULLSCREEN != 0 && AUDIO_S16LSB == MIX_S16LSB, "format values match SDL's");
static_assert((int)MIX_INIT_FLAC == MIX_FLAC && (int)MIX_INIT_MOD == MIX_MOD && (int)MIX_INIT_MP3 == MIX_MP3 &&
                  (int)MIX_INIT_OGG == MIX_OGG && (int)MIX_INIT_FLUIDSYNTH == MIX_FLUIDSYNTH,
              "decoder flags are SDL_mixer's");

// SDL_SetVideoMode returns this surface and frees the previous one on the next call; null while no
// screen is open.
static SDL_Surface *vga;  // the screen surface; SDL owns and replaces it
// Device 0 only when it has a hat; null otherwise.
static SDL_Joystick *joy;
// Why no screen can be opened at all, or null.
static const char *no_display;

// Without a driver asked for by name, SDL would fall back to drawing the
// game as text art in the terminal (and take the terminal over at once).
// So the video drivers that show a real picture are tried in SDL's own
// order; the text-art ones (and the dummy one) are used only by name.
static bool start_video() {
  // A driver the user named is used as is, text-art ones included.
  if (getenv("SDL_VIDEODRIVER")) return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  static const char *const drivers[] = {"x11", "dga", "nanox", "qtopia", "wscons", "fbcon",
                                        "directfb", "ps2gs", "ps3", "ggi", "vgl", "svgalib"};
  // The variable is removed after each try, so a failed try leaves no driver name in the
  // environment.
  for (const char *d : drivers) {
    setenv("SDL_VIDEODRIVER", d, 1);
    bool ok = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    unsetenv("SDL_VIDEODRIVER");
    if (ok) return true;
  }
  // Kept so that every later open_screen fails with this message instead of calling
  // SDL_SetVideoMode.
  no_display = "no display to show it on (SDL_VIDEODRIVER=caca would draw it as text art)";
  return false;
}

static void sdl_start() {
  setenv("SDL_VIDEO_WINDOW_POS", "center", 1);
  // SDL is shut at exit however the program ends.
  atexit(SDL_Quit);
  no_display = nullptr;
  // Every subsystem bit but video; video starts separately through start_video so its driver
  // choice applies. Neither result is checked here.
  SDL_Init(0xffff & ~SDL_INIT_VIDEO);
  start_video();
}

static const char *sdl_error() { return SDL_GetError(); }
static uint32_t sdl_ticks() { return SDL_GetTicks(); }
static void sdl_delay(uint32_t ms) { SDL_Delay(ms); }

// ---- Screen

static bool sdl_open_screen(int w, int h, ScreenKind kind) {
  // Indexed by ScreenKind, so the order must follow SCREEN_WINDOW, SCREEN_FULL,
  // SCREEN_FULL_FLIPPED.
  static const Uint32 flags[] = {0, SDL_FULLSCREEN, SDL_FULLSCREEN | SDL_DOUBLEBUF | SDL_HWSURFACE};
  if (no_display) {  // SDL_SetVideoMode would start the text-art driver itself
    SDL_SetError("%s", no_display);
    // Cleared so screen_handle and screen_info report no screen.
    vga = nullptr;
    return false;
  }
  SDL_ShowCursor(0);
  vga = SDL_SetVideoMode(w, h, 8, flags[kind]);
  // The caption is set only when the surface was obtained.
  if (vga) SDL_WM_SetCaption("ZOXPLAY", "");
  return vga != nullptr;
}

static uintptr_t sdl_screen_handle() { return (uintptr_t)vga; }

static bool sdl_screen_info(ScreenInfo *info) {
  if (!vga) return false;
  *info = {vga->w, vga->h, (vga->flags & SDL_FULLSCREEN) != 0};
  return true;
}

// Shows what was copied into the surface: one SDL_UpdateRect on a software
// surface, SDL_Flip on a double-buffered one.
static void present(int w, int h) {
  // Every double-buffer bit must be set to take the flip path.
  if ((vga->flags & SDL_DOUBLEBUF) == SDL_DOUBLEBUF)
    SDL_Flip(vga);
  else
    SDL_UpdateRect(vga, 0, 0, (Uint32)std::min(w, vga->w), (Uint32)std::min(h, vga->h));
}

static void sdl_show(const uint8_t *pixels, int pitch, int w, int h, int scale, int rows) {
  if (!vga) return;
  // The surface is locked only when SDL requires it; if locking fails the frame is skipped.
  bool lock = SDL_MUSTLOCK(vga);
  if (lock && SDL_LockSurface(vga) < 0) return;
  scale_copy(pixels, pitch, w, h, (uint8_t *)vga->pixels, vga->pitch, vga->w, vga->h, scale, rows);
  if (lock) SDL_UnlockSurface(vga);
  // The area shown is the scaled width by the rows filled.
  present(w * scale, rows);
}

// Each colour is matched with SDL_MapRGB: the 32-bit to 8-bit blit of the
// installed SDL 1.2 maps pixels with these masks to colour 0.
static void sdl_show_bmp(const uint8_t *bytes, size_t len, int scale, int rows) {
  if (!vga) return;
  // Passing 1 makes SDL close the memory stream after loading.
  SDL_Surface *pic = SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes, (int)len), 1);
  if (!pic) return;
  // Only 32-bit pictures that need no lock are shown; any other picture is freed without being
  // drawn.
  if (pic->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(pic)) {
    std::vector<uint8_t> mapped((size_t)pic->w * (size_t)pic->h);
    // A one-entry cache: runs of equal pixels reuse the last index and skip SDL_GetRGB and
    // SDL_MapRGB; have_last makes the first pixel compute even when it is 0.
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
    // The mapped buffer is packed, so its pitch is the picture width.
    sdl_show(mapped.data(), pic->w, pic->w, pic->h, scale, rows);
  }
  // The picture is freed on every path once loaded.
  SDL_FreeSurface(pic);
}

static bool sdl_set_palette(const uint8_t rgb[768]) {
  if (!vga) return false;
  SDL_Color colours[256];
  for (int i = 0; i < 256; i++) colours[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
  // Sets the logical and physical palettes together; SDL_SetPalette returns 0 when it could not
  // set all of them.
  return SDL_SetPalette(vga, SDL_LOGPAL | SDL_PHYSPAL, colours, 0, 256) != 0;
}

static bool sdl_screen_palette(uint8_t rgb[768]) {
  // A surface without a palette (not 8-bit) gives false.
  if (!vga || !vga->format->palette) return false;
  const SDL_Palette *p = vga->format->palette;
  for (int i = 0; i < 256; i++) {
    // Entries past the palette's ncolors read as black.
    SDL_Color c = i < p->ncolors ? p->colors[i] : SDL_Color{0, 0, 0, 0};
    rgb[3 * i] = c.r;
    rgb[3 * i + 1] = c.g;
    rgb[3 * i + 2] = c.b;
  }
  return true;
}

static bool sdl_screen_pixels(std::vector<uint8_t> *pixels) {
  // Rows are copied one by one because the surface pitch can exceed its width.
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

static void sdl_save_bmp(const char *path) {
  if (!vga) return;
  // Passing 1 closes the file after saving; if it cannot be opened, nothing happens.
  if (SDL_RWops *rw = SDL_RWFromFile(path, "wb")) SDL_SaveBMP_RW(vga, rw, 1);
}

// ---- Input

static void sdl_input_setup() {
  // With Unicode on, key events carry the translated character; keys repeat after 500 ms, then
  // every 30 ms.
  SDL_EnableUNICODE(1);
  SDL_EnableKeyRepeat(500, 30);
}

// Unlisted event types become OTHER with every field zero; motion events carry only their position
// and button events only their button.
static InputEvent translate(const SDL_Event &s) {
  InputEvent ev;
  switch (s.type) {
    case SDL_QUIT: ev.type = InputEvent::QUIT; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      ev.type = s.type == SDL_KEYDOWN ? InputEvent::KEY_DOWN : InputEvent::KEY_UP;
      ev.sym = s.key.keysym.sym;
      ev.scancode = s.key.keysym.scancode;
      ev.mod = s.key.keysym.mod;
      ev.unicode = s.key.keysym.unicode;
      break;
    case SDL_MOUSEMOTION:
      ev.type = InputEvent::MOUSE_MOTION;
      ev.x = s.motion.x;
      ev.y = s.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ev.type = s.type == SDL_MOUSEBUTTONDOWN ? InputEvent::MOUSE_DOWN : InputEvent::MOUSE_UP;
      ev.button = s.button.button;
      break;
    default: break;
  }
  return ev;
}

static bool sdl_poll_event(InputEvent *ev) {
  SDL_Event s;
  if (!SDL_PollEvent(&s)) return false;
  *ev = translate(s);
  return true;
}

// Motion events are collapsed to the last one first, so a busy pointer
// cannot fill the part of the queue that is looked at.
static bool sdl_quit_pending(bool alt_held, bool control_held) {
  // Pumping first brings events that have just arrived into the queue before it is examined.
  SDL_PumpEvents();
  SDL_Event queued[128];
  // Takes out up to 128 motion events and puts back only the newest, now at the end of the queue,
  // so n motions become one.
  int n = SDL_PeepEvents(queued, 128, SDL_GETEVENT, SDL_MOUSEMOTIONMASK);
  if (n > 0) SDL_PushEvent(&queued[n - 1]);
  // Peeks without removing, so poll_event still delivers every event later.
  n = SDL_PeepEvents(queued, 128, SDL_PEEKEVENT, SDL_ALLEVENTS);
  for (int i = 0; i < n; i++) {
    const SDL_Event &s = queued[i];
    if (s.type == SDL_QUIT) return true;
    if (s.type != SDL_KEYDOWN) continue;
    // KMOD_ALT and KMOD_CTRL cover both the left and right keys.
    bool alt = (s.key.keysym.mod & KMOD_ALT) || alt_held;
    bool control = (s.key.keysym.mod & KMOD_CTRL) || control_held;
    if ((alt && s.key.keysym.sym == SDLK_x) || (control && s.key.keysym.sym == SDLK_ESCAPE)) return true;
  }
  return false;
}

static int sdl_joy_count() { return SDL_NumJoysticks(); }

static bool sdl_joy_open() {
  joy = SDL_JoystickOpen(0);
  // A device without a hat is closed at once, so it counts as no joystick.
  if (joy && SDL_JoystickNumHats(joy) == 0) {
    SDL_JoystickClose(joy);
    joy = nullptr;
  }
  return joy != nullptr;
}

static int sdl_joy_buttons() { return joy ? SDL_JoystickNumButtons(joy) : 0; }
static int sdl_joy_axes() { return joy ? SDL_JoystickNumAxes(joy) : 0; }

static int sdl_joy_button(int button) {
  if (!joy) return 0;
  // The state is updated before each read, so it is current even when joystick events are not
  // handled.
  SDL_JoystickUpdate();
  return SDL_JoystickGetButton(joy, button);
}

static int sdl_joy_axis(int axis) {
  if (!joy) return 0;
  SDL_JoystickUpdate();
  return SDL_JoystickGetAxis(joy, axis);
}

// ---- Mixer

static int sdl_mix_init(int decoders) { return Mix_Init(decoders); }

static bool sdl_mix_open(int frequency, uint16_t format, int channels, int chunk_size) {
  // The audio subsystem is started before opening; only Mix_OpenAudio's result decides the answer.
  SDL_InitSubSystem(SDL_INIT_AUDIO);
  return Mix_OpenAudio(frequency, format, channels, chunk_size) == 0;
}

static PlatformChunk *sdl_load_chunk(const uint8_t *bytes, size_t len) {
  // Passing 1 makes SDL_mixer close the memory stream after loading; PlatformChunk is an opaque
  // name for Mix_Chunk here.
  return (PlatformChunk *)Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes, (int)len), 1);
}

static void sdl_free_chunk(PlatformChunk *chunk) { Mix_FreeChunk((Mix_Chunk *)chunk); }

static const uint8_t *sdl_chunk_data(PlatformChunk *chunk, uint32_t *len) {
  *len = ((Mix_Chunk *)chunk)->alen;
  return ((Mix_Chunk *)chunk)->abuf;
}

static int sdl_play_channel(int channel, PlatformChunk *chunk, int loops, int ticks) {
  // channel -1, loops -1 and ticks -1 keep SDL_mixer's meanings, which are the ones the Platform
  // table promises.
  return Mix_PlayChannelTimed(channel, (Mix_Chunk *)chunk, loops, ticks);
}

static void sdl_halt_channel(int channel) { Mix_HaltChannel(channel); }
static int sdl_playing(int channel) { return Mix_Playing(channel); }
static int sdl_volume(int channel, int volume) { return Mix_Volume(channel, volume); }
static void sdl_panning(int channel, uint8_t left, uint8_t right) { Mix_SetPanning(channel, left, right); }

static void sdl_register_effect(int channel, MixEffect effect, MixEffectDone done, void *udata) {
  Mix_RegisterEffect(channel, effect, done, udata);
}

static void sdl_lock() { SDL_LockAudio(); }
static void sdl_unlock() { SDL_UnlockAudio(); }

static PlatformMusic *sdl_music_load(const uint8_t *bytes, size_t len) {
  // PlatformMusic is an opaque name for Mix_Music; a null result means the song was refused.
  return (PlatformMusic *)Mix_LoadMUS_RW(SDL_RWFromConstMem(bytes, (int)len));
}

static void sdl_music_free(PlatformMusic *music) { Mix_FreeMusic((Mix_Music *)music); }
static void sdl_music_play(PlatformMusic *music, int loops) { Mix_PlayMusic((Mix_Music *)music, loops); }
static void sdl_music_halt() { Mix_HaltMusic(); }
static int sdl_music_volume(int volume) { return Mix_VolumeMusic(volume); }
// Mix_PlayingMusic's count becomes a bool.
static bool sdl_music_playing() { return Mix_PlayingMusic() != 0; }

// Entries must follow the field order of Platform, as in null_platform.
const Platform sdl_platform = {
    "sdl",
    sdl_start,
    sdl_error,
    sdl_ticks,
    sdl_delay,
    sdl_open_screen,
    sdl_screen_handle,
    sdl_screen_info,
    sdl_show,
    sdl_show_bmp,
    sdl_set_palette,
    sdl_screen_palette,
    sdl_screen_pixels,
    sdl_save_bmp,
    sdl_input_setup,
    sdl_poll_event,
    sdl_quit_pending,
    sdl_joy_count,
    sdl_joy_open,
    sdl_joy_buttons,
    sdl_joy_axes,
    sdl_joy_button,
    sdl_joy_axis,
    sdl_mix_init,
    sdl_mix_open,
    sdl_load_chunk,
    sdl_free_chunk,
    sdl_chunk_data,
    sdl_play_channel,
    sdl_halt_channel,
    sdl_playing,
    sdl_volume,
    sdl_panning,
    sdl_register_effect,
    sdl_lock,
    sdl_unlock,
    sdl_music_load,
    sdl_music_free,
    sdl_music_play,
    sdl_music_halt,
    sdl_music_volume,
    sdl_music_playing,
};
