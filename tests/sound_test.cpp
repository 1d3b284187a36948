// Sound effects and songs on the null platform's mixer (which records each
// request and hands back a chunk's bytes as given), and on SDL's mixer with
// its dummy driver where files come from sox and oggenc.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/platform.h"
#include "display/platform_null.h"
#include "sound/sound.h"
#include "sound/stubs.h"
#include "support/resource_fixture.h"
#include "support/run.h"
#include "vm/errors.h"
#include "vm/mem.h"

namespace {

// With kPassValues below, this sets the size of one pass: 4096 bytes make 2048 signed 16-bit
// values, and null_mix_pass fills that many per call.
constexpr int kPassBytes = 4096;  // one mixing buffer: 1024 stereo 16-bit frames
constexpr int kPassValues = kPassBytes / 2;

// A raw file whose header-prefixed image is exactly `values` 16-bit values
// long on the null mixer (which keeps the bytes as they come).
std::string raw_for_values(int values) {
  // The null mixer puts a 44-byte header in front of raw bytes, so values * 2 - 44 raw bytes give
  // an image of exactly values * 2 bytes. For example, 100 values need 156 raw bytes, and 156 + 44
  // = 200 bytes.
  std::string s((size_t)values * 2 - 44, '\0');
  // Two bytes next to each other differ by 7, so no 16-bit value in the data part is zero. The
  // tests can then tell played data from the silence written after it.
  for (size_t i = 0; i < s.size(); i++) s[i] = (char)(i * 7 + 3);
  return s;
}

// Runs the sound built-ins on the null platform, whose recorded mixer calls (null_mix_calls) the
// tests read back. SetUp switches platforms and registers the built-ins before it opens the mixer.
// TearDown frees every sound and song while the null platform is still current, then switches back
// to SDL.
class Sound : public ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    null_platform_reset();
    platform = &null_platform;
    register_sound_builtins();
    register_song_builtins();
    register_stub_builtins();
    open_mixer();
  }
  void TearDown() override {
    // These unloads must happen before platform points at SDL again, so chunks made by the null
    // mixer go back through the null mixer.
    for (int n = 0; n < MAX_SOUNDS; n++) UnloadSound(n);
    for (int n = 0; n < MAX_SONGS; n++) UnloadSong(n);
    null_platform_reset();
    platform = &sdl_platform;
    // Clearing both flags lets the next test's InitSound do a full start-up, instead of the no-op
    // shown in TheMixerOpensOnceAsAsked.
    mixer_open = audio_ok = false;
    ResourceFixture::TearDown();
  }
  // Start-up of the sound part; returns what it printed on standard output.
  std::string open_mixer() {
    // Without sound_reset and the cleared flags, InitSound would see the mixer as open and ask the
    // platform nothing.
    sound_reset();
    mixer_open = audio_ok = false;
    // InitSound prints its decoder list on standard output; capturing it keeps it out of the test
    // log and returns it to the caller.
    testing::internal::CaptureStdout();
    InitSound();
    return testing::internal::GetCapturedStdout();
  }
  // Writes the file into the fixture's directory and loads it. The result is the sound's number,
  // or -1 when the mixer has no audio or refuses the data.
  int32_t load(const std::string &file, const std::string &bytes, int32_t loop) {
    write_file(dir, file, bytes);
    return call(bi_load_pcm, {name(file), loop});
  }
  // Mixing passes until the channel stops (at most `limit`).
  int passes_until_stopped(int channel, int limit, std::vector<int16_t> *last = nullptr) {
    // Each pass mixes one full buffer. The result is the number of the pass after which the
    // channel stopped, or -1 if it still plays after `limit` passes. For example, a 4096-value
    // sound at rate 256 stops after pass 2.
    std::vector<int16_t> buf(kPassValues);
    for (int i = 1; i <= limit; i++) {
      null_mix_pass(channel, buf.data(), kPassBytes);
      // Copied after every pass, so on return it holds the buffer from the pass that ended the
      // sound.
      if (last) *last = buf;
      if (!platform->mix_playing(channel)) return i;
    }
    return -1;
  }
  // Scans the recorded calls from newest to oldest and returns the last volume sent for this
  // channel, or -1 if none was sent.
  int volume_set_last(int channel) {
    for (int i = null_mix_call_count - 1; i >= 0; i--)
      if (null_mix_calls[i].op == MIX_OP_VOLUME && null_mix_calls[i].a == channel) return null_mix_calls[i].b;
    return -1;
  }
};

