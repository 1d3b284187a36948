// The null platform itself: its mixer keeps channels and effects as a mixer
// does and records every request; its screen holds what the engine showed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/palette.h"
#include "display/video.h"
#include "support/inproc.h"
#include "support/null_platform.h"
#include "vm/scheduler.h"

namespace {

// Adds nothing to NullPlatformTest; the tests below set the null mixer's switches and read back
// its record of calls.
class NullMixer : public NullPlatformTest {};

// Handed to the registered effect as udata: passes counts calls of the effect function, done
// counts calls of its completion.
struct EffectLog {
  int passes = 0, done = 0;
};

// Serves as a mixer effect. len is in bytes, so a 16-byte stream is 8 samples, each set to channel
// + 1; on channel 0 every sample reads 1, which is what stream[7] is checked against.
void fill_with_channel(int channel, void *stream, int len, void *udata) {
  static_cast<EffectLog *>(udata)->passes++;
  int16_t *s = static_cast<int16_t *>(stream);
  for (int i = 0; i < len / 2; i++) s[i] = (int16_t)(channel + 1);
}
void count_done(int, void *udata) { static_cast<EffectLog *>(udata)->done++; }

// Each mixer call below is also appended to null_mix_calls, which is compared in order with
// expected at the end.
TEST_F(NullMixer, ChannelsEffectsAndTheRecord) {
  const Platform &p = null_platform;
  // With no decoder switch set, init answers with exactly the flags asked for.
  EXPECT_EQ(p.mix_init(MIX_OGG | MIX_MP3), MIX_OGG | MIX_MP3);
  EXPECT_TRUE(p.mix_open(44100, MIX_S16LSB, 2, 1024));
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  // The record names chunks by load order, not by pointer: a is 1 and b is 2, as the LOAD_CHUNK
  // entries show next to their byte counts 6 and 2.
  PlatformChunk *a = p.mix_load_chunk(bytes, sizeof bytes);
  PlatformChunk *b = p.mix_load_chunk(bytes, 2);
  ASSERT_TRUE(a && b);
  uint32_t len = 0;
  const uint8_t *data = p.mix_chunk_data(b, &len);
  ASSERT_EQ(len, 2u);
  EXPECT_EQ(data[1], 2);
  // The first free channel each time; a busy channel given by number is taken over.
  EXPECT_EQ(p.mix_play_channel(-1, a, -1, -1), 0);
  // Channel 0 is busy with a, so b goes to channel 1. The next call names channel 1 and replaces b
  // with a, which leaves two busy channels.
  EXPECT_EQ(p.mix_play_channel(-1, b, 0, -1), 1);
  EXPECT_EQ(p.mix_play_channel(1, a, 0, -1), 1);
  EXPECT_EQ(p.mix_playing(-1), 2);
  EffectLog log;
  p.mix_register_effect(0, fill_with_channel, count_done, &log);
  int16_t stream[8];
  // Mixes 16 bytes of channel 0 through its effect, once.
  null_mix_pass(0, stream, sizeof stream);
  EXPECT_EQ(log.passes, 1);
  EXPECT_EQ(stream[7], 1);
  null_mix_pass(2, stream, sizeof stream);  // nothing plays there: silence
  EXPECT_EQ(stream[0], 0);
  // This call and the -1 query that follows both answer 128, but only the call that sets a volume
  // appears in the record.
  EXPECT_EQ(p.mix_volume(0, 200), 128);
  EXPECT_EQ(p.mix_volume(0, -1), 128);  // capped at 128
  p.mix_panning(0, 255, 10);
  // Freeing a chunk stops every channel playing it, with the effect's completion.
  p.mix_free_chunk(a);
  // Only channel 0 had the effect, so there is one completion. Both channels were playing a by
  // now, so both go idle.
  EXPECT_EQ(log.done, 1);
  EXPECT_EQ(p.mix_playing(-1), 0);
  // Channel 0 is free again, so it is the first one chosen.
  EXPECT_EQ(p.mix_play_channel(-1, b, 0, -1), 0);
  p.mix_halt_channel(-1);
  EXPECT_EQ(p.mix_playing(0), 0);
  EXPECT_EQ(p.mix_volume(0, -1), 128) << "the volume outlives the sound";

  // The song is recorded as 3, the number after the two chunks, together with its 3 bytes.
  PlatformMusic *song = p.music_load(bytes, 3);
  ASSERT_TRUE(song);
  p.music_play(song, -1);
  EXPECT_TRUE(p.music_playing());
  p.music_free(song);
  EXPECT_FALSE(p.music_playing());
  EXPECT_EQ(p.music_volume(64), 128);

  // Each entry holds the op, the four arguments and the result. Queries such as mix_playing,
  // mix_chunk_data, the -1 volume and music_playing leave no entry.
  const MixCall expected[] = {
      {MIX_OP_INIT, MIX_OGG | MIX_MP3, 0, 0, 0, 0},
      {MIX_OP_OPEN, 44100, 0x8010, 2, 1024, 0},
      {MIX_OP_LOAD_CHUNK, 1, 6, 0, 0, 0},
      {MIX_OP_LOAD_CHUNK, 2, 2, 0, 0, 0},
      {MIX_OP_PLAY_CHANNEL, -1, 1, -1, -1, 0},
      {MIX_OP_PLAY_CHANNEL, -1, 2, 0, -1, 1},
      {MIX_OP_PLAY_CHANNEL, 1, 1, 0, -1, 1},
      {MIX_OP_REGISTER_EFFECT, 0, 0, 0, 0, 0},
      {MIX_OP_VOLUME, 0, 200, 0, 0, 0},
      {MIX_OP_PANNING, 0, 255, 10, 0, 0},
      {MIX_OP_FREE_CHUNK, 1, 0, 0, 0, 0},
      {MIX_OP_PLAY_CHANNEL, -1, 2, 0, -1, 0},
      {MIX_OP_HALT_CHANNEL, -1, 0, 0, 0, 0},
      {MIX_OP_LOAD_MUSIC, 3, 3, 0, 0, 0},
      {MIX_OP_PLAY_MUSIC, 3, -1, 0, 0, 0},
      {MIX_OP_FREE_MUSIC, 3, 0, 0, 0, 0},
      {MIX_OP_MUSIC_VOLUME, 64, 0, 0, 0, 0},
  };
  const int n = sizeof expected / sizeof expected[0];
  ASSERT_EQ(null_mix_call_count, n);
  for (int i = 0; i < n; i++) {
    const MixCall &got = null_mix_calls[i], &want = expected[i];
    // On a mismatch the whole recorded call is printed, so the differing field can be seen.
    EXPECT_TRUE(got.op == want.op && got.a == want.a && got.b == want.b && got.c == want.c &&
                got.d == want.d && got.result == want.result)
        << "call " << i << ": op " << got.op << " " << got.a << " " << got.b << " " << got.c << " "
        << got.d << " -> " << got.result;
  }
}

// Narrows the decoders to OGG, fails the open and refuses loads. Init then answers only the OGG
// bit of 0x1f, and the loads answer null.
TEST_F(NullMixer, FailuresTheTestAsksFor) {
  null_mix_decoders = MIX_OGG;
  null_mix_open_fails = true;
  null_mix_refuses = true;
  const uint8_t bytes[] = {1};
  EXPECT_EQ(null_platform.mix_init(0x1f), MIX_OGG);
  EXPECT_FALSE(null_platform.mix_open(44100, MIX_S16LSB, 2, 1024));
  EXPECT_STRNE(null_platform.error(), "");
  EXPECT_EQ(null_platform.mix_load_chunk(bytes, 1), nullptr);
  EXPECT_EQ(null_platform.music_load(bytes, 1), nullptr);
  EXPECT_EQ(null_platform.mix_play_channel(-1, nullptr, 0, -1), -1);
}

// A whole run on the null platform shows its frames and palette on the
// null screen, and the engine's clock is the null clock.
class NullScreen : public NullPlatformTest {};

// Two frames, then exit with an empty message and code 0. Afterwards the null screen holds the
// contents of copia and the active palette.
TEST_F(NullScreen, RunShowsFramesAndPalette) {
  InProcessResult res = run_source_in_process(
      "process main\n    frame\n    frame\n    push \"\"\n    push 0\n    builtin exit\n");
  ASSERT_EQ(res.status, 0) << res.out;
  EXPECT_NE(res.out.find("Set mode: 320,200"), std::string::npos) << res.out;
  ScreenInfo info;
  ASSERT_TRUE(screen_info(&info));
  EXPECT_EQ(info.width, 320);
  EXPECT_EQ(info.height, 200);
  EXPECT_FALSE(info.fullscreen);
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(screen_pixels(&pixels));
  ASSERT_EQ(pixels.size(), 320u * 200u);
  EXPECT_EQ(memcmp(pixels.data(), copia, pixels.size()), 0);
  uint8_t shown[768];
  ASSERT_TRUE(screen_palette(shown));
  // Each shown palette byte is four times the engine's dac entry.
  for (int i = 0; i < 768; i++) ASSERT_EQ(shown[i], dac[i] * 4) << i;
  // The engine's clock reads the null clock as it is, with no offset.
  null_clock_ms = 4321;
  EXPECT_EQ(clock_ms(), 4321u);
}

// With no screen, the first frame ends the run with status 26 and a message naming the 320 x 200
// mode.
TEST_F(NullScreen, NoScreenIsTheFatalLine) {
  null_screen_fails = true;
  InProcessResult res = run_source_in_process("process main\n    frame\n");
  EXPECT_EQ(res.status, 26);
  EXPECT_NE(res.out.find("cannot open a 320 x 200 screen: no screen on this platform"), std::string::npos)
      << res.out;
}

}  // namespace
