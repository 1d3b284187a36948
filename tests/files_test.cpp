// Resource lookup: the name variants, packfiles, and the zip archive beside
// the engine or appended to it.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "files/archive.h"
#include "files/lookup.h"
#include "files/packfile.h"
#include "files/safe_write.h"
#include "support/run.h"
#include "support/vm_fixture.h"
#include "vm/mem.h"

namespace {

// One packed entry: make_pack pads or cuts the name to a fixed PACK_NAME_BYTES field and
// compresses the data.
struct PackItem {
  std::string name;  // as stored (upper case); "" for a deleted entry
  std::string data;
};

// A packfile with the given signatures, entries compressed with zlib.
std::string make_pack(const std::vector<PackItem> &items, uint32_t s1, uint32_t s2 = 0, uint32_t s3 = 0) {
  // The header is 7 magic bytes, a version byte, three signature words and the entry count:
  // 7+1+4*4 = 24 bytes. DamagedPackfiles relies on this, with the count at offset 20 and the first
  // entry at 24.
  std::string head(reinterpret_cast<const char *>(PACK_MAGIC), 7);
  head += '\x01';
  head += le32(s1) + le32(s2) + le32(s3) + le32((uint32_t)items.size());
  std::string dir, blobs;
  // Blobs follow the whole directory, so each offset is absolute. For one item with 28-byte
  // entries (16-byte name plus three words, as the damage cases assume), the first blob starts at
  // 24+28 = 52.
  size_t data_start = head.size() + PACK_ENTRY_BYTES * items.size();
  for (const PackItem &it : items) {
    // compressBound is the worst-case output size, so compress has room; compress lowers n to the
    // real size, and the resize keeps only that.
    uLongf n = compressBound(it.data.size());
    std::string z(n, 0);
    compress(reinterpret_cast<Bytef *>(&z[0]), &n, reinterpret_cast<const Bytef *>(it.data.data()),
             it.data.size());
    z.resize(n);
    std::string name = it.name;
    name.resize(PACK_NAME_BYTES, '\0');
    // Per entry: name, absolute offset, compressed size, then uncompressed size, each word
    // little-endian.
    dir += name + le32((uint32_t)(data_start + blobs.size())) + le32((uint32_t)z.size()) +
           le32((uint32_t)it.data.size());
    blobs += z;
  }
  return head + dir + blobs;
}

// Reads a whole stream and closes it.
std::string slurp(FILE *f) {
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

// Each test runs with a fresh temporary directory as the working directory, because every lookup
// uses relative names. mem[0..8] is filled with fixed values, so pack_signature gives a repeatable
// result within a test.
class Files : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    // The old directory is restored in TearDown; otherwise later tests would run inside this
    // test's scratch directory.
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    dir = temp_dir();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    for (int i = 0; i < 9; i++) mem[i] = 1000 + 17 * i;
    // Clears any packfile, appended-archive start and engine path left by an earlier test, so
    // lookups see only this test's files.
    packfile_reset();
    datastartpos = 0;
    exebin[0] = 0;
  }
  void TearDown() override {
    packfile_reset();
    datastartpos = 0;
    if (chdir(old_cwd) != 0) ADD_FAILURE() << "cannot return to " << old_cwd;
    VmFixture::TearDown();
  }
  void mkdirs(const std::string &path) { ASSERT_EQ(run_command(dir, "mkdir -p " + path).status, 0); }
  // Parent directories are created first, and only when the path has a slash.
  void put(const std::string &path, const std::string &text) {
    std::string::size_type slash = path.rfind('/');
    if (slash != std::string::npos) mkdirs(path.substr(0, slash));
    write_file(dir, path, text);
  }
  // Opens a name the way a loader does and returns the contents ("" = none).
  std::string open_named(const std::string &name) {
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back(0);
    FILE *f = zox_open_file(buf.data());
    return f ? slurp(f) : "";
  }
  uint32_t signature() { return pack_signature(mem); }

  char old_cwd[4097];
  std::string dir;
};

