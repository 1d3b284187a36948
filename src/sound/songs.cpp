// Songs: up to 128 files kept in memory, one played at a time on the
// mixer's music channel, which streams from the engine's copy of the bytes.
#include <cstdlib>
#include <cstring>

#include "display/platform.h"
#include "sound/sound.h"
#include "vm/builtins.h"
#include "vm/interp.h"

Cancion cancion[MAX_SONGS];

static bool held(int n) { return n >= 0 && n < MAX_SONGS && cancion[n].data; }

int LoadSong(const uint8_t *bytes, size_t size, int32_t loop) {
  if (!audio_ok) return -1;
  PlatformMusic *trial = platform->music_load(bytes, size);  // refused: not a song
  if (!trial) return -1;
  platform->music_free(trial);
  int n = 0;
  while (n < MAX_SONGS && cancion[n].data) n++;
  if (n == MAX_SONGS) return -1;
  uint8_t *copy = (uint8_t *)malloc(size ? size : 1);
  if (!copy) return -1;
  memcpy(copy, bytes, size);
  PlatformMusic *music = platform->music_load(copy, size);
  if (!music) {
    free(copy);
    return -1;
  }
  cancion[n] = {copy, loop, music};
  return n;
}

void PlaySong(int number) {
  if (!held(number)) return;
  platform->music_halt();
  if (cancion[number].music) platform->music_play(cancion[number].music, cancion[number].loop ? -1 : 0);
}

void StopSong() {
  if (audio_ok) platform->music_halt();
}

// The mixer lets go of the song (halting it) before its bytes go.
void UnloadSong(int number) {
  if (!held(number)) return;
  platform->music_free(cancion[number].music);
  free(cancion[number].data);
  cancion[number] = {nullptr, 0, nullptr};
}

// load_song(name, loop): song number, or -1.
static void load_song() { load_sound_builtin(167, LoadSong); }
static void unload_song() { number_builtin(UnloadSong); }
static void song() { number_builtin(PlaySong); }

static void stop_song() {
  StopSong();
  ret(0, 0);
}

// The playing position cannot be set or read: the argument comes back, or 0.
static void set_song_pos() { ret(1, arg(1, 0)); }
static void song_pos_zero() { ret(0, 0); }  // get_song_pos, get_song_line

// 1 while a song plays, else 0 (what programs expect of it).
static void is_playing_song() { ret(0, audio_ok && platform->music_playing() ? 1 : 0); }

void register_song_builtins() {
  static const BuiltinRow rows[] = {
      {bi_load_song, load_song},
      {bi_unload_song, unload_song},
      {bi_song, song},
      {bi_stop_song, stop_song},
      {bi_set_song_pos, set_song_pos},
      {bi_get_song_pos, song_pos_zero},
      {bi_get_song_line, song_pos_zero},
      {bi_is_playing_song, is_playing_song},
  };
  register_builtins(own_sound, rows);
}
