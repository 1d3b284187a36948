// The translated code: one handler address per word of the code area, so
// that the interpreter dispatches without decoding an opcode byte, and where
// a common compiler sequence starts, the handler of the whole sequence.
//
// The program's memory is never changed. A word's own handler is always the
// handler of its opcode byte; a fused handler replaces it only at the first
// word of a sequence and does exactly what the plain loop does for those
// instructions one after the other (operands are read from memory as they
// run). Entering the middle of a sequence therefore runs the single
// instructions from there, and a store into the code area only has to
// refresh the handlers of the words around the opcode byte it changed.
#pragma once
#include <cstdint>

// The instructions a fused sequence starts with and combines. Sources push
// one value: a constant (C), a global (G) or a process local (L).
#define ZOX_FUSE_SOURCES(X, arg) X(C, push, arg) X(G, push_global, arg) X(L, push_local, arg)
#define ZOX_FUSE_BINOPS(X, k)                                                                   \
  X(k, add) X(k, sub) X(k, mul) X(k, quo) X(k, rem) X(k, and) X(k, or) X(k, xor) X(k, eq)       \
  X(k, ne) X(k, gt) X(k, lt) X(k, le) X(k, ge) X(k, shl) X(k, shr)
#define ZOX_FUSE_RELS(X, k) X(k, eq) X(k, ne) X(k, gt) X(k, lt) X(k, le) X(k, ge)
#define ZOX_FUSE_SETS(X, k)                                                                     \
  X(k, add_set) X(k, sub_set) X(k, mul_set) X(k, quo_set) X(k, rem_set) X(k, and_set)           \
  X(k, or_set) X(k, xor_set) X(k, shr_set) X(k, shl_set)
#define ZOX_FUSE_INCS(X, k) X(k, pre_inc) X(k, post_inc) X(k, pre_dec) X(k, post_dec)
// Address pushes of a statement: a global's (push) or a local's.
#define ZOX_FUSE_ADDRS(X, arg) X(C, push, arg) X(A, push_local_addr, arg)
// Operators of an assignment `X = source op constant`, by address and source.
#define ZOX_FUSE_ARITH(X, ka, k)                                                                \
  X(ka, k, add) X(ka, k, sub) X(ka, k, mul) X(ka, k, quo) X(ka, k, rem) X(ka, k, and)           \
  X(ka, k, or) X(ka, k, xor) X(ka, k, shr) X(ka, k, shl)
// Element compound assignments: `a[source] op= source2` and
// `X op= a[source]`, for op add or sub.
#define ZOX_FUSE_ADD_SUB(X, k1, k2) X(k1, k2, add) X(k1, k2, sub)
#define ZOX_FUSE_ELEM_SETS(X)                                                                   \
  ZOX_FUSE_ADD_SUB(X, C, C) ZOX_FUSE_ADD_SUB(X, C, G) ZOX_FUSE_ADD_SUB(X, C, L)                 \
  ZOX_FUSE_ADD_SUB(X, G, C) ZOX_FUSE_ADD_SUB(X, G, G) ZOX_FUSE_ADD_SUB(X, G, L)                 \
  ZOX_FUSE_ADD_SUB(X, L, C) ZOX_FUSE_ADD_SUB(X, L, G) ZOX_FUSE_ADD_SUB(X, L, L)
#define ZOX_FUSE_LOAD_SETS(X)                                                                   \
  ZOX_FUSE_ADD_SUB(X, C, C) ZOX_FUSE_ADD_SUB(X, C, G) ZOX_FUSE_ADD_SUB(X, C, L)                 \
  ZOX_FUSE_ADD_SUB(X, A, C) ZOX_FUSE_ADD_SUB(X, A, G) ZOX_FUSE_ADD_SUB(X, A, L)
#define ZOX_FUSE_ASSIGNS(X)                                                                     \
  ZOX_FUSE_ARITH(X, C, C) ZOX_FUSE_ARITH(X, C, G) ZOX_FUSE_ARITH(X, C, L)                       \
  ZOX_FUSE_ARITH(X, A, C) ZOX_FUSE_ARITH(X, A, G) ZOX_FUSE_ARITH(X, A, L)