TEST(NameVariants, WorkedExampleOrder) {
  char out[NAME_VARIANTS][FULL_MAX + 1];
  name_variants("gfx/hero.fpg", out);
  // Only the extension directory and the upper-case forms differ; the base name and the
  // extension-directory base name each appear twice.
  const char *expected[] = {"gfx/hero.fpg", "fpg/gfx/hero.fpg", "FPG/GFX/HERO.FPG", "hero.fpg",
                            "HERO.FPG",     "hero.fpg",         "fpg/hero.fpg",     "fpg/hero.fpg"};
  for (int i = 0; i < NAME_VARIANTS; i++) EXPECT_STREQ(out[i], expected[i]) << "variant " << i;

  name_variants("intro", out);
  // With no extension, the extension-directory variants fall back to the bare name, so only
  // indices 2 and 4 differ, in upper case.
  for (int i = 0; i < NAME_VARIANTS; i++)
    EXPECT_STREQ(out[i], i == 2 || i == 4 ? "INTRO" : "intro") << "variant " << i;

  // A name starting with "/" gets its extension directory without a second slash.
  name_variants("/abs/x.map", out);
  EXPECT_STREQ(out[1], "map/abs/x.map");
}

TEST_F(Files, BackslashesChangeInTheProgramStringAndVariantsAreTriedInOrder) {
  put("FPG/GFX/HERO.FPG", "upper");
  int32_t s = put_literal(3000, "gfx\\hero.fpg");
  char name[FULL_MAX + 1];
  ASSERT_TRUE(program_name(s, name, sizeof name));
  // program_name rewrites the backslash in VM memory as well as in the copy it returns.
  EXPECT_EQ(string_at(s), "gfx/hero.fpg");
  FILE *f = zox_open_file(name);
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(full, "FPG/GFX/HERO.FPG");
  EXPECT_EQ(slurp(f), "upper");

  // The upper-case base name (variant 5) comes before the extension
  // directory (variant 7).
  put("fpg/hero.fpg", "in fpg dir");
  // None of the earlier variants of other/hero.fpg exist yet, so the fpg/ directory copy is
  // opened.
  EXPECT_EQ(open_named("other/hero.fpg"), "in fpg dir");
  put("HERO.FPG", "upper base");
  EXPECT_EQ(open_named("other/hero.fpg"), "upper base");
  EXPECT_STREQ(full, "HERO.FPG");
}

TEST_F(Files, NotFoundAndOverlongNames) {
  EXPECT_EQ(open_named("nothing.fpg"), "");
  EXPECT_STREQ(full, "");
  put("a.fpg", "x");
  // FULL_MAX-5+6 = FULL_MAX+1 characters, one over the limit, so nothing opens even though a.fpg
  // exists.
  std::string longname = std::string(FULL_MAX - 5, 'd') + "/a.fpg";  // 145 characters
  EXPECT_EQ(open_named(longname), "");
  EXPECT_EQ(open_named(std::string(5000, 'x')), "");
  char name[FULL_MAX + 1];
  int32_t s = put_literal(3000, std::string(400, 'y'));
  // A 400-character program string is refused, and the output buffer is left empty.
  EXPECT_FALSE(program_name(s, name, sizeof name));
  EXPECT_STREQ(name, "");
}

TEST_F(Files, PackfileEntriesAnswerAnyCaseAndDirectory) {
  // The matching signature sits in the second slot here; other tests use the first and third.
  // npackfiles counts entries, not files.
  put("game.dat", make_pack({{"HERO.FPG", "packed hero"}, {"INTRO", "packed intro"}}, 7, signature()));
  busca_packfile();
  ASSERT_EQ(npackfiles, 2);
  EXPECT_STREQ(packfile, "game.dat");
  // Lookup ignores case and any directory part, with either separator.
  for (const char *n : {"hero.fpg", "Hero.Fpg", "data/hero.fpg", "data\\HERO.fpg"}) {
    char name[64];
    strcpy(name, n);
    int32_t len = read_packfile(name);
    ASSERT_EQ(len, 11) << n;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(packptr), 11), "packed hero");
  }
  char intro[] = "intro";
  EXPECT_EQ(read_packfile(intro), 12);
  char other[] = "villain.fpg";
  EXPECT_EQ(read_packfile(other), -1);
}

