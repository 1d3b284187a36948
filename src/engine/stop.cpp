// Every run can be stopped, also while a process loops without yielding:
// SIGINT and SIGTERM, and the window's quit requests (closing it, Alt+X,
// Control+Escape), end the run through the engine's one way out.
//
// Nothing here costs the interpreter more than one branch per taken jump:
// the signal handlers and a timer thread only raise vm_attention; the
// interpreter then calls attention() on the main thread, where the window's
// events can be looked at and the run ended safely.
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <cstring>

#include "engine/engine.h"
#include "input/input.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/scheduler.h"
#include "vm/trace.h"

static constexpr long TICK_MS = 50;             // how often a running program is looked at
static constexpr uint32_t STALL_REPORT_MS = 3000;  // ZOXPLAY_DEBUG: a slice this long is named

static std::atomic<int> stop_signal{0};  // the signal that asked for the end, 0 = none
static bool debug_stalls = false;

static void on_signal(int sig) {
  stop_signal.store(sig, std::memory_order_relaxed);
  vm_attention.store(1, std::memory_order_relaxed);
}

static uint32_t monotonic_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint32_t)(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

static void *tick(void *) {
  const timespec period = {0, TICK_MS * 1000000};
  for (;;) {
    nanosleep(&period, nullptr);
    vm_attention.store(1, std::memory_order_relaxed);
  }
  return nullptr;
}

// ZOXPLAY_DEBUG=1: names, once, a process that has run for more than a few
// seconds of one slice without reaching a frame statement.
static void note_stall() {
  static uint32_t seen_slices = 0, since = 0;
  static bool reported = false;
  uint32_t now = monotonic_ms();
  if (slices_run != seen_slices || since == 0) {
    seen_slices = slices_run;
    since = now;
    reported = false;
  } else if (!reported && (slices_run & 1) && now - since > STALL_REPORT_MS) {
    int32_t type = mem_word_ok((int64_t)id + P_PROC_TYPE) ? mem[id + P_PROC_TYPE] : 0;
    debug_note("process %d (type %d) has run for %u s without reaching frame (at instruction %d)", id, type,
               (now - since) / 1000, ip - 1);
    reported = true;
  }
}

static void attention() {
  if (stop_signal.load(std::memory_order_relaxed) || quit_event_pending()) end_run();
  if (debug_stalls) note_stall();
}

void stop_init() {
  vm_attention_hook = attention;
  trace_read_environment();
  debug_stalls = debug_mode();
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  static bool ticking = false;  // one timer thread per process, however many runs
  if (ticking) return;
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // The thread blocks every signal so that they reach the main thread's handlers.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  ticking = pthread_create(&thread, &attr, tick, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
}
