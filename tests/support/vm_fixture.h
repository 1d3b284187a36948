// In-process fixture for testing built-ins and vm parts without running a
// program: a fresh memory region, an empty stack, and an exit hook that
// turns every end of the run into a C++ exception the test can catch.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "vm/builtin_table.h"

struct EngineExit {
  int status;
};

class VmFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls built-in `code` with `args` pushed first to last; returns the
  // result it left. Fails the test when the stack is not one deeper.
  int32_t call(Builtin code, std::initializer_list<int32_t> args);
  // Writes a writable string variable with room for `capacity` + 1
  // characters at word `addr` (marker at addr - 1); returns addr.
  int32_t put_string_var(int32_t addr, const std::string &text, int32_t capacity);
  // Writes a literal string (no marker) at word addr; returns addr.
  int32_t put_literal(int32_t addr, const std::string &text);
  std::string string_at(int32_t addr);

  static constexpr int32_t kImemMax = 65536;  // program area of the test region
  static constexpr int32_t kCodeWord = 2000;  // where call() puts the built-in code
};