TEST_F(Files, DeletedEntryFallsBackToDisk) {
  std::string pack = make_pack({{"HERO.FPG", "packed hero"}}, signature());
  put("game.dat", pack);
  put("hero.fpg", "disk hero");
  busca_packfile();
  char name[] = "hero.fpg";
  uint8_t *data = nullptr;
  size_t len = 0;
  // A live pack entry is preferred over the file on disk. The returned buffer belongs to the
  // caller and is freed with free.
  ASSERT_EQ(read_resource(name, &data, &len), RES_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(data), len), "packed hero");
  free(data);

  // packfile_del only zeroes the first byte of the entry's stored name (offset 24), so every other
  // byte of the file stays the same.
  packfile_del("HERO.fpg");
  ASSERT_EQ(read_resource(name, &data, &len), RES_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(data), len), "disk hero");
  free(data);
  // Only the name's first byte changed in the file.
  std::string after = read_file(dir + "/game.dat");
  ASSERT_EQ(after.size(), pack.size());
  EXPECT_EQ(after[24], 0);
  after[24] = 'H';
  EXPECT_EQ(after, pack);
  // A later start sees the entry deleted too.
  busca_packfile();
  EXPECT_EQ(read_packfile(name), -1);
}

TEST_F(Files, ForeignPackfilesAreSkippedInAlphabeticalOrder) {
  // Neither signature+1 nor signature^1 equals the signature, so a.dat is skipped. The search
  // stops at b.pak and never reaches c.dat.
  put("a.dat", make_pack({{"X.PAL", "foreign"}}, signature() + 1, signature() ^ 1));
  put("b.pak", make_pack({{"X.PAL", "ours"}}, 0, 0, signature()));
  put("c.dat", make_pack({{"X.PAL", "later"}}, signature()));
  mkdirs("d.dat");  // a directory is not a candidate
  busca_packfile();
  EXPECT_STREQ(packfile, "b.pak");
  char name[] = "x.pal";
  ASSERT_EQ(read_packfile(name), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(packptr), 4), "ours");
}

TEST_F(Files, DamagedPackfiles) {
  uint32_t sig = signature();
  std::string good = make_pack({{"A.MAP", std::string(1000, 'a')}}, sig);

  struct Case {
    const char *what;
    std::string bytes;
    int32_t found_entries;  // npackfiles after the search
    int32_t read;           // read_packfile("a.map") when found
  };
  // Damage to the header or directory rejects the whole file (0 entries). Damage to one entry's
  // data makes the read return -2. A name with no terminator simply fails to match (-1).
  std::string huge_count = good;
  huge_count.replace(20, 4, le32(0x7FFFFFFF));
  // 34 bytes: the header plus 10 bytes of a 28-byte entry.
  std::string short_dir = good.substr(0, 24 + 10);
  std::string past_end = good;
  past_end.replace(24 + 16, 4, le32(0x7FFFFFF0));
  std::string bad_stream = good;
  // Byte 3 of the compressed blob, past the 2-byte zlib header, lies in the deflate data.
  bad_stream[24 + 28 + 3] ^= 0x55;
  std::string wrong_size = good;
  // 999 against the real 1000 bytes inflated.
  wrong_size.replace(24 + 24, 4, le32(999));
  std::string absurd_size = good;
  absurd_size.replace(24 + 24, 4, le32(0x7FFFFFFF));
  std::string unterminated = good;
  unterminated.replace(24, 16, "ABCDEFGHIJKLMNOP");
  std::vector<Case> cases = {
      {"count far beyond the file", huge_count, 0, 0},
      {"directory cut short", short_dir, 0, 0},
      {"zero entries", good.substr(0, 20) + le32(0), 0, 0},
      {"data offset past the end", past_end, 1, -2},
      {"stream that does not inflate", bad_stream, 1, -2},
      {"stated size differs", wrong_size, 1, -2},
      {"absurd stated size", absurd_size, 1, -2},
      {"name filling all 16 bytes", unterminated, 1, -1},
  };
  for (const Case &c : cases) {
    put("p.dat", c.bytes);
    busca_packfile();
    EXPECT_EQ(npackfiles, c.found_entries) << c.what;
    if (npackfiles) {
      char name[] = "a.map";
      EXPECT_EQ(read_packfile(name), c.read) << c.what;
    }
    // Neither the search nor a failed read may write to the packfile.
    EXPECT_EQ(read_file(dir + "/p.dat"), c.bytes) << c.what << ": the file changed";
  }
}

