// A fuzz target as a plain program: runs the target once on every file
// named on the command line (directories: every file inside), so the
// ordinary test suite can replay the saved inputs of fuzz/regressions/
// without libFuzzer. A crash or a sanitizer report ends it with a failure.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "files/wholefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void collect(const std::string &path, std::vector<std::string> &files) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    files.push_back(path);
    return;
  }
  DIR *d = opendir(path.c_str());
  if (!d) return;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') collect(path + "/" + e->d_name, files);
  closedir(d);
}

int main(int argc, char **argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) collect(argv[i], files);
  for (const std::string &f : files) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_whole_file(f, bytes, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    fprintf(stderr, "replaying %s\n", f.c_str());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  fprintf(stderr, "replayed %zu inputs\n", files.size());
  return 0;
}
