// The engine on a real X server: an Xvfb started by the test, keys and
// mouse sent with xdotool, the window read back with ImageMagick's import.
// Skips itself when those tools are missing.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "display/splash.h"
#include "support/run.h"

// Xlib last: its macros (None, Bool, Status) would clash with gtest's names.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

bool have_tool(const char *name) {
  return system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string capture(const std::string &command) {
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// Runs `argv` in `dir` with extra environment, output to `out_path`.
pid_t launch(const std::string &dir, const std::vector<std::string> &argv,
             const std::vector<std::string> &env, const std::string &out_path) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(dir.c_str()) != 0) _exit(127);
  // Only the settings a test gives apply, whatever the test runner set.
  for (const char *name : {"ZOXPLAY_FAST", "ZOXPLAY_SCALE", "ZOXPLAY_ASPECT", "ZOXPLAY_MAX_FRAMES", "ZOXPLAY_SNAPSHOT",
                           "ZOXPLAY_QUIET", "ZOXPLAY_DEBUG"})
    unsetenv(name);
  for (const std::string &kv : env) putenv(strdup(kv.c_str()));
  int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  std::vector<char *> args;
  for (const std::string &a : argv) args.push_back(strdup(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// Whether `pid` ends within `limit`; its exit status (-1 for a signal) in *status.
bool ended(pid_t pid, std::chrono::milliseconds limit, int *status) {
  auto until = std::chrono::steady_clock::now() + limit;
  int st;
  do {
    if (waitpid(pid, &st, WNOHANG) == pid) {
      *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      return true;
    }
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// Exit status of `pid`, or -1 when it has not ended in time (it is killed then).
int wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  int st;
  if (ended(pid, limit, &st)) return st;
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  return -1;
}

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const {
    const uint8_t *p = &rgb[3 * ((size_t)y * width + x)];
    return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
  }
};

// Reads a binary PPM ("P6", 8-bit components).
Picture parse_ppm(const std::string &data) {
  Picture pic;
  size_t pos = 0;
  auto token = [&]() {
    while (pos < data.size()) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') pos++;
      } else if (isspace((unsigned char)data[pos])) {
        pos++;
      } else {
        break;
      }
    }
    size_t start = pos;
    while (pos < data.size() && !isspace((unsigned char)data[pos])) pos++;
    return data.substr(start, pos - start);
  };
  if (token() != "P6") return pic;
  int w = atoi(token().c_str()), h = atoi(token().c_str());
  if (token() != "255") return pic;
  pos++;
  if (w <= 0 || h <= 0 || data.size() - pos < (size_t)w * h * 3) return pic;
  pic.width = w;
  pic.height = h;
  pic.rgb.assign(data.begin() + (long)pos, data.begin() + (long)pos + (long)w * h * 3);
  return pic;
}

class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *tool : {"Xvfb", "xdotool", "import"})
      if (!have_tool(tool)) GTEST_SKIP() << tool << " is not installed: the real-display tests need Xvfb, xdotool and ImageMagick";
    ASSERT_TRUE(start_server()) << "no Xvfb display could be started";
    dir_ = temp_dir();
  }
  void TearDown() override {
    if (engine_ > 0) wait_exit(engine_, 0ms);
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
    }
  }

  // Xvfb chooses a free display itself and writes its number to a pipe,
  // so tests running at the same time never share a server.
  bool start_server() {
    std::string xvfb = capture("command -v Xvfb");
    xvfb = xvfb.substr(0, xvfb.find('\n'));
    int fds[2];
    if (pipe(fds) != 0) return false;
    server_ = launch("/", {xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                           "-nolisten", "tcp"},
                     {}, "/dev/null");
    close(fds[1]);
    std::string number;
    char c;
    auto until = std::chrono::steady_clock::now() + 10s;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < until) {
      ssize_t n = read(fds[0], &c, 1);
      if (n == 1 && c == '\n') break;
      if (n == 1) {
        number += c;
      } else if (n == 0) {
        break;  // the server ended without a display
      } else {
        std::this_thread::sleep_for(20ms);
      }
    }
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
  }

  std::string x(const std::string &command) {
    return capture("DISPLAY=" + display_ + " " + command + " 2>/dev/null");
  }

  // Starts the engine on `source` and waits for its window; returns the
  // window id ("" when none appeared).
  std::string start_engine(const std::string &source, std::vector<std::string> env = {}) {
    std::string prog = assemble(dir_, "prog", source);
    if (prog.empty()) return "";
    env.push_back("DISPLAY=" + display_);
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    engine_ = launch(dir_, {ZOX_ENGINE, prog}, env, dir_ + "/out.txt");
    return wait_window();
  }
  std::string start_engine_fast(const std::string &source, std::vector<std::string> env = {}) {
    env.push_back("ZOXPLAY_FAST=1");
    return start_engine(source, env);
  }

  std::string wait_window() {
    for (int i = 0; i < 200; i++) {
      std::string id = x("xdotool search --onlyvisible --name '^ZOXPLAY$'");
      if (!id.empty()) return id.substr(0, id.find('\n'));
      std::this_thread::sleep_for(50ms);
    }
    return "";
  }

  // Waits for the engine to end, then for its window to be gone, so the
  // next engine's window cannot be mistaken for it.
  int engine_status(std::chrono::milliseconds limit = 10s) {
    int st = wait_exit(engine_, limit);
    engine_ = 0;
    wait_window_gone();
    return st;
  }
  void wait_window_gone() {
    for (int i = 0; i < 100 && !x("xdotool search --onlyvisible --name '^ZOXPLAY$'").empty(); i++)
      std::this_thread::sleep_for(20ms);
  }
  std::string engine_output() { return read_file(dir_ + "/out.txt"); }

  // Puts the pointer on the window at (10, 10), which gives it the
  // keyboard, and waits until a program started with READY_PROLOGUE has
  // seen the pointer there: SDL has then handled the window's focus as
  // well (its events come first), so keys typed now arrive whole. The
  // pointer is moved again now and then in case the first move came before
  // the window could take events. False when the program never saw it.
  bool wait_ready(const std::string &window) {
    for (int i = 0; i < 200; i++) {
      if (i % 20 == 0)
        x("xdotool mousemove --window " + window + " 9 9 mousemove --window " + window + " 10 10");
      if (file_exists(dir_ + "/ready")) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Puts the pointer on the window, which gives it the keyboard, then sends
  // the xdotool commands. SDL translates the first keys to characters
  // only once it has handled the focus change, hence the pause.
  void type_at(const std::string &window, const std::string &keys) {
    x("xdotool mousemove --window " + window + " 10 10 sleep 0.5 " + keys);
  }

  // Whether a visible window of the engine's X client (the same high bits
  // of the window id as its window) covers the whole screen.
  bool full_screen_shown(const std::string &window) {
    unsigned long client = strtoul(window.c_str(), nullptr, 10) >> 21;
    std::string list = x("xdotool search --onlyvisible --name '' getwindowgeometry %@");
    for (size_t at = list.find("Window "); at != std::string::npos; at = list.find("Window ", at + 1)) {
      unsigned long id = strtoul(list.c_str() + at + 7, nullptr, 10);
      size_t next = list.find("Window ", at + 1);
      std::string entry = list.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (id >> 21 == client && entry.find("Geometry: 1280x1024") != std::string::npos) return true;
    }
    return false;
  }
  bool wait_full_screen(const std::string &window, bool shown) {
    for (int i = 0; i < 100; i++) {
      if (full_screen_shown(window) == shown) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  Picture grab(const std::string &window) { return parse_ppm(x("import -window " + window + " -depth 8 ppm:-")); }

  // Sends a ClientMessage WM_DELETE_WINDOW, as a window manager does when
  // the user closes the window. Xlib is loaded at run time so the tests
  // need no link-time dependency on it.
  bool close_window(const std::string &window) {
    void *lib = dlopen("libX11.so.6", RTLD_NOW);
    if (!lib) return false;
    auto open_display = (Display * (*)(const char *)) dlsym(lib, "XOpenDisplay");
    auto intern = (Atom(*)(Display *, const char *, Bool))dlsym(lib, "XInternAtom");
    auto send = (Status(*)(Display *, Window, Bool, long, XEvent *))dlsym(lib, "XSendEvent");
    auto flush = (int (*)(Display *))dlsym(lib, "XFlush");
    auto close_display = (int (*)(Display *))dlsym(lib, "XCloseDisplay");
    Display *d = open_display ? open_display(display_.c_str()) : nullptr;
    if (!d || !intern || !send || !flush || !close_display) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = (Window)strtoul(window.c_str(), nullptr, 10);
    ev.xclient.message_type = intern(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = (long)intern(d, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    bool ok = send(d, ev.xclient.window, False, NoEventMask, &ev) != 0;
    flush(d);
    close_display(d);
    return ok;
  }

  std::string display_, dir_;
  pid_t server_ = 0, engine_ = 0;
};

// Written at the start of a program: it waits until the mouse block shows
// the pointer at (10, 10), where wait_ready puts it, then creates the file
// "ready" in its directory.
const char READY_PROLOGUE[] = R"(process main
pointer:
    frame
    push_global 9       ; mouse x
    push 10
    eq
    jump_false pointer
    push_global 10      ; mouse y
    push 10
    eq
    jump_false pointer
    push "ready"
    push "w"
    builtin fopen
    builtin fclose
    drop
)";

// Programs that end with what they saw (after READY_PROLOGUE).
const char EXIT_WITH_KEY_CODE[] = R"(
wait:
    frame
    push_global 1543    ; key_code
    push 0
    ne
    jump_false wait
    push "key"
    push_global 1543
    builtin exit
)";
const char EXIT_WITH_KEY_CHAR[] = R"(
wait:
    frame
    push_global 1542    ; key_char
    push 0
    ne
    jump_false wait
    push "char"
    push_global 1542
    builtin exit
)";
const char EXIT_WHILE_SPACE_HELD[] = R"(
wait:
    frame
    push 57
    builtin key
    jump_false wait
    push "space"
    push 57
    builtin exit
)";
// Left button: exits with x * 16 + y of the mouse block.
const char EXIT_WITH_CLICK[] = R"(process main
wait:
    frame
    push_global 18      ; left button
    jump_false wait
    push "click"
    push_global 9       ; x
    push 16
    mul
    push_global 10      ; y
    add
    builtin exit
)";
const char RUN_FOREVER[] = "process main\nloop:\n    frame\n    jump loop\n";
const char LOOP_WITHOUT_FRAME[] = "process main\nloop:\n    jump loop\n";

