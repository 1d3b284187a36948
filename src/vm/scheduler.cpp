// The frame loop and the frame clock.
#include "vm/scheduler.h"

#include <time.h>

#include <initializer_list>

#include "vm/exit.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"

static uint32_t monotonic_ms() {
  static timespec start;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (start.tv_sec == 0 && start.tv_nsec == 0) start = now;
  return (uint32_t)((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

static void monotonic_sleep(uint32_t ms) {
  timespec t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  nanosleep(&t, nullptr);
}

uint32_t (*clock_ms)() = monotonic_ms;
void (*clock_sleep)(uint32_t ms) = monotonic_sleep;
bool fast_mode = false;

int32_t reloj, ultimo_reloj, old_reloj;
static int32_t o_reloj;  // clock_ms() / 10 at the previous get_reloj
double ireloj = 100.0 / 24, freloj;
int32_t max_saltos, volcados_saltados, saltar_volcado;
float ffps = 24.0f;
int32_t splashtime;
uint32_t splash_start;
int32_t old_dump_type, old_restore_type;

int32_t ss_status, ss_time, ss_time_counter, ss_exit;
int32_t last_key_check, last_mou_check, last_joy_check;

void (*poll_events_hook)();
void (*read_mouse_hook)();
void (*read_joystick_hook)();
int32_t (*key_activity_hook)();
void (*frame_end_hook)();
void (*full_dump_hook)();
void (*background_to_frame_hook)();
void (*unload_plugins_hook)();
void (*post_process)();
void (*ss_init)();
void (*ss_frame)();
void (*ss_end)();
void (*buffer_to_video)();
bool (*quit_requested_hook)();
uint32_t slices_run = 0;

static void call(void (*hook)()) {
  if (hook) hook();
}

int32_t get_reloj() {
  int32_t t = (int32_t)(clock_ms() / 10);
  reloj += t - o_reloj;
  o_reloj = t;
  return reloj;
}

void reset_clock() {
  reloj = ultimo_reloj = old_reloj = o_reloj = 0;
  ireloj = freloj = 100.0 / 24;
  max_saltos = volcados_saltados = saltar_volcado = 0;
  ffps = 24.0f;
}

// Activity sums of words the program can write: they wrap instead of
// overflowing.
static int32_t wrapping_sum(const int32_t *words, std::initializer_list<int> at) {
  uint32_t sum = 0;
  for (int i : at) sum += (uint32_t)words[i];
  return (int32_t)sum;
}
static int32_t mouse_sum() { return wrapping_sum(mouse, {0, 1, 9, 10, 11}); }
static int32_t joy_sum() { return wrapping_sum(joy, {0, 1, 4, 5, 6, 7}); }
static int32_t key_sum() { return key_activity_hook ? key_activity_hook() : 0; }

// Runs the plug-in screen saver until the user does something.
static void screen_saver() {
  call(ss_init);
  ss_exit = 0;
  while (ss_exit == 0) {
    call(poll_events_hook);  // without it no key or mouse change could ever end the saver
    if (key_sum() != last_key_check) ss_exit = 1;
    call(read_mouse_hook);
    if (mouse_sum() != last_mou_check) ss_exit = 1;
    if (mem[W_JOY_PRESENT]) {
      call(read_joystick_hook);
      if (joy_sum() != last_joy_check) ss_exit = 3;
    }
    ss_frame();
    if (buffer_to_video)
      buffer_to_video();
    else
      call(full_dump_hook);
  }
  call(ss_end);
  call(background_to_frame_hook);
  call(full_dump_hook);
  ss_time_counter = get_reloj() + ss_time;
}

static void remove_killed() {
  for (int32_t b = id_start; b <= id_end; b += iloc_len)
    if (mem[b + P_STATUS] == ST_KILLED) elimina_proceso(b);
}

static void advance_timers_and_rate() {
  for (int i = 0; i < 10; i++)  // timers wrap like any program word
    mem[W_TIMERS + i] = (int32_t)((uint32_t)mem[W_TIMERS + i] + (uint32_t)(get_reloj() - ultimo_reloj));
  int32_t now = get_reloj();
  if (now > ultimo_reloj) {
    ffps = (9.0f * ffps + 100.0f / (float)(now - ultimo_reloj)) / 10.0f;
    mem[W_MEASURED_FPS] = (int32_t)ffps;
  }
  ultimo_reloj = now;
}

// Waits for the frame's due time, or decides to skip drawing a late frame.
// The wait sleeps until the due time instead of spinning, then checks the
// clock again, so a frame never starts before freloj.
static void pace_frame() {
  int32_t now = get_reloj();
  if (now > freloj + ireloj / 3) {
    if (volcados_saltados < max_saltos) {
      saltar_volcado = 1;
      volcados_saltados++;
      freloj += ireloj;
    } else {
      volcados_saltados = saltar_volcado = 0;
      freloj = now + ireloj;
    }
    return;
  }
  int32_t due = (int32_t)freloj;
  while (!fast_mode && (now = get_reloj()) < due) clock_sleep((uint32_t)(due - now) * 10);
  freloj += ireloj;
  volcados_saltados = saltar_volcado = 0;
}

static void note_activity() {
  call(read_mouse_hook);
  if (mem[W_JOY_PRESENT]) {
    call(read_joystick_hook);
    if (joy_sum() != last_joy_check) {
      last_joy_check = joy_sum();
      ss_time_counter = get_reloj() + ss_time;
    }
  }
  if (key_sum() != last_key_check) {
    last_key_check = key_sum();
    ss_time_counter = get_reloj() + ss_time;
  }
  if (mouse_sum() != last_mou_check) {
    last_mou_check = mouse_sum();
    ss_time_counter = get_reloj() + ss_time;
  }
}

void frame_start() {
  mem[W_KEY_CHAR] = mem[W_KEY_CODE] = 0;
  call(poll_events_hook);
  if (ss_status && ss_frame && get_reloj() > ss_time_counter) screen_saver();
  remove_killed();
  advance_timers_and_rate();
  pace_frame();
  for (int32_t b = id_start; b <= id_end; b += iloc_len) mem[b + P_FRAME_DONE] = 0;
  id_old = id_start;
  note_activity();
  mem_all_changed = true;  // the frame's own writes and whatever ran between frames
}

void frame_end() { call(frame_end_hook); }

// The first live process at or after id_old that has not finished the frame.
static int32_t next_runnable() {
  for (int32_t b = id_old; b <= id_end; b += iloc_len)
    if (mem[b + P_STATUS] == ST_ALIVE && mem[b + P_FRAME_DONE] == 0) return b;
  return 0;
}

void mainloop() {
  if (splashtime > 0) {
    if (clock_ms() - splash_start < (uint32_t)splashtime) {
      call(poll_events_hook);
      return;
    }
    splashtime = 0;
  }
  frame_start();
  old_dump_type = mem[W_DUMP_TYPE];
  old_restore_type = mem[W_RESTORE_TYPE];
  for (int32_t b; (b = next_runnable()) != 0;) {
    ide = id_old = b;
    int32_t *p = mem + b;
    if (p[P_FRAME_ACC] > 99) {  // a frame of more than 100 %: skip this one
      p[P_FRAME_ACC] -= 100;
      p[P_FRAME_DONE] = 1;
      continue;
    }
    id = ide;
    ip = p[P_SAVED_IP];
    if (p[P_SAVED_STACK])
      carga_pila(b);
    else
      sp = 0;
    slices_run++;
    nucleo_exec();
    slices_run++;
    id = ide;
    call(post_process);
    if (post_process) mem_all_changed = true;  // a plug-in hook may write any word
  }
  frame_end();
}

void run_frames() {
  while (procesos > 0 && !(quit_requested_hook && quit_requested_hook())) {
    // Requests for attention are answered between frames as well.
    if (vm_attention.load(std::memory_order_relaxed)) vm_attend();
    mainloop();
  }
}
