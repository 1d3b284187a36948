/*
 * Reads and writes whole files as byte vectors, and every failure sets a message that begins with
 * the path.
 */
#include "file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zoxasm {

bool read_file(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
  std::error_code ec;
  // A directory is reported plainly; ec absorbs errors, so a missing path falls through to the
  // open, which reports it.
  if (std::filesystem::is_directory(path, ec)) {
    error = path + ": is a directory";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // The message uses errno as left by the failed open.
    error = path + ": " + strerror(errno);
    return false;
  }
  // Reads every byte to end of file; the binary stream keeps bytes unchanged.
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Only bad() counts as failure, because the read always ends with eof and fail set.
  if (in.bad()) {
    error = path + ": read error";
    return false;
  }
  return true;
}

bool write_file(const std::string &path, const std::vector<uint8_t> &bytes, bool executable,
                std::string &error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = path + ": " + strerror(errno);
    return false;
  }
  out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
  // close flushes the stream, so a failed write shows up in the check that follows.
  out.close();
  if (!out) {
    error = path + ": write error";
    return false;
  }
  if (executable) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // perm_options::add keeps the existing bits; if this fails, the written file stays in place
    // without execute permission.
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    if (ec) {
      error = path + ": cannot make it executable: " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace zoxasm
