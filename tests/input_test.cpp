// Keyboard, mouse and joystick without a window: events are fed to the
// input layer as SDL 1.2 would report them, and the state the program sees
// (key state array, shift_state, key words, mouse block, quit request,
// built-in results) is checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "display/video.h"
#include "input/input.h"
#include "support/inproc.h"
#include "support/null_platform.h"
#include "support/vm_fixture.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"

namespace {

// SDL 1.2 key symbols used below (SDLKey values).
enum Sym {
  // Letter keys need no entry here: the tests pass them as their lowercase characters, such as 'q'
  // and 'a'.
  K_BACKSPACE = 8, K_TAB = 9, K_RETURN = 13, K_ESCAPE = 27, K_SPACE = 32, K_QUOTE = 39,
  K_PLUS = 43, K_COMMA = 44, K_MINUS = 45, K_PERIOD = 46, K_SLASH = 47, K_0 = 48, K_1 = 49,
  K_9 = 57, K_SEMICOLON = 59, K_EQUALS = 61, K_LEFTBRACKET = 91, K_BACKSLASH = 92,
  K_RIGHTBRACKET = 93, K_BACKQUOTE = 96, K_DELETE = 127, K_KP0 = 256, K_KP9 = 265,
  K_KP_PERIOD = 266, K_KP_DIVIDE = 267, K_KP_MULTIPLY = 268, K_KP_MINUS = 269, K_KP_PLUS = 270,
  K_KP_ENTER = 271, K_UP = 273, K_DOWN = 274, K_RIGHT = 275, K_LEFT = 276, K_INSERT = 277,
  K_HOME = 278, K_END = 279, K_PAGEUP = 280, K_PAGEDOWN = 281, K_F1 = 282, K_F10 = 291,
  K_F11 = 292, K_F12 = 293, K_F13 = 294, K_NUMLOCK = 300, K_CAPSLOCK = 301, K_SCROLLOCK = 302,
  K_RSHIFT = 303, K_LSHIFT = 304, K_RCTRL = 305, K_LCTRL = 306, K_RALT = 307, K_LALT = 308,
  K_LMETA = 310, K_LSUPER = 311, K_MODE = 313, K_PRINT = 316, K_MENU = 319,
};

// Builds a key-down event as SDL 1.2 reports it. A unicode of 0 is a key that yields no character,
// as the arrow case shows. scancode is the hardware code, which the input layer stores as the key
// character when unicode is above 127.
InputEvent down(int sym, uint32_t mod = 0, uint32_t unicode = 0, int scancode = 0) {
  InputEvent e;
  e.type = InputEvent::KEY_DOWN;
  e.sym = sym;
  e.mod = mod;
  e.unicode = unicode;
  e.scancode = scancode;
  return e;
}
// A key-up carries no character, but its mod word still matters: shift_state is rebuilt from it,
// as the "key-up rebuilds from its modifiers" case shows.
InputEvent up(int sym, uint32_t mod = 0) {
  InputEvent e;
  e.type = InputEvent::KEY_UP;
  e.sym = sym;
  e.mod = mod;
  return e;
}
// Motion is in window pixels. readmouse divides by screen_scale, and applies the aspect row
// mapping when that is on, before clamping to the frame.
InputEvent motion(int x, int y) {
  InputEvent e;
  e.type = InputEvent::MOUSE_MOTION;
  e.x = x;
  e.y = y;
  return e;
}
// Button numbers follow SDL 1.2: 1, 2 and 3 land in mouse[9], mouse[10] and mouse[11] (left,
// middle, right), while 4 and 5 change none of them.
InputEvent button(InputEvent::Type type, int b) {
  InputEvent e;
  e.type = type;
  e.button = b;
  return e;
}
// A quit event sets alt_x to 1 and leaves both key words at 0, just as the "closing the window"
// case expects.
InputEvent quit() {
  InputEvent e;
  e.type = InputEvent::QUIT;
  return e;
}

// Drives the input layer directly against the VM's globals. kbdFLAGS, alt_x, the mouse block and
// the screen size are globals that outlive a test, so SetUp resets each one.
class InputTest : public VmFixture {
 protected:
  // VmFixture::SetUp comes first so mem exists before the key table and built-ins are set up. The
  // 320 x 200 frame at scale 1 is what the mouse clamps (319, 199) and the mouse_init centre (160,
  // 100) are measured against.
  void SetUp() override {
    VmFixture::SetUp();
    sdlkeyinit();
    register_input_builtins();
    memset(kbdFLAGS, 0, sizeof kbdFLAGS);
    alt_x = 0;
    vga_an = 320;
    vga_al = 200;
    screen_scale = 1;
  }
  // Two mouse tests change screen_scale; restoring it here keeps every later test at scale 1.
  void TearDown() override {
    screen_scale = 1;
    VmFixture::TearDown();
  }
  // Calls handle_input_event in order, with no platform polling, so later events in a list
  // overwrite what earlier ones wrote to the key words.
  void feed(const std::vector<InputEvent> &events) {
    for (const InputEvent &e : events) handle_input_event(e);
  }
  // What a frame start does before reading events.
  void new_frame() { mem[W_KEY_CHAR] = mem[W_KEY_CODE] = 0; }
};

// Every key of the PC layout the program can see, and keys it cannot.
TEST_F(InputTest, KeySymbolsGiveScanCodes) {
  // A code of 0 marks an unmapped symbol: pressing it reports key code 0 and sets, then clears,
  // only kbdFLAGS[0]. Several symbols share a code: both Controls give 29, both Alts 56, and
  // slash, keypad divide and keypad multiply all give 53.
  const struct {
    int sym, code;
  } cases[] = {
      {K_ESCAPE, 1}, {K_1, 2}, {K_9, 10}, {K_0, 11}, {K_MINUS, 12}, {K_PLUS, 13},
      {K_BACKSPACE, 14}, {K_TAB, 15}, {'q', 16}, {'w', 17}, {'t', 20}, {'p', 25},
      {K_LEFTBRACKET, 26}, {K_RIGHTBRACKET, 27}, {K_RETURN, 28}, {K_LCTRL, 29}, {K_RCTRL, 29},
      {'a', 30}, {'g', 34}, {'l', 38}, {K_SEMICOLON, 39}, {K_QUOTE, 40}, {K_BACKQUOTE, 41},
      {K_LSHIFT, 42}, {K_BACKSLASH, 43}, {'z', 44}, {'x', 45}, {'m', 50}, {K_COMMA, 51},
      {K_PERIOD, 52}, {K_SLASH, 53}, {K_KP_DIVIDE, 53}, {K_KP_MULTIPLY, 53}, {K_RSHIFT, 54},
      {K_PRINT, 55}, {K_LALT, 56}, {K_RALT, 56}, {K_SPACE, 57}, {K_CAPSLOCK, 58}, {K_F1, 59},
      {K_F10, 68}, {K_NUMLOCK, 69}, {K_SCROLLOCK, 70}, {K_HOME, 71}, {K_UP, 72}, {K_PAGEUP, 73},
      {K_KP_MINUS, 74}, {K_LEFT, 75}, {K_RIGHT, 77}, {K_END, 79}, {K_DOWN, 80},
      {K_PAGEDOWN, 81}, {K_INSERT, 82}, {K_DELETE, 83}, {K_F11, 87}, {K_F12, 88},
      // Not mapped: they only touch entry 0.
      {K_KP0, 0}, {K_KP9, 0}, {K_KP_PERIOD, 0}, {K_KP_PLUS, 0}, {K_KP_ENTER, 0}, {K_EQUALS, 0},
      {K_F13, 0}, {K_LMETA, 0}, {K_LSUPER, 0}, {K_MODE, 0}, {K_MENU, 0}, {2047, 0}, {5000, 0},
  };
  // new_frame clears the key words each round, so a stale key code cannot satisfy the check. For
  // unmapped symbols the expected 0 equals the cleared value, and only the kbdFLAGS[0] check shows
  // the event was handled.
  for (const auto &c : cases) {
    new_frame();
    feed({down(c.sym)});
    EXPECT_EQ(mem[W_KEY_CODE], c.code) << "symbol " << c.sym;
    EXPECT_EQ(kbdFLAGS[c.code], 1) << "symbol " << c.sym;
    // The release must clear the same entry the press set, including entries shared by two
    // symbols.
    feed({up(c.sym)});
    EXPECT_EQ(kbdFLAGS[c.code], 0) << "symbol " << c.sym;
  }
}

TEST_F(InputTest, EventSequences) {
  // shift_state bits as the cases work out: right Shift 0x01, left Shift 0x02, Control 0x04, Alt
  // 0x08, Num Lock 0x20, Caps Lock 0x40, Insert 0x80. The modifier-table case gives 0x01 + 0x04 +
  // 0x08 + 0x40 = 0x4d. Shift held with Num Lock after releasing Control gives 0x02 + 0x20 = 0x22.
  const struct {
    const char *what;
    std::vector<InputEvent> events;
    // key_char comes from unicode for plain characters: Shift+A gives 65 although its scancode is
    // 38. Above 127 it comes from the scancode: unicode 233 with scancode 26 gives 26.
    int32_t shift_state, key_char, key_code;
    std::vector<int> held;  // scan codes expected held; every other one is not
    int32_t alt_x;
  } cases[] = {
      {"Shift+A", {down(K_LSHIFT, MOD_LSHIFT), down('a', MOD_LSHIFT, 'A', 38)}, 0x02, 65, 30, {42, 30}, 0},
      {"arrow: no character", {down(K_UP, 0, 0, 111)}, 0, 0, 72, {72}, 0},
      {"character above 127 gives the hardware code", {down('e', 0, 233, 26)}, 0, 26, 18, {18}, 0},
      {"later key of a frame wins", {down('a', 0, 'a'), down('s', 0, 's')}, 0, 's', 31, {30, 31}, 0},
      {"key-up leaves the key words", {down('a', 0, 'a'), up('a')}, 0, 'a', 30, {}, 0},
      {"Insert sets 0x80, any key-up clears it", {down(K_INSERT), up('q')}, 0, 0, 82, {82}, 0},
      {"Insert bit while held", {down(K_INSERT)}, 0x80, 0, 82, {82}, 0},
      {"key-up rebuilds from its modifiers",
       {down(K_LSHIFT, MOD_LSHIFT), down(K_LCTRL, MOD_LSHIFT | MOD_LCTRL), up(K_LCTRL, MOD_LSHIFT | MOD_NUM)},
       0x22, 0, 29, {42}, 0},
      {"both Controls share 29: releasing one clears it",
       {down(K_LCTRL, MOD_LCTRL), down(K_RCTRL, MOD_LCTRL | MOD_RCTRL), up(K_RCTRL, MOD_LCTRL)},
       0x04, 0, 29, {}, 0},
      {"modifier table, Meta and Mode ignored",
       {down('a', MOD_RSHIFT | MOD_RCTRL | MOD_RALT | MOD_CAPS | MOD_LMETA | MOD_RMETA | MOD_MODE, 1)},
       0x4d, 1, 30, {30}, 0},
      {"right Shift and right Alt by symbol", {down(K_RSHIFT), down(K_RALT)}, 0x09, 0, 56, {54, 56}, 0},
      {"Alt+X asks to quit", {down(K_LALT, MOD_LALT), down('x', MOD_LALT, 'x')}, 0x08, 'x', 45, {56, 45}, 1},
      {"X alone does not", {down('x', 0, 'x')}, 0, 'x', 45, {45}, 0},
      {"Alt pressed after X: the last key is Alt, no quit", {down('x', 0, 'x'), down(K_LALT, MOD_LALT)}, 0x08, 0, 56, {45, 56}, 0},
      {"closing the window asks to quit", {quit()}, 0, 0, 0, {}, 1},
  };
  // Each case starts with no key held, shift_state 0, no quit request and cleared key words,
  // because feed only adds to what the previous case left.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    memset(kbdFLAGS, 0, sizeof kbdFLAGS);
    mem[W_SHIFT_STATE] = 0;
    alt_x = 0;
    new_frame();
    feed(c.events);
    EXPECT_EQ(mem[W_SHIFT_STATE], c.shift_state);
    EXPECT_EQ(mem[W_KEY_CHAR], c.key_char);
    EXPECT_EQ(mem[W_KEY_CODE], c.key_code);
    EXPECT_EQ(alt_x, c.alt_x);
    // Entry 0 is left out: it belongs to unmapped symbols, and no case here expects it held.
    for (int k = 1; k < 128; k++) {
      bool expected = std::find(c.held.begin(), c.held.end(), k) != c.held.end();
      EXPECT_EQ(kbdFLAGS[k], expected ? 1 : 0) << "scan code " << k;
    }
  }
}