TEST_F(XvfbTest, KeysReachTheProgram) {
  const struct {
    const char *program, *keys;
    int status;
  } cases[] = {
      {EXIT_WITH_KEY_CODE, "key a", 30},           {EXIT_WITH_KEY_CODE, "key Up", 72},
      {EXIT_WITH_KEY_CODE, "key F12", 88},         {EXIT_WITH_KEY_CODE, "key Escape", 1},
      {EXIT_WITH_KEY_CODE, "key KP_Multiply", 53}, {EXIT_WITH_KEY_CHAR, "key a", 'a'},
      {EXIT_WITH_KEY_CHAR, "key shift+a", 'A'},    {EXIT_WHILE_SPACE_HELD, "keydown space", 57},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keys);
    std::string w = start_engine_fast(std::string(READY_PROLOGUE) + c.program);
    ASSERT_FALSE(w.empty()) << engine_output();
    ASSERT_TRUE(wait_ready(w)) << engine_output();
    x("xdotool " + std::string(c.keys));
    // Should a key still be lost, it is typed again until seen.
    int status = -1;
    bool seen = false;
    for (int i = 0; i < 10 && !(seen = ended(engine_, 1s, &status)); i++) x("xdotool " + std::string(c.keys));
    if (seen) {
      engine_ = 0;
      wait_window_gone();
    } else {
      status = engine_status(0ms);
    }
    EXPECT_EQ(status, c.status) << engine_output();
    x("xdotool keyup space");
  }
}

