// The reference pages docs/instructions.md and docs/builtins.md are
// generated from the tables: every opcode and built-in has its documentation
// row, the local names the page gives are the assembler's, and the committed
// pages are exactly what the generator writes now.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/inproc.h"
#include "support/run.h"
#include "vm/builtin_doc.h"
#include "vm/builtin_table.h"
#include "vm/mem.h"
#include "vm/memory_doc.h"
#include "vm/opcode_doc.h"
#include "vm/opcodes.h"

namespace {

TEST(Reference, EveryBuiltInHasOneDocumentationRow) {
  int rows[NUM_BUILTINS] = {};
#define ZOX_COUNT_ROW(ident, arguments, result, errors) rows[bi_##ident]++;
  ZOX_BUILTIN_DOCS(ZOX_COUNT_ROW)
#undef ZOX_COUNT_ROW
  for (int code = 0; code < NUM_BUILTINS; code++)
    EXPECT_EQ(rows[code], 1) << "built-in " << builtin_info[code].name << " (code " << code
                             << ") needs exactly one row in src/vm/builtin_doc.h";
}

TEST(Reference, EveryOpcodeHasOneDocumentationRow) {
  int rows[NUM_OPCODES] = {};
  const char *names[] = {
#define ZOX_OPCODE_NAME(name, family, operands, stack) #name,
      ZOX_OPCODE_DOCS(ZOX_OPCODE_NAME)
#undef ZOX_OPCODE_NAME
  };
  for (const char *name : names) {
    int code = opcode_by_name(name);
    ASSERT_GE(code, 0) << "src/vm/opcode_doc.h documents " << name << ", which is no opcode";
    rows[code]++;
  }
  for (int code = 0; code < NUM_OPCODES; code++)
    EXPECT_EQ(rows[code], 1) << "opcode " << opcode_info[code].name << " needs exactly one row in src/vm/opcode_doc.h";
}

// The page lists each local under the name the assembler knows, at the
// offset the engine uses: a program stores every documented name's value.
TEST(Reference, LocalNamesAreTheAssemblers) {
  std::string names;
  std::vector<int> offsets;
#define ZOX_LOCAL_NAME(name, offset, meaning) \
  names += std::string(names.empty() ? "" : ", ") + #name; \
  offsets.push_back(offset);
  ZOX_LOCAL_DOCS(ZOX_LOCAL_NAME)
#undef ZOX_LOCAL_NAME
  InProcessResult res = run_source_in_process(".global probe = " + names + "\nprocess main\n    end\n");
  ASSERT_EQ(res.status, 26) << res.out;
  for (size_t i = 0; i < offsets.size(); i++) EXPECT_EQ(mem[W_FIRST_GLOBAL + i], offsets[i]) << "local " << i;
}

TEST(Reference, CommittedPagesAreCurrent) {
  std::string dir = temp_dir();
  RunResult r = run_command(dir, shell_quote(ZOX_REF_TOOL) + " " +
                                     shell_quote(std::string(ZOX_SOURCE_DIR) + "/data/errors.txt") + " .");
  ASSERT_EQ(r.status, 0) << r.out;
  for (const char *page : {"instructions.md", "builtins.md"}) {
    std::string committed = read_file(std::string(ZOX_SOURCE_DIR) + "/docs/" + page);
    EXPECT_TRUE(committed == read_file(dir + "/" + page))
        << "docs/" << page << " differs from what the tables give: run `cmake --build build --target reference` "
        << "and commit the page";
  }
}

}  // namespace