// Escape alone is no quit request, but Escape with a Control held is, and the request ends as soon
// as Escape is released. key_activity answers 2 while Escape and right Control are both down.
// alt_x set by hand is a quit request on its own.
TEST_F(InputTest, QuitRequestAndKeyActivity) {
  EXPECT_FALSE(quit_requested());
  feed({down(K_ESCAPE)});
  EXPECT_FALSE(quit_requested()) << "Escape alone";
  feed({down(K_RCTRL, MOD_RCTRL)});
  EXPECT_TRUE(quit_requested()) << "Escape with Control";
  EXPECT_EQ(key_activity(), 2);
  feed({up(K_ESCAPE, MOD_RCTRL)});
  EXPECT_FALSE(quit_requested());
  alt_x = 1;
  EXPECT_TRUE(quit_requested());
}

// INT32_MIN in program_x or program_y means the program writes nothing to that coordinate.
// readmouse clamps mouse[0..1] to 0..319 and 0..199 and the same values appear in _mouse_x and
// _mouse_y. At scale 2, motion (101, 51) becomes (50, 25); at scale 3, (959, 599) becomes (319,
// 199).
TEST_F(InputTest, MouseBlock) {
  const struct {
    const char *what;
    int scale;
    std::vector<InputEvent> events;
    int32_t program_x, program_y;  // written by the program after the events; INT32_MIN: none
    int32_t x, y;
  } cases[] = {
      {"motion", 1, {motion(100, 50)}, INT32_MIN, INT32_MIN, 100, 50},
      {"program writes -5 after (0, 0)", 1, {motion(0, 0)}, -5, INT32_MIN, 0, 0},
      {"program position stands until the next motion", 1, {motion(3, 4)}, 200, 150, 200, 150},
      {"kept inside the screen", 1, {motion(400, 300)}, INT32_MIN, INT32_MIN, 319, 199},
      {"program writes beyond the screen", 1, {}, 5000, -7, 319, 0},
      {"enlarged window: frame pixels", 2, {motion(101, 51)}, INT32_MIN, INT32_MIN, 50, 25},
      {"enlarged window, far corner", 3, {motion(959, 599)}, INT32_MIN, INT32_MIN, 319, 199},
      {"last motion wins", 1, {motion(10, 10), motion(20, 30)}, INT32_MIN, INT32_MIN, 20, 30},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    screen_scale = c.scale;
    // Zeroing the block keeps the previous case's position from standing in for a case with no
    // motion.
    mouse[0] = mouse[1] = 0;
    feed(c.events);
    // The program's write comes after the events and before readmouse, so it wins over the last
    // motion.
    if (c.program_x != INT32_MIN) mouse[0] = c.program_x;
    if (c.program_y != INT32_MIN) mouse[1] = c.program_y;
    readmouse();
    EXPECT_EQ(mouse[0], c.x);
    EXPECT_EQ(mouse[1], c.y);
    EXPECT_EQ(_mouse_x, c.x);
    EXPECT_EQ(_mouse_y, c.y);
  }
}

