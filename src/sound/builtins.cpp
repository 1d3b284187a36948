// The sound effect built-ins: argument clamps, then the engine operations.
#include <cstdlib>

#include "display/platform.h"
#include "files/lookup.h"
#include "sound/sound.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"

static int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Reads the sound file named by `name_value`; *data is malloc'd when true.
static bool fetch_sound_file(int32_t name_value, int not_found, uint8_t **data, size_t *len) {
  char name[FULL_MAX + 1];
  program_name(name_value, name, sizeof name);
  switch (read_resource(name, data, len)) {
    case RES_OK: return true;
    case RES_NOT_FOUND: pila[sp] = -1; e(not_found); return false;
    case RES_NO_MEMORY: e(100); return false;
    case RES_PACK_FAILED: e(200); return false;
  }
  return false;
}

void load_sound_builtin(int not_found, int (*load)(const uint8_t *, size_t, int32_t)) {
  int32_t name_value = arg(2, 0), loop = arg(2, 1);
  ret(2, 0);
  uint8_t *data = nullptr;
  size_t len = 0;
  if (!fetch_sound_file(name_value, not_found, &data, &len)) return;
  pila[sp] = load(data, len, loop);
  free(data);
}

void number_builtin(void (*act)(int)) {
  int32_t n = arg(1, 0);
  ret(1, n);
  act(n);
}

// load_pcm/wav(name, loop): sound number, or -1.
static void load_pcm() { load_sound_builtin(128, LoadSound); }
static void unload_pcm() { number_builtin(UnloadSound); }

// sound(number, volume, frequency): the channel, or -1.
static void sound() {
  int32_t n = arg(3, 0), volume = clamp(arg(3, 1), 0, 511), freq = arg(3, 2);
  ret(3, PlaySound(n, volume, freq < 8 ? 8 : freq));
}

static void stop_sound() {
  StopSound(arg(1, 0));
  ret(1, 0);
}

static void change_sound() {
  int32_t c = arg(3, 0), volume = clamp(arg(3, 1), 0, 511), freq = arg(3, 2);
  ChangeSound(c, volume, freq < 8 ? 8 : freq);
  ret(3, c);
}

// change_channel(channel, volume, panning): the channel's volume as sound
// sets it, and its place between the speakers: panning 0 all left, 255 all
// right, 128 about the middle.
static void change_channel() {
  int32_t c = arg(3, 0), volume = clamp(arg(3, 1), 0, 511), pan = clamp(arg(3, 2), 0, 255);
  ret(3, c);
  if (c < 0 || c >= MIXER_CHANNELS || !audio_ok) return;
  platform->mix_volume(c, volume / 2);
  platform->mix_panning(c, (uint8_t)(255 - pan), (uint8_t)pan);
}

static void is_playing_sound() { ret(1, IsPlayingSound(arg(1, 0))); }

static void reset_sound() { ret(0, 0); }

// set_volume: the setup block's master, sound and CD volumes kept in 0..15.
static void set_volume() {
  for (int w = 5; w <= 7; w++) setup[w] = clamp(setup[w], 0, 15);
  ret(0, 0);
}

void register_sound_builtins() {
  static const BuiltinRow rows[] = {
      {bi_load_pcm, load_pcm},
      {bi_unload_pcm, unload_pcm},
      {bi_sound, sound},
      {bi_stop_sound, stop_sound},
      {bi_change_sound, change_sound},
      {bi_change_channel, change_channel},
      {bi_is_playing_sound, is_playing_sound},
      {bi_reset_sound, reset_sound},
      {bi_set_volume, set_volume},
  };
  register_builtins(own_sound, rows);
}
