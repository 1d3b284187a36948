// docs/instructions.md from the opcode table and its documentation rows.
#include <cstdio>
#include <cstring>
#include <string>

#include "pages.h"
#include "vm/opcode_doc.h"
#include "vm/opcodes.h"

namespace {

// The enum and family_title are expanded from the same ZOX_OPCODE_FAMILIES list, so fam_ value f
// and family_title[f] always match, and NUM_FAMILIES counts the families.
enum Family {
#define ZOX_FAMILY_ENUM(id, title) fam_##id,
  ZOX_OPCODE_FAMILIES(ZOX_FAMILY_ENUM)
#undef ZOX_FAMILY_ENUM
  NUM_FAMILIES
};
const char *const family_title[] = {
#define ZOX_FAMILY_TITLE(id, title) title,
    ZOX_OPCODE_FAMILIES(ZOX_FAMILY_TITLE)
#undef ZOX_FAMILY_TITLE
};

// Matched to the opcode table by the stringized mnemonic, not by code.
struct OpcodeDoc {
  const char *name;
  Family family;
  const char *operands;  // comma-separated, one per operand word
  const char *stack;
};
const OpcodeDoc opcode_docs[] = {
#define ZOX_OPDOC_ROW(name, family, operands, stack) {#name, fam_##family, operands, stack},
    ZOX_OPCODE_DOCS(ZOX_OPDOC_ROW)
#undef ZOX_OPDOC_ROW
};

// Linear strcmp search that returns the first row with the name, or null.
const OpcodeDoc *doc_of(const char *name) {
  for (const OpcodeDoc &d : opcode_docs)
    if (!strcmp(d.name, name)) return &d;
  return nullptr;
}

// An empty string means no operands; otherwise the count is commas plus one, so "label, value"
// gives 2. Unlike built-in rows, commas are not skipped inside parentheses.
int operand_count(const char *operands) {
  if (!*operands) return 0;
  int n = 1;
  for (const char *p = operands; *p; p++) n += *p == ',';
  return n;
}

// Operand names A, B, C, D after their kinds: "A: label".
std::string operand_cell(const OpcodeInfo &info, const OpcodeDoc &doc) {
  // For a size 0 opcode the operand text is not split into letters. A is fixed as the next
  // instruction's address and the row's text follows it.
  if (info.size == 0) return std::string("A: address of the next instruction, then ") + doc.operands;
  std::string out, kinds = doc.operands;
  char letter = 'A';
  // Allowing start to equal the size lets the field after the last comma be read. Testing for an
  // empty row stops "" from producing "A: ". Example: "label, value" gives "A: label, B: value",
  // with leading spaces trimmed.
  for (size_t start = 0; start <= kinds.size() && *doc.operands; letter++) {
    size_t end = kinds.find(',', start);
    if (end == std::string::npos) end = kinds.size();
    size_t from = kinds.find_first_not_of(' ', start);
    if (!out.empty()) out += ", ";
    out += std::string(1, letter) + ": " + kinds.substr(from, end - from);
    start = end + 1;
  }
  return out;
}

// Every opcode has one documentation row whose operand count matches its size.
bool rows_agree() {
  // Checks both directions: every opcode has a row, and every row names an opcode. `size` counts
  // the opcode word itself, so a row should name size - 1 operands; size 0 opcodes are not
  // counted.
  bool ok = true;
  for (int code = 0; code < NUM_OPCODES; code++) {
    const OpcodeDoc *d = doc_of(opcode_info[code].name);
    if (!d) {
      fprintf(stderr, "zoxref: opcode %s (%d) has no row in src/vm/opcode_doc.h\n", opcode_info[code].name, code);
      ok = false;
    } else if (opcode_info[code].size > 0 && operand_count(d->operands) != opcode_info[code].size - 1) {
      fprintf(stderr, "zoxref: opcode %s takes %d operands but its row names %d\n", d->name,
              opcode_info[code].size - 1, operand_count(d->operands));
      ok = false;
    }
  }
  for (const OpcodeDoc &d : opcode_docs)
    if (opcode_by_name(d.name) < 0) {
      fprintf(stderr, "zoxref: src/vm/opcode_doc.h documents %s, which is no opcode\n", d.name);
      ok = false;
    }
  return ok;
}

}  // namespace

std::string instructions_page() {
  if (!rows_agree()) return "";
  std::string page = generated_note("src/vm/opcodes.h and src/vm/opcode_doc.h");
  page +=
      "# Instructions\n\n"
      "Every instruction is one word whose low 8 bits are the opcode, followed by its operands, one full "
      "word each (A, B, C, D). Opcodes above 125 do nothing. In the assembler "
      "([assembly.md](assembly.md)) an instruction is its mnemonic followed by its operands, separated by "
      "commas.\n\n"
      "Stack pictures list the values an instruction takes, then `->`, then what it leaves, the top on "
      "the right: `a b -> a+b` takes b from the top and a below it. `id` is the running process's "
      "block, `M[a]` word a of memory, `MB` bytes and `MH` unsigned half-words of the same memory. "
      "Comparisons give 1 or 0; a value is true when it is odd. Division by zero and "
      "-2147483648 / -1 are run-time errors 250 and 251 (see [builtins.md](builtins.md#errors)).\n";
  // Families appear in list order and opcodes in code order within each family; every opcode is
  // scanned once per family. doc_of is dereferenced unchecked, which relies on rows_agree having
  // passed above.
  for (int f = 0; f < NUM_FAMILIES; f++) {
    page += std::string("\n## ") + family_title[f] + "\n\n";
    page += "| code | mnemonic | operands | stack | effect |\n|---:|---|---|---|---|\n";
    for (int code = 0; code < NUM_OPCODES; code++) {
      const OpcodeInfo &info = opcode_info[code];
      const OpcodeDoc &d = *doc_of(info.name);
      if (d.family != f) continue;
      page += "| " + std::to_string(code) + " | `" + info.name + "` | " + cell(operand_cell(info, d)) + " | `" +
              cell(d.stack) + "` | " + cell(info.meaning) + " |\n";
    }
  }
  return page;
}
