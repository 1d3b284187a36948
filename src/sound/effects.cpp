// Sound effects: the sound table, the channel table and the resampling
// effect that plays each channel at its own rate.
//
// The effect runs on the mixer's audio thread. Everything that changes a
// channel entry or frees a sample does so holding the mixer's lock, so the
// effect sees a channel either before or after a change, never in between,
// and never reads a sample that is being freed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/platform.h"
#include "sound/sound.h"
#include "vm/trace.h"

Sonido sonido[MAX_SOUNDS];
Channel channels[SOUND_CHANNELS];
bool mixer_open;
bool audio_ok;
int mix_decoders;

static bool valid_sound(int n) { return n >= 0 && n < MAX_SOUNDS; }
static bool valid_channel(int c) { return c >= 0 && c < MIXER_CHANNELS; }

void InitSound() {
  if (mixer_open) return;
  const int wanted = MIX_FLAC | MIX_MOD | MIX_MP3 | MIX_OGG | MIX_FLUIDSYNTH;
  int got = platform->mix_init(wanted);
  mix_decoders = got;
  if ((got & wanted) != wanted) trace("Mix_Init error: %s\n", platform->error());
  audio_ok = platform->mix_open(MIX_RATE, MIX_S16LSB, 2, MIX_BUFFER_FRAMES);
  if (!audio_ok) fprintf(stderr, "Unable to initialize audio: %s\n", platform->error());
  static const struct {
    int flag;
    const char *name;
  } decoders[] = {{MIX_FLAC, "FLAC "}, {MIX_MOD, "MOD "}, {MIX_MP3, "MP3 "}, {MIX_OGG, "OGG "},
                  {MIX_FLUIDSYNTH, "FLUIDSYNTH "}};
  for (const auto &d : decoders)
    if (got & d.flag) trace("%s", d.name);
  trace("%s\n", got & wanted ? "" : "None");
  mixer_open = true;
}

int LoadSound(const uint8_t *data, size_t size, int32_t loop) {
  int n = 0;
  while (n < MAX_SOUNDS && sonido[n].used) n++;
  if (n == MAX_SOUNDS) return -1;
  size_t len = 0;
  uint8_t *image = sound_image(data, size, &len);
  if (!image) {
    printf("\n\nError: Memoria insuficiente.\nfailed: err %d\n", 4);
    return -1;
  }
  PlatformChunk *chunk = audio_ok ? platform->mix_load_chunk(image, len) : nullptr;
  free(image);
  if (!chunk) {
    printf("Mix_LoadWAV: %s\n", audio_ok ? platform->error() : "Audio device not open");
    return -1;
  }
  sonido[n] = {1, chunk, (uint8_t)loop};
  return n;
}

// Channels now playing sound n stop, then its sample goes; the effect
// cannot run in between.
void UnloadSound(int number) {
  if (!valid_sound(number) || !sonido[number].chunk) return;
  platform->mix_lock();
  for (int c = 0; c < MIXER_CHANNELS; c++)
    if (channels[c].sound_no == number && platform->mix_playing(c)) platform->mix_halt_channel(c);
  platform->mix_free_chunk(sonido[number].chunk);
  sonido[number] = {0, nullptr, 0};
  platform->mix_unlock();
}

int PlaySound(int number, int volume, int freq) {
  if (!valid_sound(number) || !sonido[number].used || !audio_ok) return -1;
  platform->mix_lock();  // the entry is whole before the effect first runs
  int c = platform->mix_play_channel(-1, sonido[number].chunk, -1, -1);
  if (c >= 0 && c < SOUND_CHANNELS) {
    channels[c] = {freq, volume, c, number, 0};
    platform->mix_register_effect(c, freqEffect, nullptr, nullptr);
  } else if (c >= 0) {
    platform->mix_halt_channel(c);  // beyond the table: no effect could play it
    c = -1;
  }
  platform->mix_unlock();
  if (c >= 0) platform->mix_volume(c, volume / 2);
  return c;
}

void StopSound(int channel) {
  if (channel != -1 && !valid_channel(channel)) return;
  if (platform->mix_playing(channel)) platform->mix_halt_channel(channel);
}

void ChangeSound(int channel, int volume, int freq) {
  if (!valid_channel(channel)) return;
  channels[channel].freq = freq;  // one 32-bit store, picked up at the next pass
  platform->mix_volume(channel, volume / 2);
}

int IsPlayingSound(int channel) {
  if (channel != -1 && !valid_channel(channel)) return 0;
  return platform->mix_playing(channel);
}

// Fills the channel's buffer from its sound at its rate: value o of the
// output is value p + trunc(o * step) of the sample, stereo sides taken
// alike. The read stops at the sample's end; the rest of the buffer is
// silence. A sound that reached its end restarts at the next pass when it
// repeats, else the channel halts. A pass that finds the position already
// at the end (the mixer may call twice in the pass where its own copy of the
// chunk wraps) reads nothing and writes silence.
void freqEffect(int channel, void *stream, int len, void *) {
  int16_t *out = (int16_t *)stream;
  int n = len / 2;
  if (!valid_channel(channel)) {
    memset(stream, 0, (size_t)len);
    return;
  }
  Channel &ch = channels[channel];
  int32_t f = ch.freq;
  float step;
  if (f > 1024) {
    ch.freq = 1024;
    step = 4.0f;
  } else if (f < 0) {
    ch.freq = 0;
    step = 0.0f;
  } else {
    step = (float)f / 256.0f;
  }
  int o = 0;
  int32_t p = ch.position;
  const Sonido &s = sonido[valid_sound(ch.sound_no) ? ch.sound_no : 0];
  if (valid_sound(ch.sound_no) && s.chunk) {
    uint32_t bytes = 0;
    const int16_t *src = (const int16_t *)platform->mix_chunk_data(s.chunk, &bytes);
    int32_t total = (int32_t)(bytes / 2);
    if (p < 0 || p > total) p = total;
    float u = 0.0f;
    while (o < n && (float)p + u < (float)total) {
      int32_t at = p + (int32_t)u;
      out[o++] = at < total ? src[at] : 0;
      u += step;
    }
    p += (int32_t)u;
    if (p >= total) {
      if (s.loop == 1) {
        p = 0;
      } else {
        p = total;
        platform->mix_halt_channel(channel);
      }
    }
    ch.position = p;
  }
  if (o < n) memset(out + o, 0, (size_t)(n - o) * 2);
}

void sound_reset() {
  memset(sonido, 0, sizeof sonido);
  memset(channels, 0, sizeof channels);
  memset(cancion, 0, sizeof cancion);
}
