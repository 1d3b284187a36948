// Sound effects and songs on the platform's mixer: the table of 128 sounds
// played on the mixer's channels through a resampling effect, and the table
// of 128 songs played one at a time on the music channel.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlatformChunk;
struct PlatformMusic;

constexpr int MAX_SOUNDS = 128;
constexpr int MAX_SONGS = 128;
constexpr int SOUND_CHANNELS = 64;       // entries of `channels`
constexpr int MIXER_CHANNELS = 8;        // channels the mixer really has (its default)
constexpr int RAW_RATE = 11025;          // samples per second of a raw 8-bit file
constexpr int WAV_HEADER_BYTES = 44;
constexpr int MIX_RATE = 44100;
constexpr int MIX_BUFFER_FRAMES = 1024;

struct Sonido {
  uint8_t used;           // 1 while the entry holds a sound
  PlatformChunk *chunk;   // the mixer's converted sample
  uint8_t loop;           // low byte of load_pcm/wav's loop argument; 1 repeats
};
struct Channel {
  int32_t freq;      // rate: 256 own speed, 512 double; kept in 0..1024 by the effect
  int32_t volume;    // volume given to sound (0..511)
  int32_t channel;   // the channel number itself
  int32_t sound_no;  // sound playing on it
  int32_t position;  // read position in the converted data, in 16-bit values
};
struct Cancion {
  uint8_t *data;         // the engine's own copy of the file's bytes; null = free
  int32_t loop;          // non-zero repeats without end
  PlatformMusic *music;  // the mixer's song, streaming from data
};

extern Sonido sonido[MAX_SOUNDS];          // the sound table
extern Channel channels[SOUND_CHANNELS];   // per mixer channel: what the effect plays
extern Cancion cancion[MAX_SONGS];         // the song table
extern bool mixer_open;                    // InitSound has run (whatever it found)
extern bool audio_ok;                      // the mixer's device is open
extern int mix_decoders;                   // decoders that came up (MixDecoder flags)

// The mixer's input for a sound file: a WAV file ("RIFF" at 0, "WAVE" at 8)
// unchanged, anything else given the 44-byte header of 8-bit mono samples at
// 11025 Hz. Malloc'd; null when memory is short or the data length does not
// fit the header's 32-bit fields.
uint8_t *sound_image(const uint8_t *data, size_t size, size_t *out_len);

// Opens the mixer once (decoders, device, the decoder line).
void InitSound();
// Empties both tables (start-up).
void sound_reset();
// Sound number 0..127, or -1 (printed reason, no runtime error).
int LoadSound(const uint8_t *data, size_t size, int32_t loop);
void UnloadSound(int number);
int PlaySound(int number, int volume, int freq);
void StopSound(int channel);
void ChangeSound(int channel, int volume, int freq);
int IsPlayingSound(int channel);
// The resampling effect attached to every channel PlaySound starts.
void freqEffect(int channel, void *stream, int len, void *udata);

int LoadSong(const uint8_t *bytes, size_t size, int32_t loop);
void PlaySong(int number);
void StopSong();
void UnloadSong(int number);

// The sound, song, animation and CD built-ins.
void register_sound_builtins();
void register_song_builtins();

// The body of load_pcm/load_wav/load_song(name, loop): reads the file the
// program names whole (packfile first, then the file system) and leaves
// what `load` makes of its bytes. On a runtime error the result is 0 after
// 100 (no memory, or a packfile entry that does not inflate) or 200 (an
// empty entry), and -1 after `not_found`.
void load_sound_builtin(int not_found, int (*load)(const uint8_t *, size_t, int32_t));
// The body of the built-ins that take a sound or song number, answer it and
// hand it to `act`.
void number_builtin(void (*act)(int));
