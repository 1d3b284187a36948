// In-process fixture for the resource built-ins: a fresh memory, the file
// and palette built-ins, a private working directory, empty graphic and
// packfile tables and the default palette.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>

#include "support/vm_fixture.h"

class ResourceFixture : public VmFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts a file name into mem and returns its word address.
  int32_t name(const std::string &text);
  // The number of the run-time error `f` raises (0 when none); the error is
  // not ignored, so the run ends at it.
  int error_of(const std::function<void()> &f);
  // The result of a built-in when error n is ignored.
  int32_t ignoring(int n, Builtin code, std::initializer_list<int32_t> args);

  char old_cwd[4097];
  std::string dir;
  int32_t next_name = 3000;
};
