// No data lost: every whole-file rewrite the engine does for the program
// leaves either the complete old file or the complete new one, whatever
// fails in between (a full disk, a read-only directory, a failed rename).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "files/safe_write.h"
#include "support/resource_fixture.h"
#include "support/run.h"
#include "vm/errors.h"
#include "vm/mem.h"

namespace {

enum Rewrite { RW_SAVE, RW_SAVE_MAP, RW_SAVE_PCX, RW_ENCODE, RW_DECODE, RW_COMPRESS, RW_UNCOMPRESS, RW_COUNT };
const char *const rewrite_names[RW_COUNT] = {"save", "save_map", "save_pcx", "encode_file", "decode_file",
                                              "compress_file", "uncompress_file"};

// Used as safe_write_before_rename, it answers EIO for every file, so the rewrite fails after the
// new contents are fully written but before they replace the old file.
int fail_rename(const SafeFile *) { return EIO; }

// Each value names one built-in that rewrites a whole file. RW_COUNT bounds every loop below and
// sizes rewrite_names, so a new rewrite needs a value before RW_COUNT and a name at the same
// position.
class NoDataLost : public ResourceFixture {
 protected:
  void TearDown() override {
    // Both fault hooks go back to the values the fault-free runs use, so a test that stops
    // mid-loop cannot leave a fault armed for the next test.
    safe_write_limit = -1;
    safe_write_before_rename = nullptr;
    ResourceFixture::TearDown();
  }
  // Writes the old file a rewrite replaces (an enciphered or compressed one
  // where the rewrite undoes that) and returns its name.
  std::string prepare(Rewrite r) {
    // The old file always differs in size from what the rewrite produces. Decode and uncompress
    // first encode or compress it, and the EXPECT checks that setup step before the rewrite under
    // test runs.
    switch (r) {
      case RW_SAVE: write_file(dir, "game.sav", text_of(8000)); return "game.sav";
      case RW_SAVE_MAP: write_file(dir, "pic.map", text_of(3000)); return "pic.map";
      case RW_SAVE_PCX: write_file(dir, "pic.pcx", text_of(3000)); return "pic.pcx";
      case RW_ENCODE:
      case RW_COMPRESS: write_file(dir, "data.dat", text_of(40000)); return "data.dat";
      case RW_DECODE:
        write_file(dir, "data.dat", text_of(40000));
        EXPECT_EQ(call(bi_encode_file, {name("data.dat"), name("key")}), 1);
        return "data.dat";
      case RW_UNCOMPRESS:
        write_file(dir, "data.dat", text_of(100000));
        EXPECT_EQ(call(bi_compress_file, {name("data.dat")}), 1);
        return "data.dat";
      default: return "";
    }
  }
  // Runs the rewrite with its errors ignored; returns the built-in's result.
  int32_t run(Rewrite r) {
    for (int n : {100, 105, 123, 124}) omitidos[nomitidos++] = n;
    int32_t result = -1;
    switch (r) {
      case RW_SAVE:
        mem[W_FILE_UNIT_SIZE] = 4;
        result = call(bi_save, {name("game.sav"), 5000, 25000});  // 100000 bytes
        break;
      case RW_SAVE_MAP:
      case RW_SAVE_PCX: {
        // A 300 by 300 map is made first, and its code is what save_map or save_pcx writes over
        // the prepared file.
        int32_t code = call(bi_new_map, {300, 300, 0, 0, 7});
        result = call(r == RW_SAVE_MAP ? bi_save_map : bi_save_pcx, {0, code, name(r == RW_SAVE_MAP ? "pic.map" : "pic.pcx")});
        break;
      }
      case RW_ENCODE: result = call(bi_encode_file, {name("data.dat"), name("key")}); break;
      case RW_DECODE: result = call(bi_decode_file, {name("data.dat"), name("key")}); break;
      case RW_COMPRESS: result = call(bi_compress_file, {name("data.dat")}); break;
      case RW_UNCOMPRESS: result = call(bi_uncompress_file, {name("data.dat")}); break;
      default: break;
    }
    nomitidos -= 4;
    return result;
  }
  // Whether the directory holds exactly the old files, byte for byte.
  bool unchanged(const std::vector<std::string> &names, const std::string &file, const std::string &old) {
    // Comparing the directory listing also catches a temporary file left beside the original, not
    // just altered contents.
    return dir_names(dir) == names && read_file(dir + "/" + file) == old;
  }
};

TEST_F(NoDataLost, EveryRewriteSucceedsWithoutFaults) {
  for (int r = 0; r < RW_COUNT; r++) {
    std::string file = prepare((Rewrite)r);
    std::string old = read_file(dir + "/" + file);
    std::vector<std::string> names = dir_names(dir);
    // A success must change the contents and leave the same names, so no temporary file survives.
    // The unlink then empties the directory for the next rewrite.
    EXPECT_NE(run((Rewrite)r), 0) << rewrite_names[r];
    EXPECT_NE(read_file(dir + "/" + file), old) << rewrite_names[r];
    EXPECT_EQ(dir_names(dir), names) << rewrite_names[r];
    unlink(file.c_str());
  }
}

TEST_F(NoDataLost, AWriteFailingAtAnyByteKeepsTheOldFile) {
  for (int r = 0; r < RW_COUNT; r++) {
    // The write is cut off before the first byte, after one byte, and after twelve bytes. In each
    // case the built-in must report 0 and leave the old file untouched.
    for (int64_t limit : {0, 1, 12}) {
      std::string file = prepare((Rewrite)r);
      std::string old = read_file(dir + "/" + file);
      std::vector<std::string> names = dir_names(dir);
      safe_write_limit = limit;
      EXPECT_EQ(run((Rewrite)r), 0) << rewrite_names[r] << " failing after " << limit;
      safe_write_limit = -1;
      EXPECT_TRUE(unchanged(names, file, old)) << rewrite_names[r] << " failing after " << limit;
      unlink(file.c_str());
    }
  }
}

TEST_F(NoDataLost, AFailedRenameKeepsTheOldFile) {
  for (int r = 0; r < RW_COUNT; r++) {
    std::string file = prepare((Rewrite)r);
    std::string old = read_file(dir + "/" + file);
    std::vector<std::string> names = dir_names(dir);
    // The fault comes only at the rename step, after every byte was written successfully.
    safe_write_before_rename = fail_rename;
    EXPECT_EQ(run((Rewrite)r), 0) << rewrite_names[r];
    safe_write_before_rename = nullptr;
    EXPECT_TRUE(unchanged(names, file, old)) << rewrite_names[r];
    unlink(file.c_str());
  }
}

TEST_F(NoDataLost, FailuresAreTheErrorsOfEachBuiltin) {
  struct Case {
    Rewrite r;
    int error;  // 0: the result alone says it
  };
  const Case cases[] = {{RW_SAVE, 0}, {RW_SAVE_MAP, 124}, {RW_ENCODE, 105}, {RW_UNCOMPRESS, 105}};
  for (const Case &c : cases) {
    std::string file = prepare(c.r);
    // Cutting the write after ten bytes makes each rewrite fail. error_of gives the error code
    // raised, which is 0 for save because its failure shows only in the result checked inside the
    // lambda.
    safe_write_limit = 10;
    int error = error_of([&] {
      switch (c.r) {
        case RW_SAVE: EXPECT_EQ(call(bi_save, {name("game.sav"), 5000, 100}), 0); break;
        case RW_SAVE_MAP: call(bi_save_map, {0, call(bi_new_map, {30, 30, 0, 0, 7}), name("pic.map")}); break;
        case RW_ENCODE: call(bi_encode_file, {name("data.dat"), name("key")}); break;
        default: call(bi_uncompress_file, {name("data.dat")}); break;
      }
    });
    safe_write_limit = -1;
    EXPECT_EQ(error, c.error) << rewrite_names[c.r];
    unlink(file.c_str());
  }
}

// The child's side of a test on a real file system: a fresh tmpfs over the
// test directory, in a mount namespace of its own. Exit status 77 when no
// such mount can be made here.
[[noreturn]] void child_in_tmpfs(const std::string &dir, const char *options, const std::function<bool()> &body) {
  // The ids are read before unshare, because inside a new user namespace they read as unmapped
  // until the maps below are written.
  uid_t uid = getuid();
  gid_t gid = getgid();
  // A mount namespace alone works when the process may mount. Otherwise a user namespace is added
  // as well, mapping root inside it to the caller's own uid and gid.
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
    // Root inside the new user namespace.
    std::string maps[3][2] = {{"/proc/self/setgroups", "deny"},
                              {"/proc/self/uid_map", "0 " + std::to_string(uid) + " 1"},
                              {"/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"}};
    for (auto &m : maps) {
      int fd = open(m[0].c_str(), O_WRONLY);
      if (fd < 0 || write(fd, m[1].data(), m[1].size()) < 0) _exit(77);
      close(fd);
    }
  }
  // Making every mount private keeps the tmpfs from propagating back to the parent's namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
  if (mount("zoxtest", dir.c_str(), "tmpfs", 0, options) != 0) _exit(77);
  if (chdir(dir.c_str()) != 0) _exit(77);
  // The engine's output in the child goes nowhere, so it cannot mix with the test's output.
  if (!freopen("/dev/null", "w", stdout)) _exit(77);
  bool ok = false;
  try {
    ok = body();
  } catch (...) {
  }
  // _exit leaves the child without running the parent's exit handlers. An exception counts as
  // failure.
  _exit(ok ? 0 : 1);
}