// With the 4:3 correction a 320 x 200 frame fills 240 window rows (720
// when enlarged three times): window row 7 shows frame row 5, and three
// times larger window row 11 shows frame row 3 (rows start at 0, 4, 8, 11).
TEST_F(InputTest, MouseOnAnAspectCorrectedWindow) {
  // Worked case at scale 3: window (3, 10) maps x to 3 / 3 = 1. Row 10 lies before 11, the first
  // window row of frame row 3, so y is 2.
  const struct {
    int scale, wx, wy;
    int32_t x, y;
  } cases[] = {{1, 10, 7, 10, 5}, {1, 319, 239, 319, 199}, {1, 5, 1, 5, 0},
               {3, 30, 11, 10, 3}, {3, 959, 719, 319, 199}, {3, 3, 10, 1, 2}};
  // video_aspect is global. It is switched off after the loop so other tests map rows without the
  // correction; EXPECT failures do not stop the loop before that.
  video_aspect = true;
  for (const auto &c : cases) {
    screen_scale = c.scale;
    feed({motion(c.wx, c.wy)});
    readmouse();
    EXPECT_EQ(mouse[0], c.x) << c.scale << ": " << c.wx << "," << c.wy;
    EXPECT_EQ(mouse[1], c.y) << c.scale << ": " << c.wx << "," << c.wy;
  }
  video_aspect = false;
}

