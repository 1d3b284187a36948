// zoxpack: packfiles for a program, and one-file games.
//
//   zoxpack create PACK --program PROG [--program PROG]... FILE...
//   zoxpack list PACK [--program PROG]
//   zoxpack extract PACK [--to DIR] [NAME]...
//   zoxpack attach ENGINE PROGRAM [--zip ZIP] -o OUT
//   zoxpack signature PROG
//
// A packfile belongs to the programs whose signatures it carries (up to
// three); the engine computes the same signature with pack_signature.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/cli.h"
#include "files/packfile.h"
#include "files/wholefile.h"
#include "vm/bytes.h"
#include "vm/trailer.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char USAGE[] =
    "usage: zoxpack create PACK --program PROG [--program PROG]... FILE...\n"
    "       zoxpack list PACK [--program PROG]\n"
    "       zoxpack extract PACK [--to DIR] [NAME]...\n"
    "       zoxpack attach ENGINE PROGRAM [--zip ZIP] -o OUT\n"
    "       zoxpack signature PROG\n"
    "       zoxpack --help | --version\n";

// Exit status 2 for bad usage; fail gives 1.
int usage() {
  fputs(USAGE, stderr);
  return 2;
}

// Every engine file starts its banner with these words.
constexpr char ENGINE_MARK[] = "ZOXPLAY Run time library";

// Requires the ELF magic at the start and the banner text anywhere in the file. The - 1 leaves the
// terminating zero out of the match.
bool is_engine(const Bytes &e) {
  static const uint8_t elf[4] = {0x7F, 'E', 'L', 'F'};
  if (e.size() < 4 || memcmp(e.data(), elf, 4) != 0) return false;
  return memmem(e.data(), e.size(), ENGINE_MARK, sizeof ENGINE_MARK - 1) != nullptr;
}

int fail(const std::string &message) {
  fprintf(stderr, "zoxpack: %s\n", message.c_str());
  return 1;
}



// The signature of a program file, standalone or appended to an engine.
bool program_signature(const std::string &path, uint32_t *sig, std::string &error) {
  // With a trailer, the program is the slice of the file the trailer points to; without one, the
  // whole file is the program.
  Bytes f;
  if (!read_whole_file(path, f, &error)) return false;
  size_t start = 0, len = f.size();
  GameTrailer t;
  TrailerKind kind = parse_trailer_of(f, &t);
  // A trailer whose fields point outside the file is refused rather than read.
  if (kind == TRAILER_OUTSIDE) return error = path + ": damaged trailer", false;
  if (kind == TRAILER_FOUND) {
    start = (size_t)t.program_start;
    len = start + t.program;
  }
  // At least 3 bytes are needed to reach the code byte at offset 2.
  if (len - start < 3) return error = path + ": not a program file", false;
  // The byte at offset 2 picks where the nine 32-bit header words start. Any other value means the
  // file is not a program.
  uint8_t code = f[start + 2];
  size_t h = code == 0x6a ? 602 : code == 0x90 ? 11984 : 0;
  if (!h) return error = path + ": not a program file (code byte)", false;
  if (len - start < h + 40) return error = path + ": program file cut short", false;
  int32_t header[9];
  // The signature comes from these nine words only, so a program gives the same signature
  // standalone or attached to an engine.
  for (int i = 0; i < 9; i++) header[i] = (int32_t)get_u32(&f[start + h + 4 * i]);
  *sig = pack_signature(header);
  return true;
}

// One directory entry: the name, the byte offset of its compressed data in the pack, the
// compressed length and the original length.
struct Entry {
  std::string name;
  uint32_t offset, compressed, size;
};

// Header: magic (7 bytes), one byte, three signatures at 8, 12 and 16, and the entry count at 20,
// followed by fixed-size entries. Only the directory's size is checked here; data ranges are
// checked when an entry is inflated.
bool read_pack(const Bytes &p, uint32_t sigs[3], std::vector<Entry> &entries, std::string &error) {
  if (p.size() < (size_t)PACK_HEADER_BYTES || memcmp(p.data(), PACK_MAGIC, 7) != 0)
    return error = "not a packfile", false;
  for (int i = 0; i < 3; i++) sigs[i] = get_u32(&p[8 + 4 * i]);
  uint32_t count = get_u32(&p[20]);
  // The 64-bit product keeps a huge count from wrapping. The header size was checked above, so the
  // subtraction cannot underflow.
  if ((uint64_t)count * PACK_ENTRY_BYTES > p.size() - PACK_HEADER_BYTES) return error = "directory cut short", false;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t *r = &p[PACK_HEADER_BYTES + (size_t)i * PACK_ENTRY_BYTES];
    Entry en;
    // A name fills at most PACK_NAME_BYTES and need not end in a zero byte. An empty name marks a
    // deleted entry.
    en.name.assign(reinterpret_cast<const char *>(r), strnlen(reinterpret_cast<const char *>(r), PACK_NAME_BYTES));
    en.offset = get_u32(r + 16);
    en.compressed = get_u32(r + 20);
    en.size = get_u32(r + 24);
    entries.push_back(en);
  }
  return true;
}

