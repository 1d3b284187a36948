// Out-of-memory paths: every C allocation of a run is made to fail in turn
// (the first, the second, ... until a run passes without reaching the
// failure). Each run must end either normally or with the line its path
// gives, and leave no block behind once the next run has started clean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/failing_alloc.h"
#include "support/inproc.h"
#include "support/null_platform.h"
#include "support/run.h"
#include "vm/mem.h"

namespace {

constexpr int32_t R = W_FIRST_GLOBAL;

// main makes a 8 x 4 graphic (r[0]), creates a child with a grandchild and
// kills its tree with a signal (r[1]), then ends with status 0.
const char PROGRAM[] = R"(.global r[8]
process main
    params 0
    push r
    push 8
    push 4
    push 0
    push 0
    push 7
    builtin new_map
    store_drop
    push r+2
    create kid
    store_drop
    push r+1
    push_global r+2
    push 100
    builtin signal
    store_drop
    frame
    push ""
    push 0
    builtin exit
process kid
    params 0
    create grandkid
    drop
k:  frame
    jump k
process grandkid
    params 0
g:  frame
    jump g
)";

class OutOfMemory : public NullPlatformTest {};

// The allocation to fail, counted from the engine's start.
int64_t failing_at;
void arm(bool engine_running) { fail_allocation_at(engine_running ? failing_at : 0); }

struct Outcome {
  int status;
  std::string out;
};

TEST_F(OutOfMemory, EveryAllocationOfARunFailsInTurn) {
  if (!failing_alloc_available()) GTEST_SKIP() << "the allocator of this build cannot be replaced";
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "oom", PROGRAM);
  ASSERT_FALSE(prog.empty());
  // Two clean runs: the second shows the blocks a finished run holds.
  for (int i = 0; i < 2; i++) {
    InProcessResult clean = run_in_process(prog);
    ASSERT_EQ(clean.status, 0) << clean.out;
    ASSERT_GT(mem[R], 0);
  }
  const int64_t held = live_blocks();

  // The line each path gives, and whether the run may still end well.
  const char *const lines[] = {"Error: Out of memory!", "Error 100 (", "Error: cannot open a 320 x 200 screen"};
  int failures = 0, reported[3] = {0, 0, 0};
  for (int64_t n = 1; n < 10000; n++) {
    failing_at = n;
    in_process_bracket = arm;
    InProcessResult res = run_in_process(prog);
    in_process_bracket = nullptr;
    bool failed = allocation_failed();
    if (!failed) {
      EXPECT_EQ(res.status, 0) << res.out;
      break;
    }
    failures++;
    if (res.status != 0) {
      int which = -1;
      for (int i = 0; i < 3; i++)
        if (res.out.find(lines[i]) != std::string::npos) which = i;
      EXPECT_GE(which, 0) << "allocation " << n << " ended the run without its line:\n" << res.out;
      if (which >= 0) reported[which]++;
    }
    InProcessResult clean = run_in_process(prog);
    ASSERT_EQ(clean.status, 0) << "after allocation " << n << "\n" << clean.out;
    EXPECT_EQ(live_blocks(), held) << "blocks left behind by failing allocation " << n;
  }
  EXPECT_GT(failures, 3);
  EXPECT_GT(reported[0], 0) << "the loader's fatal line was never reached";
  EXPECT_GT(reported[1], 0) << "new_map's error 100 was never reached";
}

}  // namespace
