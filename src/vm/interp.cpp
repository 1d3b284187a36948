// The execution loop: computed-goto dispatch over the 256 values of an
// opcode byte, with ip, the stack pointer and the current block kept in
// locals. Every word, byte and half access is checked against the memory
// region; the stack pointer is checked whenever it moves.
//
// Straight-line code cannot run past the region unchecked: the words after
// it are zero (nop), and nop checks its own address. Jumps check their
// target; resuming after a call out of the loop checks ip and sp again.
#include "vm/interp.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/mem.h"
#include "vm/opcodes.h"
#include "vm/process.h"
#include "vm/strvalue.h"
#include "vm/xcode.h"

int32_t pila_storage[PILA_GUARD + PILA_SIZE + PILA_GUARD];

#ifdef ZOX_JUMP_BUDGET
// Fuzzing builds bound every run: each jump, nop, creation and ending
// spends one unit (a process can create and end forever without a jump),
// and a run that has spent them all stops like a fatal error.
int64_t jump_budget = INT64_MAX;  // fuzz targets set a small one per run
#define JUMP_BUDGET()                     \
  if (--jump_budget < 0) [[unlikely]] {   \
    SYNC_OUT();                           \
    fatal("Jump budget spent");           \
  }
#else
#define JUMP_BUDGET()
#endif
int32_t sp, ip, id, ide, id2, inicio_privadas, oo;
constinit std::atomic<int> vm_attention{0};
void (*vm_attention_hook)() = nullptr;
void (*ExternDirs[MAX_PLUGIN_FUNCTIONS])();
void (*load_plugin_hook)(int32_t name_addr) = nullptr;
bool vm_plain_loop = false;

[[noreturn]] static void stack_fault(int32_t at) {
  if (sp >= PILA_SIZE) exer(3);  // the stack is full: "Stack overflow!"
  vm_fault("Stack underflow: depth", sp, at);
}

void vm_attend() {
  vm_attention.store(0, std::memory_order_relaxed);
  if (vm_attention_hook) vm_attention_hook();
  mem_all_changed = true;
}

// Word quotient and remainder with the cases that have no result reported
// as errors; when ignored, division by zero yields 0 and the overflow wraps.
static int32_t checked_quo(int32_t a, int32_t b, int opcode) {
  if (b == 0) return e_op(ERR_DIVISION_BY_ZERO, opcode), 0;
  if (a == INT_MIN && b == -1) return e_op(ERR_DIVISION_OVERFLOW, opcode), INT_MIN;
  return a / b;
}
static int32_t checked_rem(int32_t a, int32_t b, int opcode) {
  if (b == 0) return e_op(ERR_DIVISION_BY_ZERO, opcode), 0;
  if (a == INT_MIN && b == -1) return e_op(ERR_DIVISION_OVERFLOW, opcode), 0;
  return a % b;
}
// Unsigned quotient/remainder of the byte and half families (b is already
// reduced to 8 or 16 bits).
static uint32_t checked_uquo(uint32_t a, uint32_t b, int opcode) {
  if (b == 0) return e_op(ERR_DIVISION_BY_ZERO, opcode), 0;
  return a / b;
}
static uint32_t checked_urem(uint32_t a, uint32_t b, int opcode) {
  if (b == 0) return e_op(ERR_DIVISION_BY_ZERO, opcode), 0;
  return a % b;
}

