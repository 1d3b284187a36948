/*
 * Keeps the two environment switches in file-level flags that start at -1 and are filled on the
 * first query. Trace lines then go to standard output unless quiet, and debug notes go to standard
 * error only when debugging.
 */
#include "vm/trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static int quiet = -1, debug = -1;  // -1: not read yet

static int env_flag(const char *name) {
  const char *v = getenv(name);
  return v && *v && strcmp(v, "0") != 0;
}

void trace_read_environment() {
  quiet = env_flag("ZOXPLAY_QUIET");
  debug = env_flag("ZOXPLAY_DEBUG");
}

bool quiet_mode() {
  // Either query reads both variables, so the other flag is filled at the same time.
  if (quiet < 0) trace_read_environment();
  return quiet;
}

bool debug_mode() {
  if (debug < 0) trace_read_environment();
  return debug;
}

void trace(const char *format, ...) {
  if (quiet_mode()) return;
  va_list ap;
  va_start(ap, format);
  vprintf(format, ap);
  va_end(ap);
}

void debug_note(const char *format, ...) {
  if (!debug_mode()) return;
  fflush(stdout);  // after the lines already printed, when both go to one place
  fputs("zoxplay: ", stderr);
  va_list ap;
  va_start(ap, format);
  vfprintf(stderr, format, ap);
  va_end(ap);
  fputc('\n', stderr);
}
