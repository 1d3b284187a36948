// The platform without devices (see platform_null.h).
#include "display/platform_null.h"

#include <cstdlib>
#include <cstring>

#include "display/video.h"

// Test-controlled state declared in platform_null.h. As globals these start at zero, so before the
// first null_platform_reset the mixer reports no decoders and every channel volume reads 0, not
// 128.
uint32_t null_clock_ms, null_ms_per_poll;
ScriptedEvent null_events[NULL_MAX_EVENTS];
int null_event_count, null_event_next;
void (*null_poll_hook)();
NullJoystick null_joystick;
bool null_screen_fails;
MixCall null_mix_calls[NULL_MAX_MIX_CALLS];
int null_mix_call_count;
int null_mix_decoders;
bool null_mix_open_fails, null_mix_refuses;
NullChannel null_channels[NULL_MIX_CHANNELS];

// A loaded sample or song: a copy of the bytes it was given.
struct PlatformChunk {
  // Taken from loads, so chunks and songs share one numbering: a song loaded after two chunks gets
  // 3.
  int number;
  uint8_t *data;
  uint32_t len;
  PlatformChunk *next;  // the list of everything loaded
};
// The song wraps a chunk as its first member, so a PlatformMusic pointer and its blob's pointer
// are the same address; load_blob allocates sizeof(PlatformMusic), so one allocation serves either
// use.
struct PlatformMusic {
  PlatformChunk blob;
};

// A singly linked list, newest first: load_blob pushes at the head, free_blob unlinks, and
// null_platform_reset frees whatever is left.
static PlatformChunk *loaded;  // every chunk and song not yet freed
// Freeing does not lower this, so numbers are never reused until a reset.
static int loads;              // chunks and songs loaded so far
static const char *last_error = "";

// The in-memory surface; pixels is valid only while handle is nonzero.
static struct {
  uint8_t *pixels;  // width * height
  int width, height;
  ScreenKind kind;
  uintptr_t handle;  // 0 while none is open; a new number at each open
  uint8_t palette[768];
} screen;
// Counts successful opens and is not cleared by null_platform_reset, so every open in a process
// gets a new, nonzero handle.
static uintptr_t opens;

static void null_start() {}
static const char *null_error() { return last_error; }
static uint32_t null_ticks() { return null_clock_ms; }
// A pause moves the clock by exactly ms instead of waiting: a delay of 20 at clock 100 leaves 120.
static void null_delay(uint32_t ms) { null_clock_ms += ms; }

// ---- Screen

static bool null_open_screen(int w, int h, ScreenKind kind) {
  // The old surface is dropped first, so a failed open leaves no screen at all (handle 0); a size
  // under 1 is how null_platform_reset closes it.
  free(screen.pixels);
  screen.pixels = nullptr;
  screen.handle = 0;
  if (null_screen_fails || w < 1 || h < 1) {
    last_error = "no screen on this platform";
    return false;
  }
  // Zeroed pixels; the size is multiplied in size_t so a large w times h does not overflow int.
  screen.pixels = (uint8_t *)calloc((size_t)w * (size_t)h, 1);
  if (!screen.pixels) {
    last_error = "Out of memory";
    return false;
  }
  screen.width = w;
  screen.height = h;
  screen.kind = kind;
  screen.handle = ++opens;
  return true;
}

static uintptr_t null_screen_handle() { return screen.handle; }

// Both full-screen kinds report fullscreen; the size is the one asked for at open.
static bool null_screen_info(ScreenInfo *info) {
  if (!screen.handle) return false;
  *info = {screen.width, screen.height, screen.kind != SCREEN_WINDOW};
  return true;
}

static void null_show(const uint8_t *pixels, int pitch, int w, int h, int scale, int rows) {
  // The surface is packed, so its pitch is its width; with no screen the frame is dropped.
  if (screen.handle)
    scale_copy(pixels, pitch, w, h, screen.pixels, screen.width, screen.width, screen.height, scale, rows);
}

// Nothing is drawn, so the memory surface keeps its previous pixels.
static void null_show_bmp(const uint8_t *, size_t, int, int) {}

static bool null_set_palette(const uint8_t rgb[768]) {
  if (!screen.handle) return false;
  // Stored as given, so screen_palette returns exactly the last colours sent. Opening a screen
  // does not clear them; only a reset zeroes them.
  memcpy(screen.palette, rgb, sizeof screen.palette);
  return true;
}

static bool null_screen_palette(uint8_t rgb[768]) {
  if (!screen.handle) return false;
  memcpy(rgb, screen.palette, sizeof screen.palette);
  return true;
}