static inline int32_t wadd(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static inline int32_t wsub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
static inline int32_t wmul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
static inline int32_t wshl(int32_t a, int32_t b) { return (int32_t)((uint32_t)a << (b & 31)); }

// The value a parameter instruction stores into a byte or half: the first
// bytes of a string argument, else the value itself.
static uint32_t param_scalar(int32_t v, int bytes) {
  if (v >= 256 && v <= imem_max + 1031) {
    uint8_t buf[2];
    size_t len;
    const uint8_t *s = str_bytes(v, buf, &len);
    return bytes == 1 || len == 0 ? s[0] : (uint32_t)(s[0] | s[1] << 8);
  }
  return (uint32_t)v;
}

// The loop stored word a, on a page not yet listed or in the code area:
// marks the page; a store into the translated area refreshes its handlers
// and answers true. Out of line: the loop's stores only test the page's byte.
[[gnu::cold, gnu::noinline]] static bool store_marked(uint32_t a) {
  mem_mark_page(a >> MARK_PAGE_SHIFT);
  if (a - (uint32_t)xlo >= xspan) return false;
  xcode_word_written((int32_t)a);
  return true;
}

// How a run of the loop ended.
enum LoopEnd {
  LOOP_YIELDED,     // the chain the scheduler started yielded or ended
  LOOP_GO_PLAIN,    // the translated loop reached code outside its area: go on plainly from ip
  LOOP_NO_XCODE,    // nothing is translated: run the plain loop from the start
};

// The loop, instantiated twice: Threaded dispatches through the translated
// code (xcode.h), the other decodes each opcode byte. Both share every
// handler; `fresh` makes the checks of a process resuming.
#if defined(__GNUC__) && !defined(__clang__)
// The words a fused handler leaves above the stack top are plain stores:
// gathered into vector registers they cost more instructions.
#define ZOX_LOOP_ATTRS __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define ZOX_LOOP_ATTRS
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// The current process's id in a register of its own: left to itself the
// compiler keeps the stack's base address there and reads the id from the
// stack frame at every access to a local. Only the placement changes.
#define ZOX_ID_VARIABLE register int32_t ID asm("r13")
#else
#define ZOX_ID_VARIABLE int32_t ID
#endif
template <bool Threaded>
ZOX_LOOP_ATTRS static LoopEnd exec_loop(bool fresh) {
  int32_t *const M = mem;
  const uint32_t &lim = mem_words;  // read where tested: a local would hold a register
  intptr_t IP = ip;  // full width: it indexes memory and the handler table without widening
  int32_t *S = pila + sp;
  ZOX_ID_VARIABLE = id;

  static void *const labels[NUM_HANDLERS] = {
#define ZOX_OP_LABEL(code, name, size, meaning) &&L_##name,
      ZOX_OPCODES(ZOX_OP_LABEL)
#undef ZOX_OP_LABEL
#define NOP16 &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, \
              &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop
      &&L_nop, &&L_nop, NOP16, NOP16, NOP16, NOP16, NOP16, NOP16, NOP16, NOP16,
#undef NOP16
#define ZOX_FUSED_LABELS(k, name, family) family(ZOX_FUSED_LABEL_##family, k)
#define ZOX_FUSED_LABEL_ZOX_FUSE_BINOPS(k, op) &&F_##k##_##op,
#define ZOX_FUSED_LABEL_ZOX_FUSE_RELS(k, rel) &&F_##k##_##rel##_jf,
#define ZOX_FUSED_LABEL_ZOX_FUSE_SETS(k, set) &&F_##k##_##set##_drop,
#define ZOX_FUSED_LABEL_ZOX_FUSE_INCS(k, inc) &&F_##k##_##inc##_drop,
#define ZOX_FUSE_RELS_CONST(X, k) ZOX_FUSE_RELS(X, k)
#define ZOX_FUSED_LABEL_ZOX_FUSE_RELS_CONST(k, rel) &&F_##k##_##rel##_const_jf,
#define ZOX_FUSE_INCS_JUMP(X, k) ZOX_FUSE_INCS(X, k)
#define ZOX_FUSED_LABEL_ZOX_FUSE_INCS_JUMP(k, inc) &&F_##k##_##inc##_drop_jump,
      ZOX_FUSE_SOURCES(ZOX_FUSED_LABELS, ZOX_FUSE_BINOPS)
      ZOX_FUSE_SOURCES(ZOX_FUSED_LABELS, ZOX_FUSE_RELS)
      ZOX_FUSE_SOURCES(ZOX_FUSED_LABELS, ZOX_FUSE_SETS)
      ZOX_FUSE_SETS(ZOX_FUSED_LABEL_ZOX_FUSE_SETS, X)
      ZOX_FUSE_ADDRS(ZOX_FUSED_LABELS, ZOX_FUSE_INCS)
      ZOX_FUSE_ADDRS(ZOX_FUSED_LABELS, ZOX_FUSE_INCS_JUMP)
      &&F_C_index, &&F_G_index, &&F_L_index,
      &&F_C_load_indexed, &&F_G_load_indexed, &&F_L_load_indexed,
      &&F_push_C, &&F_push_G, &&F_push_L,
      ZOX_FUSE_SOURCES(ZOX_FUSED_LABELS, ZOX_FUSE_RELS_CONST)
#define ZOX_FUSED_LABEL_ASSIGN(ka, k, op) &&F_##ka##_##k##_##op##_assign,
      ZOX_FUSE_ASSIGNS(ZOX_FUSED_LABEL_ASSIGN)
      &&F_elem_C, &&F_elem_G, &&F_elem_L,
      &&F_load_elem_C, &&F_load_elem_G, &&F_load_elem_L,
#define ZOX_FUSED_LABEL_ELEM_SET(k, k2, op) &&F_##k##_##k2##_##op##_elem_set,
      ZOX_FUSE_ELEM_SETS(ZOX_FUSED_LABEL_ELEM_SET)
#define ZOX_FUSED_LABEL_LOAD_SET(ka, k, op) &&F_##ka##_##k##_##op##_load_set,
      ZOX_FUSE_LOAD_SETS(ZOX_FUSED_LABEL_LOAD_SET)
      &&F_prologue_1, &&F_prologue_2, &&F_prologue_3, &&F_prologue_4,
      &&L_leave};
  static_assert(NUM_OPCODES + 2 + 8 * 16 == 256, "dispatch table covers every opcode byte");
  static_assert(256 + 48 + 18 + 30 + 10 + 8 + 8 + 9 + 18 + 60 + 6 + 18 + 12 + 4 + 1 == NUM_HANDLERS,
                "one handler per fused sequence");

  if constexpr (Threaded) {
    if (!xcode) xcode_build(labels);
    if (!xspan) return LOOP_NO_XCODE;
  }
  // The translated area (empty until a translated run builds it); stores
  // into it refresh its handlers on either loop.
  if (xspan && !mem_code_marked) xcode_mark_pages();
// The translated area's bounds are read where they are tested (stores into
// the area, jumps): held in locals they would take registers from the whole
// loop. The handler table lies at a fixed distance before the words (mem.h),
// so the base of the words also serves dispatch.
#define XLO xlo
#define XSPAN xspan
#define XHI ((uint32_t)xhi)
#define XT ((void *const *)((const char *)M - XCODE_BEFORE_MEM))

// The instruction's own address while its handler runs (ip points past the
// opcode word; handlers advance over operands only when they finish).
#define INSTR (IP - 1)
#define SYNC_OUT() (ip = IP, sp = (int32_t)(S - pila))
#define SYNC_IN()                                                           \
  do {                                                                      \
    IP = ip;                                                                \
    S = pila + sp;                                                          \
    ID = id;                                                                \
    if ((uint32_t)sp >= (uint32_t)PILA_SIZE) [[unlikely]] stack_fault(IP);  \
    if ((uint32_t)IP >= lim) [[unlikely]] vm_fault("Jump out of memory to address", IP, IP); \
    if (xwritten_lo < xwritten_hi) [[unlikely]] xcode_refresh_written(); \
  } while (0)
// Back in the caller after an ending: its stack index was checked.
#define RESUME_CALLER()                                                                   \
  do {                                                                                    \
    IP = ip;                                                                              \
    S = pila + sp;                                                                        \
    ID = id;                                                                              \
    if ((uint32_t)IP >= lim) [[unlikely]] vm_fault("Jump out of memory to address", IP, IP); \
  } while (0)
// op_end (with_value false, value the process's id) and op_return. The
// caller resumes at its saved ip; in the translated loop one compare with
// the area's end, which lies inside memory, passes the common case.
#define PROC_END(with_value, value)                                                      \
  do {                                                                                  \
    JUMP_BUDGET();                                                                      \
    int32_t caller_, resume_;                                                           \
    int64_t slot_;                                                                      \
    if (proc_end_quick(M, ID, (value), caller_, resume_, slot_)) [[likely]] {           \
      ID = caller_;                                                                     \
      S = pila + slot_;                                                                 \
      IP = resume_;                                                                     \
      if constexpr (Threaded) {                                                         \
        if ((uint32_t)IP < XHI) [[likely]] NEXT;                                        \
      }                                                                                 \
      if ((uint32_t)IP >= lim) [[unlikely]] {                                           \
        SYNC_OUT();                                                                     \
        vm_fault("Jump out of memory to address", IP, IP);                              \
      }                                                                                 \
      NEXT_CHECKED;                                                                     \
    }                                                                                   \
    SYNC_OUT();                                                                         \
    if (!proc_end(ID, (with_value), (value))) return LOOP_YIELDED;                      \
    RESUME_CALLER();                                                                    \
    NEXT_CHECKED;                                                                       \
  } while (0)
#define NEXT                              \
  do {                                    \
    if constexpr (Threaded)               \
      goto *XT[IP++];                     \
    else                                  \
      goto *labels[(uint8_t)M[IP++]];     \
  } while (0)
// After a jump or a call out of the loop: the translated loop hands over to
// the plain one when ip left the translated area.
#define NEXT_CHECKED                                            \
  do {                                                          \
    if constexpr (Threaded) {                                   \
      if ((uint32_t)IP >= XHI) [[unlikely]] {                   \
        SYNC_OUT();                                             \
        return LOOP_GO_PLAIN;                                   \
      }                                                         \
    }                                                           \
    NEXT;                                                       \
  } while (0)
// A word was stored at address a (after the whole instruction's effect):
// its page is marked; when it lies in the code area its handlers are
// refreshed and the next instruction is dispatched anew, in case it was one
// of the words changed. Pages of the code area carry MARK_CODE, so one test
// of the page's byte passes every store to a page already marked outside it.
// A page's mark byte, reached from the base of the words (mem.h).
#define MARK_OF(pg) (((const uint8_t *)M - MARKS_BEFORE_MEM)[pg])
#define CODE_STORE(a) CODE_STORE_THEN(a, (void)0)
#define CODE_STORE_THEN(a, rewind)                                     \
  do {                                                                 \
    if (MARK_OF((uint32_t)(a) >> MARK_PAGE_SHIFT) != MARK_LISTED) [[unlikely]] { \
      if (store_marked((uint32_t)(a))) [[unlikely]] {                  \
        rewind;                                                        \
        NEXT;                                                          \
      }                                                                \
    }                                                                  \
  } while (0)
// The store of a fast path whose sequence ends with a drop, done with ip
// already past it: a store into the code area goes back to the drop's word
// with the stored result on the stack, and dispatches that word anew (the
// store may have changed it).
#define CODE_STORE_BEFORE_DROP(a) CODE_STORE_THEN(a, (S++, IP--))
// What dispatching the next instruction of a fused sequence does.
#define STEP() IP++
// The stack index is inside [0, PILA_SIZE) whenever an instruction starts
// (every move is checked, and so is every resume), so a push only has to
// check the top end and a pop the bottom end.
#define STK_FAULT()           \
  do {                        \
    SYNC_OUT();               \
    stack_fault(INSTR);       \
  } while (0)
#define PUSH(v)                                          \
  do {                                                   \
    *++S = (v);                                          \
    if (S >= pila + PILA_SIZE) [[unlikely]] STK_FAULT(); \
  } while (0)
#define POP(n)                                  \
  do {                                          \
    S -= (n);                                   \
    if (S < pila) [[unlikely]] STK_FAULT();     \
  } while (0)
#define CHK(a)                                                        \
  do {                                                                \
    if ((uint32_t)(a) >= lim) [[unlikely]] {                          \
      SYNC_OUT();                                                     \
      vm_fault("Memory access out of range at address", (a), INSTR);  \
    }                                                                 \
  } while (0)
#define CHKB(a, limit, what)                                          \
  do {                                                                \
    if ((uint64_t)(a) >= (limit)) [[unlikely]] {                      \
      SYNC_OUT();                                                     \
      vm_fault(what, (a), INSTR);                                     \
    }                                                                 \
  } while (0)
// A taken jump also answers a request for attention (one predictable branch).
#define JUMP_ATTEND()                                                  \
  do {                                                                 \
    JUMP_BUDGET();                                                     \
    if (vm_attention.load(std::memory_order_relaxed)) [[unlikely]]     \
      CALL_OUT(vm_attend());                                           \
  } while (0)
#define JUMP(target)                                                   \
  do {                                                                 \
    JUMP_ATTEND();                                                     \
    int32_t t_ = (target);                                             \
    JUMP_TO(t_);                                                       \
  } while (0)
#define JUMP_TO(t)                                                     \
  do {                                                                 \
    if ((uint32_t)(t) >= lim) [[unlikely]] {                           \
      SYNC_OUT();                                                      \
      vm_fault("Jump out of memory to address", (t), INSTR);           \
    }                                                                  \
    IP = (uint32_t)(t);                                                \
  } while (0)
// A taken jump and the dispatch of its target: the translated loop tests
// the target once, against the end of its area (which lies in memory).
#define JUMP_NEXT(target)                                              \
  do {                                                                 \
    JUMP_ATTEND();                                                     \
    int32_t t_ = (target);                                             \
    if constexpr (Threaded) {                                          \
      if ((uint32_t)t_ < XHI) [[likely]] {                             \
        IP = (uint32_t)t_;                                             \
        NEXT;                                                          \
      }                                                                \
    }                                                                  \
    JUMP_TO(t_);                                                       \
    NEXT_CHECKED;                                                      \
  } while (0)
// jump_false and the next dispatch: falling through stays in the
// translated table (it covers the words just past the area).
#define JUMP_FALSE_NEXT \
  do {                  \
    int32_t v_ = S[0];  \
    POP(1);             \
    if (v_ & 1) {       \
      IP++;             \
      NEXT;             \
    }                   \
    JUMP_NEXT(M[IP]);   \
  } while (0)
// Calls out of the loop with the machine state in the globals.
#define CALL_OUT(stmt) \
  do {                 \
    SYNC_OUT();        \
    stmt;              \
    SYNC_IN();         \
  } while (0)
// Instruction bodies used alone and in fused sequences end without NEXT.
#define OP_BIN(expr)     \
  do {                   \
    int32_t a = S[-1];   \
    int32_t b = S[0];    \
    S[-1] = (expr);      \
    POP(1);              \
  } while (0)
#define BINOP(expr) \
  do {              \
    OP_BIN(expr);   \
    NEXT;           \
  } while (0)
// Word compound assignment: M[S1] = M[S1] op S0.
#define OP_WORD_SET(expr)   \
  do {                      \
    int32_t a_ = S[-1];     \
    CHK(a_);                \
    int32_t a = M[a_];      \
    int32_t b = S[0];       \
    int32_t r_ = (expr);    \
    M[a_] = r_;             \
    S[-1] = r_;             \
    POP(1);                 \
    CODE_STORE(a_);         \
  } while (0)
#define WORD_SET(expr)    \
  do {                    \
    OP_WORD_SET(expr);    \
    NEXT;                 \
  } while (0)
#define OP_WORD_INC(delta, result_new)           \
  do {                                           \
    int32_t a_ = S[0];                           \
    CHK(a_);                                     \
    int32_t old_ = M[a_];                        \
    M[a_] = wadd(old_, (delta));                 \
    S[0] = (result_new) ? M[a_] : old_;          \
    CODE_STORE(a_);                              \
  } while (0)
#define WORD_INC(delta, result_new)      \
  do {                                   \
    OP_WORD_INC(delta, result_new);      \
    NEXT;                                \
  } while (0)
// Byte (bits 8, base 4) and half (bits 16, base 2) element addresses.
#define ELEM_ADDR(base, index, per_word) ((int64_t)(per_word) * (int64_t)(base) + (int64_t)(index))
#define SMALL_INC(T, arr, per_word, limit, what, delta, result_new) \
  do {                                                              \
    int64_t a_ = ELEM_ADDR(S[-1], S[0], per_word);                  \
    CHKB(a_, limit, what);                                          \
    T old_ = arr[a_];                                               \
    arr[a_] = (T)(old_ + (delta));                                  \
    S[-1] = (result_new) ? arr[a_] : old_;                          \
    POP(1);                                                         \
    CODE_STORE((int32_t)(a_ / per_word));                           \
    NEXT;                                                           \
  } while (0)
// Byte/half compound assignment: element at (S2, S1) = element op S0.
#define SMALL_SET(T, arr, per_word, limit, what, expr) \
  do {                                                 \
    int64_t a_ = ELEM_ADDR(S[-2], S[-1], per_word);    \
    CHKB(a_, limit, what);                             \
    uint32_t a = arr[a_];                              \
    uint32_t b = (uint32_t)S[0];                       \
    (void)b;                                           \
    T r_ = (T)(expr);                                  \
    arr[a_] = r_;                                      \
    S[-2] = r_;                                        \
    POP(2);                                            \
    CODE_STORE((int32_t)(a_ / per_word));              \
    NEXT;                                              \
  } while (0)
// Plain loads, stores and parameter stores of the byte and half families.
#define BYTE uint8_t, memb, 4, 4ull * lim, "Byte access out of range at byte", 1
#define HALF uint16_t, memw, 2, 2ull * lim, "Half access out of range at half", 2
#define SMALL_LOAD(family) SMALL_LOAD_(family)
#define SMALL_LOAD_(T, arr, per_word, limit, what, bytes) \
  do {                                                    \
    int64_t a_ = ELEM_ADDR(S[-1], S[0], per_word);        \
    CHKB(a_, limit, what);                                \
    S[-1] = arr[a_];                                      \
    POP(1);                                               \
    NEXT;                                                 \
  } while (0)
#define SMALL_STORE(family) SMALL_STORE_(family)
#define SMALL_STORE_(T, arr, per_word, limit, what, bytes) \
  do {                                                     \
    int64_t a_ = ELEM_ADDR(S[-2], S[-1], per_word);        \
    CHKB(a_, limit, what);                                 \
    arr[a_] = (T)S[0];                                     \
    S[-2] = (T)S[0];                                       \
    POP(2);                                                \
    CODE_STORE((int32_t)(a_ / per_word));                  \
    NEXT;                                                  \
  } while (0)
#define SMALL_PARAM(family) SMALL_PARAM_(family)
#define SMALL_PARAM_(T, arr, per_word, limit, what, bytes) \
  do {                                                     \
    int64_t a_ = ELEM_ADDR(S[-1], S[0], per_word);         \
    CHKB(a_, limit, what);                                 \
    uint32_t v_;                                           \
    CALL_OUT(v_ = param_scalar(take_param(), bytes));      \
    arr[a_] = (T)v_;                                       \
    POP(2);                                                \
    CODE_STORE((int32_t)(a_ / per_word));                  \
    NEXT;                                                  \
  } while (0)
#define BSET(expr) SMALL_SET(uint8_t, memb, 4, 4ull * lim, "Byte access out of range at byte", expr)
#define HSET(expr) SMALL_SET(uint16_t, memw, 2, 2ull * lim, "Half access out of range at half", expr)
#define BINC(d, n) SMALL_INC(uint8_t, memb, 4, 4ull * lim, "Byte access out of range at byte", d, n)
#define HINC(d, n) SMALL_INC(uint16_t, memw, 2, 2ull * lim, "Half access out of range at half", d, n)
#define STR_COMPARE(rel)                                       \
  do {                                                         \
    int r_;                                                    \
    CALL_OUT(r_ = str_compare(S[-1], S[0]));                   \
    S[-1] = (r_ rel 0);                                        \
    POP(1);                                                    \
    NEXT;                                                      \
  } while (0)
// The current process's next parameter, taken in the loop; take_param
// reports the fault when a check fails.
#define TAKE_PARAM(v)                                        \
  do {                                                       \
    if (!take_param_of(ID, &(v))) [[unlikely]]               \
      CALL_OUT((v) = take_param());                          \
  } while (0)
#define OP_PARAMS                                                \
  do {                                                           \
    int32_t n_ = M[IP];                                          \
    CHK(ID + P_PARAM_COUNT);                                     \
    CHK(ID + P_PARAM_NEXT);                                      \
    M[ID + P_PARAM_COUNT] = n_;                                  \
    M[ID + P_PARAM_NEXT] = wadd(wsub((int32_t)(S - pila), n_), 1); \
    IP++;                                                        \
    CODE_STORE(ID + P_PARAM_COUNT);                              \
    CODE_STORE(ID + P_PARAM_NEXT);                               \
  } while (0)
#define OP_PARAM_TO_LOCAL        \
  do {                           \
    int32_t a_ = wadd(ID, M[IP]); \
    CHK(a_);                     \
    int32_t v_;                  \
    TAKE_PARAM(v_);              \
    M[a_] = v_;                  \
    IP++;                        \
    CODE_STORE(a_);              \
  } while (0)
// Division slow paths may report an error: keep the globals current.
#define DIVIDE(fn, a, b, op) ({ int32_t r_; CALL_OUT(r_ = (int32_t)fn(a, b, op)); r_; })
// The value of a source: push A gives A (C), push_global M[A] (G),
// push_local M[id + A] (L), push_local_addr id + A (A).
#define VAL_C(v) v = M[IP]
#define VAL_G(v)      \
  do {                \
    int32_t a_ = M[IP]; \
    CHK(a_);          \
    v = M[a_];        \
  } while (0)
#define VAL_L(v)                 \
  do {                           \
    int32_t a_ = wadd(ID, M[IP]); \
    CHK(a_);                     \
    v = M[a_];                   \
  } while (0)
#define VAL_A(v) v = wadd(ID, M[IP])
#define OP_PUSH_SRC(k) \
  do {                 \
    int32_t v_;        \
    VAL_##k(v_);       \
    PUSH(v_);          \
    IP++;              \
  } while (0)
// The fallback start of a statement-level sequence: two sources pushed.
#define PUSH_TWO_SRC(k1, k2) \
  do {                       \
    OP_PUSH_SRC(k1);         \
    STEP();                  \
    OP_PUSH_SRC(k2);         \
    STEP();                  \
  } while (0)
#define OP_LOAD_INDEXED                   \
  do {                                    \
    int32_t a_ = wadd(S[-1], S[0]);       \
    CHK(a_);                              \
    S[-1] = M[a_];                        \
    POP(1);                               \
  } while (0)
#define OP_STORE_DROP \
  do {                \
    int32_t a_ = S[-1]; \
    CHK(a_);          \
    M[a_] = S[0];     \
    POP(2);           \
    CODE_STORE(a_);   \
  } while (0)
// Operands that make an operator fault (quotient and remainder).
#define SAFE_DIVISOR(b) ((b) != 0 && (b) != -1)
#define SAFE_add(b) true
#define SAFE_sub(b) true
#define SAFE_mul(b) true
#define SAFE_quo(b) SAFE_DIVISOR(b)
#define SAFE_rem(b) SAFE_DIVISOR(b)
#define SAFE_and(b) true
#define SAFE_or(b) true
#define SAFE_xor(b) true
#define SAFE_shr(b) true
#define SAFE_shl(b) true
// Fast paths of the statement-level sequences: whether n more values fit on
// the stack, a source's value from its operand word `at` (false when its
// address is outside memory), and an address push's value. Addresses that
// pass the check index memory unsigned: no widening of the sign.
#define ROOM(n) (S < pila + PILA_SIZE - (n))
#define SRC_AT_C(v, at) ((v) = M[at], true)
#define SRC_AT_G(v, at) ((uint32_t)M[at] < lim && ((v) = M[(uint32_t)M[at]], true))
#define SRC_AT_L(v, at) ((uint32_t)wadd(ID, M[at]) < lim && ((v) = M[(uint32_t)wadd(ID, M[at])], true))
#define ADDR_AT_C(at) ((uint32_t)M[at])
// A fast path also leaves the words just above the top as the single
// instructions would (a process can read above its top: a negative
// parameter count, a written param_next).
#define DEAD3(w1, w2, w3) (S[1] = (w1), S[2] = (w2), S[3] = (w3))
#define ADDR_AT_A(at) ((uint32_t)wadd(ID, M[at]))
#define OP_INDEX                                      \
  do {                                                \
    S[-1] = wadd(S[-1], wmul(S[0], M[IP]));           \
    POP(1);                                           \
    IP++;                                             \
  } while (0)
#define EXPR_or (a | b)
#define OP_or OP_BIN(EXPR_or)
#define EXPR_xor (a ^ b)
#define OP_xor OP_BIN(EXPR_xor)
#define EXPR_and (a & b)
#define OP_and OP_BIN(EXPR_and)
#define EXPR_eq (a == b)
#define OP_eq OP_BIN(EXPR_eq)
#define EXPR_ne (a != b)
#define OP_ne OP_BIN(EXPR_ne)
#define EXPR_gt (a > b)
#define OP_gt OP_BIN(EXPR_gt)
#define EXPR_lt (a < b)
#define OP_lt OP_BIN(EXPR_lt)
#define EXPR_le (a <= b)
#define OP_le OP_BIN(EXPR_le)
#define EXPR_ge (a >= b)
#define OP_ge OP_BIN(EXPR_ge)
#define EXPR_add (wadd(a, b))
#define OP_add OP_BIN(EXPR_add)
#define EXPR_sub (wsub(a, b))
#define OP_sub OP_BIN(EXPR_sub)
#define EXPR_mul (wmul(a, b))
#define OP_mul OP_BIN(EXPR_mul)
#define EXPR_quo ((b != 0 && b != -1) ? a / b : DIVIDE(checked_quo, a, b, op_quo))
#define OP_quo OP_BIN(EXPR_quo)
#define EXPR_rem ((b != 0 && b != -1) ? a % b : DIVIDE(checked_rem, a, b, op_rem))
#define OP_rem OP_BIN(EXPR_rem)
#define EXPR_shr (a >> (b & 31))
#define OP_shr OP_BIN(EXPR_shr)
#define EXPR_shl (wshl(a, b))
#define OP_shl OP_BIN(EXPR_shl)
#define OP_add_set OP_WORD_SET(wadd(a, b))
#define OP_sub_set OP_WORD_SET(wsub(a, b))
#define OP_mul_set OP_WORD_SET(wmul(a, b))
#define OP_quo_set OP_WORD_SET((b != 0 && b != -1) ? a / b : DIVIDE(checked_quo, a, b, op_quo_set))
#define OP_rem_set OP_WORD_SET((b != 0 && b != -1) ? a % b : DIVIDE(checked_rem, a, b, op_rem_set))
#define OP_and_set OP_WORD_SET(a & b)
#define OP_or_set OP_WORD_SET(a | b)
#define OP_xor_set OP_WORD_SET(a ^ b)
#define OP_shr_set OP_WORD_SET(a >> (b & 31))
#define OP_shl_set OP_WORD_SET(wshl(a, b))
// Increments: the step and whether the result is the new value.
#define DELTA_pre_inc 1
#define DELTA_post_inc 1
#define DELTA_pre_dec -1
#define DELTA_post_dec -1
#define NEW_pre_inc true
#define NEW_post_inc false
#define NEW_pre_dec true
#define NEW_post_dec false
#define OP_pre_inc OP_WORD_INC(DELTA_pre_inc, NEW_pre_inc)
#define OP_post_inc OP_WORD_INC(DELTA_post_inc, NEW_post_inc)
#define OP_pre_dec OP_WORD_INC(DELTA_pre_dec, NEW_pre_dec)
#define OP_post_dec OP_WORD_INC(DELTA_post_dec, NEW_post_dec)

  // Code the scheduler's calls wrote between two runs.
  if (xwritten_lo < xwritten_hi) [[unlikely]] xcode_refresh_written();
  if (fresh) {
    if ((uint32_t)sp >= (uint32_t)PILA_SIZE) stack_fault(ip);
    JUMP_BUDGET();
    if ((uint32_t)IP >= lim) vm_fault("Process resumes out of memory at address", IP, IP);
  }
  NEXT_CHECKED;

L_leave:  // the translated loop ran into a word outside its area
  IP--;
  SYNC_OUT();
  return LOOP_GO_PLAIN;

L_nop:
L_nop58:
L_nop59:
  // Also the landing place of code that runs past the end of the region,
  // and of a run through zeroed memory, which bounded runs count.
  JUMP_BUDGET();
  if ((uint32_t)INSTR >= lim) [[unlikely]] {
    SYNC_OUT();
    vm_fault("Execution ran out of memory at address", INSTR, INSTR);
  }
  NEXT;
L_push:
  OP_PUSH_SRC(C);
  NEXT;
L_store: {
  int32_t a = S[-1];
  CHK(a);
  M[a] = S[0];
  S[-1] = S[0];
  POP(1);
  CODE_STORE(a);
  NEXT;
}
L_or:
  OP_or;
  NEXT;
L_xor:
  OP_xor;
  NEXT;
L_and:
  OP_and;
  NEXT;
L_eq:
  OP_eq;
  NEXT;
L_ne:
  OP_ne;
  NEXT;
L_gt:
  OP_gt;
  NEXT;
L_lt:
  OP_lt;
  NEXT;
L_le:
  OP_le;
  NEXT;
L_ge:
  OP_ge;
  NEXT;
L_add:
  OP_add;
  NEXT;
L_sub:
  OP_sub;
  NEXT;
L_mul:
  OP_mul;
  NEXT;
L_quo:
  OP_quo;
  NEXT;
L_rem:
  OP_rem;
  NEXT;
L_neg:
  S[0] = wsub(0, S[0]);
  NEXT;
L_load:
  CHK(S[0]);
  S[0] = M[S[0]];
  NEXT;
L_not:
  S[0] = ~S[0];
  NEXT;
L_add_id:
  S[0] = wadd(S[0], ID);
  NEXT;
L_push_id:
  PUSH(ID);
  NEXT;
L_skip:
  IP++;
  NEXT;
L_jump:
  JUMP_NEXT(M[IP]);
L_jump_false:
  JUMP_FALSE_NEXT;
L_builtin:
  CALL_OUT(function());
  NEXT_CHECKED;
L_builtin_drop:
  CALL_OUT(function());
  POP(1);
  NEXT_CHECKED;
L_create: {
  JUMP_BUDGET();
  const int32_t entry = M[IP];
  IP++;  // the creator resumes after this instruction
  // The quick creation takes an entry whose first three words lie in the
  // translated area (then dispatched from there) or, on the plain loop, in
  // memory. The new process runs from its entry on the same stack; its first
  // instruction, proc_type, and a function's nop after it run here. The new
  // block lies after the code area and creation raised mem_all_changed: the
  // store needs neither a refresh nor a page mark.
  const uint64_t entry_end = (uint64_t)(uint32_t)entry + 3;
  int32_t b;
  if ((Threaded ? entry_end <= XHI : entry_end <= lim) && proc_create_quick(M, ID, entry, IP, S, &b)) [[likely]] {
    ID = b;
    IP = entry;
    if ((uint8_t)M[IP] == op_proc_type) [[likely]] {
      M[b + P_PROC_TYPE] = M[IP + 1];
      inicio_privadas = M[HDR_ILOC_PUB_LEN];
      IP += 2;
      if (M[IP] == 0) {
        JUMP_BUDGET();
        IP++;
      }
    }
    NEXT;
  }
  SYNC_OUT();
  ID = proc_create(ID, entry, IP, (int32_t)(S - pila));
  IP = entry;  // in memory: creation checked it
  NEXT_CHECKED;
}
L_end:
  PROC_END(false, ID);
L_return:
  PROC_END(true, S[0]);
L_drop:
  POP(1);
  NEXT;
L_frame:
  SYNC_OUT();
  if (!proc_frame(false, 0)) return LOOP_YIELDED;
  SYNC_IN();
  NEXT_CHECKED;
L_frame_pct: {
  int32_t pct = S[0];
  SYNC_OUT();
  if (!proc_frame(true, pct)) return LOOP_YIELDED;
  SYNC_IN();
  NEXT_CHECKED;
}
L_params:
  OP_PARAMS;
  NEXT;
L_param_to_addr: {
  int32_t a = S[0];
  POP(1);
  CHK(a);
  int32_t v;
  TAKE_PARAM(v);
  M[a] = v;
  CODE_STORE(a);
  NEXT;
}
L_proc_type:
  CHK(ID + P_PROC_TYPE);
  M[ID + P_PROC_TYPE] = M[IP];
  inicio_privadas = M[HDR_ILOC_PUB_LEN];
  IP++;
  CODE_STORE(ID + P_PROC_TYPE);
  NEXT;
L_init_private: {
  int32_t next = M[IP];
  int64_t n = (int64_t)next - INSTR - 2;
  int64_t dst = (int64_t)ID + inicio_privadas;
  if (n < 0 || !mem_range_ok(INSTR + 2, n) || !mem_range_ok(dst, n)) {
    SYNC_OUT();
    vm_fault("Private initialisation out of memory at address", dst, INSTR);
  }
  memmove(M + dst, M + INSTR + 2, (size_t)n * 4);
  mem_mark_range(dst, dst + n);
  inicio_privadas += (int32_t)n;
  if (dst < XHI && dst + n > XLO) [[unlikely]]
    xcode_range_written(dst, dst + n);
  JUMP_NEXT(next);
}
L_case:
  if (S[-1] != S[0]) {
    POP(1);
    JUMP(M[IP]);
  } else {
    POP(1);
    IP++;
  }
  NEXT_CHECKED;
L_case_range:
  if (S[-2] < S[-1] || S[-2] > S[0]) {
    POP(2);
    JUMP(M[IP]);
  } else {
    POP(2);
    IP++;
  }
  NEXT_CHECKED;
L_shr:
  OP_shr;
  NEXT;
L_shl:
  OP_shl;
  NEXT;
L_pre_inc:
  OP_pre_inc;
  NEXT;
L_post_inc:
  OP_post_inc;
  NEXT;
L_pre_dec:
  OP_pre_dec;
  NEXT;
L_post_dec:
  OP_post_dec;
  NEXT;
L_add_set:
  OP_add_set;
  NEXT;
L_sub_set:
  OP_sub_set;
  NEXT;
L_mul_set:
  OP_mul_set;
  NEXT;
L_quo_set:
  OP_quo_set;
  NEXT;
L_rem_set:
  OP_rem_set;
  NEXT;
L_and_set:
  OP_and_set;
  NEXT;
L_or_set:
  OP_or_set;
  NEXT;
L_xor_set:
  OP_xor_set;
  NEXT;
L_shr_set:
  OP_shr_set;
  NEXT;
L_shl_set:
  OP_shl_set;
  NEXT;
L_skip_private:
  inicio_privadas = wadd(inicio_privadas, M[IP]);
  IP++;
  NEXT;
L_clone: {
  int32_t after = IP + 1;  // where the clone resumes
  JUMP(M[IP]);             // the creator goes on at the operand
  CALL_OUT(proc_clone(after));
  NEXT_CHECKED;
}
L_load_plugin: {
  int32_t name = M[IP];
  IP++;
  if (load_plugin_hook) CALL_OUT(load_plugin_hook(name));
  mem_all_changed = true;  // a plug-in's start-up may write any word
  NEXT_CHECKED;
}
L_call_plugin: {
  int32_t slot = M[IP];
  if ((uint32_t)slot >= (uint32_t)MAX_PLUGIN_FUNCTIONS || !ExternDirs[slot]) {
    // The program would go on with its arguments on the stack and no
    // result: stop it with a clear message instead.
    SYNC_OUT();
    vm_fault("Plug-in function not loaded: slot", slot, INSTR);
  }
  IP++;
  CALL_OUT(ExternDirs[slot]());
  mem_all_changed = true;  // it may have written any word
  // A plug-in writes through mem where it likes: every opcode byte of the
  // code area is compared with the one it was translated from.
  xcode_range_written(XLO, XHI);
  NEXT_CHECKED;
}
L_push2:
  PUSH(M[IP]);
  PUSH(M[IP + 1]);
  IP += 2;
  NEXT;
L_push3:
  PUSH(M[IP]);
  PUSH(M[IP + 1]);
  PUSH(M[IP + 2]);
  IP += 3;
  NEXT;
L_push4:
  PUSH(M[IP]);
  PUSH(M[IP + 1]);
  PUSH(M[IP + 2]);
  PUSH(M[IP + 3]);
  IP += 4;
  NEXT;
L_store_drop:
  OP_STORE_DROP;
  NEXT;
L_push_local_addr:
  OP_PUSH_SRC(A);
  NEXT;
L_push_global:
  OP_PUSH_SRC(G);
  NEXT;
L_load_local: {
  int32_t a = wadd(ID, S[0]);
  CHK(a);
  S[0] = M[a];
  NEXT;
}
L_push_local:
  OP_PUSH_SRC(L);
  NEXT;
L_param_to_local:
  OP_PARAM_TO_LOCAL;
  NEXT;
L_load_indexed:
  OP_LOAD_INDEXED;
  NEXT;
L_add_const:
  S[0] = wadd(S[0], M[IP]);
  IP++;
  NEXT;
L_load_offset: {
  int32_t a = wadd(S[0], M[IP]);
  CHK(a);
  S[0] = M[a];
  IP++;
  NEXT;
}
L_mul_const:
  S[0] = wmul(S[0], M[IP]);
  IP++;
  NEXT;
L_index:
  OP_INDEX;
  NEXT;
L_store_const: {
  int32_t a = S[0];
  CHK(a);
  M[a] = M[IP];
  POP(1);
  IP++;
  CODE_STORE(a);
  NEXT;
}
L_sub_const:
  S[0] = wsub(S[0], M[IP]);
  IP++;
  NEXT;
L_quo_const: {
  int32_t b = M[IP];
  S[0] = (b != 0 && b != -1) ? S[0] / b : DIVIDE(checked_quo, S[0], b, op_quo_const);
  IP++;
  NEXT;
}
L_load_byte: SMALL_LOAD(BYTE);
L_store_byte: SMALL_STORE(BYTE);
L_pre_inc_byte: BINC(1, true);
L_post_inc_byte: BINC(1, false);
L_pre_dec_byte: BINC(-1, true);
L_post_dec_byte: BINC(-1, false);
L_add_set_byte: BSET(a + b);
L_sub_set_byte: BSET(a - b);
L_mul_set_byte: BSET(a * b);
L_quo_set_byte: BSET((b & 255) ? a / (b & 255) : DIVIDE(checked_uquo, a, b & 255, op_quo_set_byte));
L_rem_set_byte: BSET((b & 255) ? a % (b & 255) : DIVIDE(checked_urem, a, b & 255, op_rem_set_byte));
L_and_set_byte: BSET(a & b);
L_or_set_byte: BSET(a | b);
L_xor_set_byte: BSET(a ^ b);
L_shr_set_byte: BSET(a >> (b & 31));
L_shl_set_byte: BSET(a << (b & 31));
L_param_to_byte: SMALL_PARAM(BYTE);
L_str_set:
  CALL_OUT(str_set(S[-1], S[0]));
  POP(1);
  NEXT;
L_str_extend:
  CALL_OUT(str_extend(S[-2], S[-1]));
  NEXT;
L_str_append:
  CALL_OUT(str_append(S[-1], S[0]));
  POP(1);
  NEXT;
L_str_concat: {
  int32_t r;
  CALL_OUT(r = str_concat(S[-1], S[0]));
  S[-1] = r;
  POP(1);
  NEXT;
}
L_str_minus: {
  int32_t r;
  CALL_OUT(r = str_minus(S[-1], S[0]));
  S[-1] = r;
  POP(1);
  NEXT;
}
L_str_minus_set:
  CALL_OUT(str_minus_set(S[-1], S[0]));
  POP(1);
  NEXT;
L_str_len: {
  int32_t r;
  CALL_OUT(r = str_length(S[0]));
  S[0] = r;
  NEXT;
}
L_str_eq: STR_COMPARE(==);
L_str_ne: STR_COMPARE(!=);
L_str_gt: STR_COMPARE(>);
L_str_lt: STR_COMPARE(<);
L_str_le: STR_COMPARE(<=);
L_str_ge: STR_COMPARE(>=);
L_param_to_str:
  CALL_OUT(str_set(S[0], take_param()));
  POP(1);
  NEXT;
L_load_half: SMALL_LOAD(HALF);
L_store_half: SMALL_STORE(HALF);
L_pre_inc_half: HINC(1, true);
L_post_inc_half: HINC(1, false);
L_pre_dec_half: HINC(-1, true);
L_post_dec_half: HINC(-1, false);
L_add_set_half: HSET(a + b);
L_sub_set_half: HSET(a - b);
L_mul_set_half: HSET(a * b);
L_quo_set_half: HSET((b & 65535) ? a / (b & 65535) : DIVIDE(checked_uquo, a, b & 65535, op_quo_set_half));
L_rem_set_half: HSET((b & 65535) ? a % (b & 65535) : DIVIDE(checked_urem, a, b & 65535, op_rem_set_half));
L_and_set_half: HSET(a & b);
L_or_set_half: HSET(a | b);
L_xor_set_half: HSET(a ^ b);
L_shr_set_half: HSET(a >> (b & 31));
L_shl_set_half: HSET(a << (b & 31));
L_param_to_half: SMALL_PARAM(HALF);

  // Fused sequences: each runs the bodies of its instructions in order,
  // stepping ip as dispatching each of them would.
#define ZOX_FUSED_HANDLERS(k, name, family) family(ZOX_FUSED_HANDLER_##family, k)
#define ZOX_FUSED_HANDLER_ZOX_FUSE_BINOPS(k, op) \
  F_##k##_##op:                                  \
  OP_PUSH_SRC(k);                                \
  STEP();                                        \
  OP_##op;                                       \
  NEXT;
#define ZOX_FUSED_HANDLER_ZOX_FUSE_RELS(k, rel) \
  F_##k##_##rel##_jf:                           \
  OP_PUSH_SRC(k);                               \
  STEP();                                       \
  OP_##rel;                                     \
  STEP();                                       \
  JUMP_FALSE_NEXT;
#define ZOX_FUSED_HANDLER_ZOX_FUSE_SETS(k, set) \
  F_##k##_##set##_drop:                         \
  OP_PUSH_SRC(k);                               \
  STEP();                                       \
  OP_##set;                                     \
  STEP();                                       \
  POP(1);                                       \
  NEXT;
#define ZOX_FUSED_HANDLER_SET_DROP(k, set) \
  F_X_##set##_drop:                        \
  OP_##set;                                \
  STEP();                                  \
  POP(1);                                  \
  NEXT;
// Address + increment + drop, then `then` with ip past the drop.
#define INC_DROP_THEN(k, inc, name, then)                       \
  F_##k##_##inc##_##name : {                                    \
    uint32_t x_ = ADDR_AT_##k(IP);                              \
    if (ROOM(1) && x_ < lim) [[likely]] {                       \
      int32_t old_ = M[x_];                                     \
      M[x_] = wadd(old_, DELTA_##inc);                          \
      S[1] = NEW_##inc ? M[x_] : old_;                          \
      IP += 3;                                                  \
      CODE_STORE_BEFORE_DROP(x_);                               \
    } else {                                                    \
      OP_PUSH_SRC(k);                                           \
      STEP();                                                   \
      OP_##inc;                                                 \
      STEP();                                                   \
      POP(1);                                                   \
    }                                                           \
    then;                                                       \
  }
#define ZOX_FUSED_HANDLER_ZOX_FUSE_INCS(k, inc) INC_DROP_THEN(k, inc, drop, NEXT)
// ... and the jump after them: a loop's step and its way back.
#define ZOX_FUSED_HANDLER_ZOX_FUSE_INCS_JUMP(k, inc) INC_DROP_THEN(k, inc, drop_jump, STEP(); JUMP_NEXT(M[IP]))
#define ZOX_FUSED_HANDLER_REST(k, name, arg) \
  F_##k##_index:                             \
  OP_PUSH_SRC(k);                            \
  STEP();                                    \
  OP_INDEX;                                  \
  NEXT;                                      \
  F_##k##_load_indexed:                      \
  OP_PUSH_SRC(k);                            \
  STEP();                                    \
  OP_LOAD_INDEXED;                           \
  NEXT;                                      \
  F_push_##k:                                \
  OP_PUSH_SRC(C);                            \
  STEP();                                    \
  OP_PUSH_SRC(k);                            \
  NEXT;
  ZOX_FUSE_SOURCES(ZOX_FUSED_HANDLERS, ZOX_FUSE_BINOPS)
  ZOX_FUSE_SOURCES(ZOX_FUSED_HANDLERS, ZOX_FUSE_RELS)
  ZOX_FUSE_SOURCES(ZOX_FUSED_HANDLERS, ZOX_FUSE_SETS)
  ZOX_FUSE_SETS(ZOX_FUSED_HANDLER_SET_DROP, X)
  ZOX_FUSE_ADDRS(ZOX_FUSED_HANDLERS, ZOX_FUSE_INCS)
  ZOX_FUSE_ADDRS(ZOX_FUSED_HANDLERS, ZOX_FUSE_INCS_JUMP)
  ZOX_FUSE_SOURCES(ZOX_FUSED_HANDLER_REST, _)

  // Statement-level sequences: a fast path with the values in registers
  // when no check can fail, else the bodies one after the other.
#define ZOX_FUSED_HANDLER_ZOX_FUSE_RELS_CONST(k, rel) \
  F_##k##_##rel##_const_jf : {                        \
    int32_t a, b;                                     \
    if (ROOM(2) && SRC_AT_##k(a, IP)) [[likely]] {    \
      b = M[IP + 2];                                  \
      int32_t v_ = EXPR_##rel;                        \
      S[1] = v_;                                      \
      S[2] = b;                                       \
      IP += 5; /* at the jump_false's operand */      \
      if (v_ & 1) {                                   \
        IP++;                                         \
        NEXT;                                         \
      }                                               \
      JUMP_NEXT(M[IP]);                               \
    }                                                 \
    PUSH_TWO_SRC(k, C);                               \
    OP_##rel;                                         \
    STEP();                                           \
    JUMP_FALSE_NEXT;                                  \
  }
#define ZOX_FUSED_HANDLER_ASSIGN(ka, k, op)                                   \
  F_##ka##_##k##_##op##_assign : {                                          \
    uint32_t x_ = ADDR_AT_##ka(IP);                                           \
    int32_t a, b = M[IP + 4];                                                 \
    if (ROOM(3) && SRC_AT_##k(a, IP + 2) && SAFE_##op(b) && x_ < lim) [[likely]] { \
      int32_t r_ = EXPR_##op;                                                 \
      M[x_] = r_;                                                             \
      DEAD3(x_, r_, b);                                                       \
      IP += 7;                                                                \
      CODE_STORE(x_);                                                         \
      NEXT;                                                                   \
    }                                                                         \
    PUSH_TWO_SRC(ka, k);                                                      \
    OP_PUSH_SRC(C);                                                           \
    STEP();                                                                   \
    OP_##op;                                                                  \
    STEP();                                                                   \
    OP_STORE_DROP;                                                            \
    NEXT;                                                                     \
  }