// Checks that raw bytes get a 44-byte header in front, while a real WAV file passes through
// unchanged.
TEST_F(Sound, RawSamplesGetTheHeaderWavFilesStayAsTheyAre) {
  const uint8_t raw[3] = {0x80, 0x00, 0xFF};
  const uint8_t header[44] = {'R', 'I', 'F', 'F', 39, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                              16, 0, 0, 0, 1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0,
                              1, 0, 8, 0, 'd', 'a', 't', 'a', 3, 0, 0, 0};
  size_t len = 0;
  uint8_t *img = sound_image(raw, sizeof raw, &len);
  ASSERT_NE(img, nullptr);
  // 44 header bytes plus the 3 raw bytes.
  ASSERT_EQ(len, 47u);
  EXPECT_EQ(memcmp(img, header, 44), 0);
  EXPECT_EQ(memcmp(img + 44, raw, 3), 0);
  free(img);
  // "RIFF" with "WAVE" at 8 is a WAV file; "WAVX" there makes it raw samples.
  std::string wav = std::string("RIFF\4\0\0\0WAVE", 12);
  img = sound_image((const uint8_t *)wav.data(), wav.size(), &len);
  EXPECT_EQ(std::string((char *)img, len), wav);
  free(img);
  std::string notwav = std::string("RIFF\4\0\0\0WAVX", 12);
  img = sound_image((const uint8_t *)notwav.data(), notwav.size(), &len);
  // The 12 bytes that are not a WAV file are treated as samples, so they get the header: 44 + 12 =
  // 56.
  ASSERT_EQ(len, 56u);
  EXPECT_EQ(std::string((char *)img + 44, 12), notwav);
  free(img);
}

TEST_F(Sound, TheMixerOpensOnceAsAsked) {
  // SetUp opened it; a second call asks nothing more.
  int calls = null_mix_call_count;
  InitSound();
  EXPECT_EQ(null_mix_call_count, calls);
  std::string out = open_mixer();
  EXPECT_EQ(out, "FLAC MOD MP3 OGG FLUIDSYNTH \n");
  ASSERT_GE(null_mix_call_count, 2);
  EXPECT_EQ(null_mix_calls[0].op, MIX_OP_INIT);
  EXPECT_EQ(null_mix_calls[0].a, 0x1F);
  EXPECT_EQ(null_mix_calls[1].op, MIX_OP_OPEN);
  EXPECT_EQ(null_mix_calls[1].a, 44100);
  EXPECT_EQ(null_mix_calls[1].b, 0x8010);
  EXPECT_EQ(null_mix_calls[1].c, 2);
  // A buffer of 1024 frames, times 2 channels, times 2 bytes per value, is kPassBytes.
  EXPECT_EQ(null_mix_calls[1].d, 1024);
  // With only two decoders available, initialisation reports an error line and then lists the
  // decoders it did get.
  null_mix_decoders = MIX_OGG | MIX_MOD;
  out = open_mixer();
  EXPECT_EQ(out.substr(0, 15), "Mix_Init error:");
  EXPECT_EQ(out.substr(out.find('\n') + 1), "MOD OGG \n");
  null_mix_decoders = 0;
  out = open_mixer();
  EXPECT_EQ(out.substr(out.find('\n') + 1), "None\n");
}