static bool null_screen_pixels(std::vector<uint8_t> *pixels) {
  if (!screen.handle) return false;
  pixels->assign(screen.pixels, screen.pixels + (size_t)screen.width * screen.height);
  return true;
}

static void null_save_bmp(const char *) {}

// ---- Input

void null_push_event(const InputEvent &ev, uint32_t at_ms) {
  // Events past 256 are dropped silently. The script is not sorted: an event added after a
  // later-timed one waits behind it.
  if (null_event_count < NULL_MAX_EVENTS) null_events[null_event_count++] = {at_ms, ev};
}

static void null_input_setup() {}

static bool null_poll_event(InputEvent *ev) {
  // Only the next event in order is checked. With an event at 50, clock 0 and 20 ms per poll,
  // polls at 0, 20 and 40 fail and move the clock to 20, 40, 60, and the fourth poll delivers it.
  if (null_event_next < null_event_count && null_events[null_event_next].at_ms <= null_clock_ms) {
    *ev = null_events[null_event_next++].ev;
    return true;
  }
  // The clock moves only on an empty poll, so several due events are all delivered at the same
  // time.
  null_clock_ms += null_ms_per_poll;
  if (null_poll_hook) null_poll_hook();
  return false;
}

// The scripted events that are due, as the queue would hold them.
static bool null_quit_pending(bool alt_held, bool control_held) {
  // Looks ahead without consuming anything, and stops at the first event not yet due.
  for (int i = null_event_next; i < null_event_count && null_events[i].at_ms <= null_clock_ms; i++) {
    const InputEvent &ev = null_events[i].ev;
    if (ev.type == InputEvent::QUIT) return true;
    if (ev.type != InputEvent::KEY_DOWN) continue;
    bool alt = (ev.mod & (MOD_LALT | MOD_RALT)) || alt_held;
    bool control = (ev.mod & (MOD_LCTRL | MOD_RCTRL)) || control_held;
    if ((alt && ev.sym == 'x') || (control && ev.sym == 27)) return true;  // SDLK_x, SDLK_ESCAPE
  }
  return false;
}

static int null_joy_count() { return null_joystick.count; }
static bool null_joy_open() { return null_joystick.count > 0 && null_joystick.hats > 0; }
static int null_joy_buttons() { return null_joystick.buttons; }
static int null_joy_axes() { return null_joystick.axes; }

static int null_joy_button(int button) {
  // button has 32 one-byte entries, so indices outside 0..31 read as released.
  return button >= 0 && button < (int)sizeof null_joystick.button ? null_joystick.button[button] : 0;
}

static int null_joy_axis(int axis) {
  // Axes outside 0..7 read as centred (0).
  return axis >= 0 && axis < (int)(sizeof null_joystick.axis / sizeof null_joystick.axis[0])
             ? null_joystick.axis[axis]
             : 0;
}

// ---- Mixer

static int32_t record(MixOp op, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0,
                      int32_t result = 0) {
  // Calls past the array are counted but not stored, so the count can exceed NULL_MAX_MIX_CALLS
  // and readers must cap their index. The result is returned so callers can record and return in
  // one statement.
  if (null_mix_call_count < NULL_MAX_MIX_CALLS) null_mix_calls[null_mix_call_count] = {op, a, b, c, d, result};
  null_mix_call_count++;
  return result;
}

// A refused load (null) is recorded with number 0.
int null_chunk_number(const PlatformChunk *chunk) { return chunk ? chunk->number : 0; }

static int null_mix_init(int decoders) {
  record(MIX_OP_INIT, decoders);
  // The decoders that come up are those both asked for and allowed: asking for MIX_OGG | MIX_MP3
  // with null_mix_decoders set to MIX_OGG gives 8.
  return null_mix_decoders & decoders;
}

static bool null_mix_open(int frequency, uint16_t format, int channels, int chunk_size) {
  // The open is recorded even when it fails, with result -1.
  record(MIX_OP_OPEN, frequency, format, channels, chunk_size, null_mix_open_fails ? -1 : 0);
  if (null_mix_open_fails) last_error = "no audio device on this platform";
  return !null_mix_open_fails;
}

