// Sound files: the header builder, then load_pcm/wav on the mixer (which
// parses what it is given), a few passes of the resampling effect over the
// converted sample at several rates, and unload_pcm/wav.
#include <cstdlib>
#include <string>

#include "display/platform.h"
#include "sound/sound.h"
#include "support.h"
#include "vm/builtins.h"

static volatile unsigned sink;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    ready = true;
    fuzz_setup_resources();
    register_sound_builtins();
    InitSound();
  }
  size_t len = 0;
  uint8_t *image = sound_image(data, size, &len);
  if (image) {
    unsigned sum = 0;
    for (size_t i = 0; i < len; i++) sum += image[i];
    sink = sum;
    free(image);
  }
  std::string path = fuzz_file(data, size, ".wav");
  try {
    int32_t n = fuzz_call(bi_load_pcm, {fuzz_name(path.c_str()), 0});
    if (n >= 0) {
      int16_t buf[2048];
      platform->mix_lock();  // the effect runs here, not on the audio thread
      for (int32_t freq : {256, 2000, 8}) {
        int c = PlaySound(n, 256, freq);
        if (c < 0) break;
        for (int pass = 0; pass < 4 && platform->mix_playing(c); pass++)
          freqEffect(c, buf, (int)sizeof buf, nullptr);
        StopSound(c);
      }
      platform->mix_unlock();
      fuzz_call(bi_unload_pcm, {n});
    }
  } catch (FuzzStop &) {
  }
  return 0;
}
