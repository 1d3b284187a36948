// Plug-in libraries: the export pool, loading by the program and at start-up,
// functions called by slot, hooks, unloading, the table limits, and the
// example plug-ins of tests/plugins/ (built as shared libraries).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "display/ghost.h"
#include "display/palette.h"
#include "display/text.h"
#include "display/video.h"
#include "input/input.h"
#include "plugins/plugins.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "services/random.h"
#include "support/inproc.h"
#include "support/run.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "vm/scheduler.h"

namespace {

namespace fs = std::filesystem;

// Copies example plug-in `example` (tests/plugins/EXAMPLE.c) into dir as `as`.
void copy_plugin(const std::string &dir, const std::string &example, const std::string &as) {
  // Creates the parent directories first, so names such as sub/functions.so or s/p000.so work. It
  // also overwrites any copy an earlier test left.
  fs::path to = fs::path(dir) / as;
  fs::create_directories(to.parent_path());
  fs::copy_file(std::string(ZOX_PLUGIN_DIR) + "/" + example + ".so", to, fs::copy_options::overwrite_existing);
}

// Assembles `source` in dir and runs it in-process with dir as the working
// directory.
InProcessResult run_in(const std::string &dir, const std::string &source) {
  // An empty prog means assembly failed; the function then returns a default-built result without
  // running anything.
  std::string prog = assemble(dir, "prog", source);
  if (prog.empty()) return {};
  // Plug-ins are named relative to the working directory (the load lines read [./name]), and the
  // start-up search also looks there. So the run happens inside dir, and the old directory is
  // restored afterwards for the next test.
  char cwd[4097];
  EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(chdir(dir.c_str()), 0);
  InProcessResult r = run_in_process(prog);
  EXPECT_EQ(chdir(cwd), 0);
  return r;
}

// The lines of `out` that start with `prefix`, in order.
std::vector<std::string> lines_starting(const std::string &out, const std::string &prefix) {
  std::vector<std::string> found;
  size_t at = 0;
  // A last line with no newline still counts. rfind from position 0 acts as a prefix test.
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    std::string line = out.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
    at = end + 1;
  }
  return found;
}

int count_of(const std::string &out, const std::string &text) {
  int n = 0;
  // Searching again from at + 1 also counts overlapping occurrences.
  for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) n++;
  return n;
}

// Ends a program with exit, an empty message and code 0. Runs ended this way report status 0.
const std::string kExit = "    push \"\"\n    push 0\n    builtin exit\n";
// Programs that read results declare .global result[16] first, so result+i is mem[RESULT + i].
constexpr int32_t RESULT = W_FIRST_GLOBAL;  // .global result[16], declared first

// Stores into result[i] what `code` leaves on the stack.
std::string store(int i, const std::string &code) {
  // The address is pushed before code runs, so store_drop finds the value on top of it and
  // consumes both. This leaves the stack as it was.
  return "    push result+" + std::to_string(i) + "\n" + code + "    store_drop\n";
}

// ---------------------------------------------------------------------------
// The pool

class Pool : public ::testing::Test {
 protected:
  // Both ends clear the pool and dll_error. A set error makes every lookup answer null, and
  // entries would otherwise carry over between tests.
  void SetUp() override {
    pool_clear();
    dll_error = nullptr;
  }
  void TearDown() override {
    pool_clear();
    dll_error = nullptr;
  }
  // Returns the pool names in index order, which after removals is not the export order.
  std::vector<std::string> names() {
    std::vector<std::string> v;
    for (int i = 0; i < pool_size(); i++) v.push_back(pool_name(i));
    return v;
  }
};

// Only their addresses matter, as distinct values to export.
int a_value, b_value, c_value, d_value;

TEST_F(Pool, ExportingANameTwiceKeepsTheFirstValue) {
  // Exporting answers non-zero when the name is added. For a duplicate it answers 0 and leaves the
  // first value in place.
  EXPECT_NE(ZOX_export("a", &a_value), 0);
  EXPECT_EQ(ZOX_export("a", &b_value), 0);
  EXPECT_EQ(ZOX_import("a"), &a_value);
  EXPECT_EQ(pool_size(), 1);
  EXPECT_EQ(ZOX_import("b"), nullptr);
}

