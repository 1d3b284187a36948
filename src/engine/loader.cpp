// Finding the program (argument, appended to the engine, or
// resources/EXEC.EXE) and loading it into mem.
//
// Choices: the engine's own file is taken from /proc/self/exe (falling back
// to argv[0]) and opened before any change of directory, so the appended
// form works however the engine was started. A header whose sizes do not
// fit, a trailer whose lengths point outside the file, a truncated file and
// an image that inflates to less than its stated length are refused with an
// error line and status 26.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/engine.h"
#include "files/archive.h"
#include "vm/bytes.h"
#include "vm/errors.h"
#include "vm/exit.h"
#include "vm/mem.h"
#include "vm/scheduler.h"
#include "vm/trailer.h"

char own_path[4097];

static const char BANNER[] = ENGINE_VERSION_LINE " - https://zoxplay.example.org";
static const char NEEDS_PROGRAM[] = "Error: Needs a ZOX executable to load.";

// The file being read; closed on every way out, so that a refused program
// leaves nothing open behind (runs in-process repeat the load).
static FILE *loading = nullptr;
static void close_loading() {
  if (loading) fclose(loading);
  loading = nullptr;
}

// The program file's name as given, for the explaining lines on standard
// error ("zoxplay: NAME: reason") that follow the fixed refusal texts.
static const char *program_name = "";
static char note[4352];

static void explain(const char *fmt, const char *detail) {
  fflush(stdout);
  fprintf(stderr, "zoxplay: %s: ", program_name);
  fprintf(stderr, fmt, detail);
  fputc('\n', stderr);
}

// What a file that is not a program seems to be, from its first bytes;
// nullptr when nothing is recognised.
static const char *looks_like(const unsigned char *b, size_t n) {
  static const struct {
    const char *magic;
    size_t len;
    const char *kind;
  } kinds[] = {
      {"\x89PNG", 4, "a PNG picture"}, {"fpg\x1a", 4, "an FPG graphics file"},
      {"map\x1a", 4, "a MAP graphic"}, {"fnt\x1a", 4, "an FNT font"},
      {"pal\x1a", 4, "a PAL palette"}, {"PK\x03\x04", 4, "a ZIP archive"},
      {"BM", 2, "a BMP picture"},       {"\x0a\x05", 2, "a PCX picture"},
      {"RIFF", 4, "a sound or RIFF file"}, {"\x7f" "ELF", 4, "an executable"},
  };
  for (const auto &k : kinds)
    if (n >= k.len && memcmp(b, k.magic, k.len) == 0) return k.kind;
  for (size_t i = 0; i < n; i++)
    if (b[i] < 9 || (b[i] > 13 && b[i] < 32)) return nullptr;
  return n ? "text, perhaps assembly source to give to zoxasm first" : nullptr;
}

static void explain_not_program(FILE *f, long start) {
  unsigned char head[256];
  size_t n = fseek(f, start, SEEK_SET) == 0 ? fread(head, 1, sizeof head, f) : 0;
  const char *kind = looks_like(head, n);
  if (kind) {
    explain("not a program file (it looks like %s)", kind);
  } else {
    char code[8];
    snprintf(code, sizeof code, "0x%02x", n > 2 ? head[2] : 0);
    explain("not a program file (unknown code byte %s)", code);
  }
}

[[noreturn]] static void refuse(const char *line) {
  if (line) printf("%s\n", line);
  zox_exit(EXIT_STATUS_ENGINE);  // zox_exit changes back to zoxpath
}

static void find_own_path(const char *argv0) {
  ssize_t n = readlink("/proc/self/exe", own_path, sizeof own_path - 1);
  if (n > 0) {
    own_path[n] = 0;
  } else {
    snprintf(own_path, sizeof own_path, "%s", argv0 ? argv0 : "");
  }
}

static long file_length(FILE *f) {
  fseek(f, 0, SEEK_END);
  return ftell(f);
}

// Derived sizes of the header, checked so that no later computation
// overflows or reaches outside mem.
static int64_t program_area_words(const int32_t *h) {
  int64_t priv = h[HDR_PRIV_LEN], pub = h[HDR_ILOC_PUB_LEN];
  if (priv < 0 || pub < P_FIRST_FREE_LOCAL || h[HDR_IMEM] < 10 || h[HDR_ILOC] < 10)
    refuse("Error: Damaged ZOX executable (bad header).");
  int64_t len = priv + pub;
  len += len & 1;
  int64_t t;
  if (h[HDR_MAX_PROCESS] > 0) {
    t = (int64_t)h[HDR_MAX_PROCESS] * len + h[HDR_IMEM] + len + 2;
  } else {
    t = 129 * len + h[HDR_IMEM] + 2;
    t = t <= 524287 ? 524288 : (t < 2097152 ? t : 2097152);
  }
  int64_t imem_odd = h[HDR_IMEM] | 1;
  bool fits = t <= IMEM_MAX_LIMIT && (int64_t)h[HDR_ILOC] + pub <= t &&
              imem_odd + 2 * len <= t && h[HDR_IMAGE_LEN] >= 0 &&
              36 + (int64_t)h[HDR_IMAGE_LEN] <= 4 * t;
  if (!fits) exer(1);  // "Out of memory!"
  return t;
}

