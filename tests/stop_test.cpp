// A run can always be stopped: SIGINT and SIGTERM sent to an engine whose
// process loops without ever reaching frame end it with the engine's status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "support/run.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Starts the engine on `program` in `dir`, output to dir/out.txt.
pid_t start_engine(const std::string &dir, const std::string &program, bool debug) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(127);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ZOXPLAY_FAST", "1", 1);
  if (debug) setenv("ZOXPLAY_DEBUG", "1", 1);
  int fd = open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(fd, 1);
  dup2(fd, 2);
  execl(ZOX_ENGINE, ZOX_ENGINE, program.c_str(), (char *)nullptr);
  _exit(127);
}

// Whether the process catches `sig` (its handlers are installed).
bool catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// Processor time the process has spent in user mode, in clock ticks.
long user_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));  // after the command name
  std::string f;
  for (int i = 3; i <= 14 && fields >> f; i++) {
  }
  return f.empty() ? 0 : std::stol(f);  // field 14: utime
}

// Waits up to `limit` for `pid` to end; its exit status, -1 for a signal,
// -2 when it is still running (it is killed then).
int exit_status(pid_t pid, std::chrono::milliseconds limit) {
  auto until = Clock::now() + limit;
  int st;
  do {
    if (waitpid(pid, &st, WNOHANG) == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::this_thread::sleep_for(10ms);
  } while (Clock::now() < until);
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return -2;
}

bool wait_for(const std::function<bool()> &ready, std::chrono::milliseconds limit) {
  for (auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(10ms))
    if (ready()) return true;
  return false;
}

struct StopCase {
  const char *name;
  int sig;
  const char *loop;  // a main process that never reaches frame
};
class StopRun : public testing::TestWithParam<StopCase> {};

TEST_P(StopRun, SignalEndsALoopWithoutFrameWithStatus26) {
  const StopCase &c = GetParam();
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "loop", std::string("process main\n    params 0\n") + c.loop);
  ASSERT_FALSE(prog.empty());
  pid_t pid = start_engine(dir, prog, false);
  // The handlers are in place and the loop has been spinning for a while.
  long start = sysconf(_SC_CLK_TCK) / 5;
  ASSERT_TRUE(wait_for([&] { return catches(pid, SIGINT) && catches(pid, SIGTERM) && user_ticks(pid) > start; }, 20s))
      << read_file(dir + "/out.txt");
  kill(pid, c.sig);
  EXPECT_EQ(exit_status(pid, 1s), 26) << read_file(dir + "/out.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopRun,
    testing::Values(StopCase{"sigint_jump", SIGINT, "top:\n    jump top\n"},
                    StopCase{"sigterm_jump", SIGTERM, "top:\n    jump top\n"},
                    StopCase{"sigint_jump_false", SIGINT, "top:\n    push 0\n    jump_false top\n"},
                    StopCase{"sigterm_case", SIGTERM, "    push 5\ntop:\n    push 6\n    case top\n"},
                    StopCase{"sigint_case_range", SIGINT, "    push 5\ntop:\n    push 6\n    push 7\n    case_range top\n"}),
    [](const testing::TestParamInfo<StopCase> &i) { return std::string(i.param.name); });

TEST(StopRun, DebugNamesAProcessThatNeverReachesFrame) {
  // main creates a process of type 7 that loops; it is named with its
  // block, type and the address of its loop's jump, then SIGTERM ends it.
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "loop",
                              "process main\n    params 0\n    create spin\n    frame\n"
                              "process spin type 7\n    params 0\ntop:\n    jump top\n");
  ASSERT_FALSE(prog.empty());
  pid_t pid = start_engine(dir, prog, true);
  std::string out;
  bool named = wait_for([&] { return (out = read_file(dir + "/out.txt")).find("without reaching frame") != std::string::npos; }, 20s);
  kill(pid, SIGTERM);
  EXPECT_EQ(exit_status(pid, 1s), 26);
  ASSERT_TRUE(named) << out;
  // spin's code: proc_type (2 words) and params (2) after its label.
  std::string listing = run_command(dir, std::string(ZOX_ASM) + " -d loop").out;
  size_t entry = listing.find("proc_type       7");
  ASSERT_NE(entry, std::string::npos) << listing;
  size_t line_start = listing.rfind('\n', entry) + 1;
  int spin = std::stoi(listing.substr(line_start, entry - line_start));
  EXPECT_NE(out.find("(type 7) has run for"), std::string::npos) << out;
  EXPECT_NE(out.find("(at instruction " + std::to_string(spin + 4) + ")"), std::string::npos) << out;
}

}  // namespace