// Runs `body` in a child with a tmpfs over the test directory; the exit
// status, or 77 when that is not possible.
int in_tmpfs(const std::string &dir, const char *options, const std::function<bool()> &body) {
  // Flushing before fork keeps buffered output from being written by both processes.
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) child_in_tmpfs(dir, options, body);
  int status = 0;
  // Returns -1 when fork or waitpid fails or the child dies by a signal, which the callers then
  // report as a failed case.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Fills the file system of the current directory to its last byte.
void fill_disk() {
  int fd = open("filler", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  static const char block[4096] = {};
  // Block writes stop when less than a block is free. Single bytes then take the rest, so not even
  // one byte remains for the rewrite.
  while (write(fd, block, sizeof block) > 0) {
  }
  while (write(fd, block, 1) > 0) {
  }
  close(fd);
}

TEST_F(NoDataLost, AFullDiskKeepsTheOldFile) {
  for (int r = 0; r < RW_COUNT; r++) {
    int status = in_tmpfs(dir, "size=1m", [&] {
      std::string file = prepare((Rewrite)r);
      std::string old = read_file(dir + "/" + file);
      fill_disk();
      // The listing is taken after fill_disk, so it includes the filler file.
      std::vector<std::string> names = dir_names(dir);
      return run((Rewrite)r) == 0 && unchanged(names, file, old);
    });
    // A skip here ends the test, so the remaining rewrites are skipped too.
    if (status == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(status, 0) << rewrite_names[r];
  }
}

TEST_F(NoDataLost, AReadOnlyDirectoryKeepsTheOldFile) {
  for (int r = 0; r < RW_COUNT; r++) {
    int status = in_tmpfs(dir, "size=4m", [&] {
      std::string file = prepare((Rewrite)r);
      std::string old = read_file(dir + "/" + file);
      std::vector<std::string> names = dir_names(dir);
      // The remount comes after prepare, so the old file exists but nothing new can be created
      // beside it.
      if (mount("zoxtest", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m") != 0) return false;
      return run((Rewrite)r) == 0 && unchanged(names, file, old);
    });
    if (status == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
    EXPECT_EQ(status, 0) << rewrite_names[r];
  }
}

TEST_F(NoDataLost, ASymbolicLinkStaysALink) {
  write_file(dir, "real.sav", "old");
  ASSERT_EQ(symlink("real.sav", "game.sav"), 0);
  mem[5000] = 0x41424344;
  // The save goes through the link. The check below expects the word's four bytes lowest first in
  // the link's target, while game.sav must still be a symbolic link.
  EXPECT_NE(call(bi_save, {name("game.sav"), 5000, 4}), 0);
  struct stat st;
  ASSERT_EQ(lstat("game.sav", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(read_file(dir + "/real.sav"), "DCBA");
}

TEST_F(NoDataLost, NamesAsLongAsTheSystemAllowsAreRewritten) {
  std::string longest(255, 'n');  // no room left for the "ZX!" suffix
  write_file(dir, longest, text_of(4000));
  // The pattern "n*" picks up the long name. The result must start with the compressed marker and
  // leave that single name in the directory.
  EXPECT_EQ(call(bi_compress_file, {name("n*")}), 1);
  EXPECT_EQ(read_file(dir + "/" + longest).substr(0, 3), "zx!");
  EXPECT_EQ(dir_names(dir), std::vector<std::string>{longest});
}

}  // namespace