#define ZOX_FUSED_HANDLER_ELEMS(k, name, arg)                                 \
  F_elem_##k : {                                                            \
    int32_t v_;                                                             \
    if (ROOM(2) && SRC_AT_##k(v_, IP + 2)) [[likely]] {                     \
      *++S = wadd(M[IP], wmul(v_, M[IP + 4]));                              \
      S[1] = v_;                                                            \
      IP += 5;                                                              \
      NEXT;                                                                 \
    }                                                                       \
    PUSH_TWO_SRC(C, k);                                                     \
    OP_INDEX;                                                               \
    NEXT;                                                                   \
  }                                                                         \
  F_load_elem_##k : {                                                       \
    int32_t v_;                                                             \
    uint32_t e_;                                                            \
    if (ROOM(2) && SRC_AT_##k(v_, IP + 2) && (e_ = wadd(M[IP], v_)) < lim) [[likely]] { \
      *++S = M[e_];                                                         \
      S[1] = v_;                                                            \
      IP += 4;                                                              \
      NEXT;                                                                 \
    }                                                                       \
    PUSH_TWO_SRC(C, k);                                                     \
    OP_LOAD_INDEXED;                                                        \
    NEXT;                                                                   \
  }
#define ZOX_FUSED_HANDLER_ELEM_SET(k, k2, op)                                 \
  F_##k##_##k2##_##op##_elem_set : {                                        \
    int32_t i_, b;                                                          \
    if (ROOM(2) && SRC_AT_##k(i_, IP + 2) && SRC_AT_##k2(b, IP + 6)) [[likely]] { \
      uint32_t t_ = wadd(M[IP], wmul(i_, M[IP + 4]));                       \
      if (t_ < lim) [[likely]] {                                            \
        int32_t a = M[t_], r_ = EXPR_##op;                                  \
        M[t_] = r_;                                                         \
        S[1] = r_;                                                          \
        S[2] = b;                                                           \
        IP += 9;                                                            \
        CODE_STORE_BEFORE_DROP(t_);                                         \
        NEXT;                                                               \
      }                                                                     \
    }                                                                       \
    PUSH_TWO_SRC(C, k);                                                     \
    OP_INDEX;                                                               \
    STEP();                                                                 \
    OP_PUSH_SRC(k2);                                                        \
    STEP();                                                                 \
    OP_##op##_set;                                                          \
    STEP();                                                                 \
    POP(1);                                                                 \
    NEXT;                                                                   \
  }
