// The program's own files: handles, directory listings, file information,
// directories, remove, and saved games.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "files/userfiles.h"
#include "support/resource_fixture.h"
#include "support/run.h"
#include "vm/builtins.h"
#include "vm/interp.h"
#include "vm/mem.h"

namespace {

bool exists(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

class UserFiles : public ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    // A unit of four bytes makes every fread, fwrite, ftell, filelength, save and load count in
    // words unless a test changes it: three units read twelve bytes.
    mem[W_FILE_UNIT_SIZE] = 4;
  }
  void TearDown() override {
    // The table is reset before the base teardown; every test that opens files expects an empty
    // table, with handle 1 as its first open.
    tabfiles_reset();
    ResourceFixture::TearDown();
  }
  // The file name and mode go in as name words; the answer is the handle, or 0 when nothing could
  // be opened.
  int32_t open(const std::string &file, const std::string &mode) { return call(bi_fopen, {name(file), name(mode)}); }
  // Byte view of program memory: word w starts at byte 4 * w of memb, so this reads n raw bytes
  // from there.
  std::string bytes_at(int32_t word, size_t n) { return std::string(reinterpret_cast<char *>(memb + 4 * word), n); }
  // Copies raw bytes into memory at word's byte address with no bounds check, so callers keep
  // within memory.
  void put_bytes(int32_t word, const std::string &s) { memcpy(memb + 4 * word, s.data(), s.size()); }
  // The names get_dirinfo listed, through its name words.
  std::vector<std::string> listed() {
    // dirinfo[0] holds the count of names, and dirinfo[1 + i] the word address of the i-th name's
    // text.
    std::vector<std::string> out;
    for (int i = 0; i < dirinfo[0]; i++) out.push_back(string_at(dirinfo[1 + i]));
    return out;
  }
  std::string fileinfo_text(int word) { return string_at(W_FILEINFO + word); }
  // Runs a built-in with any number of arguments: they are pushed from pila[1] upward, the code is
  // put at kCodeWord and ip points there. sp is zeroed before and after, so a case left half done
  // or an answer left on the stack cannot reach the next case.
  void call_list(Builtin code, const std::vector<int32_t> &args) {
    sp = 0;
    for (int32_t a : args) pila[++sp] = a;
    mem[kCodeWord] = code;
    ip = kCodeWord;
    function();
    sp = 0;
  }
};

// ---------------------------------------------------------------------------
// Handles

TEST_F(UserFiles, HandlesAreTheLowestFreeOddNumbers) {
  // Handles are odd: 1 and 3 here; closing 1 frees it, so the next open reuses 1 before trying 5.
  write_file(dir, "a.txt", "abc");
  EXPECT_EQ(open("a.txt", "r"), 1);
  EXPECT_EQ(open("a.txt", "r"), 3);
  EXPECT_EQ(call(bi_fclose, {1}), 1);
  EXPECT_EQ(open("a.txt", "r"), 1);
  EXPECT_EQ(open("nowhere.txt", "r"), 0);
  // "r+" does not create a file, so a missing name fails here as it does with "r".
  EXPECT_EQ(open("nowhere.txt", "r+"), 0);
}

TEST_F(UserFiles, OpenTriesTheExtensionDirectoryAndTheLastPartWithoutCaseVariants) {
  mkdir("dat", 0777);
  write_file(dir, "dat/level.dat", "L");
  write_file(dir, "score.txt", "S");
  write_file(dir, "UPPER.TXT", "U");
  // Not in the current directory, so the name is looked for in a directory named after its
  // extension.
  int32_t h = open("level.dat", "r");  // dat/level.dat
  ASSERT_EQ(h, 1);
  EXPECT_EQ(call(bi_fread, {5000, 1, h}), 1);
  EXPECT_EQ(bytes_at(5000, 1), "L");
  // The directory part is dropped and the last part is found in the current directory.
  EXPECT_EQ(open("somewhere/score.txt", "r"), 3);  // score.txt
  // Only UPPER.TXT exists on disk; a name differing only in case is not found.
  EXPECT_EQ(open("upper.txt", "r"), 0);
}

