// Soak: a program that keeps creating and killing processes, allocating
// and freeing memory blocks and loading and unloading graphics (MAP files,
// and FPG files whose graphic a process shows) for many frames. Memory,
// current and peak, must stay flat and every table end where it began.
// ZOX_SOAK_FRAMES sets the frame count (200,000 by default).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/graphics.h"
#include "files/wholefile.h"
#include "support/inproc.h"
#include "support/run.h"
#include "vm/malloc.h"
#include "vm/bytes.h"
#include "vm/process.h"
#include "vm/scheduler.h"

namespace {

// A field of /proc/self/status in KiB: "VmRSS:" the resident size now,
// "VmHWM:" its peak.
long status_kib(const char *field) {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, field, strlen(field)) == 0) kib = atol(line + strlen(field));
  fclose(f);
  return kib;
}

// Starts the peak over from the current resident size.
void reset_peak() {
  if (FILE *f = fopen("/proc/self/clear_refs", "w")) {
    fputs("5", f);
    fclose(f);
  }
}

// Every 5000 process steps: the resident size now, and its peak since the
// sample before.
std::vector<long> samples, peaks;
long calls = 0;
void sample_memory() {
  if (++calls % 5000 != 0) return;
  samples.push_back(status_kib("VmRSS:"));
  peaks.push_back(status_kib("VmHWM:"));
  reset_peak();
}

// An FPG holding graphic 1, 16 x 16 pixels of colour 9, centred.
std::vector<uint8_t> soak_fpg() {
  std::vector<uint8_t> f(FPG_MAGIC, FPG_MAGIC + 7);
  f.resize(FPG_HEADER_BYTES, 0);
  for (int i = 0; i < 768; i++) f[8 + i] = (uint8_t)(i / 3 % 64);
  append_u32(f, 1);
  append_u32(f, GR_POINTS + 16 * 16);
  f.resize(f.size() + 44, 0);  // description and file name
  append_u32(f, 16);
  append_u32(f, 16);
  append_u32(f, 0);
  f.resize(f.size() + 16 * 16, 9);
  return f;
}

int used_blocks() {
  int n = 0;
  for (const MallocEntry &m : zoxmalloc) n += m.ptr != nullptr;
  return n;
}

TEST(Soak, MemoryStaysFlatAndTablesEndWhereTheyBegan) {
  const char *env = getenv("ZOX_SOAK_FRAMES");
  std::string frames = env ? env : "200000";
  std::string dir = temp_dir();
  std::vector<uint8_t> pixels(32 * 24, 7);
  FILE *f = fopen((dir + "/soak.map").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(graba_MAP(pixels.data(), 32, 24, f), 0);
  fclose(f);
  ASSERT_TRUE(write_whole_file(dir + "/soak.fpg", soak_fpg()));
  std::string prog = assemble(dir, "soak", read_file(std::string(ZOX_TEST_PROGRAMS) + "/soak.zasm"));
  char cwd[4097];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  samples.clear();
  peaks.clear();
  calls = 0;
  reset_peak();
  post_process = sample_memory;
  InProcessResult r = run_in_process(prog, {frames});
  post_process = nullptr;
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  EXPECT_TRUE(ends_with(r.out, "soak done\n"));
  EXPECT_NE(r.out.find("fpg search ended"), std::string::npos) << "the FPG was loaded";
  EXPECT_EQ(procesos, 1);  // main, as at the start
  EXPECT_EQ(used_blocks(), 0);
  for (int32_t code = FIRST_LOOSE_CODE; code < FILE0_CODES; code++) EXPECT_EQ(graphic_find(0, code), nullptr);
  for (int n = 0; n < MAX_FPG; n++) EXPECT_EQ(g[n].fpg, nullptr) << "FPG file " << n << " is still loaded";
  ASSERT_GE(samples.size(), 4u);
  // After the first tenth of the run, neither the resident size nor its
  // peak between samples may grow.
  size_t tenth = samples.size() / 10;
  long early = samples[tenth], late = samples.back(), peak = 0;
  for (size_t i = tenth + 1; i < peaks.size(); i++) peak = std::max(peak, peaks[i]);
  printf("soak: %s frames, resident %ld KiB after a tenth, %ld KiB at the end, peak %ld KiB (%zu samples)\n",
         frames.c_str(), early, late, peak, samples.size());
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
  // AddressSanitizer holds freed memory in quarantine: the resident size
  // grows by design there, so only the tables are checked.
  return;
#endif
#endif
  EXPECT_LE(late - early, 1024) << "resident memory grew by " << late - early << " KiB";
  EXPECT_LE(peak - early, 2048) << "resident memory peaked " << peak - early << " KiB above its early size";
}

}  // namespace