#define ZOX_FUSED_HANDLER_LOAD_SET(ka, k, op)                                 \
  F_##ka##_##k##_##op##_load_set : {                                        \
    uint32_t x_ = ADDR_AT_##ka(IP);                                         \
    int32_t i_;                                                             \
    if (ROOM(3) && SRC_AT_##k(i_, IP + 4) && x_ < lim) [[likely]] {         \
      uint32_t e_ = wadd(M[IP + 2], i_);                                    \
      if (e_ < lim) [[likely]] {                                            \
        int32_t b = M[e_], a = M[x_], r_ = EXPR_##op;                       \
        M[x_] = r_;                                                         \
        DEAD3(r_, b, i_);                                                   \
        IP += 8;                                                            \
        CODE_STORE_BEFORE_DROP(x_);                                         \
        NEXT;                                                               \
      }                                                                     \
    }                                                                       \
    PUSH_TWO_SRC(ka, C);                                                    \
    OP_PUSH_SRC(k);                                                         \
    STEP();                                                                 \
    OP_LOAD_INDEXED;                                                        \
    STEP();                                                                 \
    OP_##op##_set;                                                          \
    STEP();                                                                 \
    POP(1);                                                                 \
    NEXT;                                                                   \
  }
  ZOX_FUSE_SOURCES(ZOX_FUSED_HANDLERS, ZOX_FUSE_RELS_CONST)
  ZOX_FUSE_ASSIGNS(ZOX_FUSED_HANDLER_ASSIGN)
  ZOX_FUSE_ELEM_SETS(ZOX_FUSED_HANDLER_ELEM_SET)
  ZOX_FUSE_LOAD_SETS(ZOX_FUSED_HANDLER_LOAD_SET)
  ZOX_FUSE_SOURCES(ZOX_FUSED_HANDLER_ELEMS, _)

  // A prologue, params n and k param_to_local: when no check can fail the
  // k arguments go from the stack to their locals at once and param_next
  // is written once. That is when the process is a block of the area (it
  // is id_end, the block just created, or lies in the area) and every
  // target is a word of its own block after param_next: the process blocks
  // lie in memory after the translated area (xcode.h), so no word written
  // is in the code area, and none is param_next itself. The parameter
  // cursor is the runtime's bookkeeping, which collision never reads: its
  // page is not marked.