TEST_F(UserFiles, BadModeCharactersAreError166) {
  write_file(dir, "a.txt", "abc");
  // The C library would accept both modes; this check rejects any mode text outside its own set.
  EXPECT_EQ(error_of([&] { open("a.txt", "rt"); }), 166);
  EXPECT_EQ(error_of([&] { open("a.txt", "rb"); }), 166);
  // Ignored, the mode is still tried as it is (the C library reads "rt" as "r").
  EXPECT_EQ(ignoring(166, bi_fopen, {name("a.txt"), name("rt")}), 1);
  // With the error ignored the C library still refuses "x", so the answer is 0.
  EXPECT_EQ(ignoring(166, bi_fopen, {name("a.txt"), name("x")}), 0);
}

TEST_F(UserFiles, ThirtyThreeOpenFilesAreError169) {
  write_file(dir, "a.txt", "abc");
  // Each successful open takes the next odd handle, from 1 up to 2 * MAX_FILES - 1; one more open
  // finds no free slot.
  for (int i = 0; i < MAX_FILES; i++) ASSERT_EQ(open("a.txt", "r"), 2 * i + 1);
  EXPECT_EQ(error_of([&] { open("a.txt", "r"); }), 169);
  EXPECT_EQ(ignoring(169, bi_fopen, {name("a.txt"), name("r")}), 0);
}

TEST_F(UserFiles, BadHandlesAreError170) {
  write_file(dir, "a.txt", "abc");
  open("a.txt", "r");
  struct Case {
    Builtin code;
    std::vector<int32_t> args;
  };
  // Handle 3 was never opened, 0 and 2 are not odd handles, and -1, 63 and 65 are not open either;
  // each of read, write, seek, tell and length rejects them with 170. fread and fwrite take
  // buffer, count, handle; fseek takes the handle first.
  const Case cases[] = {{bi_fclose, {3}},          {bi_fread, {5000, 1, 3}}, {bi_fread, {5000, 1, 0}},
                        {bi_fwrite, {5000, 1, 2}}, {bi_fseek, {65, 0, 0}},   {bi_ftell, {-1}},
                        {bi_filelength, {63}}};
  for (const Case &c : cases) {
    EXPECT_EQ(error_of([&] { call_list(c.code, c.args); }),
              170)
        << "code " << c.code;
  }
  // fclose of a value that is not a handle at all answers 0 without an error.
  EXPECT_EQ(call(bi_fclose, {2}), 0);
  // 2 and 99 return 0 and raise nothing, while the never-opened odd handle 3 in the list above
  // raises 170.
  EXPECT_EQ(call(bi_fclose, {99}), 0);
}

TEST_F(UserFiles, ReadingAPartialLastUnitZeroesTheRest) {
  write_file(dir, "ten.bin", "0123456789");
  int32_t h = open("ten.bin", "r");
  // Sixteen 'x' bytes mark what the read must leave alone.
  put_bytes(5000, std::string(16, 'x'));
  // Three units are twelve bytes, but the file has ten. Bytes 10 and 11 become zero, and bytes 12
  // to 15 keep their 'x'.
  EXPECT_EQ(call(bi_fread, {5000, 3, h}), 1);
  EXPECT_EQ(bytes_at(5000, 16), std::string("0123456789\0\0xxxx", 16));
  // Ten bytes read in four-byte units count as three units, so the position and the length both
  // round up.
  EXPECT_EQ(call(bi_ftell, {h}), 3);
  EXPECT_EQ(call(bi_filelength, {h}), 3);
  // Seeking to unit 2 from the start puts the file at byte 8, so the next unit read finds "89" and
  // two zero bytes.
  EXPECT_EQ(call(bi_fseek, {h, 2, 0}), 0);  // byte 8
  EXPECT_EQ(call(bi_fread, {5100, 1, h}), 1);
  EXPECT_EQ(bytes_at(5100, 4), std::string("89\0\0", 4));
  // Four units from the start: the fourth is missing altogether.
  call(bi_fseek, {h, 0, 0});
  // Sixteen bytes are wanted; the fourth unit would start at byte 12, past the tenth byte, so
  // error 127 is raised rather than zero filling.
  EXPECT_EQ(error_of([&] { call(bi_fread, {5000, 4, h}); }), 127);
  call(bi_fseek, {h, 0, 0});
  EXPECT_EQ(ignoring(127, bi_fread, {5000, 4, h}), 0);
}

