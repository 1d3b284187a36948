// Processes and frames: creation, cloning, percentages, functions, removal,
// signals, get_id, let_me_alone, set_fps, and the frame clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/inproc.h"
#include "support/run.h"
#include "support/vm_fixture.h"
#include "vm/builtins.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "vm/scheduler.h"

namespace {

// Globals shared by the test programs: a log of values, its length, a
// frame counter, and a few scratch words.
const std::string kData = R"(
.global log[64]
.global n
.global frames
.global w[8]
)";
constexpr int32_t LOG = W_FIRST_GLOBAL, N = LOG + 64, FRAMES = N + 1, W = FRAMES + 1;

// Appends the value `expr` leaves on the stack to the log.
std::string emit_expr(const std::string &expr) {
  return "    push log\n    push_global n\n    add\n" + expr + "\n    store_drop\n    push n\n    pre_inc\n    drop\n";
}
std::string emit(int v) { return emit_expr("    push " + std::to_string(v)); }
// Main's frame loop: count frames, stop the run at frame `last`.
std::string main_loop(int last) {
  return "mainloop:\n    push frames\n    pre_inc\n    push " + std::to_string(last) +
         "\n    eq\n    jump_false keep\n    push \"\"\n    push 0\n    builtin exit\n"
         "keep:\n    frame\n    jump mainloop\n";
}

std::vector<int32_t> logged() { return std::vector<int32_t>(mem + LOG, mem + LOG + mem[N]); }

InProcessResult run(const std::string &source) {
  InProcessResult r = run_source_in_process(kData + source);
  EXPECT_EQ(r.status, 0) << r.out;
  return r;
}

