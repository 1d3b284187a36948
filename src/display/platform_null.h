// The platform without devices, for running the engine inside tests: a
// screen in memory, input events from a script, a joystick whose state the
// test sets, a mixer that keeps a record of every request and a clock that
// moves only when told (or when the engine pauses).
#pragma once
#include <cstdint>

#include "display/platform.h"

// ---- Clock
extern uint32_t null_clock_ms;       // the time the engine sees
extern uint32_t null_ms_per_poll;    // added to the clock whenever the event queue is found empty

// ---- Input script: each event is delivered by the first poll at or after
// its time on the null clock, in the order they were added.
constexpr int NULL_MAX_EVENTS = 256;
struct ScriptedEvent {
  uint32_t at_ms;
  InputEvent ev;
};
extern ScriptedEvent null_events[NULL_MAX_EVENTS];
extern int null_event_count;  // events in the script
extern int null_event_next;   // the next one to deliver
// Adds an event to the script (ignored when it is full).
void null_push_event(const InputEvent &ev, uint32_t at_ms = 0);
// Called at each empty poll (after the clock step), for tests that act
// between frames; null: none.
extern void (*null_poll_hook)();

// ---- Joystick 0
struct NullJoystick {
  int count;            // devices present
  int hats;             // hats of device 0 (0: it is closed again)
  int buttons, axes;    // how many
  uint8_t button[32];   // 1 while held
  int16_t axis[8];      // -32768..32767
};
extern NullJoystick null_joystick;

// ---- Screen
extern bool null_screen_fails;  // every open_screen fails ("no screen")

// ---- Mixer record
enum MixOp {
  MIX_OP_INIT,            // a = decoders asked
  MIX_OP_OPEN,            // a = frequency, b = format, c = channels, d = chunk size
  MIX_OP_LOAD_CHUNK,      // a = chunk number, b = bytes
  MIX_OP_FREE_CHUNK,      // a = chunk number
  MIX_OP_PLAY_CHANNEL,    // a = channel asked, b = chunk number, c = loops, d = ticks; result = channel
  MIX_OP_HALT_CHANNEL,    // a = channel
  MIX_OP_VOLUME,          // a = channel, b = volume
  MIX_OP_PANNING,         // a = channel, b = left, c = right
  MIX_OP_REGISTER_EFFECT, // a = channel
  MIX_OP_LOAD_MUSIC,      // a = music number, b = bytes
  MIX_OP_FREE_MUSIC,      // a = music number
  MIX_OP_PLAY_MUSIC,      // a = music number, b = loops
  MIX_OP_HALT_MUSIC,
  MIX_OP_MUSIC_VOLUME,    // a = volume
};
struct MixCall {
  MixOp op;
  int32_t a, b, c, d;
  int32_t result;
};
constexpr int NULL_MAX_MIX_CALLS = 1024;
extern MixCall null_mix_calls[NULL_MAX_MIX_CALLS];
extern int null_mix_call_count;  // calls recorded (those beyond the array are counted only)

constexpr int NULL_MIX_CHANNELS = 8;  // the mixer's default channel count
extern int null_mix_decoders;         // decoders mix_init reports as come up
extern bool null_mix_open_fails;      // mix_open fails
extern bool null_mix_refuses;         // chunk and music loads fail
// What a channel is doing now.
struct NullChannel {
  PlatformChunk *chunk;  // null: free
  int loops, volume;
  MixEffect effect;
  MixEffectDone done;
  void *udata;
};
extern NullChannel null_channels[NULL_MIX_CHANNELS];
// The number a chunk or song was given when loaded (1, 2, ... in load order).
int null_chunk_number(const PlatformChunk *chunk);
// Runs one mixing pass of `channel` over `stream` (len bytes of silence
// first), through its registered effect; as the audio thread would.
void null_mix_pass(int channel, int16_t *stream, int len);

// Empties the script, the record, the joystick and the screen, frees what
// the mixer holds and sets the clock to 0.
void null_platform_reset();