TEST_F(Pool, NamesAreCopied) {
  char name[] = "volatile";
  // Changing the caller's buffer afterwards must not rename the entry, so the pool keeps its own
  // copy of the name.
  ZOX_export(name, &a_value);
  name[0] = 'V';
  EXPECT_EQ(ZOX_import("volatile"), &a_value);
  EXPECT_EQ(ZOX_import("Volatile"), nullptr);
}

TEST_F(Pool, RemovalMovesTheNewestEntryIntoThePlaceFreed) {
  for (auto [n, v] : {std::pair{"a", &a_value}, {"b", &b_value}, {"c", &c_value}, {"d", &d_value}})
    ZOX_export(n, v);
  // Removal fills the gap with the last entry instead of shifting the others: a b c d loses b and
  // becomes a d c.
  ZOX_RemoveExport("b");
  // Oldest first: a, then d in b's place, then c.
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "d", "c"}));
  EXPECT_EQ(ZOX_import("d"), &d_value);
  EXPECT_EQ(ZOX_import("b"), nullptr);
  ZOX_RemoveExport("c");  // the newest itself
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "d"}));
  ZOX_RemoveExport("zz");  // absent: nothing changes
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "d"}));
  EXPECT_NE(ZOX_export("b", &c_value), 0) << "a removed name can be exported again";
  EXPECT_EQ(ZOX_import("b"), &c_value);
}

TEST_F(Pool, LookupsAnswerNullWhileALoadErrorIsSet) {
  ZOX_export("a", &a_value);
  // Any non-null error hides the whole pool; clearing it makes the same entry reachable again.
  dll_error = "Couldn't find ZOX entrypoint";
  EXPECT_EQ(ZOX_import("a"), nullptr);
  dll_error = nullptr;
  EXPECT_EQ(ZOX_import("a"), &a_value);
}

// ---------------------------------------------------------------------------
// The engine's entries

TEST(Plugins, TheEngineExportsItsEntriesInOrder) {
  // Even a program that loads nothing leaves the engine's 27 entries in this order, each pointing
  // at the engine's own function or object. Later tests compare pool_size with 27 to show that a
  // plug-in left nothing behind.
  std::string dir = temp_dir();
  InProcessResult r = run_in(dir, "process main\n    params 0\n" + kExit);
  ASSERT_EQ(r.status, 0) << r.out;
  struct Expected {
    const char *name;
    const void *value;
  };
  const Expected engine[] = {
      {"zox_fopen", reinterpret_cast<void *>(fopen)},
      {"zox_fclose", reinterpret_cast<void *>(fclose)},
      {"zox_malloc", reinterpret_cast<void *>(malloc)},
      {"zox_free", reinterpret_cast<void *>(free)},
      {"zox_rand", reinterpret_cast<void *>(_random)},
      {"zox_text_out", reinterpret_cast<void *>(text_out)},
      {"stack", pila},
      {"sp", &sp},
      {"wide", &vga_an},
      {"height", &vga_al},
      {"buffer", &copia},
      {"background", &copia2},
      {"ss_time", &ss_time},
      {"ss_status", &ss_status},
      {"ss_exit", &ss_exit},
      {"process_size", &iloc_len},
      {"id_offset", &id},
      {"id_init_offset", &id_init},
      {"id_start_offset", &id_start},
      {"id_end_offset", &id_end},
      {"set_palette", &activar_paleta},
      {"ghost", &ghost},
      {"region", region},
      {"mem", mem},
      {"palette", paleta},
      {"active_palette", dac},
      {"key", kbdFLAGS},
  };
  ASSERT_EQ(pool_size(), (int)std::size(engine));
  for (int i = 0; i < pool_size(); i++) {
    EXPECT_STREQ(pool_name(i), engine[i].name);
    EXPECT_EQ(pool_value(i), engine[i].value) << engine[i].name;
  }
}

// ---------------------------------------------------------------------------
// Functions

