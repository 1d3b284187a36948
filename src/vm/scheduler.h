// The frame loop: frame start (events, removal of killed processes, timers,
// frame rate, frame pacing), the scan that runs every live process once, and
// the hand-over to drawing. Other subsystems plug into it through hooks so
// that this file depends on none of them.
#pragma once
#include <cstdint>

// The clock: milliseconds since start and a way to idle. Replaceable, so
// tests can run frames on a simulated clock.
extern uint32_t (*clock_ms)();
extern void (*clock_sleep)(uint32_t ms);
// ZOXPLAY_FAST: frames never wait for their due time.
extern bool fast_mode;

extern int32_t reloj;         // run-time clock, hundredths of a second
extern int32_t ultimo_reloj;  // clock at the previous frame start
extern int32_t old_reloj;     // clock noted at the last built-in call
extern double ireloj;         // hundredths of a second per frame
extern double freloj;         // clock time at which the next frame is due
extern int32_t max_saltos;    // frames whose drawing may be skipped in a row (0..10)
extern int32_t volcados_saltados;  // frames skipped in a row
extern int32_t saltar_volcado;     // 1: this frame is not drawn
extern float ffps;                 // smoothed frame rate
extern int32_t splashtime;         // ms the start-up picture stays; 0 once over
extern uint32_t splash_start;      // clock_ms() when it was shown
extern int32_t old_dump_type, old_restore_type;  // this frame's copies of the system words

// Screen saver state.
extern int32_t ss_status, ss_time, ss_time_counter, ss_exit;
extern int32_t last_key_check, last_mou_check, last_joy_check;

// Hooks filled by other subsystems; null ones are skipped.
extern void (*poll_events_hook)();      // read input events into the key state
extern void (*read_mouse_hook)();       // update the mouse block
extern void (*read_joystick_hook)();    // update the joystick words
extern int32_t (*key_activity_hook)();  // how many keys are held
extern void (*frame_end_hook)();        // compose and show the frame
extern void (*full_dump_hook)();        // copy the whole frame to the screen
extern void (*background_to_frame_hook)();  // copy the background over the frame
// Unloads every plug-in, last loaded first (the exit built-in, shut-down).
extern void (*unload_plugins_hook)();
// Plug-in hooks.
extern void (*post_process)();
extern void (*ss_init)();
extern void (*ss_frame)();
extern void (*ss_end)();
extern void (*buffer_to_video)();

int32_t get_reloj();
void reset_clock();
void mainloop();
void frame_start();
void frame_end();
// Counts each process run by the frame loop twice, when it starts and when
// it hands back: odd while one runs, unchanged while it runs on and on.
extern uint32_t slices_run;
// Runs frames until no process is left or a quit was asked for.
extern bool (*quit_requested_hook)();
void run_frames();

void register_scheduler_builtins();
