// Soak: a program that keeps creating and killing processes, allocating
// and freeing memory blocks and loading and unloading graphics for many
// frames. Memory must stay flat and every table end where it began.
// ZOX_SOAK_FRAMES sets the frame count (200,000 by default).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/graphics.h"
#include "support/inproc.h"
#include "support/run.h"
#include "vm/malloc.h"
#include "vm/process.h"
#include "vm/scheduler.h"

namespace {

long rss_kib() {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) kib = atol(line + 6);
  fclose(f);
  return kib;
}

std::vector<long> samples;
long calls = 0;
void sample_memory() {
  if (++calls % 5000 == 0) samples.push_back(rss_kib());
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
  std::string prog = assemble(dir, "soak", read_file(std::string(ZOX_TEST_PROGRAMS) + "/soak.zasm"));
  char cwd[4097];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  samples.clear();
  post_process = sample_memory;
  InProcessResult r = run_in_process(prog, {frames});
  post_process = nullptr;
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_EQ(r.status, 0) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  EXPECT_TRUE(ends_with(r.out, "soak done\n"));
  EXPECT_EQ(procesos, 1);  // main, as at the start
  EXPECT_EQ(used_blocks(), 0);
  for (int32_t code = FIRST_LOOSE_CODE; code < FILE0_CODES; code++) EXPECT_EQ(graphic_find(0, code), nullptr);
  ASSERT_GE(samples.size(), 4u);
  // After the first tenth of the run, the resident size may not grow.
  long early = samples[samples.size() / 10], late = samples.back();
  printf("soak: %s frames, resident %ld KiB after a tenth, %ld KiB at the end (%zu samples)\n",
         frames.c_str(), early, late, samples.size());
#if defined(__SANITIZE_ADDRESS__) || defined(__has_feature)
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
  // AddressSanitizer holds freed memory in quarantine: the resident size
  // grows by design there, so only the tables are checked.
  return;
#endif
#endif
  EXPECT_LE(late - early, 1024) << "resident memory grew by " << late - early << " KiB";
}

}  // namespace