TEST_F(Sound, WithoutAudioDeviceTheRunGoesOnAndSoundsFail) {
  null_mix_open_fails = true;
  testing::internal::CaptureStderr();
  open_mixer();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Unable to initialize audio: no audio device on this platform\n");
  testing::internal::CaptureStdout();
  int32_t n = load("a.raw", raw_for_values(100), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(n, -1);
  EXPECT_NE(out.find("\nMix_LoadWAV: "), std::string::npos) << out;
  EXPECT_EQ(call(bi_sound, {0, 256, 256}), -1);
  write_file(dir, "s.ogg", "x");
  EXPECT_EQ(call(bi_load_song, {name("s.ogg"), 0}), -1);
}

// Passes a 4096-value sound lasts: 2048 output values per pass, read at
// freq/256 values of the sound per output value.
TEST_F(Sound, PlaysForItsDurationAtEachRate) {
  struct Case {
    int freq, passes, freq_after;
  } cases[] = {{256, 2, 256}, {512, 1, 512}, {128, 4, 128}, {8, 64, 8}, {2000, 1, 1024}, {3, 64, 8}};
  int32_t n = load("s.raw", raw_for_values(4096), 0);
  ASSERT_EQ(n, 0);
  for (const Case &c : cases) {
    int32_t ch = call(bi_sound, {n, 256, c.freq});
    // The channel from the case before has stopped, so channel 0 is free and is handed out again.
    ASSERT_EQ(ch, 0) << c.freq;
    EXPECT_EQ(call(bi_is_playing_sound, {ch}), 1);
    EXPECT_EQ(passes_until_stopped(ch, 200), c.passes) << c.freq;
    EXPECT_EQ(channels[ch].freq, c.freq_after) << c.freq;
    EXPECT_EQ(call(bi_is_playing_sound, {ch}), 0);
  }
}

TEST_F(Sound, ReadsEveryStepthValueThenSilence) {
  std::string raw = raw_for_values(3000);
  int32_t n = load("s.raw", raw, 0);
  size_t len = 0;
  uint8_t *img = sound_image((const uint8_t *)raw.data(), raw.size(), &len);
  // Indices count from the start of the image, header included, because the null mixer plays back
  // the image exactly as built.
  auto value = [&](int i) { return (int16_t)(img[2 * i] | img[2 * i + 1] << 8); };
  int32_t ch = call(bi_sound, {n, 256, 512});
  std::vector<int16_t> out;
  EXPECT_EQ(passes_until_stopped(ch, 5, &out), 1);
  // 3000 values at step 2: outputs 0..1499 read values 0, 2, ... 2998.
  for (int o : {0, 1, 2, 700, 1499}) EXPECT_EQ(out[o], value(2 * o)) << o;
  for (int o : {1500, 1501, 2047}) EXPECT_EQ(out[o], 0) << o;
  free(img);
}

TEST_F(Sound, OnlyLoopOneRepeatsWithASilentGap) {
  struct Case {
    int32_t loop;
    bool repeats;
  } cases[] = {{1, true}, {0, false}, {2, false}, {257, true}};
  for (const Case &c : cases) {
    int32_t n = load("l.raw", raw_for_values(3000), c.loop);
    int32_t ch = call(bi_sound, {n, 256, 256});
    std::vector<int16_t> out;
    EXPECT_EQ(passes_until_stopped(ch, 10, &out), c.repeats ? -1 : 2) << c.loop;
    if (c.repeats) {
      // Every pass ending the sound has 3000 - 2048 = 952 values then silence.
      std::vector<int16_t> buf(kPassValues);
      // Jumping to value 2048 makes the next pass the one that reaches the end of the sound.
      channels[ch].position = 2048;
      null_mix_pass(ch, buf.data(), kPassBytes);
      EXPECT_NE(buf[951], 0);
      EXPECT_EQ(buf[952], 0);
      EXPECT_EQ(buf[2047], 0);
      // A looping sound goes back to position 0 once it has reached its end.
      EXPECT_EQ(channels[ch].position, 0);
      EXPECT_EQ(call(bi_stop_sound, {ch}), 0);
      EXPECT_EQ(call(bi_is_playing_sound, {ch}), 0);
    }
    call(bi_unload_pcm, {n});
  }
}

TEST_F(Sound, VolumeClampsAndHalves) {
  int32_t n = load("v.raw", raw_for_values(3000), 1);
  struct Case {
    int32_t given, mixer;
  } cases[] = {{-5, 0}, {0, 0}, {256, 128}, {511, 255}, {600, 255}, {101, 50}};
  for (const Case &c : cases) {
    int32_t ch = call(bi_sound, {n, c.given, 256});
    ASSERT_GE(ch, 0);
    EXPECT_EQ(volume_set_last(ch), c.mixer) << c.given;
    EXPECT_EQ(call(bi_is_playing_sound, {ch}), 1) << "volume 0 still plays";
    // The rate 300 is already within 8..1024, so it is kept as given.
    EXPECT_EQ(call(bi_change_sound, {ch, c.given, 300}), ch);
    EXPECT_EQ(volume_set_last(ch), c.mixer) << c.given;
    EXPECT_EQ(channels[ch].freq, 300);
    call(bi_stop_sound, {ch});
  }
  int32_t ch = call(bi_sound, {n, 256, 256});
  call(bi_change_sound, {ch, 256, 2});
  EXPECT_EQ(channels[ch].freq, 8);
  // Outside the channels: ignored, the argument comes back.
  int calls = null_mix_call_count;
  // These numbers are not channels: the argument is returned and no mixer call is recorded.
  EXPECT_EQ(call(bi_change_sound, {8, 256, 256}), 8);
  EXPECT_EQ(call(bi_change_sound, {-3, 256, 256}), -3);
  EXPECT_EQ(null_mix_call_count, calls);
}

TEST_F(Sound, PanningMovesTheSoundBetweenSides) {
  int32_t n = load("p.raw", raw_for_values(3000), 1);
  int32_t ch = call(bi_sound, {n, 256, 256});
  struct Case {
    int32_t pan, left, right;
  } cases[] = {{0, 255, 0}, {255, 0, 255}, {-7, 255, 0}, {300, 0, 255}, {128, 127, 128}};
  for (const Case &c : cases) {
    EXPECT_EQ(call(bi_change_channel, {ch, 400, c.pan}), ch);
    const MixCall &last = null_mix_calls[null_mix_call_count - 1];
    EXPECT_EQ(last.op, MIX_OP_PANNING);
    EXPECT_EQ(last.a, ch);
    EXPECT_EQ(last.b, c.left) << c.pan;
    EXPECT_EQ(last.c, c.right) << c.pan;
    // The volume 400 passed to change_channel is halved to 200.
    EXPECT_EQ(volume_set_last(ch), 200);
  }
}

TEST_F(Sound, ChannelsAndTheirLimits) {
  int32_t n = load("c.raw", raw_for_values(3000), 1);
  // Eight channels: each sound call takes the lowest free one.
  for (int i = 0; i < 8; i++) EXPECT_EQ(call(bi_sound, {n, 256, 256}), i);
  int calls = null_mix_call_count;
  EXPECT_EQ(call(bi_sound, {n, 256, 256}), -1);  // no free channel
  // The refused request leaves channel 0 playing as it was.
  EXPECT_EQ(channels[0].sound_no, n);
  // -1 asks how many channels are playing, not about one channel.
  EXPECT_EQ(call(bi_is_playing_sound, {-1}), 8);
  EXPECT_EQ(call(bi_is_playing_sound, {8}), 0);
  EXPECT_EQ(call(bi_is_playing_sound, {100}), 0);
  EXPECT_EQ(call(bi_stop_sound, {3}), 0);
  EXPECT_EQ(call(bi_is_playing_sound, {-1}), 7);
  EXPECT_EQ(call(bi_stop_sound, {-1}), 0);
  EXPECT_EQ(call(bi_is_playing_sound, {-1}), 0);
  EXPECT_GT(null_mix_call_count, calls);
  // Numbers that hold no sound play nothing.
  for (int32_t bad : {5, -1, 128, 1000}) EXPECT_EQ(call(bi_sound, {bad, 256, 256}), -1) << bad;
  EXPECT_EQ(call(bi_is_playing_sound, {-1}), 0);
}

TEST_F(Sound, UnloadingAPlayingSoundStopsItFirst) {
  int32_t a = load("a.raw", raw_for_values(3000), 1);
  int32_t b = load("b.raw", raw_for_values(3000), 1);
  int32_t c1 = call(bi_sound, {a, 256, 256}), c2 = call(bi_sound, {b, 256, 256}), c3 = call(bi_sound, {a, 256, 256});
  // Channels 1 and 3 play sound a and stop with it; channel 2 plays b and goes on.
  EXPECT_EQ(call(bi_unload_pcm, {a}), a);
  EXPECT_EQ(call(bi_is_playing_sound, {c1}), 0);
  EXPECT_EQ(call(bi_is_playing_sound, {c3}), 0);
  EXPECT_EQ(call(bi_is_playing_sound, {c2}), 1);
  EXPECT_EQ(sonido[a].used, 0);
  EXPECT_EQ(sonido[a].chunk, nullptr);
  // Its number is free again; numbers outside the table are ignored.
  EXPECT_EQ(load("d.raw", raw_for_values(100), 0), a);
  EXPECT_EQ(call(bi_unload_pcm, {-1}), -1);
  EXPECT_EQ(call(bi_unload_pcm, {128}), 128);
  EXPECT_EQ(call(bi_unload_pcm, {77}), 77);
}

// The effect called again after the sound reached its end in the same pass
// reads nothing and writes silence; a sample of an odd byte count is read
// only to its last whole value.
TEST_F(Sound, EffectCalledTwiceAtTheEndReadsNothing) {
  // The extra byte makes the data 2001 bytes long, and only its 1000 whole values are read.
  int32_t n = load("e.raw", raw_for_values(1000) + "\x55", 0);
  int32_t ch = call(bi_sound, {n, 256, 256});
  // Filling the buffer with 0x1234 first makes written silence visible as zeros.
  std::vector<int16_t> buf(kPassValues, 0x1234);
  // The length is in bytes: 3000 bytes are 1500 values, of which only 1000 exist.
  freqEffect(ch, buf.data(), 1500 * 2, nullptr);  // 1000 values then silence
  EXPECT_EQ(channels[ch].position, 1000);
  EXPECT_EQ(buf[1000], 0);
  std::vector<int16_t> again(600, 0x1234);
  freqEffect(ch, again.data(), 600 * 2, nullptr);
  EXPECT_EQ(channels[ch].position, 1000);
  for (int16_t v : again) ASSERT_EQ(v, 0);
  // A position left beyond the data by a change reads nothing either.
  channels[ch].position = 1 << 30;
  freqEffect(ch, again.data(), 600 * 2, nullptr);
  for (int16_t v : again) ASSERT_EQ(v, 0);
}

TEST_F(Sound, TheTableHolds128Sounds) {
  write_file(dir, "t.raw", raw_for_values(30));
  for (int i = 0; i < MAX_SOUNDS; i++) ASSERT_EQ(call(bi_load_pcm, {name("t.raw"), 0}), i);
  // The 129th load returns -1 with no runtime error, so error_of sees 0.
  EXPECT_EQ(error_of([&] { EXPECT_EQ(call(bi_load_pcm, {name("t.raw"), 0}), -1); }), 0);
  call(bi_unload_pcm, {40});
  // Slot 40 is the only free one, so the next load gets 40.
  EXPECT_EQ(call(bi_load_pcm, {name("t.raw"), 0}), 40);
}

TEST_F(Sound, LoadErrors) {
  EXPECT_EQ(error_of([&] { call(bi_load_pcm, {name("none.wav"), 0}); }), 128);
  EXPECT_EQ(ignoring(128, bi_load_pcm, {name("none.wav"), 0}), -1);
  EXPECT_EQ(error_of([&] { call(bi_load_song, {name("none.ogg"), 0}); }), 167);
  EXPECT_EQ(ignoring(167, bi_load_song, {name("none.ogg"), 0}), -1);
  // The mixer refusing the data: -1, its line, no runtime error.
  null_mix_refuses = true;
  write_file(dir, "bad.wav", "RIFF\0\0\0\0WAVE");
  testing::internal::CaptureStdout();
  int32_t r = call(bi_load_pcm, {name("bad.wav"), 0});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, -1);
  EXPECT_EQ(out.substr(out.find("\nMix_LoadWAV") + 1), "Mix_LoadWAV: refused by the null mixer\n");
  EXPECT_EQ(call(bi_load_song, {name("bad.wav"), 0}), -1);
}

