#include "source.h"

#include "vm/opcodes.h"

namespace zoxasm {

int CodeItem::size() const {
  if (opcode < 0) return (int)operands.size();
  if (opcode_info[opcode].size == 0) return 2 + (int)operands.size();  // init_private: op, A, data
  return opcode_info[opcode].size;
}

// Text is stored NUL-terminated, four bytes a word.
static int text_words(size_t bytes) { return (int)((bytes + 1 + 3) / 4); }

int DataItem::size() const {
  switch (kind) {
    case Words: return words;
    case StringVar: return 1 + (capacity + 2 + 3) / 4;  // marker, then room for N+1 chars and NUL
    case Text: return text_words(text.size());
  }
  return 0;
}

int literal_size(const std::string &text) { return text_words(text.size()); }

}  // namespace zoxasm