class Archive : public Files {
 protected:
  // Makes a zip with the standard tool from files laid out in a scratch tree.
  std::string make_zip(const std::vector<std::pair<std::string, std::string>> &members) {
    std::string tree = temp_dir();
    std::string names;
    for (auto &m : members) {
      std::string::size_type slash = m.first.rfind('/');
      if (slash != std::string::npos) run_command(tree, "mkdir -p " + m.first.substr(0, slash));
      write_file(tree, m.first, m.second);
      names += " " + shell_quote(m.first);
    }
    EXPECT_EQ(run_command(tree, "zip -q -9 -X out.zip" + names).status, 0);
    return read_file(tree + "/out.zip");
  }
  // The 3003-byte member is large enough to be deflated. The names differ from the lookups in case
  // and directory.
  std::vector<std::pair<std::string, std::string>> members() {
    return {{"Hero.FPG", std::string(3000, 'h') + "end"}, {"map/level1.map", "level one"},
            {"intro", "intro data"}};
  }
  void expect_members_found() {
    EXPECT_EQ(open_named("gfx\\hero.fpg"), std::string(3000, 'h') + "end");
    EXPECT_EQ(open_named("LEVEL1.MAP"), "level one");
    EXPECT_EQ(open_named("intro"), "intro data");
    EXPECT_EQ(open_named("missing.pcx"), "");
  }
};

TEST_F(Archive, MembersFoundInDataZoxBesideTheEngine) {
  put("data.zox", make_zip(members()));
  expect_members_found();
}

TEST_F(Archive, MembersFoundInAnArchiveAppendedToTheEngine) {
  // engine bytes and a program, the archive, then the 10-byte trailer.
  std::string front = std::string(5000, '\x7f') + "PK\x05\x06 not an archive" + std::string(333, 'p');
  std::string zip = make_zip(members());
  std::string trailer = le32(333) + le32((uint32_t)zip.size()) + "QZ";
  std::string path = write_file(dir, "game", front + zip + trailer);
  // datastartpos marks where the zip begins inside the file that exebin names.
  datastartpos = (int32_t)front.size();
  snprintf(exebin, sizeof exebin, "%s", path.c_str());
  expect_members_found();
  // A data.zox beside it is not consulted while an archive is appended.
  put("data.zox", make_zip({{"only.pal", "beside"}}));
  EXPECT_EQ(open_named("only.pal"), "");
}

TEST_F(Archive, DamagedArchivesFindNothing) {
  std::string zip = make_zip(members());
  std::string flipped = zip;
  // The deflated data of the first member: its CRC check fails.
  flipped[30 + 8 + 5] ^= 0x20;
  // Half an archive has no central directory. "PK" and an empty file are too short for any
  // structure.
  for (const std::string &bytes : {zip.substr(0, zip.size() / 2), flipped, std::string("PK"), std::string()}) {
    put("data.zox", bytes);
    EXPECT_EQ(open_named("hero.fpg"), "");
  }
  // An appended archive whose recorded start lies beyond the file.
  std::string path = write_file(dir, "game", "short");
  // 1<<20 = 1048576, far past the 5-byte file.
  datastartpos = 1 << 20;
  snprintf(exebin, sizeof exebin, "%s", path.c_str());
  EXPECT_EQ(open_named("hero.fpg"), "");
}

TEST_F(Files, SaveFilesGoToTheExtensionDirectoryWhenItExists) {
  put("game.dat", make_pack({{"GAME.SAV", "old"}}, signature()));
  busca_packfile();
  char name[] = "saves\\game.sav";
  SafeFile sf;
  ASSERT_TRUE(open_save_file(name, &sf));
  ASSERT_TRUE(safe_put(&sf, "new", 3));
  ASSERT_TRUE(safe_commit(&sf));
  // With no sav directory, the directory part "saves" is dropped and the save lands in the working
  // directory.
  EXPECT_STREQ(full, "game.sav");
  EXPECT_EQ(read_file("game.sav"), "new");
  EXPECT_STREQ(name, "saves/game.sav");
  char again[] = "game.sav";
  EXPECT_EQ(read_packfile(again), -1);  // the packed copy no longer hides it

  mkdirs("sav");
  ASSERT_TRUE(open_save_file(again, &sf));
  ASSERT_TRUE(safe_commit(&sf));
  EXPECT_STREQ(full, "sav/game.sav");
  // Committing without any safe_put leaves an empty file.
  EXPECT_EQ(read_file("sav/game.sav"), "");
}

}  // namespace
