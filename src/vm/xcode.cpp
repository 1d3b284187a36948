// Translation of the code area into handler addresses, fusion of the common
// compiler sequences, and the refresh after stores into the code.
#include "vm/xcode.h"

#include <cstdlib>

#include "vm/mem.h"
#include "vm/opcodes.h"
#include "vm/process.h"

void **xcode = nullptr;
int32_t xlo = 0, xhi = 0;
uint32_t xspan = 0;
int32_t xwritten_lo = 0, xwritten_hi = 0;

namespace {

void *const *handlers = nullptr;  // the interpreter's table (static storage)
uint8_t *opbyte = nullptr;        // each translated word's opcode byte when translated

// The index of `op` in a list, or -1.
#define ZOX_CODE_OF(k, name) op_##name,
const uint8_t kBinops[] = {ZOX_FUSE_BINOPS(ZOX_CODE_OF, _)};
const uint8_t kRels[] = {ZOX_FUSE_RELS(ZOX_CODE_OF, _)};
const uint8_t kSets[] = {ZOX_FUSE_SETS(ZOX_CODE_OF, _)};
const uint8_t kIncs[] = {ZOX_FUSE_INCS(ZOX_CODE_OF, _)};
#undef ZOX_CODE_OF
#define ZOX_ARITH_CODE(ka, k, name) op_##name,
const uint8_t kAriths[] = {ZOX_FUSE_ARITH(ZOX_ARITH_CODE, _, _)};
#undef ZOX_ARITH_CODE
#define ZOX_SET_CODE(k1, k2, name) op_##name##_set,
const uint8_t kAddSubSets[] = {ZOX_FUSE_ADD_SUB(ZOX_SET_CODE, _, _)};
#undef ZOX_SET_CODE
#define ZOX_SOURCE_CODE(k, name, arg) op_##name,
const uint8_t kSources[] = {ZOX_FUSE_SOURCES(ZOX_SOURCE_CODE, _)};
const uint8_t kAddrs[] = {ZOX_FUSE_ADDRS(ZOX_SOURCE_CODE, _)};
#undef ZOX_SOURCE_CODE

template <size_t N>
int index_in(const uint8_t (&list)[N], int op) {
  for (size_t i = 0; i < N; i++)
    if (list[i] == op) return (int)i;
  return -1;
}

// The opcode byte of word a, or -1 outside the translated area (a fused
// sequence lies wholly inside it).
int op_at(int64_t a) { return a >= xlo && a < xhi ? (uint8_t)mem[a] : -1; }

// The fused handler for the sequence starting at word a, or -1. Only opcode
// bytes decide: operands are read as the sequence runs.
int fuse_at(int32_t a) {
  int op0 = op_at(a);
  int src = index_in(kSources, op0);
  int addr = index_in(kAddrs, op0);
  if (src >= 0 && op_at(a + 2) == op_push) {
    int rel = index_in(kRels, op_at(a + 4));
    if (rel >= 0 && op_at(a + 5) == op_jump_false) return FUSED_SRC_CONST_REL_JF + src * 6 + rel;
  }
  if (addr >= 0) {
    int second = index_in(kSources, op_at(a + 2));
    int arith = index_in(kAriths, op_at(a + 6));
    if (second >= 0 && op_at(a + 4) == op_push && arith >= 0 && op_at(a + 7) == op_store_drop)
      return FUSED_ASSIGN + addr * 30 + second * 10 + arith;
  }
  if (addr >= 0 && op_at(a + 2) == op_push) {
    int second = index_in(kSources, op_at(a + 4));
    int set = index_in(kAddSubSets, op_at(a + 7));
    if (second >= 0 && op_at(a + 6) == op_load_indexed && set >= 0 && op_at(a + 8) == op_drop)
      return FUSED_LOAD_SET + (addr * 3 + second) * 2 + set;
  }
  if (op0 == op_push) {
    int second = index_in(kSources, op_at(a + 2));
    int third = index_in(kSources, op_at(a + 6));
    int set = index_in(kAddSubSets, op_at(a + 8));
    if (second >= 0 && op_at(a + 4) == op_index && third >= 0 && set >= 0 && op_at(a + 9) == op_drop)
      return FUSED_ELEM_SET + (second * 3 + third) * 2 + set;
    if (second >= 0 && op_at(a + 4) == op_index && op_at(a + 5) >= 0) return FUSED_ELEM + second;
    if (second >= 0 && op_at(a + 4) == op_load_indexed) return FUSED_LOAD_ELEM + second;
  }
  if (src >= 0) {
    int op1 = op_at(a + 2), op2 = op_at(a + 3);
    int i;
    if ((i = index_in(kRels, op1)) >= 0 && op2 == op_jump_false) return FUSED_SRC_REL_JF + src * 6 + i;
    if ((i = index_in(kSets, op1)) >= 0 && op2 == op_drop) return FUSED_SRC_SET_DROP + src * 10 + i;
    if ((i = index_in(kBinops, op1)) >= 0) return FUSED_SRC_BINOP + src * 16 + i;
    if (op1 == op_index && op_at(a + 3) >= 0) return FUSED_SRC_INDEX + src;
    if (op1 == op_load_indexed) return FUSED_SRC_LOAD_INDEXED + src;
  }
  if (addr >= 0) {
    int i = index_in(kIncs, op_at(a + 2));
    bool jump = op_at(a + 4) == op_jump && op_at(a + 5) >= 0;
    if (i >= 0 && op_at(a + 3) == op_drop) return (jump ? FUSED_ADDR_INC_DROP_JUMP : FUSED_ADDR_INC_DROP) + addr * 4 + i;
  }
  if (op0 == op_push) {
    int second = index_in(kSources, op_at(a + 2));
    if (second >= 0 && op_at(a + 3) >= 0) return FUSED_PUSH_SRC + second;
  }
  int set = index_in(kSets, op0);
  if (set >= 0 && op_at(a + 1) == op_drop) return FUSED_SET_DROP + set;
  if (op0 == op_params && op_at(a + 2) == op_param_to_local) {
    int k = 1;
    while (k < 4 && op_at(a + 2 + 2 * k) == op_param_to_local) k++;
    return FUSED_PROLOGUE + k - 1;
  }
  return -1;
}

// Words a fused sequence covers, from its first word.
int fused_span(int f) {
  if (f >= FUSED_PROLOGUE) return 2 + 2 * (f - FUSED_PROLOGUE + 1);
  if (f >= FUSED_LOAD_SET) return 9;
  if (f >= FUSED_ELEM_SET) return 10;
  if (f >= FUSED_LOAD_ELEM) return 5;
  if (f >= FUSED_ELEM) return 6;
  if (f >= FUSED_ASSIGN) return 8;
  if (f >= FUSED_SRC_CONST_REL_JF) return 7;
  if (f >= FUSED_PUSH_SRC) return 4;
  if (f >= FUSED_SRC_LOAD_INDEXED) return 3;
  if (f >= FUSED_SRC_INDEX) return 4;
  if (f >= FUSED_ADDR_INC_DROP_JUMP) return 6;
  if (f >= FUSED_ADDR_INC_DROP) return 4;
  if (f >= FUSED_SET_DROP) return 2;
  if (f >= FUSED_SRC_SET_DROP) return 4;
  if (f >= FUSED_SRC_REL_JF) return 5;
  return 3;
}

// Size of the instruction at a as a linear walk sees it (init_private names
// the next instruction; a nonsensical one counts as one word).
int32_t walk_size(int32_t a) {
  int op = (uint8_t)mem[a];
  if (op >= NUM_OPCODES) return 1;
  int size = opcode_info[op].size;
  if (size > 0) return size;
  int64_t next = a + 1 < xhi ? mem[a + 1] : 0;
  return next > a && next <= xhi ? (int32_t)(next - a) : 1;
}

// Handlers of the words [first, end): each word's own, then the fused ones
// found by walking the instructions from `first`.
void translate(int32_t first, int32_t end) {
  for (int32_t a = first; a < end; a++) {
    opbyte[a - xlo] = (uint8_t)mem[a];
    xcode[a] = handlers[(uint8_t)mem[a]];
  }
  for (int32_t a = first; a < end;) {
    int f = fuse_at(a);
    // A sequence starting at the next instruction that reaches further wins.
    int32_t next = a + walk_size(a);
    int g = f >= 0 ? fuse_at(next) : -1;
    if (g >= 0 && next + fused_span(g) > a + fused_span(f)) f = -1;
    if (f >= 0) {
      xcode[a] = handlers[256 + f];
      a += fused_span(f);
    } else {
      a += walk_size(a);
    }
  }
}

}  // namespace