TEST_F(Sound, SetVolumeClampsTheSetupBlock) {
  struct Case {
    int32_t given, kept;
  } cases[] = {{-4, 0}, {0, 0}, {7, 7}, {15, 15}, {16, 15}, {1000, 15}};
  for (const Case &c : cases) {
    setup[5] = setup[6] = setup[7] = c.given;
    EXPECT_EQ(call(bi_set_volume, {}), 0);
    EXPECT_EQ(setup[5], c.kept);
    EXPECT_EQ(setup[6], c.kept);
    EXPECT_EQ(setup[7], c.kept);
  }
  EXPECT_EQ(call(bi_reset_sound, {}), 0);
}

TEST_F(Sound, SongsPlayOneAtATime) {
  write_file(dir, "m.ogg", "some song bytes");
  int32_t a = call(bi_load_song, {name("m.ogg"), 1});
  int32_t b = call(bi_load_song, {name("m.ogg"), 0});
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  ASSERT_NE(cancion[a].data, nullptr);
  EXPECT_EQ(memcmp(cancion[a].data, "some song bytes", 15), 0);
  EXPECT_EQ(call(bi_is_playing_song, {}), 0);
  EXPECT_EQ(call(bi_song, {a}), a);
  const MixCall *last = &null_mix_calls[null_mix_call_count - 1];
  EXPECT_EQ(last->op, MIX_OP_PLAY_MUSIC);
  // Loaded with 1, so the song is played with -1 and repeats.
  EXPECT_EQ(last->b, -1);  // repeats
  EXPECT_EQ(call(bi_is_playing_song, {}), 1);
  EXPECT_EQ(call(bi_song, {b}), b);
  last = &null_mix_calls[null_mix_call_count - 1];
  EXPECT_EQ(last->op, MIX_OP_PLAY_MUSIC);
  EXPECT_EQ(last->b, 0);  // once
  // Starting another song first halts the one that is playing.
  EXPECT_EQ(null_mix_calls[null_mix_call_count - 2].op, MIX_OP_HALT_MUSIC);
  int calls = null_mix_call_count;
  for (int32_t bad : {5, -1, 128}) EXPECT_EQ(call(bi_song, {bad}), bad);
  EXPECT_EQ(null_mix_call_count, calls);  // b still plays
  EXPECT_EQ(call(bi_get_song_pos, {}), 0);
  EXPECT_EQ(call(bi_get_song_line, {}), 0);
  // The stubs answer with 0, or echo their argument, and change nothing.
  EXPECT_EQ(call(bi_set_song_pos, {5}), 5);
  EXPECT_EQ(call(bi_is_playing_song, {}), 1);
  // Unloading the song that is playing also stops it.
  EXPECT_EQ(call(bi_unload_song, {b}), b);
  EXPECT_EQ(call(bi_is_playing_song, {}), 0);
  EXPECT_EQ(cancion[b].data, nullptr);
  EXPECT_EQ(call(bi_unload_song, {200}), 200);
  EXPECT_EQ(call(bi_song, {a}), a);
  EXPECT_EQ(call(bi_stop_song, {}), 0);
  EXPECT_EQ(call(bi_is_playing_song, {}), 0);
}