TEST_F(UserFiles, UnitsOfOneAndZeroAndNegativeBecomeBytes) {
  write_file(dir, "ten.bin", "0123456789");
  int32_t h = open("ten.bin", "r");
  for (int32_t unit : {0, -5, 1}) {
    // Units of 0, of a negative size and of 1 all work as single bytes. Each call rewrites the
    // unit word to 1, which the check below sees.
    mem[W_FILE_UNIT_SIZE] = unit;
    call(bi_fseek, {h, 3, 0});
    EXPECT_EQ(call(bi_ftell, {h}), 3);
    // In bytes the ten-byte file is 10 long, with no rounding.
    EXPECT_EQ(call(bi_filelength, {h}), 10);
    EXPECT_EQ(mem[W_FILE_UNIT_SIZE], 1);
  }
  // filelength puts the position back.
  EXPECT_EQ(call(bi_ftell, {h}), 3);
}

TEST_F(UserFiles, WritesReachTheFileAndFcloseZeroClosesEverything) {
  put_bytes(5000, "hello, file!");
  int32_t h = open("out.bin", "w");
  ASSERT_EQ(h, 1);
  // Three units from word 5000 write all twelve bytes of the text.
  EXPECT_EQ(call(bi_fwrite, {5000, 3, h}), 1);
  int32_t h2 = open("two.bin", "w");
  // Word 5001 starts at byte 4 of the text, so two units give its last eight bytes.
  EXPECT_EQ(call(bi_fwrite, {5001, 2, h2}), 1);
  // Handle 0 closes every open file and answers 0; the writes are then on disk for read_file.
  EXPECT_EQ(call(bi_fclose, {0}), 0);
  EXPECT_EQ(read_file(dir + "/out.bin"), "hello, file!");
  EXPECT_EQ(read_file(dir + "/two.bin"), "o, file!");
  // Both earlier handles were closed, so the first free handle is 1 again.
  EXPECT_EQ(open("out.bin", "a"), 1);  // every handle is free again
}

TEST_F(UserFiles, BuffersMustBeOneValidRange) {
  write_file(dir, "long.bin", std::string(64, 'b'));
  // "r+" lets the same handle both read and write each range below.
  int32_t h = open("long.bin", "r+");
  // The block holds four words, which the cases below use as its bounds.
  int32_t block = call(bi_malloc, {4});
  struct Case {
    int32_t buffer, count;
    bool ok;
  };
  const Case cases[] = {
      {5000, 1, true},
      {0, 1, false},                    // word 0 is never data
      {kImemMax - 1, 1, true},          // the last word of the program area
      {kImemMax - 1, 2, false},         // one word past it
      {kImemMax, 0, true},              // the end itself, for nothing
      {block, 4, true},                 // a whole block
      {block, 5, false},                // past its end
      {block + 3, 1, true},
      {5000, -1, false},
      {-7, 1, false},
  };
  for (const Case &c : cases) {
    call(bi_fseek, {h, 0, 0});
    // A bad range makes fread raise 125 and fwrite raise 122; a good one raises nothing.
    EXPECT_EQ(error_of([&] { call(bi_fread, {c.buffer, c.count, h}); }), c.ok ? 0 : 125) << c.buffer << " " << c.count;
    EXPECT_EQ(error_of([&] { call(bi_fwrite, {c.buffer, c.count, h}); }), c.ok ? 0 : 122) << c.buffer << " " << c.count;
  }
  // A byte count that ends in the middle of the word after the area.
  mem[W_FILE_UNIT_SIZE] = 1;
  // Five bytes from the last word of the program area run one byte into the word past it; that
  // byte alone makes the range bad.
  EXPECT_EQ(error_of([&] { call(bi_fread, {kImemMax - 1, 5, h}); }), 125);
  // With the range error ignored, nothing is moved and the answer is 0.
  EXPECT_EQ(ignoring(125, bi_fread, {0, 1, h}), 0);
  EXPECT_EQ(ignoring(122, bi_fwrite, {0, 1, h}), 0);
}

