/*
 * Whole-file reads and writes for the game-preparation tools, plus detection of an output that is
 * also an input and the one-file game layout. Writes go through SafeFile: begin, an optional chmod
 * of the temporary file, put, then commit. Each failure reports "PATH: reason" from errno.
 */
#include "files/wholefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "files/safe_write.h"
#include "vm/trailer.h"

// Reads errno at call time, so callers must restore it before calling; always false, so it can end
// an `||` chain.
static bool failed(std::string *error, const std::string &path) {
  if (error) *error = path + ": " + strerror(errno);
  return false;
}

bool read_whole_file(const std::string &path, std::vector<uint8_t> &out, std::string *error) {
  struct stat st;
  // Checked before opening, so a directory is refused with EISDIR.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return failed(error, path);
  }
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return failed(error, path);
  out.clear();
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  bool ok = !ferror(f);
  // fclose may change errno, so the read error's errno is kept across it.
  int saved = errno;
  fclose(f);
  errno = saved;
  return ok || failed(error, path);
}

bool write_whole_file(const std::string &path, const std::vector<uint8_t> &data, std::string *error,
                      bool executable) {
  SafeFile sf;
  struct stat st;
  if (!safe_begin(&sf, path.c_str())) return failed(error, path);
  // The execute bits are set on the temporary file, so the renamed target keeps its permissions
  // plus 0111.
  if (executable && (fstat(sf.fd, &st) != 0 || fchmod(sf.fd, (st.st_mode & 07777) | 0111) != 0)) {
    int saved = errno;
    safe_abort(&sf);
    errno = saved;
    return failed(error, path);
  }
  // Not checked here: a short write makes the commit fail.
  safe_put(&sf, data.data(), data.size());
  return safe_commit(&sf) || failed(error, path);
}

bool same_file(const std::string &a, const std::string &b) {
  struct stat sa, sb;
  // Same device and inode means the same file, whatever the spelling.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string output_is_input(const std::string &output, const std::vector<std::string> &inputs) {
  for (const std::string &in : inputs)
    if (!in.empty() && same_file(output, in)) {
      // The input is shown in parentheses only when its spelling differs from the output's.
      std::string shown = in == output ? "" : " (" + in + ")";
      return output + " is also an input" + shown + ": choose another output file";
    }
  return "";
}

std::vector<uint8_t> append_game(const std::vector<uint8_t> &engine, const std::vector<uint8_t> &program,
                                 const std::vector<uint8_t> &zip) {
  std::vector<uint8_t> out(engine);
  out.insert(out.end(), program.begin(), program.end());
  out.insert(out.end(), zip.begin(), zip.end());
  append_trailer(out, (uint32_t)program.size(), (uint32_t)zip.size());
  return out;
}