TEST(Plugins, AProgramLoadsAPlugInAndCallsItsFunctions) {
  std::string dir = temp_dir();
  copy_plugin(dir, "functions", "functions.so");
  copy_plugin(dir, "underscore", "underscore.so");
  // result+7 is pushed first and stays under every call. The final push 99 with store_drop lands
  // in result[7] only if each call left exactly one value.
  InProcessResult r = run_in(dir, ".global result[16]\nprocess main\n    params 0\n"
                                  "    push result+7\n"  // still on top after the calls
                                  "    load_plugin \"functions.so\"\n"
                                  "    load_plugin \"underscore.so\"\n" +
                                      store(0, "    push -30\n    call_plugin 0\n") +
                                      store(1, "    push 1000000\n    call_plugin 0\n") +
                                      store(2, "    push \"foobar\"\n    call_plugin 1\n") +
                                      store(3, "    push 'a'\n    call_plugin 1\n") +
                                      store(4, "    push 1\n    push 2\n    push 3\n    call_plugin 2\n") +
                                      store(5, "    call_plugin 3\n") +
                                      store(6, "    push 21\n    call_plugin 4\n") +
                                      "    push 99\n    store_drop\n" + kExit);
  ASSERT_EQ(r.status, 0) << r.out;
  const int32_t *res = mem + RESULT;
  // Slots 0 to 3 belong to functions.so and slot 4 to underscore.so, so slot numbers run on across
  // plug-ins. For example, digits of 1, 2, 3 gives 123, and twice of 21 gives 42.
  EXPECT_EQ(res[0], 5);
  EXPECT_EQ(res[1], 1000);
  EXPECT_EQ((uint32_t)res[2], 0xbf9cf968u);  // FNV-1a test vector of "foobar"
  EXPECT_EQ((uint32_t)res[3], 0xe40c292cu);  // ... and of "a": a character argument
  EXPECT_EQ(res[4], 123);
  EXPECT_EQ(res[5], 7);
  EXPECT_EQ(res[6], 42);  // the second plug-in's function, slot 4
  EXPECT_EQ(res[7], 99) << "each call left exactly one result";
  EXPECT_NE(r.out.find("Loading dll [./functions.so]\n"), std::string::npos) << r.out;
  // One registration line each, numbered across both plug-ins.
  const char *expected[] = {"isqrt\\[0\\] [0-9a-f]+ 1 ", "strhash\\[1\\] [0-9a-f]+ 1 ",
                            "digits\\[2\\] [0-9a-f]+ 3 ", "pick\\[3\\] [0-9a-f]+ 0 ",
                            "twice\\[4\\] [0-9a-f]+ 1 "};
  // Each registration line reads name[slot], then an address in hex, then the parameter count, and
  // must match a whole line.
  for (const char *re : expected) EXPECT_TRUE(std::regex_search(r.out, std::regex(std::string("\n") + re + "\n"))) << re;
  // underscore's exit entry ran with the pool still holding its entry.
  EXPECT_NE(r.out.find("underscore end found\n"), std::string::npos) << r.out;
}

TEST(Plugins, NamesWithBackslashesAreLoadedWithSlashesInTheProgramsString) {
  std::string dir = temp_dir();
  copy_plugin(dir, "functions", "sub/functions.so");
  // The program's path uses a backslash, yet the load looks for ./sub/functions.so. Afterwards the
  // program's own string, stored after result, reads with a slash.
  InProcessResult r = run_in(dir, ".global result[16]\n.string path = \"sub\\\\functions.so\"\n"
                                  "process main\n    params 0\n    load_plugin path\n" +
                                      store(0, "    push 49\n    call_plugin 0\n") + kExit);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Loading dll [./sub/functions.so]\n"), std::string::npos) << r.out;
  EXPECT_EQ(mem[RESULT], 7);
  EXPECT_STREQ(reinterpret_cast<const char *>(mem + RESULT + 17), "sub/functions.so");
}

