// The keyboard: SDL key symbols to PC scan codes, the key state array, the
// modifier bits and the per-frame key words.
#include <SDL.h>

#include <cstdio>

#include "input/input_parts.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/mem.h"
#include "vm/trace.h"

uint8_t kbdFLAGS[128];
uint8_t sdl2key[2048];

static_assert(SDLK_LAST <= 2048, "every SDL key symbol has an entry in sdl2key");
constexpr bool same_modifiers() {
  const uint32_t ours[] = {MOD_LSHIFT, MOD_RSHIFT, MOD_LCTRL, MOD_RCTRL, MOD_LALT, MOD_RALT,
                           MOD_LMETA,  MOD_RMETA,  MOD_NUM,   MOD_CAPS,  MOD_MODE};
  const uint32_t sdl[] = {KMOD_LSHIFT, KMOD_RSHIFT, KMOD_LCTRL, KMOD_RCTRL, KMOD_LALT, KMOD_RALT,
                          KMOD_LMETA,  KMOD_RMETA,  KMOD_NUM,   KMOD_CAPS,  KMOD_MODE};
  for (int i = 0; i < 11; i++)
    if (ours[i] != sdl[i]) return false;
  return true;
}
static_assert(same_modifiers(), "the modifier values of input.h are SDL 1.2's");

void sdlkeyinit() {
  trace("SDL KEY INIT\n");
  platform->input_setup();  // characters with key events, key repeat 500 ms / 30 ms
  static const struct {
    int sym;
    uint8_t code;
  } keys[] = {
      {SDLK_ESCAPE, 1},      {SDLK_0, 11},           {SDLK_MINUS, 12},        {SDLK_PLUS, 13},
      {SDLK_BACKSPACE, 14},  {SDLK_TAB, 15},         {SDLK_LEFTBRACKET, 26},  {SDLK_RIGHTBRACKET, 27},
      {SDLK_RETURN, 28},     {SDLK_LCTRL, 29},       {SDLK_RCTRL, 29},        {SDLK_SEMICOLON, 39},
      {SDLK_QUOTE, 40},      {SDLK_BACKQUOTE, 41},   {SDLK_LSHIFT, 42},       {SDLK_BACKSLASH, 43},
      {SDLK_COMMA, 51},      {SDLK_PERIOD, 52},      {SDLK_SLASH, 53},        {SDLK_KP_DIVIDE, 53},
      {SDLK_KP_MULTIPLY, 53}, {SDLK_RSHIFT, 54},     {SDLK_PRINT, 55},        {SDLK_LALT, 56},
      {SDLK_RALT, 56},       {SDLK_SPACE, 57},       {SDLK_CAPSLOCK, 58},     {SDLK_NUMLOCK, 69},
      {SDLK_SCROLLOCK, 70},  {SDLK_HOME, 71},        {SDLK_UP, 72},           {SDLK_PAGEUP, 73},
      {SDLK_KP_MINUS, 74},   {SDLK_LEFT, 75},        {SDLK_RIGHT, 77},        {SDLK_END, 79},
      {SDLK_DOWN, 80},       {SDLK_PAGEDOWN, 81},    {SDLK_INSERT, 82},       {SDLK_DELETE, 83},
      {SDLK_F11, 87},        {SDLK_F12, 88},
  };
  for (auto &k : keys) sdl2key[k.sym] = k.code;
  for (int i = 0; i < 9; i++) sdl2key[SDLK_1 + i] = (uint8_t)(2 + i);
  for (int i = 0; i < 10; i++) sdl2key[SDLK_F1 + i] = (uint8_t)(59 + i);
  // The letter rows of the PC keyboard.
  const char *rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  const uint8_t first[] = {16, 30, 44};
  for (int r = 0; r < 3; r++)
    for (int i = 0; rows[r][i]; i++) sdl2key[(unsigned char)rows[r][i]] = (uint8_t)(first[r] + i);
}

void kbdInit() { sdlkeyinit(); }

// Nothing was changed on the keyboard, so there is nothing to undo.
void kbdReset() {}

// SDL modifier bits as shift_state bits.
static int32_t modifier_bits(uint32_t mod) {
  int32_t s = 0;
  if (mod & MOD_LSHIFT) s |= SHIFT_LEFT;
  if (mod & MOD_RSHIFT) s |= SHIFT_RIGHT;
  if (mod & (MOD_LCTRL | MOD_RCTRL)) s |= SHIFT_CONTROL;
  if (mod & (MOD_LALT | MOD_RALT)) s |= SHIFT_ALT;
  if (mod & MOD_NUM) s |= SHIFT_NUM_LOCK;
  if (mod & MOD_CAPS) s |= SHIFT_CAPS_LOCK;
  return s;
}

static uint8_t scan_code_of(int sym) {
  return sym >= 0 && sym < (int)sizeof sdl2key ? sdl2key[sym] : 0;
}

void key_event(const InputEvent &ev) {
  int32_t &shift_state = mem[W_SHIFT_STATE];
  if (ev.type == InputEvent::KEY_DOWN) {
    switch (ev.sym) {
      case SDLK_INSERT: shift_state |= SHIFT_INSERT; break;
      case SDLK_RSHIFT: shift_state |= SHIFT_RIGHT; break;
      case SDLK_LSHIFT: shift_state |= SHIFT_LEFT; break;
      case SDLK_LCTRL:
      case SDLK_RCTRL: shift_state |= SHIFT_CONTROL; break;
      case SDLK_LALT:
      case SDLK_RALT: shift_state |= SHIFT_ALT; break;
      default: break;
    }
    uint8_t code = scan_code_of(ev.sym);
    mem[W_KEY_CODE] = code;
    mem[W_KEY_CHAR] = ev.scancode;
    shift_state |= modifier_bits(ev.mod);
    // Keys without a character (arrows, F keys) give 0; a character above
    // 127 leaves the hardware scan code.
    if (ev.unicode <= 127) mem[W_KEY_CHAR] = (int32_t)ev.unicode;
    kbdFLAGS[code] = 1;
  } else {
    shift_state = modifier_bits(ev.mod);
    kbdFLAGS[scan_code_of(ev.sym)] = 0;
  }
}

int32_t key_activity() {
  int32_t n = 0;
  for (uint8_t k : kbdFLAGS) n += k;
  return n;
}

bool quit_requested() { return alt_x || (kbdFLAGS[SC_ESCAPE] && kbdFLAGS[SC_CONTROL]); }

// key(scan code): 1 while the key is held. A code outside 1..127 is an
// error and stays as the result.
void key_builtin() {
  int32_t code = arg(1, 0);
  if (code < 1 || code > 127) {
    ret(1, code);
    e(101);
    return;
  }
  ret(1, kbdFLAGS[code]);
}
