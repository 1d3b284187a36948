// Where creation and cloning put a new process, checked against a literal
// transcription of the block rule over long random sequences of creations,
// clones and removals, and against status words a program writes itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/inproc.h"
#include "support/vm_fixture.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"

namespace {

// The rule word for word: creation starts after id_end when the count says
// every block up to id_end is in use (`before` is procesos before the
// increment), cloning always starts at id_start; the first block with
// status 0, or the first one beyond id_end.
int32_t literal_block(bool clone, int32_t before) {
  int32_t from = id_start;
  if (!clone && (int64_t)(before - 1) * iloc_len + id_start == id_end) from = id_end + iloc_len;
  for (int32_t b = from;; b += iloc_len) {
    if (b > id_end) return b;
    if (mem[b + P_STATUS] == 0) return b;
  }
}

// id_end after a removal, by the rule.
int32_t literal_end_after_removal() {
  int32_t e = id_end;
  while (mem[e + P_STATUS] == 0 && e > id_start) e -= iloc_len;
  return e;
}

class ProcessBlocks : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    iloc = 3000;
    iloc_len = 40;
    iloc_pub_len = 30;
    imem = 4001;
    for (int32_t w = 0; w < iloc_pub_len; w++) mem[iloc + w] = 0;
    mem[iloc + P_STATUS] = ST_ALIVE;
    init_process_area();
    mem[kProcess + 2] = 7;   // a process: the word after its entry's first two is not 0
    mem[kFunction + 2] = 0;  // a function
  }
  static constexpr int32_t kProcess = 2500, kFunction = 2600;
};

TEST_F(ProcessBlocks, CreationAndCloningPickTheBlockTheRulePicks) {
  std::vector<int32_t> live = {id_start};  // the user processes, main first
  uint32_t seed = 12345;
  auto rnd = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  int creations = 0, clones = 0, removals = 0, searched = 0, quick = 0;
  for (int step = 0; step < 20000; step++) {
    uint32_t r = rnd(100);
    // Grow to a few dozen processes, then churn around that size so holes
    // open and close at every height.
    bool remove = live.size() > 1 && (r < 30 || (live.size() > 60 && r < 55));
    if (remove) {
      size_t k = 1 + rnd((uint32_t)live.size() - 1);
      int32_t b = live[k];
      live.erase(live.begin() + (long)k);
      id = b;
      mem[b + P_STATUS] = 0;  // the removal's first step, to know the end it leaves
      int32_t want_end = literal_end_after_removal();
      mem[b + P_STATUS] = ST_ALIVE;
      elimina_proceso(b);
      ASSERT_EQ(id_end, want_end) << "step " << step;
      ASSERT_EQ(procesos, (int32_t)live.size());
      removals++;
      continue;
    }
    bool clone = r % 3 == 0;
    int32_t creator = live[rnd((uint32_t)live.size())];
    int32_t before = procesos, end_before = id_end;
    int32_t want = literal_block(clone, before);
    if (!clone && (int64_t)(before - 1) * iloc_len + id_start != id_end) searched++;
    id = creator;
    ip = 100;
    if (clone) {
      proc_clone(200);
      ASSERT_EQ(mem[creator + P_CHILD], want) << "step " << step;
      clones++;
    } else {
      // As the interpreter does: the common case inline, else the whole rule.
      int32_t entry = rnd(2) ? kProcess : kFunction;
      int32_t b;
      if (proc_create_quick(mem, creator, entry, ip, pila + sp, &b)) quick++;
      else b = proc_create(creator, entry, ip, sp);
      ASSERT_EQ(b, want) << "step " << step;
      ASSERT_EQ(id, want) << "step " << step;
      ASSERT_EQ(mem[creator + P_CHILD], want);
      ASSERT_EQ(mem[want + P_PARENT], creator);
      ASSERT_EQ(mem[want + P_CALL_DEPTH], entry == kFunction ? mem[creator + P_CALL_DEPTH] + 1 : 0);
      creations++;
    }
    ASSERT_EQ(mem[want + P_PROC_ID], want);
    ASSERT_EQ(id_end, std::max(end_before, want));
    live.push_back(want);
    ASSERT_EQ(procesos, (int32_t)live.size());
  }
  // The sequence went through every case.
  EXPECT_GT(creations, 1000);
  EXPECT_GT(clones, 1000);
  EXPECT_GT(removals, 1000);
  EXPECT_GT(searched, 100);
  EXPECT_GT(quick, 100);
}

