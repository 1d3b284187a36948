/*
 * Shared helpers for the fuzz targets: one-time headless set-up, the engine's exit hook turned
 * into a FuzzStop throw, inputs written to files, built-ins called through a one-word instruction
 * at word 2000, and per-format drivers. fuzz_setup_resources calls fuzz_setup and then reserves
 * memory and registers the built-ins that fuzz_call, fuzz_name and the drivers rely on. Each
 * driver catches FuzzStop, so a stopped run returns to the fuzzer. Static done flags, the private
 * working directory and the scratch words 2000, 3000 and 3100 persist across inputs.
 */
#include "support.h"

#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <vector>

#include "display/palette.h"
#include "engine/engine.h"
#include "files/archive.h"
#include "files/coded_files.h"
#include "files/formats.h"
#include "files/graphics.h"
#include "files/lookup.h"
#include "files/packfile.h"
#include "files/pcx.h"
#include "files/safe_write.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/exit.h"
#include "vm/interp.h"
#include "vm/malloc.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "vm/scheduler.h"

// Installed as zox_exit_hook, so an engine exit unwinds to the driver's catch instead of ending
// the fuzzing process.
[[noreturn]] static void stop(int) { throw FuzzStop{}; }

void fuzz_setup() {
  // Environment, hook and stdout are set once per process; later inputs skip straight through.
  static bool done = false;
  if (done) return;
  done = true;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  fast_mode = true;
  zox_exit_hook = stop;
  // stdout is silenced unless ZOX_FUZZ_VERBOSE is set; a failed freopen is ignored.
  if (!getenv("ZOX_FUZZ_VERBOSE") && !freopen("/dev/null", "w", stdout)) {
    // stdout stays as it was
  }
}

std::string fuzz_file(const uint8_t *data, size_t size, const char *suffix) {
  // The path depends only on the process id and suffix, so each call overwrites the previous input
  // and parallel fuzzers never share a file. The path is returned even when fopen fails.
  const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string path = std::string(dir) + "/zoxfuzz-" + std::to_string(getpid()) + suffix;
  FILE *f = fopen(path.c_str(), "wb");
  if (f) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
  return path;
}

std::string fuzz_program_file(const int32_t header[10], const std::vector<int32_t> &image, const char *suffix) {
  // Layout: 602 bytes, all zero except byte 2, then the ten header words at byte 602, then the
  // zlib stream of the image.
  std::vector<uint8_t> file(602 + 40);
  file[2] = 0x6a;
  memcpy(&file[602], header, 40);
  // compressBound gives the worst case; compress then lowers packed to the real length, and only
  // that many bytes are appended.
  uLongf packed = compressBound(image.size() * 4);
  std::vector<uint8_t> z(packed);
  if (compress(z.data(), &packed, reinterpret_cast<const uint8_t *>(image.data()), image.size() * 4) != Z_OK)
    return "";
  file.insert(file.end(), z.begin(), z.begin() + (long)packed);
  return fuzz_file(file.data(), file.size(), suffix);
}

void fuzz_setup_resources() {
  fuzz_setup();
  static bool done = false;
  if (done) return;
  done = true;
  std::string dir = "/tmp/zoxfuzz-dir-" + std::to_string(getpid());
  // Aborts rather than continue, since every later relative name such as "f.fpg" would otherwise
  // land in an unknown directory.
  if (system(("mkdir -p " + dir).c_str()) != 0 || chdir(dir.c_str()) != 0) abort();
  mem_reserve(65536);
  mem_layout_runtime_area();
  mem_point_system_block();
  ignore_errors = true;  // every error takes its fallback path
  register_vm_builtins();
  register_files_builtins();
  register_palette_builtins();
  files_reset();
}

// Resets the stack, pushes the arguments from pila[1] up, puts code at word 2000 and runs
// function() with ip there; the result is whatever is on top afterwards. For example,
// fuzz_call(75, {x}) leaves pila[1] = x and sp = 1 before the call.
int32_t fuzz_call(int code, std::initializer_list<int32_t> args) {
  sp = 0;
  for (int32_t a : args) pila[++sp] = a;
  mem[2000] = code;
  ip = 2000;
  function();
  return pila[sp];
}