TEST_F(UserFiles, AFullDiskIsAShortWrite) {
  if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // The path is written by put_literal at word 4000 and given to fopen as it stands.
  int32_t h = call(bi_fopen, {put_literal(4000, "/dev/full"), name("w")});
  ASSERT_EQ(h, 1);
  // Larger than the stream's buffer, so the write reaches the device.
  EXPECT_EQ(error_of([&] { call(bi_fwrite, {5000, 40000, h}); }), 124);
  EXPECT_EQ(ignoring(124, bi_fwrite, {5000, 40000, h}), 0);
}

// ---------------------------------------------------------------------------
// Directory listing

TEST_F(UserFiles, ListingsMatchWithoutCaseAndSortByBytes) {
  for (const char *f : {"b.TXT", "a.txt", "Zed.txt", "abcdefghijklmnopqrst.txt", "c.dat", ".hidden.txt",
                        "..odd.txt"})
    write_file(dir, f, "");
  // A directory whose name matches the mask must not appear among files.
  mkdir("x.txt", 0777);
  // Files only; names starting with one dot are hidden; 15 characters kept.
  EXPECT_EQ(call(bi_get_dirinfo, {name("*.TXT"), 0}), 5);
  EXPECT_EQ(dirinfo[0], 5);
  // Matching ignores case, but the sort compares raw bytes: '.' comes before 'Z', and 'Z' before
  // any lower-case letter. The twenty-letter name keeps its first fifteen characters.
  EXPECT_EQ(listed(), (std::vector<std::string>{"..odd.txt", "Zed.txt", "a.txt", "abcdefghijklmno", "b.TXT"}));
  // The name words point at consecutive 16-byte slots.
  int32_t first = (int32_t)((filenames - memb) / 4);
  // Sixteen bytes are four words, so the slot addresses go up by 4.
  for (int i = 0; i < 5; i++) EXPECT_EQ(dirinfo[1 + i], first + 4 * i);
  // The word after the last name is zeroed.
  EXPECT_EQ(dirinfo[6], 0);
  EXPECT_EQ(call(bi_get_dirinfo, {name("?.dat"), 0}), 1);
  EXPECT_EQ(listed(), std::vector<std::string>{"c.dat"});
  // The one-name listing leaves dirinfo[2] zero, not the second name from before.
  EXPECT_EQ(dirinfo[2], 0);  // the earlier listing is cleared
}

TEST_F(UserFiles, DirectoryListingsNeedAStarAndIncludeDotDot) {
  mkdir("sub", 0777);
  mkdir("Other", 0777);
  // ".git" begins with a dot, so it is hidden from the listing.
  mkdir(".git", 0777);
  write_file(dir, "file.txt", "");
  // Type 16 lists directories: "*.none" matches no file, but each visible directory is listed, and
  // ".." is listed while "." is not.
  EXPECT_EQ(call(bi_get_dirinfo, {name("*.none"), 16}), 3);
  EXPECT_EQ(listed(), (std::vector<std::string>{"..", "Other", "sub"}));
  // A mask with no star names no directories, so nothing is listed.
  EXPECT_EQ(call(bi_get_dirinfo, {name("sub"), 16}), 0);
}