TEST_F(Sound, CdAndAnimationsAnswerWithoutEffect) {
  write_file(dir, "intro.fli", "FLI");
  EXPECT_EQ(call(bi_start_fli, {name("intro.fli"), 0, 0}), 0);
  EXPECT_EQ(call(bi_start_fli, {name("none.fli"), 0, 0}), 0);
  EXPECT_EQ(call(bi_frame_fli, {}), 0);
  EXPECT_EQ(call(bi_play_cd, {3, 0}), 3);
  EXPECT_EQ(call(bi_is_playing_cd, {}), 0);
}

// ---- SDL's mixer with its dummy driver, on files made by sox and oggenc.

bool have_tool(const char *tool) { return system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Runs against SDL's real mixer using its dummy driver. Tests are skipped when sox is missing or
// the driver does not open. Sound files are made by shell commands inside the fixture's directory.
class RealMixer : public ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    if (!have_tool("sox")) GTEST_SKIP() << "sox is not installed";
    // The last argument 0 keeps any driver already chosen in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    platform = &sdl_platform;
    register_sound_builtins();
    register_song_builtins();
    sound_reset();
    mixer_open = audio_ok = false;
    testing::internal::CaptureStdout();
    InitSound();
    testing::internal::GetCapturedStdout();
    if (!audio_ok) GTEST_SKIP() << "SDL's dummy audio driver did not open";
  }
  void TearDown() override {
    for (int n = 0; n < MAX_SOUNDS; n++) UnloadSound(n);
    for (int n = 0; n < MAX_SONGS; n++) UnloadSong(n);
    mixer_open = audio_ok = false;
    ResourceFixture::TearDown();
  }
  void sh(const std::string &command) { ASSERT_EQ(system(command.c_str()), 0) << command; }
  // Passes of `len` bytes the channel plays, run here with the audio
  // thread held off, until it stops (at most `limit`).
  int passes(int32_t n, int freq, int len, int limit) {
    // The lock stops the audio thread from mixing the channel while this loop calls freqEffect
    // itself. The result is -2 if no channel was free, -1 if the sound still plays after `limit`
    // passes, and otherwise the number of the pass that ended it.
    std::vector<int16_t> buf((size_t)len / 2);
    platform->mix_lock();
    int c = PlaySound(n, 256, freq), i = 1;
    for (; c >= 0 && i <= limit; i++) {
      freqEffect(c, buf.data(), len, nullptr);
      if (!platform->mix_playing(c)) break;
    }
    // The channel is stopped before unlocking, so the audio thread never picks it up halfway
    // through.
    if (c >= 0) StopSound(c);
    platform->mix_unlock();
    return c < 0 ? -2 : i > limit ? -1 : i;
  }
};

