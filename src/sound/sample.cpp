// The mixer's input for a sound file: WAV files as they are, raw 8-bit
// samples behind a WAV header made here.
#include <cstdlib>
#include <cstring>

#include "sound/sound.h"
#include "vm/bytes.h"

static bool is_wav(const uint8_t *data, size_t size) {
  return size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WAVE", 4) == 0;
}

uint8_t *sound_image(const uint8_t *data, size_t size, size_t *out_len) {
  bool wav = is_wav(data, size);
  size_t header = wav ? 0 : WAV_HEADER_BYTES;
  if (!wav && size > UINT32_MAX - 36) return nullptr;
  uint8_t *out = (uint8_t *)malloc(size + header ? size + header : 1);
  if (!out) return nullptr;
  if (!wav) {
    memcpy(out, "RIFF", 4);
    put_u32(out + 4, (uint32_t)size + 36);
    memcpy(out + 8, "WAVEfmt ", 8);
    put_u32(out + 16, 16);
    put_u16(out + 20, 1);  // PCM
    put_u16(out + 22, 1);  // mono
    put_u32(out + 24, RAW_RATE);
    put_u32(out + 28, RAW_RATE);  // bytes per second
    put_u16(out + 32, 1);         // block alignment
    put_u16(out + 34, 8);         // bits per sample
    memcpy(out + 36, "data", 4);
    put_u32(out + 40, (uint32_t)size);
  }
  if (size) memcpy(out + header, data, size);
  *out_len = size + header;
  return out;
}