TEST_F(UserFiles, AMaskWithADirectoryListsThatDirectory) {
  mkdir("sub", 0777);
  write_file(dir, "sub/in.txt", "");
  write_file(dir, "out.txt", "");
  // The directory part of the mask picks the directory that is read; out.txt in the current one is
  // not listed.
  EXPECT_EQ(call(bi_get_dirinfo, {name("sub/*.txt"), 0}), 1);
  EXPECT_EQ(listed(), std::vector<std::string>{"in.txt"});
  // A backslash separates the directory just as a slash does.
  EXPECT_EQ(call(bi_get_dirinfo, {name("sub\\*.txt"), 0}), 1);
  // A directory that does not exist gives an empty listing and no error.
  EXPECT_EQ(call(bi_get_dirinfo, {name("missing/*.txt"), 0}), 0);
}

TEST_F(UserFiles, ListingsStopAt1024Names) {
  mkdir("many", 0777);
  // Names run from f10000 to f11029, so sorting by bytes also sorts by number.
  for (int i = 0; i < 1030; i++) write_file(dir, "many/f" + std::to_string(10000 + i), "");
  // The slot just after the last one a full listing may fill is marked, so any write past it
  // shows.
  memset(filenames + 16 * 1024, 0x55, 16);  // the slot after the last
  // Only the first 1024 names, in sorted order, are kept, from f10000 to f11023.
  EXPECT_EQ(call(bi_get_dirinfo, {name("many/*"), 0}), 1024);
  std::vector<std::string> got = listed();
  ASSERT_EQ(got.size(), 1024u);
  EXPECT_EQ(got.front(), "f10000");
  EXPECT_EQ(got.back(), "f11023");
  EXPECT_EQ(filenames[16 * 1024], 0x55);
}

// ---------------------------------------------------------------------------
// File information

TEST_F(UserFiles, FileInformationFromTheEntry) {
  mkdir("sub", 0777);
  write_file(dir, "sub/notes.text", std::string(10, 'n'));
  // 2024-02-29 13:45:57 local time.
  struct tm when = {};
  when.tm_year = 124, when.tm_mon = 1, when.tm_mday = 29, when.tm_hour = 13, when.tm_min = 45, when.tm_sec = 57;
  // A tm_isdst of -1 lets mktime choose whether summer time applies, so the stored hour stays the
  // local hour that was set.
  when.tm_isdst = -1;
  time_t t = mktime(&when);
  struct timeval times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimes("sub/notes.text", times), 0);
  // The name uses a backslash and other letters' case than the file on disk, and it is still
  // found.
  EXPECT_EQ(call(bi_get_fileinfo, {name("sub\\Notes.Text")}), 1);
  // Text fields are in capitals with slashes: the whole path from word 1, the directory from 67,
  // the name from 132 and the extension with its dot from 136.
  EXPECT_EQ(fileinfo_text(1), "SUB/NOTES.TEXT");
  EXPECT_EQ(fileinfo[65], 0);
  EXPECT_EQ(fileinfo_text(67), "SUB/");
  EXPECT_EQ(fileinfo_text(132), "NOTES");
  EXPECT_EQ(fileinfo_text(136), ".TEXT");
  // Sizes are in units: 10 bytes over units of 4 is 2.5, given as 3.
  EXPECT_EQ(fileinfo[138], 3);  // 10 bytes in units of 4, rounded up
  EXPECT_EQ(fileinfo[139], 29);
  EXPECT_EQ(fileinfo[140], 2);
  EXPECT_EQ(fileinfo[141], 2024);
  EXPECT_EQ(fileinfo[142], 13);
  EXPECT_EQ(fileinfo[143], 45);
  // Seconds are kept in steps of two: the 57 set above becomes 56.
  EXPECT_EQ(fileinfo[144], 56);  // even seconds
  // Word 145 is 0 for a file and 16 for a directory.
  EXPECT_EQ(fileinfo[145], 0);

  EXPECT_EQ(call(bi_get_fileinfo, {name("sub")}), 1);
  EXPECT_EQ(fileinfo[145], 16);
  // A directory's size word is 0.
  EXPECT_EQ(fileinfo[138], 0);
  // A missing name answers 0 and writes nothing, so the directory's fields stay.
  EXPECT_EQ(call(bi_get_fileinfo, {name("absent.txt")}), 0);
  EXPECT_EQ(fileinfo[145], 16);  // left as it was
}