// Fails when the data range runs past the pack, when zlib reports an error, or when the inflated
// size differs from the stored size.
bool inflate_entry(const Bytes &p, const Entry &en, Bytes &out) {
  if ((uint64_t)en.offset + en.compressed > p.size()) return false;
  out.assign(en.size, 0);
  uLongf n = en.size;
  return uncompress(out.data(), &n, &p[en.offset], en.compressed) == Z_OK && n == en.size;
}

// Arguments other than --program PROG are files to pack, and the entries follow their order.
int create(int argc, char **argv) {
  if (argc < 3) return usage();
  std::string out = argv[2];
  std::vector<uint32_t> sigs;
  std::vector<std::string> files;
  for (int i = 3; i < argc; i++) {
    if (!strcmp(argv[i], "--program") && i + 1 < argc) {
      uint32_t s;
      std::string error;
      if (!program_signature(argv[++i], &s, error)) return fail(error);
      sigs.push_back(s);
    } else {
      files.push_back(argv[i]);
    }
  }
  // Takes one to three programs. Fewer than three are padded with the first signature, so one
  // program with signature S is stored as S, S, S.
  if (sigs.empty() || sigs.size() > 3) return fail("give one to three --program files");
  std::vector<std::string> inputs(files);
  // Program paths are gathered again from argv, so they too are protected from being overwritten
  // by the output.
  for (int i = 3; i + 1 < argc; i++)
    if (!strcmp(argv[i], "--program")) inputs.push_back(argv[i + 1]);
  std::string clash = output_is_input(out, inputs);
  if (!clash.empty()) return fail(clash);
  if (files.empty()) return fail("no files to pack");
  while (sigs.size() < 3) sigs.push_back(sigs[0]);

  std::vector<std::string> names;
  std::vector<Bytes> blobs;
  std::vector<uint32_t> sizes;
  for (const std::string &path : files) {
    char name[PACK_NAME_BYTES];
    // pack_entry_name gives the stored form of the name, and duplicates are judged on that form.
    // So two paths with the same base name clash.
    if (!pack_entry_name(path.c_str(), name)) return fail(path + ": the name (base and extension) must be 1..15 characters");
    for (const std::string &n : names)
      if (n == name) return fail(path + ": a file named " + n + " is already packed");
    Bytes data;
    std::string error;
    if (!read_whole_file(path, data, &error)) return fail(error);
    // compressBound gives the worst-case size. The buffer is then shrunk to what compress2 used at
    // level 9, zlib's strongest.
    uLongf n = compressBound(data.size());
    Bytes z(n);
    if (compress2(z.data(), &n, data.data(), data.size(), 9) != Z_OK) return fail("cannot compress " + path);
    z.resize(n);
    names.push_back(name);
    blobs.push_back(z);
    sizes.push_back((uint32_t)data.size());
  }
  Bytes pack(PACK_MAGIC, PACK_MAGIC + 7);
  pack.push_back(1);
  for (uint32_t s : sigs) append_u32(pack, s);
  append_u32(pack, (uint32_t)names.size());
  // Data starts right after the header and directory. For example, with 2 entries the first blob
  // sits at PACK_HEADER_BYTES + 2 * PACK_ENTRY_BYTES, and each later blob follows the previous
  // one.
  uint64_t offset = PACK_HEADER_BYTES + (uint64_t)PACK_ENTRY_BYTES * names.size();
  for (size_t i = 0; i < names.size(); i++) {
    std::string padded = names[i];
    padded.resize(PACK_NAME_BYTES, '\0');
    pack.insert(pack.end(), padded.begin(), padded.end());
    append_u32(pack, (uint32_t)offset);
    append_u32(pack, (uint32_t)blobs[i].size());
    append_u32(pack, sizes[i]);
    offset += blobs[i].size();
  }
  // After the loop, offset is the full pack size, so the limit is enforced before anything is
  // written. Offsets are stored in 32 bits.
  if (offset > 0x7FFFFFFF) return fail("the packfile would exceed 2 GiB");
  for (const Bytes &b : blobs) pack.insert(pack.end(), b.begin(), b.end());
  std::string error;
  if (!write_whole_file(out, pack, &error)) return fail(error);
  return 0;
}

int list(int argc, char **argv) {
  if (argc < 3) return usage();
  Bytes p;
  std::string error;
  if (!read_whole_file(argv[2], p, &error)) return fail(error);
  uint32_t sigs[3];
  std::vector<Entry> entries;
  if (!read_pack(p, sigs, entries, error)) return fail(std::string(argv[2]) + ": " + error);
  printf("signatures %08x %08x %08x\n", sigs[0], sigs[1], sigs[2]);
  // --program is only looked at as the third argument. The program belongs to the pack when its
  // signature equals any of the three.
  if (argc >= 5 && !strcmp(argv[3], "--program")) {
    uint32_t s;
    if (!program_signature(argv[4], &s, error)) return fail(error);
    bool ours = s == sigs[0] || s == sigs[1] || s == sigs[2];
    printf("%s %s (signature %08x)\n", ours ? "belongs to" : "does not belong to", argv[4], s);
  }
  for (const Entry &en : entries) {
    if (en.name.empty())
      printf("  (deleted)        %10u bytes\n", en.size);
    else
      printf("  %-16s %10u bytes, %u packed\n", en.name.c_str(), en.size, en.compressed);
  }
  return 0;
}