TEST_F(XvfbTest, MouseReachesTheProgramInFramePixels) {
  // With the 4:3 correction window row 7 shows frame row 5 (rows 0 and 1
  // show row 0); twice larger, window row 13 shows row 5 (rows start at 0,
  // 3, 5, 8, 10, 12, 15).
  const struct {
    const char *scale, *aspect;
    int window_x, window_y, status;
  } cases[] = {{"1", "", 12, 3, 12 * 16 + 3},
               {"2", "", 2 * 9 + 1, 2 * 5, 9 * 16 + 5},
               {"3", "", 3 * 15 + 2, 3 * 1, 15 * 16 + 1},
               {"1", "4:3", 12, 7, 12 * 16 + 5},
               {"2", "4:3", 2 * 9 + 1, 13, 9 * 16 + 5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string("scale ") + c.scale + " aspect " + c.aspect);
    std::string w = start_engine_fast(EXIT_WITH_CLICK, {std::string("ZOXPLAY_SCALE=") + c.scale,
                                                        std::string("ZOXPLAY_ASPECT=") + c.aspect});
    ASSERT_FALSE(w.empty()) << engine_output();
    // The button stays down until the program has seen it: a press and a
    // release read in the same frame would leave nothing to see.
    type_at(w, "mousemove --window " + w + " " + std::to_string(c.window_x) + " " + std::to_string(c.window_y) +
                   " mousedown 1");
    EXPECT_EQ(engine_status(), c.status) << engine_output();
    x("xdotool mouseup 1");
  }
}

