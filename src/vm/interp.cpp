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

int32_t pila_storage[PILA_GUARD + PILA_SIZE + PILA_GUARD];

#ifdef ZOX_JUMP_BUDGET
// Fuzzing builds bound every run: each jump (and each nop) spends one
// unit, and a run that has spent them all stops like a fatal error.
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

[[noreturn]] static void stack_fault(int32_t at) {
  if (sp >= PILA_SIZE) exer(3);  // the stack is full: "Stack overflow!"
  vm_fault("Stack underflow: depth", sp, at);
}

void vm_attend() {
  vm_attention.store(0, std::memory_order_relaxed);
  if (vm_attention_hook) vm_attention_hook();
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

void nucleo_exec() {
  int32_t *const M = mem;
  const uint32_t lim = mem_words;
  const uint64_t limb = 4ull * lim, limh = 2ull * lim;
  int32_t IP = ip;
  int32_t *S = pila + sp;
  int32_t ID = id;

  static void *const labels[256] = {
#define ZOX_OP_LABEL(code, name, size, meaning) &&L_##name,
      ZOX_OPCODES(ZOX_OP_LABEL)
#undef ZOX_OP_LABEL
#define NOP16 &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, \
              &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop, &&L_nop
      &&L_nop, &&L_nop, NOP16, NOP16, NOP16, NOP16, NOP16, NOP16, NOP16, NOP16};
#undef NOP16
  static_assert(NUM_OPCODES + 2 + 8 * 16 == 256, "dispatch table covers every opcode byte");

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
  } while (0)
#define NEXT goto *labels[(uint8_t)M[IP++]]
#define STK()                                                               \
  do {                                                                      \
    if ((uintptr_t)(S - pila) >= (uintptr_t)PILA_SIZE) [[unlikely]] {       \
      SYNC_OUT();                                                           \
      stack_fault(INSTR);                                                   \
    }                                                                       \
  } while (0)
#define PUSH(v) \
  do {          \
    *++S = (v); \
    STK();      \
  } while (0)
#define POP(n) \
  do {         \
    S -= (n);  \
    STK();     \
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
#define JUMP(target)                                                   \
  do {                                                                 \
    JUMP_BUDGET();                                                     \
    if (vm_attention.load(std::memory_order_relaxed)) [[unlikely]]     \
      CALL_OUT(vm_attend());                                                \
    int32_t t_ = (target);                                             \
    if ((uint32_t)t_ >= lim) [[unlikely]] {                            \
      SYNC_OUT();                                                      \
      vm_fault("Jump out of memory to address", t_, INSTR);           \
    }                                                                  \
    IP = t_;                                                           \
  } while (0)
// Calls out of the loop with the machine state in the globals.
#define CALL_OUT(stmt) \
  do {                 \
    SYNC_OUT();        \
    stmt;              \
    SYNC_IN();         \
  } while (0)
#define BINOP(expr)      \
  do {                   \
    int32_t a = S[-1];   \
    int32_t b = S[0];    \
    S[-1] = (expr);      \
    POP(1);              \
    NEXT;                \
  } while (0)
// Word compound assignment: M[S1] = M[S1] op S0.
#define WORD_SET(expr)      \
  do {                      \
    int32_t a_ = S[-1];     \
    CHK(a_);                \
    int32_t a = M[a_];      \
    int32_t b = S[0];       \
    int32_t r_ = (expr);    \
    M[a_] = r_;             \
    S[-1] = r_;             \
    POP(1);                 \
    NEXT;                   \
  } while (0)
#define WORD_INC(delta, result_new)              \
  do {                                           \
    int32_t a_ = S[0];                           \
    CHK(a_);                                     \
    int32_t old_ = M[a_];                        \
    M[a_] = wadd(old_, (delta));                 \
    S[0] = (result_new) ? M[a_] : old_;          \
    NEXT;                                        \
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
    NEXT;                                              \
  } while (0)
// Plain loads, stores and parameter stores of the byte and half families.
#define BYTE uint8_t, memb, 4, limb, "Byte access out of range at byte", 1
#define HALF uint16_t, memw, 2, limh, "Half access out of range at half", 2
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
    NEXT;                                                  \
  } while (0)
#define BSET(expr) SMALL_SET(uint8_t, memb, 4, limb, "Byte access out of range at byte", expr)
#define HSET(expr) SMALL_SET(uint16_t, memw, 2, limh, "Half access out of range at half", expr)
#define BINC(d, n) SMALL_INC(uint8_t, memb, 4, limb, "Byte access out of range at byte", d, n)
#define HINC(d, n) SMALL_INC(uint16_t, memw, 2, limh, "Half access out of range at half", d, n)
#define STR_COMPARE(rel)                                       \
  do {                                                         \
    int r_;                                                    \
    CALL_OUT(r_ = str_compare(S[-1], S[0]));                   \
    S[-1] = (r_ rel 0);                                        \
    POP(1);                                                    \
    NEXT;                                                      \
  } while (0)
// Division slow paths may report an error: keep the globals current.
#define DIVIDE(fn, a, b, op) ({ int32_t r_; CALL_OUT(r_ = (int32_t)fn(a, b, op)); r_; })

  if ((uint32_t)sp >= (uint32_t)PILA_SIZE) stack_fault(ip);
  JUMP_BUDGET();
  if ((uint32_t)IP >= lim) vm_fault("Process resumes out of memory at address", IP, IP);
  NEXT;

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
  PUSH(M[IP]);
  IP++;
  NEXT;
L_store: {
  int32_t a = S[-1];
  CHK(a);
  M[a] = S[0];
  S[-1] = S[0];
  POP(1);
  NEXT;
}
L_or: BINOP(a | b);
L_xor: BINOP(a ^ b);
L_and: BINOP(a & b);
L_eq: BINOP(a == b);
L_ne: BINOP(a != b);
L_gt: BINOP(a > b);
L_lt: BINOP(a < b);
L_le: BINOP(a <= b);
L_ge: BINOP(a >= b);
L_add: BINOP(wadd(a, b));
L_sub: BINOP(wsub(a, b));
L_mul: BINOP(wmul(a, b));
L_quo: BINOP((b != 0 && b != -1) ? a / b : DIVIDE(checked_quo, a, b, op_quo));
L_rem: BINOP((b != 0 && b != -1) ? a % b : DIVIDE(checked_rem, a, b, op_rem));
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
  JUMP(M[IP]);
  NEXT;
L_jump_false: {
  int32_t v = S[0];
  POP(1);
  if (v & 1)
    IP++;
  else
    JUMP(M[IP]);
  NEXT;
}
L_builtin:
  CALL_OUT(function());
  NEXT;
L_builtin_drop:
  CALL_OUT(function());
  POP(1);
  NEXT;
L_create: {
  int32_t entry = M[IP];
  IP++;  // the creator resumes after this instruction
  CALL_OUT(proc_create(entry));
  NEXT;
}
L_end:
  SYNC_OUT();
  if (!proc_end(false, 0)) return;
  SYNC_IN();
  NEXT;
L_return:
  SYNC_OUT();
  if (!proc_end(true, S[0])) return;
  SYNC_IN();
  NEXT;
L_drop:
  POP(1);
  NEXT;
L_frame:
  SYNC_OUT();
  if (!proc_frame(false, 0)) return;
  SYNC_IN();
  NEXT;
L_frame_pct: {
  int32_t pct = S[0];
  SYNC_OUT();
  if (!proc_frame(true, pct)) return;
  SYNC_IN();
  NEXT;
}
L_params: {
  int32_t n = M[IP];
  CHK(ID + P_PARAM_COUNT);
  CHK(ID + P_PARAM_NEXT);
  M[ID + P_PARAM_COUNT] = n;
  M[ID + P_PARAM_NEXT] = wadd(wsub((int32_t)(S - pila), n), 1);
  IP++;
  NEXT;
}
L_param_to_addr: {
  int32_t a = S[0];
  POP(1);
  CHK(a);
  int32_t v;
  CALL_OUT(v = take_param());
  M[a] = v;
  NEXT;
}
L_proc_type:
  CHK(ID + P_PROC_TYPE);
  M[ID + P_PROC_TYPE] = M[IP];
  inicio_privadas = M[HDR_ILOC_PUB_LEN];
  IP++;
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
  inicio_privadas += (int32_t)n;
  JUMP(next);
  NEXT;
}
L_case:
  if (S[-1] != S[0]) {
    POP(1);
    JUMP(M[IP]);
  } else {
    POP(1);
    IP++;
  }
  NEXT;