// Steps are cumulative with no reset in between, so each row gives the state after all earlier
// events.
TEST_F(InputTest, MouseButtons) {
  const struct {
    InputEvent event;
    int32_t left, middle, right;
  } steps[] = {
      {button(InputEvent::MOUSE_DOWN, 1), 1, 0, 0}, {button(InputEvent::MOUSE_DOWN, 3), 1, 0, 1},
      {button(InputEvent::MOUSE_DOWN, 2), 1, 1, 1}, {button(InputEvent::MOUSE_UP, 1), 0, 1, 1},
      {button(InputEvent::MOUSE_DOWN, 4), 0, 1, 1}, {button(InputEvent::MOUSE_UP, 5), 0, 1, 1},
      {button(InputEvent::MOUSE_UP, 3), 0, 1, 0},   {button(InputEvent::MOUSE_UP, 2), 0, 0, 0},
  };
  int n = 0;
  for (const auto &s : steps) {
    feed({s.event});
    EXPECT_EQ(mouse[9], s.left) << "step " << n;
    EXPECT_EQ(mouse[10], s.middle) << "step " << n;
    EXPECT_EQ(mouse[11], s.right) << "step " << n;
    n++;
  }
}

// mouse_init copies the earlier program position into _mouse_x and _mouse_y. It then places the
// mouse at (160, 100), half of the 320 x 200 frame set in SetUp.
TEST_F(InputTest, MouseStartsInTheMiddle) {
  mouse[0] = 7;
  mouse[1] = 9;
  mouse_init();
  EXPECT_EQ(_mouse_x, 7);
  EXPECT_EQ(_mouse_y, 9);
  EXPECT_EQ(mouse[0], 160);
  EXPECT_EQ(mouse[1], 100);
}