TEST_F(UserFiles, FileInformationDatesAgreeWithStat) {
  write_file(dir, "now.dat", "x");
  struct stat st;
  ASSERT_EQ(stat("now.dat", &st), 0);
  struct tm tm;
  // The date fields must agree with localtime of the modification time, not with UTC.
  localtime_r(&st.st_mtime, &tm);
  EXPECT_EQ(call(bi_get_fileinfo, {name("now.dat")}), 1);
  EXPECT_EQ(fileinfo[139], tm.tm_mday);
  EXPECT_EQ(fileinfo[140], tm.tm_mon + 1);
  EXPECT_EQ(fileinfo[141], tm.tm_year + 1900);
  EXPECT_EQ(fileinfo[142], tm.tm_hour);
  EXPECT_EQ(fileinfo[143], tm.tm_min);
  // Odd seconds round down to the even one below.
  EXPECT_EQ(fileinfo[144], tm.tm_sec / 2 * 2);
}

TEST_F(UserFiles, FileInformationCutsLongFields) {
  write_file(dir, "averyverylongname.abcdefghij", "");
  EXPECT_EQ(call(bi_get_fileinfo, {name("averyverylongname.abcdefghij")}), 1);
  // The name is cut to eleven characters and the extension to six letters after its dot, while the
  // whole path at word 1 is kept uncut.
  EXPECT_EQ(fileinfo_text(132), "AVERYVERYLO");
  EXPECT_EQ(fileinfo_text(136), ".ABCDEF");
  EXPECT_EQ(fileinfo_text(1), "AVERYVERYLONGNAME.ABCDEFGHIJ");
}

TEST_F(UserFiles, DatesBefore1980AreTheFirstDosDay) {
  write_file(dir, "old.dat", "x");
  // One year after the Unix epoch, earlier than any date these fields can hold.
  struct timeval times[2] = {{86400 * 365, 0}, {86400 * 365, 0}};
  ASSERT_EQ(utimes("old.dat", times), 0);
  EXPECT_EQ(call(bi_get_fileinfo, {name("old.dat")}), 1);
  // Such a time is given as the first day of the first month of 1980.
  EXPECT_EQ(fileinfo[139], 1);
  EXPECT_EQ(fileinfo[140], 1);
  EXPECT_EQ(fileinfo[141], 1980);
}

// ---------------------------------------------------------------------------
// chdir, mkdir, remove

TEST_F(UserFiles, ChdirAnswersWhetherItMoved) {
  mkdir("sub", 0777);
  // 0 when the directory cannot be entered; 1 when the working directory moved, which getcwd then
  // shows.
  EXPECT_EQ(call(bi_chdir, {name("nowhere")}), 0);
  EXPECT_EQ(call(bi_chdir, {name("sub")}), 1);
  char here[4097];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(std::string(here), dir + "/sub");
}