TEST_F(XvfbTest, QuitPathsEndWithStatus26) {
  const struct {
    const char *what, *keys;
  } cases[] = {{"Alt+X", "key alt+x"}, {"Control+Escape held", "keydown ctrl+Escape"}, {"window closed", nullptr}};
  // Also while a process loops without ever reaching frame: the window's
  // events are looked at while it runs.
  for (const char *program : {RUN_FOREVER, LOOP_WITHOUT_FRAME})
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (program == RUN_FOREVER ? "" : ", no frame"));
      std::string w = start_engine_fast(program);
      ASSERT_FALSE(w.empty()) << engine_output();
      if (c.keys)
        type_at(w, c.keys);
      else
        ASSERT_TRUE(close_window(w));
      EXPECT_EQ(engine_status(), 26) << engine_output();
      x("xdotool keyup Escape ctrl");
    }
}

// Four processes, each an 80 x 200 graphic of its own colour, side by
// side; the colours are set by the program (63 = full intensity).
const char FOUR_BANDS[] = R"(process main
    params 0
    push 1
    push 63
    push 0
    push 0
    builtin set_color
    drop
    push 2
    push 0
    push 63
    push 0
    builtin set_color
    drop
    push 3
    push 0
    push 0
    push 63
    builtin set_color
    drop
    push 4
    push 63
    push 63
    push 63
    builtin set_color
    drop
    push 0
    push 1
    create band
    drop
    push 80
    push 2
    create band
    drop
    push 160
    push 3
    create band
    drop
    push 240
    push 4
    create band
    drop
loop:
    frame
    jump loop
process band
    params 2
    param_to_local x
    param_to_local graph
    push_local_addr graph
    push 80
    push 200
    push 0
    push 0
    push_local graph
    builtin new_map
    store_drop
b:  frame
    jump b
)";

