/*
 * Gives each test a freshly reserved memory region with the runtime area and system block laid
 * out, an empty stack and reset interpreter registers. It also replaces the engine's exit path
 * with a thrown EngineExit. call() runs one built-in by writing its code at kCodeWord and invoking
 * function() directly. The string helpers address bytes through memb at four bytes per word.
 */
#include "support/vm_fixture.h"

#include <cstring>

#include "engine/subsystems.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/exit.h"
#include "vm/interp.h"
#include "vm/malloc.h"
#include "vm/mem.h"

[[noreturn]] static void throw_exit(int status) { throw EngineExit{status}; }

void VmFixture::SetUp() {
  ASSERT_TRUE(mem_reserve(kImemMax));
  mem_layout_runtime_area();
  mem_point_system_block();
  clear_zoxmalloc();
  sp = 0;
  ip = kCodeWord;
  id = 0;
  v_function = 0;
  ignore_errors = false;
  nomitidos = 0;
  zoxpath[0] = 0;
  // From here on, any exit the engine takes throws EngineExit, which error_of and the tests catch.
  zox_exit_hook = throw_exit;
  ASSERT_TRUE(reset_subsystem("vm"));
}

void VmFixture::TearDown() {
  zox_exit_hook = nullptr;
  mem_release();
}

int32_t VmFixture::call(Builtin code, std::initializer_list<int32_t> args) {
  int32_t before = sp;
  // Arguments go from pila[before + 1] upward, so the last one ends on top.
  for (int32_t a : args) pila[++sp] = a;
  mem[kCodeWord] = code;
  ip = kCodeWord;
  function();
  // A built-in pops its arguments and pushes one result, so sp must end one above its start
  // whatever the number of arguments.
  EXPECT_EQ(sp, before + 1) << "built-in " << code << " left the stack unbalanced";
  return pila[sp];
}

int32_t VmFixture::put_string_var(int32_t addr, const std::string &text, int32_t capacity) {
  // The word before the text holds STRING_MARKER plus the capacity. For example, capacity 10 at
  // addr 500 puts STRING_MARKER + 10 into mem[499].
  mem[addr - 1] = (int32_t)(STRING_MARKER + (uint32_t)capacity);
  // Copies the terminating zero too, starting at byte 4 * addr.
  memcpy(memb + 4 * addr, text.c_str(), text.size() + 1);
  return addr;
}

int32_t VmFixture::put_literal(int32_t addr, const std::string &text) {
  memcpy(memb + 4 * addr, text.c_str(), text.size() + 1);
  return addr;
}

std::string VmFixture::string_at(int32_t addr) {
  return std::string(reinterpret_cast<const char *>(memb + 4 * addr));
}
