// Error reporting and the error-text block.
#include "vm/errors.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/builtins.h"
#include "vm/bytes.h"
#include "vm/coder.h"
#include "vm/exit.h"
#include "vm/opcodes.h"
#include "vm/trace.h"
#include "vm/trailer.h"

const char *text[256];
int32_t omitidos[MAX_OMITIDOS];
int nomitidos = 0;
bool ignore_errors = false;

static char *text_block = nullptr;  // the parsed block; texts point into it

// Name shown in an error line: the built-in running, or the instruction
// that raised it (v_function = 256 + opcode).
static const char *error_source_name(char *buf, size_t size) {
  if (v_function >= 0 && v_function < NUM_BUILTINS) return fname[v_function];
  if (v_function >= 256 && v_function < 256 + NUM_OPCODES) {
    snprintf(buf, size, "op_%s", opcode_info[v_function - 256].name);
    return buf;
  }
  return "";
}

bool is_omitted(int32_t n) {
  for (int i = 0; i < nomitidos; i++)
    if (omitidos[i] == n) return true;
  return false;
}

[[noreturn]] static void stop_run() {
  run_shutdown_steps();
  zox_exit(EXIT_STATUS_ENGINE);
}

static char error_file[4097];  // the file of the built-in call now running, "" = none

void note_error_file(const char *name) { snprintf(error_file, sizeof error_file, "%s", name); }
void clear_error_file() { error_file[0] = 0; }

// ZOXPLAY_DEBUG: which file error n is about, and from which directory it
// was looked for (games often change directory).
static void name_error_file(int n, const char *source, bool ignored) {
  if (!error_file[0] || !debug_mode()) return;
  char cwd[4097];
  if (!getcwd(cwd, sizeof cwd)) snprintf(cwd, sizeof cwd, "?");
  debug_note("error %d (%s)%s concerns the file \"%s\" (looked for from %s)", n, source,
             ignored ? ", ignored," : "", error_file, cwd);
}

void e(int n) {
  if (v_function == -1) return;
  char buf[64];
  const char *source = error_source_name(buf, sizeof buf);
  if (is_omitted(n) || ignore_errors) return name_error_file(n, source, true);
  const char *msg = (n >= 0 && n < 256 && text[n]) ? text[n] : "";
  printf("Error %d (%s) %s\n\n", n, source, msg);
  name_error_file(n, source, false);
  stop_run();
}

void e_op(int n, int opcode) {
  v_function = 256 + opcode;
  e(n);
}

const char *fatal_note = nullptr;

void exer(int n) {
  static const char *const fatal_texts[] = {
      "", "Out of memory!", "Too many process!", "Stack overflow!", "DLL not found!",
      "System font file missed!", "System graphic file missed!"};
  if (n != 0) printf("Error: %s", (n > 0 && n <= 6) ? fatal_texts[n] : "Internal error!");
  if (fatal_note) {
    fflush(stdout);
    fprintf(stderr, "\n%s\n", fatal_note);
  }
  stop_run();
}

void fatal(const char *message) {
  printf("Error: %s\n", message);
  stop_run();
}

void vm_fault(const char *what, int64_t address, int32_t instr_addr) {
  char line[160];
  snprintf(line, sizeof line, "%s %lld (instruction at %d)", what, (long long)address, instr_addr);
  fatal(line);
}

void clear_textos() {
  memset(text, 0, sizeof text);
  free(text_block);
  text_block = nullptr;
}

// Copies one text in place starting at *p (just after the opening quote),
// resolving escapes, and NUL-terminates it. Returns where parsing resumes.
static char *parse_one_text(char *p, char *end) {
  char *out = p;
  while (p < end && *p != '"' && *p != '\r') {
    if (*p == '\\' && p + 1 < end) {
      char c = p[1];
      p += 2;
      if (c == 'n') {
        *out++ = '\r';
        *out++ = '\n';
      } else if (c == '#') {
        *out++ = '\r';
      } else {
        *out++ = c;
      }
    } else {
      *out++ = *p++;
    }
  }
  char *resume = p < end ? p + 1 : end;
  *out = 0;
  return resume;
}

void analiza_textos(char *buf, int len) {
  char *p = buf, *end = buf + len;
  int number = 0;
  while (p < end) {
    if (*p >= '0' && *p <= '9') {
      long v = 0;
      while (p < end && *p >= '0' && *p <= '9') {
        if (v < 256) v = v * 10 + (*p - '0');
        p++;
      }
      number = v >= 256 ? 0 : (int)v;
    } else if (*p == '"') {
      char *start = p + 1;
      p = parse_one_text(start, end);
      if (number < 256) text[number] = start;  // texts counting past 255 are dropped
      number++;
    } else if (*p == '#') {
      while (p < end && *p != '\r') p++;
    } else {
      p++;
    }
  }
}

void inicializa_textos(const char *path) {
  clear_textos();
  FILE *f = fopen(path, "rb");
  if (!f) return;
  GameTrailer t;
  read_trailer(f, &t);  // the texts end where an appended program starts
  long end = (long)t.engine_end;
  unsigned char lenbytes[4];
  int32_t block_len = -1;
  if (end >= 4 && fseek(f, end - 4, SEEK_SET) == 0 && fread(lenbytes, 1, 4, f) == 4)
    block_len = get_s32(lenbytes);
  // A file without a block has a meaningless number there: ignore it.
  if (block_len <= 0 || block_len > end - 4) {
    fclose(f);
    return;
  }
  text_block = static_cast<char *>(malloc((size_t)block_len + 1));
  if (!text_block) {
    fclose(f);
    return;
  }
  fseek(f, end - 4 - block_len, SEEK_SET);
  int got = (int)fread(text_block, 1, (size_t)block_len, f);
  fclose(f);
  text_block[got] = 0;
  if (got >= 4 && memcmp(text_block, "Zk!\0", 4) == 0) {
    init_rnd_coder((uint32_t)(block_len - 4), TEXT_BLOCK_KEY);
    coder_apply(reinterpret_cast<uint8_t *>(text_block) + 4, (size_t)got - 4);
    analiza_textos(text_block + 4, got - 4);
  } else {
    analiza_textos(text_block, got);
  }
}