// Inflates the image that follows the header into mem from word 9.
static void inflate_image(FILE *f, long from, long to, int32_t image_len) {
  long n = to - from;
  if (n <= 0) refuse("Error: Damaged ZOX executable (truncated).");
  unsigned char *buf = static_cast<unsigned char *>(malloc((size_t)n));
  if (!buf) exer(1);
  if (fseek(f, from, SEEK_SET) != 0 || fread(buf, 1, (size_t)n, f) != (size_t)n) {
    free(buf);
    refuse("Error: Damaged ZOX executable (truncated).");
  }
  close_loading();
  uLongf out = (uLongf)image_len;
  uLong in = (uLong)n;
  int r = uncompress2(memb + 36, &out, buf, &in);
  free(buf);
  if (r != Z_OK) {
    snprintf(note, sizeof note, "zoxplay: %s: the program's image cannot be inflated (%s)", program_name,
             r == Z_MEM_ERROR ? "no memory" : "damaged or truncated data");
    fatal_note = note;
    exer(1);
  }
  if (out != (uLongf)image_len) refuse("Error: Damaged ZOX executable (image shorter than stated).");
}

// Copies the program's arguments after the scratch strings, cutting them to
// their room. The last word of the room stays 0: arguments that find no
// room left point there, at an empty string.
static void copy_arguments(int argc, char **argv) {
  int n = argc - 1 < MAX_PROGRAM_ARGS ? argc - 1 : MAX_PROGRAM_ARGS;
  if (n < 0) n = 0;
  mem[W_ARGC] = n;
  int32_t at = imem_max + 1032;
  const int32_t last = imem_max + 1032 + ARGUMENT_AREA_WORDS - 1;
  for (int i = 0; i < MAX_PROGRAM_ARGS; i++) mem[W_ARGV + i] = 0;
  for (int i = 0; i < n; i++) {
    size_t len = strlen(argv[i + 1]);
    size_t room_bytes = (size_t)(last - at) * 4;
    if (room_bytes == 0) {
      mem[W_ARGV + i] = last;
      continue;
    }
    if (len + 1 > room_bytes) len = room_bytes - 1;
    memcpy(memb + 4 * (int64_t)at, argv[i + 1], len);
    memb[4 * (int64_t)at + len] = 0;
    mem[W_ARGV + i] = at;
    at += (int32_t)((len + 4) / 4);
  }
}

void load_program(int argc, char **argv) {
  fatal_note = nullptr;
  program_name = own_path;
  find_own_path(argc > 0 ? argv[0] : nullptr);
  FILE *own = fopen(own_path, "rb");
  GameTrailer t;
  TrailerKind kind = own ? read_trailer(own, &t) : TRAILER_NONE;
  if (own && kind == TRAILER_NONE) {
    fclose(own);
    own = nullptr;
  }
  FILE *f;
  if (kind != TRAILER_NONE) {
    if (argc < 2 && chdir("resources") != 0) {
      // Failure to enter "resources" is ignored.
    }
    f = own;
  } else if (argc >= 2 && command_line_option(argv[1])) {
    close_loading();
    zox_exit(0);
  } else if (argc >= 2) {
    program_name = argv[1];
    f = fopen(argv[1], "rb");
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
      fclose(f);  // a directory opens for reading here, but holds no program
      f = nullptr;
      errno = EISDIR;
    }
  } else {
    printf("%s\n%s\n", BANNER, NEEDS_PROGRAM);
    refuse(nullptr);
  }
  max_saltos = 0;
  ireloj = 100.0 / 24;
  if (!f && errno == ENOMEM) exer(1);  // the file is there, the memory to open it is not
  if (!f) {
    int err = errno;
    printf("Error: Needs a ZOX executable to load!\n");
    explain("%s", strerror(err));
    refuse(nullptr);
  }
  loading = f;
  register_exit_step(close_loading);
  inicializa_textos(own_path);

  long len = file_length(f);
  long start = 0;
  if (kind != TRAILER_NONE) {
    if (kind == TRAILER_OUTSIDE) refuse("Error: Damaged ZOX executable (bad trailer).");
    start = (long)t.program_start;
    if (t.zip != 0) {
      datastartpos = (int32_t)t.zip_start;
      snprintf(exebin, sizeof exebin, "%s", own_path);
    }
  }
  unsigned char code;
  if (fseek(f, start + 2, SEEK_SET) != 0 || fread(&code, 1, 1, f) != 1)
    refuse("Error: Damaged ZOX executable (truncated).");
  long h;
  if (code != 0x90 && code != 0x6a) {
    if (code != 0x73) printf("Unknown zox code, aborting\n");
    explain_not_program(f, start);
  }
  if (code == 0x73) {
    close_loading();
    zoxpath[0] = 0;  // the code-byte refusals do not change back to the start directory
    zox_exit(EXIT_STATUS_ENGINE);  // refused silently
  } else if (code == 0x90) {
    h = 11984;
  } else if (code == 0x6a) {
    h = 602;
  } else {
    close_loading();
    zoxpath[0] = 0;
    zox_exit(EXIT_STATUS_ENGINE);
  }
  unsigned char hb[40];
  if (fseek(f, start + h, SEEK_SET) != 0 || fread(hb, 1, 40, f) != 40)
    refuse("Error: Damaged ZOX executable (truncated).");
  int32_t header[10];
  for (int i = 0; i < 10; i++) header[i] = get_s32(hb + 4 * i);

  int64_t words = program_area_words(header);
  if (!mem_reserve(words)) exer(1);
  mem_layout_runtime_area();
  memcpy(mem, header, sizeof header);
  inflate_image(f, start + h + 40, len, header[HDR_IMAGE_LEN]);

  uint32_t flags = (uint32_t)mem[HDR_PROG_FLAGS];
  if (flags & 0x200) ignore_errors = true;
  flags &= ~(0x80u | 0x200u | 0x400u);
  mem[HDR_PROG_FLAGS] = (int32_t)flags;
  copy_arguments(argc, argv);
  if (flags > 1) refuse(NEEDS_PROGRAM);
}