void xcode_forget() {
  free(opbyte);
  xcode = nullptr;
  opbyte = nullptr;
  xlo = xhi = 0;
  xspan = 0;
  xwritten_lo = xwritten_hi = 0;
}

// The code lies after the process template and ends at the header's imem
// (the layout of the compiler's images), where the process blocks begin.
// Code elsewhere runs on the plain loop, so a wrong guess costs speed, never
// correctness.
void xcode_build(void *const table[NUM_HANDLERS]) {
  xcode_forget();
  handlers = table;
  int64_t lo = (int64_t)mem[HDR_ILOC] + mem[HDR_ILOC_PUB_LEN];
  int64_t hi = mem[HDR_IMEM];
  if (hi > id_init) hi = id_init;  // the header word may have been written since the blocks were laid out
  if (lo < W_FIRST_GLOBAL || hi <= lo || hi > imem_max || hi > XCODE_MAX_WORDS) return;
  size_t words = (size_t)hi + FUSED_MAX_SPAN;
  opbyte = static_cast<uint8_t *>(malloc((size_t)(hi - lo)));
  if (!opbyte) return;
  xcode = reinterpret_cast<void **>(memb - XCODE_BEFORE_MEM);
  for (size_t a = 0; a < words; a++) xcode[a] = handlers[256 + FUSED_LEAVE];
  xlo = (int32_t)lo;
  xhi = (int32_t)hi;
  xspan = (uint32_t)(hi - lo);
  translate(xlo, xhi);
  mem_code_marked = false;
}