// A copy of the bytes, in the list of loaded things; null when refused.
static PlatformChunk *load_blob(const uint8_t *bytes, size_t len) {
  // The length must fit the 32-bit len field.
  if (null_mix_refuses || len > UINT32_MAX) {
    last_error = "refused by the null mixer";
    return nullptr;
  }
  PlatformChunk *c = (PlatformChunk *)calloc(1, sizeof(PlatformMusic));
  // A zero-length load still gets a one-byte buffer, since malloc(0) may return null, which would
  // read as out of memory.
  uint8_t *data = (uint8_t *)malloc(len ? len : 1);
  if (!c || !data) {
    free(c);
    free(data);
    last_error = "Out of memory";
    return nullptr;
  }
  memcpy(data, bytes, len);
  *c = {++loads, data, (uint32_t)len, loaded};
  loaded = c;
  return c;
}

static void free_blob(PlatformChunk *c) {
  // Walks pointer-to-pointer so unlinking the head needs no special case.
  for (PlatformChunk **p = &loaded; *p; p = &(*p)->next)
    if (*p == c) {
      *p = c->next;
      break;
    }
  free(c->data);
  free(c);
}

static PlatformChunk *null_load_chunk(const uint8_t *bytes, size_t len) {
  PlatformChunk *c = load_blob(bytes, len);
  // Recorded after the load, so a refused load shows number 0 alongside its byte count.
  record(MIX_OP_LOAD_CHUNK, null_chunk_number(c), (int32_t)len);
  return c;
}

// Ends the channel's sound: its effect's completion, then a free channel
// without effects (its volume stays).
static void halt(int channel) {
  // Callers pass only 0..7. A free channel is left alone and its completion is not called;
  // otherwise effects are cleared so the next sound starts without one.
  NullChannel &ch = null_channels[channel];
  if (!ch.chunk) return;
  if (ch.done) ch.done(channel, ch.udata);
  ch = {nullptr, 0, ch.volume, nullptr, nullptr, nullptr};
}

static void null_free_chunk(PlatformChunk *chunk) {
  if (!chunk) return;
  // Recorded before halting, and every channel playing this chunk is halted (running its
  // completion) before the bytes are freed.
  record(MIX_OP_FREE_CHUNK, chunk->number);
  for (int i = 0; i < NULL_MIX_CHANNELS; i++)
    if (null_channels[i].chunk == chunk) halt(i);
  free_blob(chunk);
}

static const uint8_t *null_chunk_data(PlatformChunk *chunk, uint32_t *len) {
  *len = chunk->len;
  return chunk->data;
}

static bool valid_channel(int channel) { return channel >= 0 && channel < NULL_MIX_CHANNELS; }

static int null_play_channel(int channel, PlatformChunk *chunk, int loops, int ticks) {
  // Channel -1 takes the lowest free channel, or none when all 8 play. A valid explicit channel is
  // halted first (its completion runs) and then reused. A null chunk or another channel gives -1
  // and changes nothing; ticks are only recorded.
  int got = -1;
  if (chunk && channel == -1) {
    for (int i = 0; i < NULL_MIX_CHANNELS && got < 0; i++)
      if (!null_channels[i].chunk) got = i;
  } else if (chunk && valid_channel(channel)) {
    halt(channel);
    got = channel;
  }
  if (got >= 0) {
    // Volume and any effect registered while free stay as they are.
    null_channels[got].chunk = chunk;
    null_channels[got].loops = loops;
  }
  return record(MIX_OP_PLAY_CHANNEL, channel, null_chunk_number(chunk), loops, ticks, got);
}

static void null_halt_channel(int channel) {
  // Any channel outside 0..7 other than -1 halts nothing but is still recorded.
  record(MIX_OP_HALT_CHANNEL, channel);
  for (int i = 0; i < NULL_MIX_CHANNELS; i++)
    if (channel == -1 || channel == i) halt(i);
}

static int null_playing(int channel) {
  // A channel outside 0..7 reads as not playing.
  if (channel != -1) return valid_channel(channel) && null_channels[channel].chunk ? 1 : 0;
  int n = 0;
  for (const NullChannel &ch : null_channels) n += ch.chunk != nullptr;
  return n;
}

static int null_volume(int channel, int volume) {
  // Only setting calls are recorded, and with the volume unclamped: 200 is recorded as 200 and
  // stored as 128.
  if (volume >= 0) record(MIX_OP_VOLUME, channel, volume);
  // An invalid channel, -1 included, returns 0 and changes nothing.
  if (!valid_channel(channel)) return 0;
  int old = null_channels[channel].volume;
  if (volume >= 0) null_channels[channel].volume = volume > 128 ? 128 : volume;
  return old;
}

static void null_panning(int channel, uint8_t left, uint8_t right) {
  // Panning is only recorded; no channel state holds it.
  record(MIX_OP_PANNING, channel, left, right);
}