L_case_range:
  if (S[-2] < S[-1] || S[-2] > S[0]) {
    POP(2);
    JUMP(M[IP]);
  } else {
    POP(2);
    IP++;
  }
  NEXT;
L_shr: BINOP(a >> (b & 31));
L_shl: BINOP(wshl(a, b));
L_pre_inc: WORD_INC(1, true);
L_post_inc: WORD_INC(1, false);
L_pre_dec: WORD_INC(-1, true);
L_post_dec: WORD_INC(-1, false);
L_add_set: WORD_SET(wadd(a, b));
L_sub_set: WORD_SET(wsub(a, b));
L_mul_set: WORD_SET(wmul(a, b));
L_quo_set: WORD_SET((b != 0 && b != -1) ? a / b : DIVIDE(checked_quo, a, b, op_quo_set));
L_rem_set: WORD_SET((b != 0 && b != -1) ? a % b : DIVIDE(checked_rem, a, b, op_rem_set));
L_and_set: WORD_SET(a & b);
L_or_set: WORD_SET(a | b);
L_xor_set: WORD_SET(a ^ b);
L_shr_set: WORD_SET(a >> (b & 31));
L_shl_set: WORD_SET(wshl(a, b));
L_skip_private:
  inicio_privadas = wadd(inicio_privadas, M[IP]);
  IP++;
  NEXT;
