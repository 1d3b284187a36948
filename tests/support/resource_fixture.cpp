/*
 * Adds a private working directory and freshly reset file and palette subsystems on top of
 * VmFixture, plus helpers to place names, read run-time error numbers and call built-ins with one
 * error ignored. TearDown resets the files subsystem and returns to the saved directory before the
 * base fixture releases memory.
 */
#include "support/resource_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/subsystems.h"
#include "support/run.h"
#include "vm/errors.h"

void ResourceFixture::SetUp() {
  VmFixture::SetUp();
  ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
  dir = temp_dir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  ASSERT_TRUE(reset_subsystem("files"));
  ASSERT_TRUE(reset_subsystem("palette"));
}

void ResourceFixture::TearDown() {
  reset_subsystem("files");
  if (chdir(old_cwd) != 0) ADD_FAILURE() << "cannot return";
  VmFixture::TearDown();
}

int32_t ResourceFixture::name(const std::string &text) {
  int32_t at = next_name;
  // Advances by size / 4 + 2 words, which always leaves room for the terminating zero. For
  // example, a 9-byte name takes 4 words, so the next one starts at 3004 after 3000.
  next_name += (int32_t)text.size() / 4 + 2;
  return put_literal(at, text);
}

int ResourceFixture::error_of(const std::function<void()> &f) {
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (const EngineExit &) {
  }
  fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  std::string::size_type at = out.find("Error ");
  // Parses the number after "Error " (6 characters). Output without that text gives 0.
  return at == std::string::npos ? 0 : atoi(out.c_str() + at + 6);
}

int32_t ResourceFixture::ignoring(int n, Builtin code, std::initializer_list<int32_t> args) {
  // Pushes n only for this one call and pops it afterwards, so entries the caller pushed earlier
  // stay in place.
  omitidos[nomitidos++] = n;
  int32_t r = call(code, args);
  nomitidos--;
  return r;
}