TEST(Plugins, FailedLoadsPrintTheirMessageAndTheProgramGoesOn) {
  std::string dir = temp_dir();
  copy_plugin(dir, "nomain", "nomain.so");
  copy_plugin(dir, "nolibrary", "nolibrary.so");
  copy_plugin(dir, "functions", "functions.so");
  InProcessResult r = run_in(dir, ".global result[16]\nprocess main\n    params 0\n"
                                  "    load_plugin \"nothere.so\"\n"
                                  "    load_plugin \"nomain.so\"\n"
                                  "    load_plugin \"nolibrary.so\"\n"
                                  "    load_plugin \"functions.so\"\n" +
                                      store(0, "    push 16\n    call_plugin 0\n") + kExit);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Loading dll [./nothere.so]\nNot found\n"
                       "Loading dll [./nomain.so]\nCouldn't find ZOX entrypoint\n"
                       "Loading dll [./nolibrary.so]\nCouldn't find ZOX zoxlibrary\n"
                       "Loading dll [./functions.so]\nisqrt[0] "),
            std::string::npos)
      << r.out;
  // Only functions.so registered anything, so isqrt takes slot 0 and 16 gives 4.
  EXPECT_EQ(mem[RESULT], 4) << "the failed loads took no slot";
  // nolibrary's main entry exported a hook and a datum before it was closed:
  // both are gone with it.
  EXPECT_EQ(pool_size(), 27);
  for (int i = 0; i < pool_size(); i++) EXPECT_STRNE(pool_name(i), "nolibrary_datum");
}

TEST(Plugins, ALongNameIsCutTo255Characters) {
  std::string dir = temp_dir();
  std::string name(300, 'n');
  // A 300-character name is loaded as its first 255 characters, as the load line shows.
  InProcessResult r = run_in(dir, "process main\n    params 0\n    load_plugin \"" + name + "\"\n" + kExit);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Loading dll [./" + std::string(255, 'n') + "]\nNot found\n"), std::string::npos);
}

TEST(Plugins, AnEmptySlotStopsTheRun) {
  std::string dir = temp_dir();
  // Calling slot 0 with no plug-in loaded is fatal, with status 26, the same status the no-screen
  // run ends with.
  InProcessResult r = run_in(dir, "process main\n    params 0\n    push 3\n    call_plugin 0\n" + kExit);
  EXPECT_EQ(r.status, 26);
}

// ---------------------------------------------------------------------------
// Hooks

// A process showing a 4 x 3 graphic (colour 5, centre 1, 1) at (10, 20),
// turned and scaled so that the engine's painter would draw it differently.
const std::string kSprite =
    "process sprite\n    params 0\n"
    "    push_local_addr graph\n    push 4\n    push 3\n    push 1\n    push 1\n    push 5\n"
    "    builtin new_map\n    store_drop\n"
    "    push_local_addr x\n    push 10\n    store_drop\n"
    "    push_local_addr y\n    push 20\n    store_drop\n"
    "    push_local_addr angle\n    push 90000\n    store_drop\n"
    "    push_local_addr size\n    push 200\n    store_drop\n"
    "    push_local_addr flags\n    push 1\n    store_drop\n"
    "s:  frame\n    jump s\n";

TEST(Plugins, PutSpriteReplacesThePainterAndTheScanLineFilterFollows) {
  std::string dir = temp_dir();
  copy_plugin(dir, "scanlines", "scanlines.so");
  std::string args;
  // Ten calls to slot 0, with index 0 to 9, read back the values the plug-in's painter received,
  // one value per index.
  for (int i = 0; i < 10; i++)
    args += store(i, "    push " + std::to_string(i) + "\n    call_plugin 0\n");
  InProcessResult r = run_in(dir, ".global result[16]\nprocess main\n    params 0\n"
                                  "    load_plugin \"scanlines.so\"\n    create sprite\n    drop\n"
                                  "    frame\n" + args + kExit + kSprite);
  ASSERT_EQ(r.status, 0) << r.out;
  const int32_t *res = mem + RESULT;
  // pixels (first pixel), x, y, width, height, cx, cy, angle, size, flags
  EXPECT_EQ(std::vector<int32_t>(res, res + 10), (std::vector<int32_t>{5, 10, 20, 4, 3, 1, 1, 90000, 200, 1}));
  // The frame: the silhouette at x 9..12, y 19..21 in colour 255, then every
  // odd row cleared. The background is 0.
  ASSERT_NE(copia, nullptr);
  for (int y = 0; y < vga_al; y++)
    for (int x = 0; x < vga_an; x++) {
      // The plug-in paints the unturned, unscaled 4 x 3 box in colour 255 with its centre (1, 1)
      // at (10, 20), covering x 9..12 and y 19..21. The filter then clears rows 19 and 21, which
      // leaves only row 20.
      bool in = x >= 9 && x <= 12 && y >= 19 && y <= 21 && y % 2 == 0;
      ASSERT_EQ(copia[y * vga_an + x], in ? 255 : 0) << x << "," << y;
    }
}