// The inline creation does nothing when one of its conditions fails, and
// takes the case when the condition just holds: a stack at the limit, a
// template of 24 words (it copies 24 words before the rest) ending right
// before the new block, the new block right at the end of the translated
// area. Otherwise the whole rule places the block.
TEST_F(ProcessBlocks, TheInlineCreationLeavesEveryOtherCaseToTheRule) {
  const int32_t main_id = id_start, b = id_start + 40;  // the block after main's
  for (int32_t w = 0; w < 30; w++) mem[iloc + w] = 100 + w;
  mem[iloc + P_STATUS] = ST_ALIVE;
  mem[iloc + P_CHILD] = 0;
  struct Case {
    const char *name;
    int32_t sp, pub, iloc, xhi, main_child;
    bool quick;
  } cases[] = {
      {"common", 5, 30, 3000, 0, 0, true},
      {"stack_at_the_limit", SP_CREATE_LIMIT, 30, 3000, 0, 0, true},
      {"stack_past_the_limit", SP_CREATE_LIMIT + 1, 30, 3000, 0, 0, false},
      {"template_of_24", 5, 24, 3000, 0, 0, true},
      {"template_of_23", 5, 23, 3000, 0, 0, false},
      {"template_ends_at_the_block", 5, 30, b - 30, 0, 0, true},
      {"template_reaches_the_block", 5, 30, b - 29, 0, 0, false},
      {"block_after_the_code", 5, 30, 3000, b, 0, true},
      {"block_in_the_code", 5, 30, 3000, b + 1, 0, false},
      {"older_sibling_in_the_area", 5, 30, 3000, 0, main_id, true},
      {"older_sibling_outside_the_area", 5, 30, 3000, 0, 7, false},
  };
  const int32_t saved_xhi = xhi;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    iloc = 3000;
    iloc_pub_len = 30;
    imem = 4001;
    init_process_area();
    iloc = c.iloc;
    iloc_pub_len = c.pub;
    xhi = c.xhi;
    if (c.iloc != 3000) memcpy(mem + c.iloc, mem + 3000, 30 * 4);
    mem[main_id + P_CHILD] = c.main_child;
    mem_all_changed = false;
    id2 = 0;
    std::vector<int32_t> before(mem, mem + kImemMax);
    int32_t got = -1;
    bool quick = proc_create_quick(mem, main_id, kFunction, 321, pila + c.sp, &got);
    xhi = saved_xhi;
    ASSERT_EQ(quick, c.quick);
    if (!quick) {
      EXPECT_EQ(got, -1);
      EXPECT_TRUE(std::equal(before.begin(), before.end(), mem));
      EXPECT_FALSE(mem_all_changed);
      EXPECT_EQ(procesos, 1);
      EXPECT_EQ(id_end, id_start);
      EXPECT_EQ(id2, 0);
      continue;
    }
    // The rule's effects, word by word.
    EXPECT_EQ(got, b);
    EXPECT_TRUE(mem_all_changed);
    EXPECT_EQ(procesos, 2);
    EXPECT_EQ(id_end, b);
    EXPECT_EQ(id, b);
    EXPECT_EQ(id2, main_id);
    EXPECT_EQ(mem[main_id + P_SAVED_IP], 321);
    EXPECT_EQ(mem[main_id + P_CHILD], b);
    for (int32_t w = 0; w < c.pub; w++) {
      int32_t want = before[c.iloc + w];  // the template's word
      if (w == P_PROC_ID) want = b;
      if (w == P_PARENT || w == P_CALLER) want = main_id;
      if (w == P_OLDER) want = c.main_child;
      if (w == P_CALL_DEPTH) want = before[main_id + P_CALL_DEPTH] + 1;  // kFunction is a function
      EXPECT_EQ(mem[b + w], want) << "word " << w;
    }
    for (int32_t w = c.pub; w < 40; w++) EXPECT_EQ(mem[b + w], before[b + w]) << "word " << w;
    if (c.main_child) {
      EXPECT_EQ(mem[main_id + P_YOUNGER], b);
    }
  }
}

// A status word set to 0 behind the process functions' back (a store of the
// program, a signal of kind -1) frees the block for the next creation when
// the search runs; ids: main, a, b, c, then d lands where the rule says.
TEST(ProcessBlocksInPrograms, AStatusWrittenFreeIsReusedByTheSearch) {
  const std::string data = ".global w[8]\n";
  const int32_t W = W_FIRST_GLOBAL;
  struct Case {
    const char *free_a;  // how main frees a's status word
    int d;               // the block d gets: 1 = a's, 2 = b's
  } cases[] = {
      {"    push_global w\n    add_const status\n    push 0\n    store_drop\n", 1},
      {"    push_global w\n    push -1\n    builtin signal\n    drop\n", 1},
      {"", 2},
  };
  for (const Case &c : cases) {
    InProcessResult r = run_source_in_process(
        data + "process main\n    params 0\n    push w\n    create kid\n    store_drop\n"
               "    push w+1\n    create kid\n    store_drop\n    push w+2\n    create kid\n    store_drop\n"
               // b ends: a hole at its block, and not every block is in use
               "    push_global w+1\n    push 0\n    builtin signal\n    drop\n    frame\n" +
        std::string(c.free_a) +
        "    push w+3\n    create kid\n    store_drop\n    push \"\"\n    push 0\n    builtin exit\n"
        "process kid\n    params 0\nk:  frame\n    jump k\n");
    ASSERT_EQ(r.status, 0) << r.out;
    int32_t a = mem[W], b = mem[W + 1], d = mem[W + 3];
    EXPECT_EQ(d, c.d == 1 ? a : b) << c.free_a;
  }
}

}  // namespace