// The fused handlers, in the order of the interpreter's table after the 256
// opcode handlers:
//   source + binop                      S0 = S0 op source
//   source + rel + jump_false           compare with the source and branch
//   source + compound set + drop        M[S0] op= source; pop
//   compound set + drop
//   address + increment/decrement + drop
//   address + increment/decrement + drop + jump    a loop's step
//   source + index, source + load_indexed, push + source
//   source + push + rel + jump_false    a loop's or an if's condition
//   address + source + push + operator + store_drop   X = source op constant
//   push + source + index               an element's address
//   push + source + load_indexed        an element's value
//   push + source + index + source + add/sub_set + drop        a[i] op= v
//   address + push + source + load_indexed + add/sub_set + drop  X op= a[i]
//   params + 1 to 4 param_to_local      a function's or process's prologue
// and last the handler that leaves the translated area. The last six keep
// their values in registers when no check can fail.
enum FusedBase {
  FUSED_SRC_BINOP = 0,                      // 3 sources x 16 binops
  FUSED_SRC_REL_JF = FUSED_SRC_BINOP + 48,  // 3 x 6
  FUSED_SRC_SET_DROP = FUSED_SRC_REL_JF + 18,  // 3 x 10
  FUSED_SET_DROP = FUSED_SRC_SET_DROP + 30,    // 10
  FUSED_ADDR_INC_DROP = FUSED_SET_DROP + 10,   // 2 addresses x 4
  FUSED_ADDR_INC_DROP_JUMP = FUSED_ADDR_INC_DROP + 8,  // 2 addresses x 4
  FUSED_SRC_INDEX = FUSED_ADDR_INC_DROP_JUMP + 8,      // 3
  FUSED_SRC_LOAD_INDEXED = FUSED_SRC_INDEX + 3,  // 3
  FUSED_PUSH_SRC = FUSED_SRC_LOAD_INDEXED + 3,   // 3
  FUSED_SRC_CONST_REL_JF = FUSED_PUSH_SRC + 3,           // 3 x 6
  FUSED_ASSIGN = FUSED_SRC_CONST_REL_JF + 18,             // 2 addresses x 3 sources x 10 operators
  FUSED_ELEM = FUSED_ASSIGN + 60,                         // 3
  FUSED_LOAD_ELEM = FUSED_ELEM + 3,                       // 3
  FUSED_ELEM_SET = FUSED_LOAD_ELEM + 3,                   // 3 sources x 3 sources x 2
  FUSED_LOAD_SET = FUSED_ELEM_SET + 18,                   // 2 addresses x 3 sources x 2
  FUSED_PROLOGUE = FUSED_LOAD_SET + 12,                   // 1 to 4 parameters
  FUSED_LEAVE = FUSED_PROLOGUE + 4,
  NUM_FUSED = FUSED_LEAVE + 1,
};
constexpr int NUM_HANDLERS = 256 + NUM_FUSED;
constexpr int FUSED_MAX_SPAN = 10;  // words of the longest fused sequence
// Largest code area translated: the table costs a pointer per word.
constexpr int32_t XCODE_MAX_WORDS = 1 << 24;

// Handler of each word, indexed by address, for the words [0, xhi + FUSED_MAX_SPAN):
// below xlo and from xhi on it is the handler that leaves the translated area.
// It lies in the memory region, XCODE_BEFORE_MEM bytes before mem (mem.h).
extern void **xcode;
extern int32_t xlo;     // first translated word
extern int32_t xhi;     // first word after the translated ones, at most id_init (below every process block)
extern uint32_t xspan;  // xhi - xlo; 0 when nothing is translated

// Translates the code area of the program in mem with the interpreter's
// handlers (256 opcodes, then the fused ones). Leaves xspan 0 when the
// header names no code area or there is no memory for the table.
void xcode_build(void *const handlers[NUM_HANDLERS]);
// Forgets the translation (a new program was loaded).
void xcode_forget();
// Gives the pages of the translated area MARK_CODE (see mem.h), once per
// area and memory reservation: a store's one test of its page byte then
// catches every store into the area.
void xcode_mark_pages();
// A word of the code area was written: refreshes the handlers it affects.
void xcode_word_written(int32_t w);
// Words [first, end) may have been written.
void xcode_range_written(int64_t first, int64_t end);

// Words of the translated area that code outside the loop (a string
// operation, a built-in) is writing: noted before the write, refreshed by the
// loop once the call returns. Empty when xwritten_lo >= xwritten_hi.
extern int32_t xwritten_lo, xwritten_hi;
// Adds words [first, end), which overlap the translated area, to the noted ones.
void xcode_note_written(int64_t first, int64_t end);
// Refreshes the noted words and empties the note.
void xcode_refresh_written();