// The expected record is printed by recorder.so, one letter per hook call, just before its unload
// line.
TEST(Plugins, HooksAreCalledInTheirOrderInEachFrame) {
  std::string dir = temp_dir();
  copy_plugin(dir, "recorder", "recorder.so");
  // Frame 1 loads the recorder and creates the sprite; its end fixes the
  // hooks. Frame 3's slice ends the run.
  InProcessResult r = run_in(dir, "process main\n    params 0\n    load_plugin \"recorder.so\"\n"
                                  "    create sprite\n    drop\n    frame\n    frame\n" + kExit + kSprite);
  ASSERT_EQ(r.status, 0) << r.out;
  // Each frame: background, pre, sprite, post, the fade's palette (the
  // start-up fade-in is on), the dump; from frame 2 on a post_process after
  // each of the two slices (main, sprite) before them. Main's third slice
  // ends the run before its post_process.
  EXPECT_NE(r.out.find("hooks recorder.so: BRSPaVppBRSPaV\nunloaded recorder.so\n"), std::string::npos) << r.out;
}

// Hooks the first frame's look-up cannot see are never called: those of a
// plug-in loaded after the first frame, and every one while a load that
// failed for a missing entry point hides the pool.
TEST(Plugins, HooksTheFirstFrameCannotSeeAreNeverCalled) {
  // Each case runs in a fresh directory with both plug-ins present. An empty hook record means
  // that none of the recorder's hooks ran.
  struct Case {
    const char *what;
    const char *body;
  };
  const Case cases[] = {
      {"loaded after the first frame", "    frame\n    load_plugin \"recorder.so\"\n    frame\n    frame\n"},
      {"the pool hidden by a failed load",
       "    load_plugin \"recorder.so\"\n    load_plugin \"nomain.so\"\n    frame\n    frame\n"},
  };
  for (const Case &c : cases) {
    std::string dir = temp_dir();
    copy_plugin(dir, "recorder", "recorder.so");
    copy_plugin(dir, "nomain", "nomain.so");
    InProcessResult r = run_in(dir, std::string("process main\n    params 0\n") + c.body + kExit);
    ASSERT_EQ(r.status, 0) << c.what << "\n" << r.out;
    EXPECT_NE(r.out.find("hooks recorder.so: \n"), std::string::npos) << c.what << "\n" << r.out;
  }
}

TEST(Plugins, TheScreenSaverRunsItsHooksUntilThePlugInEndsIt) {
  std::string dir = temp_dir();
  copy_plugin(dir, "saver", "saver.so");
  InProcessResult r = run_in(dir, "process main\n    params 0\n    load_plugin \"saver.so\"\n"
                                  "    frame\n    frame\n    frame\n    frame\n" + kExit);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("saver: init 1 frames 3 end 1\n"), std::string::npos) << r.out;
}

// ---------------------------------------------------------------------------
// Start-up loading and unloading

TEST(Plugins, StartUpPlugInsStayOnlyOnceAutoloadIsExported) {
  std::string dir = temp_dir();
  // The numeric prefixes fix the start-up order, which the load lines show to be name order.
  copy_plugin(dir, "recorder", "1rec.so");
  copy_plugin(dir, "autoload", "2auto.so");
  copy_plugin(dir, "recorder", "3rec.so");
  copy_plugin(dir, "recorder", "4rec.so");
  copy_plugin(dir, "functions", "5fun.so");
  InProcessResult r = run_in(dir, "process main\n    params 0\n    frame\n" + kExit);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(lines_starting(r.out, "Loading dll"),
            (std::vector<std::string>{"Loading dll [./1rec.so]", "Loading dll [./2auto.so]",
                                      "Loading dll [./3rec.so]", "Loading dll [./4rec.so]",
                                      "Loading dll [./5fun.so]"}));
  // The start-up load of 5fun.so registers no functions, unlike the program's own loads above, so
  // neither its names nor isqrt appear.
  EXPECT_EQ(r.out.find("never_registered"), std::string::npos) << "start-up registrations are ignored";
  EXPECT_EQ(r.out.find("isqrt"), std::string::npos);
  // 1rec was closed again before Autoload existed (its exit entry never
  // ran); the others stay and are unloaded last loaded first.
  EXPECT_EQ(lines_starting(r.out, "unloaded"),
            (std::vector<std::string>{"unloaded 4rec.so", "unloaded 3rec.so"}));
}