TEST(Processes, NewProcessRunsAtOnceUpToItsFirstFrame) {
  run("process main\n    params 0\n" + emit(1) + "    create child_a\n    drop\n" + emit(3) +
      "    create child_b\n    drop\n" + emit(5) + main_loop(2) +
      "process child_a\n    params 0\n" + emit(2) + "    frame\n" + emit(6) + "    frame\n    end\n" +
      "process child_b\n    params 0\n" + emit(4) + "    frame\n" + emit(7) + "    frame\n    end\n");
  // Frame 1: main, a up to its frame, main, b up to its frame, main. Frame
  // 2: main stops the run before the children run again.
  EXPECT_EQ(logged(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST(Processes, CreateLeavesTheChildIdAndLinksTheFamily) {
  run("process main\n    params 0\n    push w\n    create kid\n    store_drop\n    push w+1\n"
      "    create kid\n    store_drop\n" + main_loop(2) +
      "process kid\n    params 0\nk: frame\n    jump k\n");
  int32_t a = mem[W], b = mem[W + 1], me = id_start;
  EXPECT_EQ(mem[a], a);
  EXPECT_EQ(b - a, iloc_len);
  EXPECT_EQ(mem[me + P_CHILD], b);  // youngest child
  EXPECT_EQ(mem[b + P_OLDER], a);
  EXPECT_EQ(mem[a + P_YOUNGER], b);
  EXPECT_EQ(mem[a + P_PARENT], me);
  EXPECT_EQ(procesos, 3);
}

TEST(Processes, FramePercentages) {
  // Counters in w[0..2] for processes using 50, 200 and 0 percent. The 0 %
  // process runs three times in a row, then uses a full frame.
  auto counter = [](int k, const std::string &pct_body) {
    return "process p" + std::to_string(k) + "\n    params 0\nl" + std::to_string(k) +
           ":\n    push w+" + std::to_string(k) + "\n    pre_inc\n    drop\n" + pct_body +
           "    jump l" + std::to_string(k) + "\n";
  };
  run("process main\n    params 0\n    create p0\n    drop\n    create p1\n    drop\n    create p2\n"
      "    drop\n" + main_loop(10) + counter(0, "    push 50\n    frame_pct\n") +
      counter(1, "    push 200\n    frame_pct\n") +
      counter(2, "    push 0\n    frame_pct\n    push w+2\n    pre_inc\n    drop\n    push 0\n    frame_pct\n"
                 "    push w+2\n    pre_inc\n    drop\n    push 0\n    frame_pct\n    push w+2\n    pre_inc\n"
                 "    drop\n    frame\n"));
  EXPECT_EQ(mem[W], 18);      // twice in each of frames 1..9
  EXPECT_EQ(mem[W + 1], 5);   // frames 1, 3, 5, 7, 9
  EXPECT_EQ(mem[W + 2], 36);  // four runs a frame
}

TEST(Processes, CloneBelowTheRunningBlockWaitsForTheNextFrame) {
  // a ends in frame 1, freeing the block below b. In frame 2 b clones: the
  // clone takes a's block and first runs in frame 3. A clone made in frame
  // 1 (no hole yet) lands above b and runs in the same frame.
  run("process main\n    params 0\n    create a\n    drop\n    create b\n    drop\n" + main_loop(5) +
      "process a\n    params 0\n    frame\n    end\n"
      "process b\n    params 0\n    clone first\n" + emit_expr("    push_global frames\n    add_const 100") +
      "    frame\n    end\n"
      "first:\n    frame\n    clone second\n" + emit_expr("    push_global frames\n    add_const 200") +
      "    frame\n    end\nsecond:\n    frame\n    frame\n    frame\n    end\n");
  EXPECT_EQ(logged(), (std::vector<int32_t>{101, 203}));
}

TEST(Processes, KilledRunningProcessFinishesItsSliceAndGoesAtNextFrameStart) {
  run("process main\n    params 0\n    create victim\n    drop\n" + emit(0) + main_loop(3) +
      "process victim\n    params 0\n    frame\n    push_id\n    push 0\n    builtin signal\n    drop\n" +
      emit(1) + "    frame\n" + emit(2) + "    frame\n    end\n");
  EXPECT_EQ(logged(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(procesos, 1);
}

TEST(Processes, FunctionsYieldAndTheirCallersWaitWithTheirStacks) {
  // main pushes 7 and 8, calls f, which yields twice and returns 42; main
  // then finds 7, 8 and 42 on its stack and logs 7 + 8 + 42 * 100. Its frame
  // counter has not moved: it waited while f ran in three frames.
  run("process main\n    params 0\n    push w\n    push 7\n    push 8\n    create f\n    push 100\n"
      "    mul\n    add\n    add\n    store_drop\n" + emit_expr("    push_global frames") + main_loop(6) +
      "function f\n    params 0\n" + emit(1) + "    frame\n" + emit(2) + "    frame\n" + emit(3) +
      "    push 42\n    return\n");
  EXPECT_EQ(logged(), (std::vector<int32_t>{1, 2, 3, 0}));
  EXPECT_EQ(mem[W], 4215);
}

TEST(Processes, OrphansAreAdoptedByTheRoot) {
  run("process main\n    params 0\n    create elder\n    drop\n" + main_loop(3) +
      "process elder\n    params 0\n    push w\n    create kid\n    store_drop\n    frame\n    end\n"
      "process kid\n    params 0\nk: frame\n    jump k\n");
  int32_t kid = mem[W];
  EXPECT_EQ(mem[kid + P_PARENT], id_init);
  EXPECT_EQ(mem[kid + P_CALLER], 0);
  EXPECT_EQ(mem[id_init + P_CHILD], kid);
  EXPECT_EQ(mem[kid + P_OLDER], id_start);  // joined in front of main
}

TEST(Processes, GetIdSignalsAndLetMeAlone) {
  // Three kids of one type: the second is put to sleep. main enumerates
  // them twice in one frame and once in the next; the kids enumerate their
  // own type too and never find themselves.
  std::string enumerate = "en:\n    push w+5\n    push 2\n    builtin get_id\n    store_drop\n" +
                          emit_expr("    push_global w+5") +
                          "    push_global w+5\n    jump_false done\n    jump en\ndone:\n";
  run("process main\n    params 0\n    create kid\n    drop\n    push w\n    create kid\n    store_drop\n"
      "    create kid\n    drop\n    push_global w\n    push 2\n    builtin signal\n    drop\n" +
      enumerate + "    frame\n" + emit(-1) + emit_expr("    push 2\n    builtin get_id") +
      "    builtin let_me_alone\n    drop\n    frame\n" + emit(-2) +
      "    push \"\"\n    push 0\n    builtin exit\n"
      "process kid type 2\n    params 0\nk: frame\n    jump k\n");
  int32_t k1 = id_start + iloc_len, k3 = id_start + 3 * iloc_len;
  EXPECT_EQ(logged(), (std::vector<int32_t>{k1, k3, 0, -1, k1, -2}));
  EXPECT_EQ(procesos, 1);
}

TEST(Processes, SignalSubtreesAndTypes) {
  // main -> a -> (b -> c); freeze a's subtree with 103, wake type 9 (c) with 1.
  run("process main\n    params 0\n    push w\n    create a\n    store_drop\n    push w+1\n"
      "    push_global w\n    push 103\n    builtin signal\n    store_drop\n    push w+2\n    push 9\n"
      "    push 1\n    builtin signal\n    store_drop\n    push w+3\n    push 12345\n    push 0\n"
      "    builtin signal\n    store_drop\n" + main_loop(2) +
      "process a\n    params 0\n    create b\n    drop\nla: frame\n    jump la\n"
      "process b\n    params 0\n    create c\n    drop\nlb: frame\n    jump lb\n"
      "process c type 9\n    params 0\nlc: frame\n    jump lc\n");
  int32_t a = mem[W];
  EXPECT_EQ(mem[W + 1], a);   // a process target answers its id
  EXPECT_EQ(mem[W + 2], 0);   // a type target answers 0
  EXPECT_EQ(mem[W + 3], 0);   // neither a process nor a type
  EXPECT_EQ(mem[a + P_STATUS], ST_FROZEN);
  EXPECT_EQ(mem[a + iloc_len + P_STATUS], ST_FROZEN);
  EXPECT_EQ(mem[a + 2 * iloc_len + P_STATUS], ST_ALIVE);
}

TEST(Processes, TooManyProcessesIsFatal) {
  InProcessResult r = run_source_in_process(kData + ".max_process 3\nprocess main\n    params 0\n"
                                            "l:  create kid\n    drop\n    jump l\n"
                                            "process kid\n    params 0\nk: frame\n    jump k\n");
  EXPECT_EQ(r.status, 26);
  EXPECT_TRUE(ends_with(r.out, "\nError: Too many process!")) << r.out;
  EXPECT_EQ(procesos, 4);
}

TEST(Processes, CreatingWithADeepStackIsFatal) {
  InProcessResult r = run_source_in_process(kData + "process main\n    params 0\n"
                                            "l:  push 1\n    push w\n    pre_inc\n    push 2100\n    lt\n"
                                            "    jump_false go\n    jump l\ngo: create kid\n"
                                            "process kid\n    params 0\n    end\n");
  EXPECT_EQ(r.status, 26);
  EXPECT_TRUE(ends_with(r.out, "\nError: Stack overflow!")) << r.out;
}

TEST(Processes, CorruptLinksStopCleanly) {
  // A program that overwrites its parent link with garbage and ends.
  InProcessResult r = run_source_in_process(kData + "process main\n    params 0\n    create kid\n"
                                            "m: frame\n    jump m\n"
                                            "process kid\n    params 0\n    push_local_addr parent\n"
                                            "    push -77\n    store_drop\n    end\n");
  EXPECT_EQ(r.status, 26);
  EXPECT_NE(r.out.find("\nError: Process link to a non-process address -77"), std::string::npos) << r.out;
}

class ProcessBuiltins : public VmFixture {};

TEST_F(ProcessBuiltins, SetFpsClamps) {
  struct Case {
    int32_t fps, skip, result, saltos;
    double ireloj;
  } cases[] = {{0, -5, 4, 0, 25.0},  {-5, 0, 4, 0, 25.0}, {4, 3, 4, 3, 25.0},
               {1000, 20, 100, 10, 1.0}, {30, 2, 30, 2, 100.0 / 30}, {100, 10, 100, 10, 1.0}};
  for (const Case &c : cases) {
    EXPECT_EQ(call(bi_set_fps, {c.fps, c.skip}), c.result);
    EXPECT_EQ(max_saltos, c.saltos);
    EXPECT_DOUBLE_EQ(ireloj, c.ireloj);
  }
}

TEST_F(ProcessBuiltins, ExitPrintsMessageAndUsesStatus) {
  put_literal(3000, "bye");
  testing::internal::CaptureStdout();
  try {
    call(bi_exit, {3000, 7});
    FAIL();
  } catch (EngineExit &x) {
    EXPECT_EQ(x.status, 7);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "bye\n");
}

// Frames on a simulated clock: time moves only when the test or the frame
// wait moves it.
uint32_t fake_now;
uint32_t fake_ms() { return fake_now; }
void fake_sleep(uint32_t ms) { fake_now += ms; }

class SimulatedClock : public testing::Test {
 protected:
  void SetUp() override {
    dir = temp_dir();
    std::string prog = assemble(dir, "p", kData + "process main\n    params 0\nl: frame\n    jump l\n");
    std::vector<std::string> words = {"zoxplay", prog};
    std::vector<char *> argv = {words[0].data(), words[1].data(), nullptr};
    load_program(2, argv.data());
    inicializacion();
    splashtime = 0;  // no start-up picture on the simulated clock
    saved_clock = clock_ms;
    saved_sleep = clock_sleep;
    fake_now = 0;
    clock_ms = fake_ms;
    clock_sleep = fake_sleep;
    fast_mode = false;
  }
  void TearDown() override {
    clock_ms = saved_clock;
    clock_sleep = saved_sleep;
    mem_release();
  }
  std::string dir;
  uint32_t (*saved_clock)() = nullptr;
  void (*saved_sleep)(uint32_t) = nullptr;
};

TEST_F(SimulatedClock, FramesAreDueEveryIrelojAndTimersAdvance) {
  std::vector<uint32_t> starts;
  for (int i = 0; i < 6; i++) {
    mainloop();
    starts.push_back(fake_now);
  }
  // 24 frames a second: due at 4.17, 8.33, 12.5 ... hundredths, waited for
  // until the clock reaches the due time cut to whole hundredths.
  EXPECT_EQ(starts, (std::vector<uint32_t>{40, 80, 120, 160, 200, 250}));
  EXPECT_EQ(mem[W_TIMERS], 20);  // the clock at the sixth frame's start
  EXPECT_EQ(mem[W_TIMERS + 9], 20);
  EXPECT_EQ(saltar_volcado, 0);
}

TEST_F(SimulatedClock, LateFramesAreSkippedUpToMaxSaltos) {
  max_saltos = 2;
  std::vector<int> skipped;
  for (int i = 0; i < 9; i++) {
    fake_now += 200;  // every frame takes far longer than its slot
    mainloop();
    skipped.push_back(saltar_volcado);
  }
  // Late from the first frame: two skipped, one drawn, and so on.
  EXPECT_EQ(skipped, (std::vector<int>{1, 1, 0, 1, 1, 0, 1, 1, 0}));
}

TEST_F(SimulatedClock, MeasuredFrameRateFollowsTheClock) {
  for (int i = 0; i < 60; i++) {
    fake_now += 100;  // ten frames a second
    mainloop();
  }
  EXPECT_NEAR(mem[W_MEASURED_FPS], 10, 1);
}

// A clock that moves 3 ms at every read: how often the frame loop reads it
// shows in the timers, so two runs that read it differently differ there.
uint32_t ticking_now;
uint32_t ticking_ms() { return ticking_now += 3; }

// The clock reads and the timers of six frames of `prog`, run bare (no
// input, no drawing) from a fresh load, as a harness that compares two runs
// in one process does.
std::vector<int32_t> bare_run_clock(const std::string &prog) {
  std::string name = "zoxplay", file = prog;
  char *argv[] = {name.data(), file.data(), nullptr};
  load_program(2, argv);
  vm_init();
  ticking_now = 0;
  for (int frame = 0; frame < 6; frame++) mainloop();
  std::vector<int32_t> seen(mem + W_TIMERS, mem + W_TIMERS + 10);
  seen.push_back((int32_t)ticking_now);
  mem_release();
  return seen;
}

TEST(FrameClock, ASecondRunInTheProcessReadsTheClockAsTheFirstDid) {
  // Main moves the mouse one pixel a frame, so every frame but the first
  // sees new mouse activity (and reads the clock for it).
  std::string prog = assemble(temp_dir(), "p", "process main\n    params 0\nl: push 9\n    post_inc\n    drop\n"
                                               "    frame\n    jump l\n");
  ASSERT_FALSE(prog.empty());
  void (*hooks[])() = {poll_events_hook, read_mouse_hook, read_joystick_hook, frame_end_hook};
  int32_t (*keys)() = key_activity_hook;
  uint32_t (*clock)() = clock_ms;
  bool fast = fast_mode;
  poll_events_hook = read_mouse_hook = read_joystick_hook = frame_end_hook = nullptr;
  key_activity_hook = nullptr;
  clock_ms = ticking_ms;
  fast_mode = true;
  last_key_check = last_mou_check = last_joy_check = 0;  // as in a fresh process
  std::vector<int32_t> first = bare_run_clock(prog);
  std::vector<int32_t> second = bare_run_clock(prog);
  EXPECT_EQ(first, second);
  poll_events_hook = hooks[0];
  read_mouse_hook = hooks[1];
  read_joystick_hook = hooks[2];
  frame_end_hook = hooks[3];
  key_activity_hook = keys;
  clock_ms = clock;
  fast_mode = fast;
}

}  // namespace