// 11025 raw bytes become 44100 stereo 16-bit frames: 88200 values, one
// second. A pass is 2048 values, each reading freq/256 values further.
TEST_F(RealMixer, ARawSecondLastsItsDurationAtEachRate) {
  sh("sox -n -r 11025 -b 8 -e unsigned-integer -c 1 -t raw tone.raw synth 1 sine 440");
  int32_t n = call(bi_load_pcm, {name("tone.raw"), 0});
  ASSERT_EQ(n, 0);
  uint32_t bytes = 0;
  platform->mix_chunk_data(sonido[n].chunk, &bytes);
  // One second of 44100 stereo 16-bit frames: 44100 * 2 channels * 2 bytes = 176400.
  ASSERT_EQ(bytes, 176400u);
  struct Case {
    int freq, passes;
  } cases[] = {{256, 44}, {512, 22}, {128, 87}, {8, 1379}, {2000, 11}};
  for (const Case &c : cases) EXPECT_EQ(passes(n, c.freq, kPassBytes, 2000), c.passes) << c.freq;
  // The mixer's last pass may come in two calls; the second reads nothing.
  EXPECT_EQ(passes(n, 256, kPassBytes / 2, 2000), 87);
}

TEST_F(RealMixer, AWavFileAtTheOutputRateIsTakenAsItIs) {
  sh("sox -n -r 44100 -b 16 -e signed-integer -c 2 w.wav synth 0.5 sine 300");
  int32_t n = call(bi_load_pcm, {name("w.wav"), 1});
  ASSERT_EQ(n, 0);
  uint32_t bytes = 0;
  platform->mix_chunk_data(sonido[n].chunk, &bytes);
  // Half a second of stereo 16-bit frames at 44100: 22050 * 4 = 88200 bytes, with no conversion.
  EXPECT_EQ(bytes, 88200u);
  EXPECT_EQ(passes(n, 256, kPassBytes, 100), -1);  // loop 1: never ends by itself
  call(bi_unload_pcm, {n});
  n = call(bi_load_pcm, {name("w.wav"), 0});
  // 44100 values / 2048 per pass = 21.5, so the sound ends in pass 22.
  EXPECT_EQ(passes(n, 256, kPassBytes, 100), 22);  // 44100 values
}