TEST(Plugins, AStartUpPlugInThatDoesNotStayLeavesNothingBehind) {
  std::string dir = temp_dir();
  copy_plugin(dir, "recorder", "recorder.so");
  InProcessResult r = run_in(dir, "process main\n    params 0\n    frame\n    frame\n" + kExit);
  // Its hooks were in the pool; closed, they would point into unloaded code.
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Loading dll [./recorder.so]\n"), std::string::npos);
  // The pool is back to the engine's 27 entries, and both hook pointers are null.
  EXPECT_EQ(pool_size(), 27);
  EXPECT_EQ(post_process_buffer, nullptr);
  EXPECT_EQ(buffer_to_video, nullptr);
}

TEST(Plugins, TheEndOfTheRunUnloadsLastLoadedFirst) {
  std::string dir = temp_dir();
  copy_plugin(dir, "recorder", "a.so");
  copy_plugin(dir, "recorder", "b.so");
  copy_plugin(dir, "recorder", "c.so");
  // No exit: the run ends when main ends, through the shut-down sequence.
  InProcessResult r = run_in(dir, "process main\n    params 0\n    load_plugin \"b.so\"\n"
                                  "    load_plugin \"c.so\"\n    load_plugin \"a.so\"\n    frame\n    end\n");
  // Ending through main's end instead of exit gives status 26 here. The plug-ins were loaded b, c,
  // a and come off a, c, b, leaving no handle, no extra entry and no hook.
  EXPECT_EQ(r.status, 26) << r.out;
  EXPECT_EQ(lines_starting(r.out, "unloaded"),
            (std::vector<std::string>{"unloaded a.so", "unloaded c.so", "unloaded b.so"}));
  EXPECT_EQ(nDLL, 0);
  EXPECT_EQ(pool_size(), 27) << "every entry of the unloaded plug-ins went with them";
  EXPECT_EQ(putsprite, nullptr);
  EXPECT_EQ(post_process, nullptr);
}

TEST(Plugins, LoadingCanBeTurnedOff) {
  std::string dir = temp_dir();
  copy_plugin(dir, "autoload", "auto.so");
  copy_plugin(dir, "functions", "functions.so");
  setenv("ZOXPLAY_PLUGINS", "0", 1);
  InProcessResult r = run_in(dir, "process main\n    params 0\n    load_plugin \"functions.so\"\n    frame\n" +
                                      kExit);
  // Unset before any assertion, so a failing check cannot leave loading off for the tests that
  // follow.
  unsetenv("ZOXPLAY_PLUGINS");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Loading dll"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("name is *.so"), std::string::npos) << "the directory is not even searched";
  // With loading off, the first plug-in directory entry stays empty.
  EXPECT_EQ(ExternDirs[0], nullptr);
}

// ---------------------------------------------------------------------------
// Table limits

TEST(Plugins, RegistrationsBeyondTheSlotsAreRefused) {
  std::string dir = temp_dir();
  // greedy.so registers functions until the table refuses. Its last, f1023, sits in slot 1023, so
  // the table holds MAX_PLUGIN_FUNCTIONS of them, and functions.so, loaded next, gets none.
  copy_plugin(dir, "greedy", "greedy.so");
  copy_plugin(dir, "functions", "functions.so");
  InProcessResult r = run_in(dir, ".global result[16]\nprocess main\n    params 0\n"
                                  "    load_plugin \"greedy.so\"\n    load_plugin \"functions.so\"\n" +
                                      store(0, "    call_plugin 1023\n") + kExit);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(mem[RESULT], 1) << "f1023 pushes 1";
  EXPECT_EQ(nExt, MAX_PLUGIN_FUNCTIONS);
  EXPECT_NE(r.out.find("\nf1023[1023] "), std::string::npos);
  EXPECT_EQ(r.out.find("f1024["), std::string::npos);
  EXPECT_EQ(r.out.find("isqrt["), std::string::npos) << "functions.so found no slot left";
}