TEST_F(XvfbTest, WindowShowsTheFrameColoursEnlarged) {
  std::string w = start_engine_fast(FOUR_BANDS, {"ZOXPLAY_SCALE=2"});
  ASSERT_FALSE(w.empty()) << engine_output();
  const uint32_t expected[4] = {0xfc0000, 0x00fc00, 0x0000fc, 0xfcfcfc};  // components 63 -> 252
  // The palette fades in from black at the start: wait for the full colours.
  Picture pic;
  for (int i = 0; i < 100; i++) {
    pic = grab(w);
    if (pic.width == 640 && pic.height == 400 && pic.at(639, 399) == expected[3]) break;
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(pic.width, 640) << engine_output();
  ASSERT_EQ(pic.height, 400);
  for (int band = 0; band < 4; band++)
    for (int y : {0, 199, 399})
      for (int x : {160 * band, 160 * band + 80, 160 * band + 159})
        EXPECT_EQ(pic.at(x, y), expected[band]) << "band " << band << " at " << x << "," << y;
  type_at(w, "key alt+x");
  EXPECT_EQ(engine_status(), 26) << engine_output();
}

TEST_F(XvfbTest, StartUpPictureThenFrames) {
  std::string w = start_engine(RUN_FOREVER);
  ASSERT_FALSE(w.empty()) << engine_output();
  auto shown_at = std::chrono::steady_clock::now();
  // The window gets its name just before the picture is drawn into it.
  int wrong = -1;
  while (wrong != 0 && std::chrono::steady_clock::now() - shown_at < 3s) {
    std::this_thread::sleep_for(100ms);
    Picture pic = grab(w);
    ASSERT_EQ(pic.width, SPLASH_WIDTH);
    ASSERT_EQ(pic.height, SPLASH_HEIGHT);
    wrong = 0;
    for (int y = 0; y < SPLASH_HEIGHT; y += 3)
      for (int x = 0; x < SPLASH_WIDTH; x += 3) wrong += pic.at(x, y) != splash_pixel(x, y);
  }
  EXPECT_EQ(wrong, 0) << "the start-up picture is on the screen";
  // It stays about five seconds, then frames replace it.
  bool replaced = false;
  while (!replaced && std::chrono::steady_clock::now() - shown_at < 12s) {
    std::this_thread::sleep_for(200ms);
    replaced = grab(w).at(1, 1) != splash_pixel(1, 1);
  }
  EXPECT_TRUE(replaced);
  EXPECT_GE(std::chrono::steady_clock::now() - shown_at, 4s);
  type_at(w, "key alt+x");
  EXPECT_EQ(engine_status(), 26) << engine_output();
}

TEST_F(XvfbTest, ScreenshotKeyWritesNumberedFiles) {
  std::string w = start_engine_fast(RUN_FOREVER);
  ASSERT_FALSE(w.empty()) << engine_output();
  type_at(w, "");
  for (const char *name : {"SNAP0000.PCX", "SNAP0001.PCX"}) {
    x("xdotool keydown ctrl+alt+p");
    bool made = false;
    for (int i = 0; i < 100 && !(made = file_exists(dir_ + "/" + name)); i++) std::this_thread::sleep_for(50ms);
    x("xdotool keyup p alt ctrl");
    EXPECT_TRUE(made) << name << "\n" << engine_output();
    std::this_thread::sleep_for(200ms);
  }
  x("xdotool key alt+x");
  EXPECT_EQ(engine_status(), 26) << engine_output();
  EXPECT_FALSE(file_exists(dir_ + "/SNAP0002.PCX")) << "one file per key press";
}

TEST_F(XvfbTest, AltEnterSwitchesFullScreenAndBack) {
  std::string w = start_engine_fast(RUN_FOREVER);
  ASSERT_FALSE(w.empty()) << engine_output();
  EXPECT_FALSE(full_screen_shown(w));
  type_at(w, "keydown alt+Return sleep 0.3 keyup Return alt");
  EXPECT_TRUE(wait_full_screen(w, true)) << engine_output();
  x("xdotool keydown alt+Return sleep 0.3 keyup Return alt");
  EXPECT_TRUE(wait_full_screen(w, false)) << engine_output();
  x("xdotool key alt+x");
  EXPECT_EQ(engine_status(), 26) << engine_output();
}

// Control+Alt+0 starts recording frames as BMP files in the directory the
// engine started in; Control+Alt+9 stops it.
TEST_F(XvfbTest, RecordingKeysWriteFramesAsBmpFiles) {
  std::string w = start_engine_fast(RUN_FOREVER);
  ASSERT_FALSE(w.empty()) << engine_output();
  auto recorded = [&] { return capture("ls " + shell_quote(dir_) + " | grep -c '^out[0-9]\\{5\\}\\.bmp$'"); };
  EXPECT_EQ(recorded(), "0\n");
  type_at(w, "keydown ctrl+alt+0 sleep 0.3 keyup 0");
  for (int i = 0; i < 100 && recorded() == "0\n"; i++) std::this_thread::sleep_for(50ms);
  x("xdotool keydown 9 sleep 0.3 keyup 9 alt ctrl");
  std::this_thread::sleep_for(300ms);
  std::string after_stop = recorded();
  EXPECT_NE(after_stop, "0\n");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(recorded(), after_stop) << "recording stopped";
  std::string first = capture("ls " + shell_quote(dir_) + " | grep '^out[0-9]\\{5\\}\\.bmp$' | head -1");
  first = first.substr(0, first.find('\n'));
  EXPECT_NE(capture("identify " + shell_quote(dir_ + "/" + first)).find("320x200"), std::string::npos) << first;
  x("xdotool key alt+x");
  EXPECT_EQ(engine_status(), 26) << engine_output();
}

}  // namespace