L_clone: {
  int32_t after = IP + 1;  // where the clone resumes
  JUMP(M[IP]);             // the creator goes on at the operand
  CALL_OUT(proc_clone(after));
  NEXT;
}
L_load_plugin: {
  int32_t name = M[IP];
  IP++;
  if (load_plugin_hook) CALL_OUT(load_plugin_hook(name));
  NEXT;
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
  NEXT;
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
L_store_drop: {
  int32_t a = S[-1];
  CHK(a);
  M[a] = S[0];
  POP(2);
  NEXT;
}
L_push_local_addr:
  PUSH(wadd(ID, M[IP]));
  IP++;
  NEXT;
L_push_global: {
  int32_t a = M[IP];
  CHK(a);
  PUSH(M[a]);
  IP++;
  NEXT;
}
L_load_local: {
  int32_t a = wadd(ID, S[0]);
  CHK(a);
  S[0] = M[a];
  NEXT;
}
L_push_local: {
  int32_t a = wadd(ID, M[IP]);
  CHK(a);
  PUSH(M[a]);
  IP++;
  NEXT;
}
L_param_to_local: {
  int32_t a = wadd(ID, M[IP]);
  CHK(a);
  int32_t v;
  CALL_OUT(v = take_param());
  M[a] = v;
  IP++;
  NEXT;
}
L_load_indexed: {
  int32_t a = wadd(S[-1], S[0]);
  CHK(a);
  S[-1] = M[a];
  POP(1);
  NEXT;
}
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
  S[-1] = wadd(S[-1], wmul(S[0], M[IP]));
  POP(1);
  IP++;
  NEXT;
L_store_const: {
  int32_t a = S[0];
  CHK(a);
  M[a] = M[IP];
  POP(1);
  IP++;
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
L_param_to_str: {
  int32_t dst = S[0];
  CALL_OUT(str_set(dst, take_param()));
  POP(1);
  NEXT;
}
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
}