TEST(Plugins, LoadsBeyondTheHandlesAreRefused) {
  std::string dir = temp_dir();
  std::string source = "process main\n    params 0\n";
  // MAX_PLUGINS + 1 loads. The last one, p128 by the check below, is refused without even a load
  // line, so exactly MAX_PLUGINS load lines appear.
  for (int i = 0; i <= MAX_PLUGINS; i++) {
    char name[16];  // in a subdirectory, out of the start-up search's way
    // Three digits keep the names at a fixed width that fits the 16-byte buffer.
    snprintf(name, sizeof name, "s/p%03d.so", i);
    copy_plugin(dir, "recorder", name);
    source += std::string("    load_plugin \"") + name + "\"\n";
  }
  InProcessResult r = run_in(dir, source + kExit);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(count_of(r.out, "Loading dll"), MAX_PLUGINS);
  EXPECT_EQ(r.out.find("[./s/p128.so]"), std::string::npos);
  std::vector<std::string> unloaded = lines_starting(r.out, "unloaded");
  ASSERT_EQ(unloaded.size(), (size_t)MAX_PLUGINS);
  // The unload lines show the file name without its s/ directory, newest first.
  EXPECT_EQ(unloaded.front(), "unloaded p127.so");
  EXPECT_EQ(unloaded.back(), "unloaded p000.so");
}

// ---------------------------------------------------------------------------
// The worked example of docs/plugins.md

TEST(Plugins, TheWorkedExampleIsTheOneTheSuiteBuilds) {
  // The documentation's first C block must equal mathx.c from its first #include onward. Anything
  // in the source file before that is not compared.
  std::string doc = read_file(std::string(ZOX_SOURCE_DIR) + "/docs/plugins.md");
  std::string built = read_file(std::string(ZOX_SOURCE_DIR) + "/tests/plugins/mathx.c");
  size_t start = doc.find("```c\n");
  ASSERT_NE(start, std::string::npos);
  // Skips the opening fence line, which is five characters including its newline.
  start += 5;
  std::string code = doc.substr(start, doc.find("```", start) - start);
  size_t body = built.find("#include");
  ASSERT_NE(body, std::string::npos);
  EXPECT_EQ(built.substr(body), code) << "tests/plugins/mathx.c and docs/plugins.md differ";
}

TEST(Plugins, TheWorkedExampleClampsAndDrawsWithTheSystemFont) {
  std::string dir = temp_dir();
  // Placed under s/ so the start-up search of the working directory does not load it a second
  // time.
  copy_plugin(dir, "mathx", "s/mathx.so");
  // Slot 0 clamps its first argument into the range given by the next two: 250 becomes 100, -7
  // becomes 0, and 42 stays 42.
  InProcessResult r = run_in(dir, ".global result[16]\nprocess main\n    params 0\n"
                                  "    load_plugin \"s/mathx.so\"\n" +
                                      store(0, "    push 250\n    push 0\n    push 100\n    call_plugin 0\n") +
                                      store(1, "    push -7\n    push 0\n    push 100\n    call_plugin 0\n") +
                                      store(2, "    push 42\n    push 0\n    push 100\n    call_plugin 0\n") +
                                      "    frame\n    frame\n" + kExit);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(std::vector<int32_t>(mem + RESULT, mem + RESULT + 3), (std::vector<int32_t>{100, 0, 42}));
  // Frame 2 shows "2" at (2, 2): a 6 x 8 glyph and its one-pixel shadow, and
  // nothing else on the black screen.
  ASSERT_NE(copia, nullptr);
  int ink = 0;
  for (int y = 0; y < vga_al; y++)
    for (int x = 0; x < vga_an; x++) {
      if (!copia[y * vga_an + x]) continue;
      ink++;
      // The 6 x 8 glyph covers x 2..7 and y 2..9. Its shadow, one pixel further right and down,
      // widens that to 8 and 10.
      EXPECT_TRUE(x >= 2 && x <= 8 && y >= 2 && y <= 10) << x << "," << y;
    }
  EXPECT_GT(ink, 4);
}

}  // namespace