TEST_F(UserFiles, MkdirMakesEveryLevel) {
  // Backslashes count as separators and the trailing slash is allowed; each missing level is made
  // and the answer is 0.
  EXPECT_EQ(call(bi_mkdir, {name("a\\b/c/")}), 0);
  struct stat st;
  ASSERT_EQ(stat("a/b/c", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // A directory that already exists still answers 0.
  EXPECT_EQ(call(bi_mkdir, {name("a/b")}), 0);  // already there
}

TEST_F(UserFiles, RemoveDeletesOnlyWhatThePatternNames) {
  for (const char *f : {"x.tmp", "y.TMP", "keep.txt", "sub/z.tmp", "full.tmp/inside"}) {
    // Makes the parent directory before a file inside it is written.
    if (strchr(f, '/')) mkdir(std::string(f, strchr(f, '/')).c_str(), 0777);
    write_file(dir, f, "data");
  }
  mkdir("empty", 0777);
  mkdir("d.tmp", 0777);
  // The pattern matches names ignoring case: y.TMP goes, and so does the empty directory d.tmp.
  // Names are matched in the current directory only.
  EXPECT_EQ(call(bi_remove, {name("*.tmp")}), 0);
  EXPECT_FALSE(exists("x.tmp"));
  EXPECT_FALSE(exists("y.TMP"));
  EXPECT_FALSE(exists("d.tmp"));  // an empty directory the pattern names
  EXPECT_TRUE(exists("keep.txt"));
  EXPECT_TRUE(exists("empty"));  // a directory it does not name
  EXPECT_TRUE(exists("sub/z.tmp"));  // another directory
  EXPECT_TRUE(exists("full.tmp/inside"));  // not empty
  EXPECT_TRUE(exists(dir));

  EXPECT_EQ(call(bi_remove, {name("sub/*")}), 0);
  EXPECT_FALSE(exists("sub/z.tmp"));
  EXPECT_TRUE(exists("sub"));
  EXPECT_TRUE(exists("empty"));
}

TEST_F(UserFiles, RemovingEverythingSparesDotAndDotDot) {
  mkdir("inner", 0777);
  mkdir("inner/a", 0777);
  mkdir("inner/b", 0777);
  ASSERT_EQ(chdir("inner/a"), 0);
  // From inner/a, "*" has nothing to remove; "." and ".." must not be taken as names to delete.
  EXPECT_EQ(call(bi_remove, {name("*")}), 0);
  EXPECT_TRUE(exists("."));
  EXPECT_TRUE(exists("../b"));  // ".." names the parent, never a sibling
  EXPECT_EQ(call(bi_remove, {name("../*")}), 0);
  EXPECT_FALSE(exists(dir + "/inner/a"));
  EXPECT_FALSE(exists(dir + "/inner/b"));
  EXPECT_TRUE(exists(dir + "/inner"));
}

// ---------------------------------------------------------------------------
// Saved games

TEST_F(UserFiles, SaveThenLoadIntoAnotherOffset) {
  for (int i = 0; i < 12; i++) mem[1600 + i] = 1000 * i - 7;
  for (int i = 0; i < 12; i++) mem[1700 + i] = -1;
  int32_t file = name("game.sav");
  // Saving writes count words of raw memory from the offset and answers the file's name word.
  EXPECT_EQ(call(bi_save, {file, 1600, 10}), file);
  std::string saved = read_file(dir + "/game.sav");
  // Ten words of four bytes each.
  ASSERT_EQ(saved.size(), 40u);
  EXPECT_EQ(saved, bytes_at(1600, 40));
  // Load takes the whole file into the new offset; the words after its length, from 1710 on, keep
  // their -1.
  EXPECT_EQ(call(bi_load, {file, 1700}), file);
  for (int i = 0; i < 10; i++) EXPECT_EQ(mem[1700 + i], 1000 * i - 7);
  EXPECT_EQ(mem[1710], -1);
  // Units of one byte count bytes.
  mem[W_FILE_UNIT_SIZE] = 0;
  EXPECT_EQ(call(bi_save, {file, 1600, 6}), file);
  EXPECT_EQ(read_file(dir + "/game.sav"), bytes_at(1600, 6));
  EXPECT_EQ(mem[W_FILE_UNIT_SIZE], 1);
}

TEST_F(UserFiles, LoadReadsWholeWordsOnly) {
  write_file(dir, "ten.sav", "ABCDEFGHIJ");
  mem[6000] = mem[6001] = mem[6002] = 0x11111111;
  // Ten bytes hold two whole words; the last two bytes are not read, so word 6002 is untouched.
  EXPECT_NE(call(bi_load, {name("ten.sav"), 6000}), 0);
  EXPECT_EQ(bytes_at(6000, 8), "ABCDEFGH");
  EXPECT_EQ(mem[6002], 0x11111111);
  // Into a block.
  int32_t block = call(bi_malloc, {2});
  EXPECT_NE(call(bi_load, {name("ten.sav"), block}), 0);
  EXPECT_EQ(bytes_at(block, 8), "ABCDEFGH");
  EXPECT_EQ(call(bi_load, {name("absent.sav"), 6000}), 0);
}

TEST_F(UserFiles, SavedGameRangesAreChecked) {
  write_file(dir, "ten.sav", "ABCDEFGHIJ");
  int32_t block = call(bi_malloc, {1});
  struct Case {
    Builtin code;
    std::vector<int32_t> args;
    int error;
  };
  const Case cases[] = {
      {bi_save, {name("a.sav"), 8, 1}, 122},
      {bi_save, {name("a.sav"), 9, 1}, 0},
      {bi_save, {name("a.sav"), kImemMax - 10, 10}, 0},
      {bi_save, {name("a.sav"), kImemMax - 10, 11}, 122},
      {bi_save, {name("a.sav"), 100, -1}, 122},
      {bi_load, {name("ten.sav"), 0}, 125},
      {bi_load, {name("ten.sav"), kImemMax - 2}, 0},
      {bi_load, {name("ten.sav"), kImemMax - 1}, 125},
      {bi_load, {name("ten.sav"), block}, 125},  // two words into a block of one
  };
  for (const Case &c : cases) {
    EXPECT_EQ(error_of([&] { call_list(c.code, c.args); }),
              c.error)
        << c.code << " " << c.args[1];
  }
  // Ignored range errors answer 0 and write nothing.
  EXPECT_EQ(ignoring(122, bi_save, {name("a.sav"), 8, 1}), 0);
  EXPECT_EQ(ignoring(125, bi_load, {name("ten.sav"), 0}), 0);
  // Large units: the bytes written must lie in the program area.
  mem[W_FILE_UNIT_SIZE] = 8;
  EXPECT_EQ(error_of([&] { call(bi_save, {name("a.sav"), kImemMax - 10, 10}); }), 122);
  EXPECT_EQ(error_of([&] { call(bi_save, {name("a.sav"), kImemMax - 10, 5}); }), 0);
}

TEST_F(UserFiles, SavesGoToTheExtensionDirectoryWhenItExists) {
  mem[2000 + 1] = 42;
  int32_t file = name("game.sav");
  // No "sav" directory exists yet, so the save goes to the current directory.
  EXPECT_EQ(call(bi_save, {file, 2001, 1}), file);
  EXPECT_TRUE(exists("game.sav"));
  mkdir("sav", 0777);
  mem[2001] = 43;
  // With "sav" present the same name is saved inside it, and the first file keeps 42.
  EXPECT_EQ(call(bi_save, {file, 2001, 1}), file);
  // The word is saved as its four bytes, low byte first: 43, then three zeros.
  EXPECT_EQ(read_file(dir + "/sav/game.sav"), std::string("\x2b\0\0\0", 4));
  EXPECT_EQ(read_file(dir + "/game.sav"), std::string("\x2a\0\0\0", 4));
  // Loading game.sav finds the one in the current directory first.
  EXPECT_EQ(call(bi_load, {file, 6000}), file);
  EXPECT_EQ(mem[6000], 42);
  unlink("game.sav");
  // With the copy in the current directory gone, load finds the one in "sav".
  EXPECT_EQ(call(bi_load, {file, 6000}), file);
  EXPECT_EQ(mem[6000], 43);
}

}  // namespace