// Word 3000 is byte 12000 of memb; each call overwrites the previous name, so only one name is
// live at a time.
int32_t fuzz_name(const char *name) {
  strcpy(reinterpret_cast<char *>(memb + 4 * 3000), name);
  return 3000;
}

void fuzz_run_program(const std::string &path, void (*inspect)()) {
  std::string name = "zoxplay", file = path;
  // argv needs mutable char pointers; the two strings keep them alive for the whole load.
  char *argv[] = {name.data(), file.data(), nullptr};
#ifdef ZOX_JUMP_BUDGET
  jump_budget = 20000;
#endif
  try {
    load_program(2, argv);
    vm_init();
    // At most 8 frames, fewer once no process is left.
    for (int frame = 0; frame < 8 && procesos > 0; frame++) mainloop();
  } catch (FuzzStop &) {
  }
  // Clean-up runs whether or not FuzzStop was thrown, so the next input starts from released
  // memory.
  if (inspect) inspect();
  free_saved_stacks();
  clear_textos();
  mem_release();
}

static void write_input(const char *name, const uint8_t *data, size_t size) {
  // Removing first means a failed fopen cannot leave the previous input's file behind to be
  // loaded.
  remove(name);
  FILE *f = fopen(name, "wb");
  if (!f) return;
  fwrite(data, 1, size, f);
  fclose(f);
}

void fuzz_resource(ResourceKind kind, const uint8_t *data, size_t size) {
  fuzz_setup_resources();
  static const char *const names[] = {"f.fpg", "m.map", "p.pcx", "c.pal"};
  // Indexed in enum order; PCX goes through the same load_map built-in as MAP, only the file name
  // differs.
  const char *name = names[kind];
  write_input(name, data, size);
  try {
    if (kind == RES_FPG)
      fuzz_call(bi_unload_fpg, {fuzz_call(bi_load_fpg, {fuzz_name(name)})});  // load_fpg, unload_fpg
    else if (kind == RES_PAL)
      fuzz_call(bi_load_pal, {fuzz_name(name)});  // load_pal
    else
      fuzz_call(bi_unload_map, {fuzz_call(bi_load_map, {fuzz_name(name)})});  // load_map / load_pcx, unload_map
  } catch (FuzzStop &) {
  }
}

// Sums the bytes so that reading them cannot be optimised away.
static volatile unsigned fuzz_sink;
static void touch(const uint8_t *p, size_t n) {
  unsigned sum = 0;
  for (size_t i = 0; i < n; i++) sum += p[i];
  fuzz_sink = sum;
}

// Touches the 768-byte palette, then each record's span: GR_POINTS + 4 per point + width * height,
// e.g. 2 points and 10 x 4 pixels give GR_POINTS + 8 + 40 bytes.
static void parse_fpg_walk(const uint8_t *data, size_t size) {
  const uint8_t *pal;
  if (!parse_fpg(data, size, &pal, nullptr)) return;
  touch(pal, 768);
  size_t at = FPG_HEADER_BYTES;
  FpgRecord rec;
  while (fpg_next_record(data, size, &at, &rec, nullptr))
    touch(data + rec.offset, GR_POINTS + 4 * (size_t)rec.num_points + (size_t)rec.width * rec.height);
}

static void parse_pcx_picture(const uint8_t *data, size_t size) {
  PcxInfo info;
  if (!parse_pcx(data, size, &info, nullptr)) return;
  std::vector<uint8_t> pixels((size_t)info.width * info.height);
  uint8_t pal[768];
  descomprime_PCX(data, size, info, pixels.data(), pal);
}