// Channels started, changed, stopped and their sounds unloaded while the
// audio thread mixes them.
TEST_F(RealMixer, TheAudioThreadMixesWhileChannelsChange) {
  sh("sox -n -r 11025 -b 8 -e unsigned-integer -c 1 -t raw a.raw synth 0.05 square 200");
  for (int round = 0; round < 40; round++) {
    int32_t a = call(bi_load_pcm, {name("a.raw"), 1}), b = call(bi_load_pcm, {name("a.raw"), round & 1});
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Over the rounds, the rates sweep from 8 up to 1958 and from 2000 down to 440. This mixes
    // both sides of the 8..1024 range while the thread runs.
    int32_t c1 = call(bi_sound, {a, 200, 8 + round * 50}), c2 = call(bi_sound, {b, 300, 2000 - round * 40});
    EXPECT_GE(c1, 0);
    EXPECT_GE(c2, 0);
    platform->delay(1);
    call(bi_change_sound, {c1, 100, 512});
    call(bi_unload_pcm, {a});
    // The channel has stopped as soon as its sound is unloaded, without waiting for the audio
    // thread.
    EXPECT_EQ(call(bi_is_playing_sound, {c1}), 0);
    platform->delay(1);
    call(bi_unload_pcm, {b});
  }
  EXPECT_EQ(call(bi_is_playing_sound, {-1}), 0);
}

