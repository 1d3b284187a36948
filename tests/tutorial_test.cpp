// docs/tutorial.md keeps working: its programs and commands are taken from
// the page and run in document order in one directory. `zasm` blocks are
// written to the file named on their first line; every line of a `sh` block
// is run and must succeed, except the lines that start a game: `zoxplay X`
// runs X inside the test on the null platform with the keys of its scene
// below, and `./GAME` (a one-file game) runs as its own process until a
// frame limit.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/platform_null.h"
#include "display/text.h"
#include "input/input.h"
#include "support/inproc.h"
#include "support/null_platform.h"
#include "support/run.h"
#include "vm/mem.h"
#include "vm/process.h"

namespace {

struct Block {
  std::string kind;  // the fence's info string
  std::string text;
};

std::vector<Block> fenced_blocks(const std::string &page) {
  std::vector<Block> blocks;
  std::istringstream in(page);
  std::string line;
  Block *open = nullptr;
  while (std::getline(in, line)) {
    if (line.rfind("```", 0) == 0) {
      if (open) {
        open = nullptr;
      } else {
        blocks.push_back({line.substr(3), ""});
        open = &blocks.back();
      }
    } else if (open) {
      open->text += line + "\n";
    }
  }
  return blocks;
}

// A scripted key: SDL key symbol, pressed or released, at a time on the
// null clock.
struct Key {
  int sym;
  bool down;
  uint32_t at_ms;
};
constexpr int SDL_ESCAPE = 27, SDL_SPACE = 32, SDL_RIGHT = 275;

// The live or killed block of the given process type (0: none).
int32_t block_of_type(int32_t type) {
  for (int32_t b = id_start; b <= id_end; b += iloc_len)
    if (mem[b] == b && mem[b + P_PROC_TYPE] == type) return b;
  return 0;
}

struct Scene {
  std::vector<Key> keys;
  void (*check)(const InProcessResult &r);
};

// Held Right moves the ship right only; Escape ends with "bye".
void check_ship(const InProcessResult &r) {
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("bye\n"), std::string::npos) << r.out;
  int32_t ship = block_of_type(1);
  ASSERT_NE(ship, 0);
  EXPECT_GT(mem[ship + P_X], 160);
  EXPECT_EQ(mem[ship + P_Y], 100);
  EXPECT_EQ(mem[ship + P_GRAPH], 1);
  EXPECT_EQ(mem[ship + P_FILE], 0);
}

// The father ends at once; three rocks fly 50 frames each, then the run
// ends for want of processes.
void check_family(const InProcessResult &r) {
  EXPECT_EQ(r.status, 26) << r.out;
  EXPECT_EQ(mem[W_FIRST_GLOBAL], 3 * 50);
  EXPECT_EQ(procesos, 0);
}

// Title and score on screen, one beep for one press of Space, the ship
// moved right, Escape ends with "bye".
void check_game(const InProcessResult &r) {
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("bye\n"), std::string::npos) << r.out;
  EXPECT_GT(mem[W_FIRST_GLOBAL], 0);  // score
  int plays = 0;
  for (int i = 0; i < null_mix_call_count && i < NULL_MAX_MIX_CALLS; i++)
    plays += null_mix_calls[i].op == MIX_OP_PLAY_CHANNEL;
  EXPECT_EQ(plays, 1);
  EXPECT_TRUE(texto[1].font != nullptr && texto[1].kind == 0);
  EXPECT_EQ(texto[1].font, fonts[1]);  // the title in the loaded font
  EXPECT_TRUE(texto[2].font != nullptr && texto[2].kind == 1);
  EXPECT_EQ(texto[2].content, W_FIRST_GLOBAL);
  int32_t ship = block_of_type(2);
  ASSERT_NE(ship, 0);
  EXPECT_GT(mem[ship + P_X], 160);
  EXPECT_EQ(mem[ship + P_Y], 180);
}

const std::map<std::string, Scene> scenes = {
    {"ship.zx", {{{SDL_RIGHT, true, 0}, {SDL_RIGHT, false, 100}, {SDL_ESCAPE, true, 200}}, check_ship}},
    {"family.zx", {{}, check_family}},
    {"game.zx",
     {{{SDL_RIGHT, true, 0},
       {SDL_SPACE, true, 50},
       {SDL_SPACE, false, 60},
       {SDL_RIGHT, false, 100},
       {SDL_ESCAPE, true, 200}},
      check_game}},
};

class Tutorial : public NullPlatformTest {
 protected:
  std::string dir = temp_dir();
  std::set<std::string> played;

  // Runs one command line with the tools on the path, for at most a minute.
  RunResult shell(const std::string &line, const std::string &env = "") {
    std::string engine = ZOX_ENGINE;
    return run_command(dir, "export PATH=" + shell_quote(engine.substr(0, engine.rfind('/'))) + ":\"$PATH\"; " + env +
                                "timeout 60 sh -c " + shell_quote(line));
  }

  void run_line(const std::string &line) {
    size_t game = line.rfind("./");
    if (line.rfind("zoxplay ", 0) == 0) {
      play(line.substr(8));
    } else if (game != std::string::npos && (game == 0 || line.compare(game - 3, 3, "&& ") == 0)) {
      // A one-file game: its resources come from its own archive.
      RunResult r = shell(line, "export ZOXPLAY_MAX_FRAMES=30; ");
      EXPECT_EQ(r.status, 26) << line << "\n" << r.out;
      EXPECT_EQ(r.out.find("Error"), std::string::npos) << line << "\n" << r.out;
      played.insert(line.substr(game));
    } else {
      RunResult r = shell(line);
      EXPECT_EQ(r.status, 0) << line << "\n" << r.out;
    }
  }

  void play(const std::string &program) {
    auto scene = scenes.find(program);
    ASSERT_NE(scene, scenes.end()) << "the tutorial runs " << program << ", which has no scene in this test";
    played.insert(program);
    null_platform_reset();
    memset(kbdFLAGS, 0, sizeof kbdFLAGS);  // keys still held when the last scene ended
    null_ms_per_poll = 5;
    for (const Key &k : scene->second.keys) {
      InputEvent ev;
      ev.type = k.down ? InputEvent::KEY_DOWN : InputEvent::KEY_UP;
      ev.sym = k.sym;
      null_push_event(ev, k.at_ms);
    }
    char here[PATH_MAX];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);  // resources are found in the working directory
    InProcessResult r = run_in_process(dir + "/" + program);
    ASSERT_EQ(chdir(here), 0);
    SCOPED_TRACE(program);
    scene->second.check(r);
  }
};

TEST_F(Tutorial, EveryProgramAndCommandWorks) {
  std::string page = read_file(std::string(ZOX_SOURCE_DIR) + "/docs/tutorial.md");
  ASSERT_FALSE(page.empty());
  int programs = 0;
  for (const Block &b : fenced_blocks(page)) {
    if (b.kind == "zasm") {
      ASSERT_EQ(b.text.rfind("; ", 0), 0u) << "a program block starts with \"; NAME.zasm\":\n" << b.text;
      std::string name = b.text.substr(2, b.text.find_first_of(": \n", 2) - 2);
      write_file(dir, name, b.text);
      programs++;
    } else if (b.kind == "sh") {
      std::istringstream lines(b.text);
      std::string line;
      while (std::getline(lines, line))
        if (!line.empty() && line[0] != '#') run_line(line);
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(programs, 3);
  for (const auto &s : scenes) EXPECT_TRUE(played.count(s.first)) << "the tutorial no longer runs " << s.first;
  EXPECT_TRUE(played.count("./rocks")) << "the tutorial no longer runs its one-file game";
}

}  // namespace