#define ZOX_FUSED_HANDLER_PROLOGUE(k)                                                     \
  F_prologue_##k : {                                                                      \
    int32_t n_ = M[IP], first_ = wadd(wsub((int32_t)(S - pila), n_), 1), to_[k];          \
    bool fast_ = (uint32_t)first_ <= (uint32_t)(PILA_SIZE - (k)) && (ID == id_end || in_process_area(ID)); \
    const uint32_t after_next_ = (uint32_t)(iloc_len - (P_PARAM_NEXT + 1));              \
    for (int j_ = 0; j_ < (k); j_++) {                                                    \
      int32_t at_ = M[IP + 2 + 2 * j_];                                                   \
      to_[j_] = ID + at_;                                                                 \
      fast_ = fast_ && (uint32_t)(at_ - (P_PARAM_NEXT + 1)) < after_next_;                \
    }                                                                                     \
    if (fast_) [[likely]] {                                                               \
      M[ID + P_PARAM_COUNT] = n_;                                                         \
      for (int j_ = 0; j_ < (k); j_++) M[to_[j_]] = pila[first_ + j_];                   \
      M[ID + P_PARAM_NEXT] = first_ + (k);                                                \
      IP += 1 + 2 * (k);                                                                  \
      for (int j_ = 0; j_ < (k); j_++) CODE_STORE(to_[j_]);                               \
      NEXT;                                                                               \
    }                                                                                     \
    OP_PARAMS;                                                                            \
    for (int j_ = 0; j_ < (k); j_++) {                                                    \
      STEP();                                                                             \
      OP_PARAM_TO_LOCAL;                                                                  \
    }                                                                                     \
    NEXT;                                                                                 \
  }
  ZOX_FUSED_HANDLER_PROLOGUE(1)
  ZOX_FUSED_HANDLER_PROLOGUE(2)
  ZOX_FUSED_HANDLER_PROLOGUE(3)
  ZOX_FUSED_HANDLER_PROLOGUE(4)
}

void nucleo_exec() {
  LoopEnd end = vm_plain_loop ? LOOP_NO_XCODE : exec_loop<true>(true);
  if (end != LOOP_YIELDED) exec_loop<false>(end == LOOP_NO_XCODE);
}