static void null_register_effect(int channel, MixEffect effect, MixEffectDone done, void *udata) {
  // Recorded even for an invalid channel. A later registration replaces the earlier one, so each
  // channel holds at most one effect.
  record(MIX_OP_REGISTER_EFFECT, channel);
  if (!valid_channel(channel)) return;
  null_channels[channel].effect = effect;
  null_channels[channel].done = done;
  null_channels[channel].udata = udata;
}

void null_mix_pass(int channel, int16_t *stream, int len) {
  // len counts bytes, so len 8 is four samples. The stream stays silent unless the channel plays
  // and has an effect.
  memset(stream, 0, (size_t)len);
  if (valid_channel(channel) && null_channels[channel].chunk && null_channels[channel].effect)
    null_channels[channel].effect(channel, stream, len, null_channels[channel].udata);
}

// With no audio thread there is nothing to hold off; null_mix_pass runs on the caller's thread.
static void null_lock() {}
static void null_unlock() {}

static PlatformMusic *null_music_load(const uint8_t *bytes, size_t len) {
  PlatformChunk *c = load_blob(bytes, len);
  record(MIX_OP_LOAD_MUSIC, null_chunk_number(c), (int32_t)len);
  return (PlatformMusic *)c;
}

// Only the last song started; it stays playing until halted or freed, whatever its loops.
static PlatformMusic *playing_music;
static int music_volume = 128;

static void null_music_free(PlatformMusic *music) {
  if (!music) return;
  record(MIX_OP_FREE_MUSIC, music->blob.number);
  // Freeing the playing song makes music_playing report false.
  if (playing_music == music) playing_music = nullptr;
  free_blob(&music->blob);
}

static void null_music_play(PlatformMusic *music, int loops) {
  record(MIX_OP_PLAY_MUSIC, music ? music->blob.number : 0, loops);
  playing_music = music;
}

static void null_music_halt() {
  record(MIX_OP_HALT_MUSIC);
  playing_music = nullptr;
}

static int null_music_volume(int volume) {
  // A query (-1) is not recorded; a volume above 128 is stored as 128.
  int old = music_volume;
  if (volume >= 0) {
    record(MIX_OP_MUSIC_VOLUME, volume);
    music_volume = volume > 128 ? 128 : volume;
  }
  return old;
}

static bool null_music_playing() { return playing_music != nullptr; }

void null_platform_reset() {
  null_clock_ms = 0;
  null_ms_per_poll = 0;
  null_event_count = null_event_next = 0;
  null_poll_hook = nullptr;
  null_joystick = {};
  null_screen_fails = false;
  // The close also sets last_error, which the next lines clear.
  null_open_screen(0, 0, SCREEN_WINDOW);  // closes the screen
  memset(screen.palette, 0, sizeof screen.palette);
  last_error = "";
  null_mix_call_count = 0;
  null_mix_decoders = MIX_FLAC | MIX_MOD | MIX_MP3 | MIX_OGG | MIX_FLUIDSYNTH;
  null_mix_open_fails = null_mix_refuses = false;
  // Channels return to full volume (128) without chunks or effects.
  for (NullChannel &ch : null_channels) ch = {nullptr, 0, 128, nullptr, nullptr, nullptr};
  playing_music = nullptr;
  music_volume = 128;
  while (loaded) free_blob(loaded);
  // Numbering restarts at 1 once everything is freed. opens is not reset.
  loads = 0;
}

// Aggregate initialisation is positional, so entries must follow the field order of Platform; two
// swapped entries of the same type would still compile.
const Platform null_platform = {
    "null",
    null_start,
    null_error,
    null_ticks,
    null_delay,
    null_open_screen,
    null_screen_handle,
    null_screen_info,
    null_show,
    null_show_bmp,
    null_set_palette,
    null_screen_palette,
    null_screen_pixels,
    null_save_bmp,
    null_input_setup,
    null_poll_event,
    null_quit_pending,
    null_joy_count,
    null_joy_open,
    null_joy_buttons,
    null_joy_axes,
    null_joy_button,
    null_joy_axis,
    null_mix_init,
    null_mix_open,
    null_load_chunk,
    null_free_chunk,
    null_chunk_data,
    null_play_channel,
    null_halt_channel,
    null_playing,
    null_volume,
    null_panning,
    null_register_effect,
    null_lock,
    null_unlock,
    null_music_load,
    null_music_free,
    null_music_play,
    null_music_halt,
    null_music_volume,
    null_music_playing,
};