// Names given are first turned into stored form, so they compare equal to directory names. With no
// names, every entry is extracted.
int extract(int argc, char **argv) {
  if (argc < 3) return usage();
  std::string to = ".";
  std::vector<std::string> wanted;
  for (int i = 3; i < argc; i++) {
    if (!strcmp(argv[i], "--to") && i + 1 < argc) {
      to = argv[++i];
    } else {
      char name[PACK_NAME_BYTES];
      if (!pack_entry_name(argv[i], name)) return fail(std::string(argv[i]) + ": no such entry");
      wanted.push_back(name);
    }
  }
  Bytes p;
  std::string error;
  if (!read_whole_file(argv[2], p, &error)) return fail(error);
  uint32_t sigs[3];
  std::vector<Entry> entries;
  if (!read_pack(p, sigs, entries, error)) return fail(std::string(argv[2]) + ": " + error);
  int status = 0;
  // A missing name sets status 1, but extraction of the other entries goes on.
  for (const std::string &w : wanted) {
    bool found = false;
    for (const Entry &en : entries) found = found || en.name == w;
    if (!found) status = fail(w + ": no such entry");
  }
  // Deleted entries, which have empty names, are skipped silently.
  for (const Entry &en : entries) {
    if (en.name.empty()) continue;
    // Entry names are bare file names; anything else would write elsewhere.
    if (en.name.find('/') != std::string::npos || en.name == "." || en.name == "..") {
      status = fail(en.name + ": not a plain file name, skipped");
      continue;
    }
    if (!wanted.empty()) {
      bool asked = false;
      for (const std::string &w : wanted) asked = asked || w == en.name;
      if (!asked) continue;
    }
    Bytes data;
    // A damaged entry is reported and skipped. The loop goes on, and status ends as 1 if any entry
    // failed.
    if (!inflate_entry(p, en, data)) {
      status = fail(en.name + ": damaged entry");
      continue;
    }
    // Each target under the --to directory is checked against the pack itself before it is
    // written.
    std::string target = to + "/" + en.name, clash = output_is_input(target, {argv[2]});
    if (!clash.empty() || !write_whole_file(target, data, &error)) status = fail(clash.empty() ? error : clash);
  }
  return status;
}

// Builds a one-file game: the engine followed by the program and an optional zip, joined by
// append_game.
int attach(int argc, char **argv) {
  if (argc < 4) return usage();
  std::string engine = argv[2], program = argv[3], zip, out;
  for (int i = 4; i < argc; i++) {
    if (!strcmp(argv[i], "--zip") && i + 1 < argc) zip = argv[++i];
    else if (!strcmp(argv[i], "-o") && i + 1 < argc) out = argv[++i];
    else return usage();
  }
  if (out.empty()) return usage();
  std::string error = output_is_input(out, {engine, program, zip});
  if (!error.empty()) return fail(error);
  Bytes e, prog, z;
  if (!read_whole_file(engine, e, &error)) return fail(error);
  // The engine must be the bare player: ELF with the banner and no trailer yet. So a game is never
  // built on top of another game.
  if (!is_engine(e)) return fail(engine + ": not a zoxplay engine (give the zoxplay program itself)");
  GameTrailer t;
  if (parse_trailer_of(e, &t) != TRAILER_NONE) return fail(engine + " already carries a program");
  uint32_t sig;
  // The signature check refuses a file that is not a program before its bytes are read for the
  // game.
  if (!program_signature(program, &sig, error)) return fail(error);
  if (!read_whole_file(program, prog, &error)) return fail(error);
  if (!zip.empty()) {
    if (!read_whole_file(zip, z, &error)) return fail(error);
    // 22 bytes is the size of a zip's end-of-central-directory record, the smallest possible
    // archive. The file must also start with "PK".
    if (z.size() < 22 || z[0] != 'P' || z[1] != 'K') return fail(zip + ": not a zip archive");
  }
  // Summed in 64 bits before building, since the sizes together could exceed 32 bits.
  if ((uint64_t)e.size() + prog.size() + z.size() + 10 > 0x7FFFFFFF) return fail("the game would exceed 2 GiB");
  if (!write_whole_file(out, append_game(e, prog, z), &error, true)) return fail(error);
  return 0;
}

int signature(int argc, char **argv) {
  if (argc != 3) return usage();
  uint32_t s;
  std::string error;
  if (!program_signature(argv[2], &s, error)) return fail(error);
  // Eight hex digits, the same form that list prints.
  printf("%08x\n", s);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  // A non-negative result means --help or --version was handled, and it is the exit status.
  int info = tool_info(argc, argv, "zoxpack", USAGE);
  if (info >= 0) return info;
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "create") return create(argc, argv);
  if (cmd == "list") return list(argc, argv);
  if (cmd == "extract") return extract(argc, argv);
  if (cmd == "attach") return attach(argc, argv);
  if (cmd == "signature") return signature(argc, argv);
  return usage();
}