// bi_key answers 1 for a held scan code and 0 for a free one within 1..127. Codes outside that
// range throw EngineExit; with ignore_errors set, the call answers the code it was given. sp is
// reset to 0 around each error call so the next call starts from an empty stack.
TEST_F(InputTest, KeyBuiltin) {
  feed({down(K_RCTRL, MOD_RCTRL)});
  EXPECT_EQ(call(bi_key, {29}), 1);
  EXPECT_EQ(call(bi_key, {30}), 0);
  EXPECT_EQ(call(bi_key, {127}), 0);
  for (int32_t bad : {0, 128, -1, 1000000}) {
    EXPECT_THROW(call(bi_key, {bad}), EngineExit) << bad;
    sp = 0;
    ignore_errors = true;
    EXPECT_EQ(call(bi_key, {bad}), bad) << "the code stays as the result";
    ignore_errors = false;
    sp = 0;
  }
}

// No joystick is attached here: both built-ins answer 0; a bad axis is an error.
TEST_F(InputTest, JoystickBuiltinsWithoutJoystick) {
  EXPECT_EQ(call(bi_get_joy_button, {0}), 0);
  EXPECT_EQ(call(bi_get_joy_button, {-3}), 0);
  for (int32_t axis : {0, 3}) EXPECT_EQ(call(bi_get_joy_position, {axis}), 0) << axis;
  for (int32_t axis : {4, -1}) {
    EXPECT_THROW(call(bi_get_joy_position, {axis}), EngineExit) << axis;
    sp = 0;
    ignore_errors = true;
    EXPECT_EQ(call(bi_get_joy_position, {axis}), 0) << axis;
    ignore_errors = false;
    sp = 0;
  }
}

}  // namespace

// Whole runs on the null platform: the joystick the test sets up and the
// events it scripts reach the program through the engine's own polling.