TEST_F(RealMixer, AnOggSongPlaysUntilUnloaded) {
  if (!have_tool("oggenc")) GTEST_SKIP() << "oggenc is not installed";
  if (!(mix_decoders & MIX_OGG)) GTEST_SKIP() << "the mixer has no OGG decoder";
  sh("sox -n -r 44100 -b 16 -e signed-integer -c 2 m.wav synth 0.5 sine 220 && oggenc -Q -o m.ogg m.wav");
  write_file(dir, "text.ogg", "not a song at all\n");
  // Text that no decoder accepts loads as -1, without a runtime error.
  EXPECT_EQ(call(bi_load_song, {name("text.ogg"), 0}), -1);
  int32_t s = call(bi_load_song, {name("m.ogg"), 1});
  ASSERT_EQ(s, 0);
  EXPECT_EQ(call(bi_load_song, {name("m.ogg"), 0}), 1);
  call(bi_song, {s});
  EXPECT_EQ(call(bi_is_playing_song, {}), 1);
  call(bi_unload_song, {s});
  // Unloading the song that is playing stops the music.
  EXPECT_EQ(call(bi_is_playing_song, {}), 0);
  call(bi_song, {1});
  EXPECT_EQ(call(bi_is_playing_song, {}), 1);
  call(bi_stop_song, {});
  EXPECT_EQ(call(bi_is_playing_song, {}), 0);
}

}  // namespace
