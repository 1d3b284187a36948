// Runs the engine on the null platform (display/platform_null.h): a fresh
// script, joystick, screen and mixer record for each test, and the SDL
// platform back afterwards.
#pragma once
#include <gtest/gtest.h>

#include "display/platform_null.h"

class NullPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  uint32_t (*saved_clock)();
  void (*saved_sleep)(uint32_t);
};