namespace {

constexpr int32_t R = W_FIRST_GLOBAL;  // r[0..7]: the program's first globals

// Stores `what` (code leaving one value) into r[i] for each line, then ends
// with status 0.
std::string storing_program(const std::vector<std::string> &what) {
  std::string s = ".global r[8]\nprocess main\n";
  for (size_t i = 0; i < what.size(); i++)
    s += "    push r+" + std::to_string(i) + "\n" + what[i] + "\n    store_drop\n";
  return s + "    push \"\"\n    push 0\n    builtin exit\n";
}

// Runs whole programs on the null platform. The tests set its joystick, event queue and clock
// through null_joystick, null_push_event, null_clock_ms and null_poll_hook.
class InputRuns : public NullPlatformTest {};

// The first two NullJoystick fields decide presence and the hat; the next two are the button and
// axis counts. With 2 buttons, button 2 reads 0 though set; with 3 axes, axis 3 reads 0. Axis
// values are divided by 100 toward zero: 12345 gives 123, -32768 gives -327, -99 gives 0, -100
// gives -1.
TEST_F(InputRuns, JoystickAxesAreScaledAndButtonsRead) {
  const std::string source = storing_program({
      "    push 0\n    builtin get_joy_position", "    push 1\n    builtin get_joy_position",
      "    push 2\n    builtin get_joy_position", "    push 3\n    builtin get_joy_position",
      "    push 0\n    builtin get_joy_button",   "    push 1\n    builtin get_joy_button",
      "    push 2\n    builtin get_joy_button",   "    push 31\n    builtin get_joy_button",
  });
  const struct {
    const char *what;
    NullJoystick joy;
    int32_t present;
    int32_t r[8];  // axes 0..3, buttons 0, 1, 2, 31
  } cases[] = {
      // Axis / 100 towards zero; axes and buttons beyond the device's count read 0.
      {"full", {1, 1, 2, 3, {1, 0, 1}, {12345, -32768, 0}}, 1, {123, -327, 0, 0, 1, 0, 0, 0}},
      {"small values", {1, 1, 32, 4, {0, 1, 0}, {-99, 99, 32767, -100}}, 1, {0, 0, 327, -1, 0, 1, 0, 0}},
      {"last button", {1, 1, 32, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, {}},
       1, {0, 0, 0, 0, 0, 0, 0, 1}},
      // A joystick without a hat is closed again: present, but silent.
      {"no hat", {1, 0, 2, 2, {1, 1}, {5000, 5000}}, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"none", {0, 1, 2, 2, {1, 1}, {5000, 5000}}, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    null_joystick = c.joy;
    // mem keeps the run's final state after run_source_in_process returns, and the checks read it
    // there.
    InProcessResult res = run_source_in_process(source);
    ASSERT_EQ(res.status, 0) << c.what << "\n" << res.out;
    EXPECT_EQ(mem[W_JOY_PRESENT], c.present) << c.what;
    for (int i = 0; i < 8; i++) EXPECT_EQ(mem[R + i], c.r[i]) << c.what << " r" << i;
  }
}

// Events are delivered at the first poll at or after their time; the clock
// moves only when the test moves it (here: once the program has read the
// key after its first frame and raised r[2]).
TEST_F(InputRuns, ScriptedEventsArriveWhenTheirTimeComes) {
  // r[0]: 'a' held after the first frame; r[1]: after the third.
  const std::string source = ".global r[8]\nprocess main\n    frame\n"
                             "    push r\n    push 30\n    builtin key\n    store_drop\n"
                             "    push r+2\n    push 1\n    store_drop\n"
                             "    frame\n    frame\n"
                             "    push r+1\n    push 30\n    builtin key\n    store_drop\n"
                             "    push \"\"\n    push 0\n    builtin exit\n";
  // Once the program sets r[2] after reading the key, this hook moves the clock to 100000, the
  // time the release is due. The release then arrives before the last read, so r[1] is 0. Without
  // the hook the clock never reaches that time and 'a' stays held.
  static void (*const move_clock)() = [] {
    if (mem[R + 2]) null_clock_ms = 100000;
  };
  const struct {
    void (*hook)();
    int32_t held_later;
  } cases[] = {{nullptr, 1}, {move_clock, 0}};
  for (const auto &c : cases) {
    // Each case resets the platform before queueing its own three events and installing its hook.
    null_platform_reset();
    null_poll_hook = c.hook;
    InputEvent move, press, release;
    move.type = InputEvent::MOUSE_MOTION;
    move.x = 17;
    move.y = 23;
    press.type = InputEvent::KEY_DOWN;
    press.sym = 'a';
    release.type = InputEvent::KEY_UP;
    release.sym = 'a';
    // The motion and the press are queued at the default time and arrive at the first frame's
    // poll; the release is queued for time 100000.
    null_push_event(move);
    null_push_event(press);
    null_push_event(release, 100000);
    InProcessResult res = run_source_in_process(source);
    ASSERT_EQ(res.status, 0) << res.out;
    EXPECT_EQ(mem[R], 1);
    EXPECT_EQ(mem[R + 1], c.held_later);
    EXPECT_EQ(mouse[0], 17);
    EXPECT_EQ(mouse[1], 23);
  }
}

// Closing the window (a quit event) ends the run as the window's close
// button does.
TEST_F(InputRuns, QuitEventEndsTheRun) {
  // The program's loop never ends by itself; only the queued quit event stops it, with status 26.
  InputEvent quit_event;
  quit_event.type = InputEvent::QUIT;
  null_push_event(quit_event);
  InProcessResult res = run_source_in_process(".global n\nprocess main\nloop:\n    frame\n    jump loop\n");
  EXPECT_EQ(res.status, 26) << res.out;
}

}  // namespace