// Pages that still carry MARK_CODE from an area since forgotten only send
// their stores down the slow path, which tests the exact area.
void xcode_mark_pages() {
  for (int64_t pg = (int64_t)xlo >> MARK_PAGE_SHIFT, last = ((int64_t)xhi - 1) >> MARK_PAGE_SHIFT; pg <= last; pg++)
    mem_marks[pg] |= MARK_CODE;
  mem_code_marked = true;
}

void xcode_word_written(int32_t w) {
  uint8_t op = (uint8_t)mem[w];
  if (opbyte[w - xlo] == op) return;  // an operand changed: handlers read it as they run
  opbyte[w - xlo] = op;
  // Sequences that covered w fall back to single instructions.
  for (int32_t a = w - FUSED_MAX_SPAN + 1; a <= w; a++)
    if (a >= xlo) xcode[a] = handlers[(uint8_t)mem[a]];
}

void xcode_range_written(int64_t first, int64_t end) {
  if (first < xlo) first = xlo;
  if (end > xhi) end = xhi;
  for (int64_t w = first; w < end; w++) xcode_word_written((int32_t)w);
}

void xcode_note_written(int64_t first, int64_t end) {
  int32_t lo = (int32_t)(first > xlo ? first : xlo), hi = (int32_t)(end < xhi ? end : xhi);
  if (xwritten_lo >= xwritten_hi) {
    xwritten_lo = lo;
    xwritten_hi = hi;
    return;
  }
  if (lo < xwritten_lo) xwritten_lo = lo;
  if (hi > xwritten_hi) xwritten_hi = hi;
}

void xcode_refresh_written() {
  int32_t lo = xwritten_lo, hi = xwritten_hi;
  xwritten_lo = xwritten_hi = 0;
  xcode_range_written(lo, hi);
}