void fuzz_parse(ResourceKind kind, const uint8_t *data, size_t size) {
  MapLayout map;
  uint8_t pal[768];
  switch (kind) {
    case RES_FPG: parse_fpg_walk(data, size); break;
    case RES_MAP:
      if (parse_map(data, size, &map, nullptr))
        touch(map.palette, map.pixels - map.palette + (size_t)map.width * map.height);
      break;
    case RES_PCX: parse_pcx_picture(data, size); break;
    case RES_PAL: parse_pal(data, size, pal, nullptr); break;
  }
}

void fuzz_archive(bool pack, const uint8_t *data, size_t size) {
  fuzz_setup_resources();
  std::vector<uint8_t> file(data, data + size);
  // The running program's signature is patched into bytes 8 to 11 so the search accepts the file
  // and reaches its directory; shorter inputs go in unchanged.
  if (pack && file.size() >= PACK_HEADER_BYTES) {
    uint32_t sig = pack_signature(mem);
    memcpy(&file[8], &sig, 4);
  }
  write_input(pack ? "a.dat" : "data.zox", file.data(), file.size());
  try {
    if (pack) {
      packfile_reset();
      busca_packfile();
      for (int32_t i = 0; i < npackfiles && i < 64; i++) {
        // The directory name may fill all PACK_NAME_BYTES, so it is copied into a buffer with room
        // for a terminator.
        char name[PACK_NAME_BYTES + 1] = {0};
        memcpy(name, packdir[i].name, PACK_NAME_BYTES);
        if (read_packfile(name) > 0) free(packptr);
        packptr = nullptr;
      }
      packfile_reset();
    } else {
      // The seed archive's own members, the same names in another case or
      // directory, and names it lacks.
      static const char *const members[] = {"s.map", "s.pal", "dir/inner.map", "S.MAP", "Dir/INNER.map",
                                            "inner.map", "other/inner.map", "dir/", "a.map", "x"};
      for (const char *m : members) zoxz_open_file(m);
      char found[] = "inner.map";
      if (FILE *f = memz_open_file(found)) fclose(f);
    }
  } catch (FuzzStop &) {
  }
}

void fuzz_coded_file(bool compressed, const uint8_t *data, size_t size) {
  fuzz_setup_resources();
  safe_write_sync = false;  // the rename protocol is fuzzed, not the disk
  // The in-memory transform first, then the built-in on the file.
  std::vector<uint8_t> copy(data, data + size);
  // owned receives any allocation compress_bytes makes; free on null does nothing.
  uint8_t head[12], *owned = nullptr;
  if (compressed) {
    CodedResult r = compress_bytes(0, copy.data(), copy.size(), head, &owned);
    if (r.status == CODED_OK) touch(r.a, r.na);
    free(owned);
  } else {
    CodedResult r = encode_bytes(0, copy.data(), copy.size(), "key");
    if (r.status == CODED_OK) touch(r.a, r.na);
  }
  write_input("f.dat", data, size);
  // The key for decode_file's second argument, at word 3100.
  strcpy(reinterpret_cast<char *>(memb + 4 * 3100), "key");
  try {
    if (compressed)
      fuzz_call(162, {fuzz_name("f.dat")});  // uncompress_file
    else
      fuzz_call(160, {fuzz_name("f.dat"), 3100});  // decode_file
  } catch (FuzzStop &) {
  }
}

void fuzz_load_file(const uint8_t *data, size_t size) {
  fuzz_setup_resources();
  if (size < 2) return;
  // The 64-word block is allocated once and reused for every input.
  static int32_t block = 0;
  if (!block) {
    register_malloc_builtins();
    block = fuzz_call(156, {64});  // malloc
  }
  const int32_t offsets[] = {1600, 65536 - 8, 65536, block, block + 60, 0};
  // The byte is read as signed, so 0xFF gives -1 % 10 = -1; the range is -9 to 9.
  mem[W_FILE_UNIT_SIZE] = (int8_t)data[0] % 10;
  int32_t offset = offsets[data[1] % 6];
  write_input("g.sav", data + 2, size - 2);
  try {
    fuzz_call(35, {fuzz_name("g.sav"), offset});  // load
  } catch (FuzzStop &) {
  }
}
