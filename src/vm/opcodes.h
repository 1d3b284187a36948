// The instruction set, drawn once: every consumer (interpreter, assembler,
// disassembler) expands ZOX_OPCODES so the tables cannot drift apart.
//
// Encoding: an instruction is one word; its opcode is the low 8 bits. Its
// operands, if any, are the following full words. Opcodes 0, 58, 59 and every
// value above 125 do nothing.
//
// Columns: code, mnemonic (without op_), size in words (0 = variable: the
// operand is the address of the next instruction), one-line meaning.
#pragma once
#include <cstdint>

// The single instruction table, written as X(code, mnemonic, size, meaning) and expanded below
// into the enum, the info table and the code list. In the meaning column, S0 is the top of the
// stack and S1, S2 lie below it. A, B, C, D are the operand words after the opcode. M, MB and MH
// view memory as words, bytes and halves. For example, add with 3 then 4 pushed sets S1 to 7 and
// pops one word. Size counts the opcode word too, so push4 takes 5 words. Size 0 (init_private)
// means the length is read from the operand itself: at address 100 with operand 105, the
// instruction spans 5 words.
#define ZOX_OPCODES(X)                                                              \
  X(0, nop, 1, "nothing")                                                           \
  X(1, push, 2, "push A")                                                           \
  X(2, store, 1, "M[S1]=S0; S1=S0; pop 1")                                          \
  X(3, or, 1, "S1=S1|S0; pop 1")                                                    \
  X(4, xor, 1, "S1=S1^S0; pop 1")                                                   \
  X(5, and, 1, "S1=S1&S0; pop 1")                                                   \
  X(6, eq, 1, "S1=(S1==S0); pop 1")                                                 \
  X(7, ne, 1, "S1=(S1!=S0); pop 1")                                                 \
  X(8, gt, 1, "S1=(S1>S0); pop 1")                                                  \
  X(9, lt, 1, "S1=(S1<S0); pop 1")                                                  \
  X(10, le, 1, "S1=(S1<=S0); pop 1")                                                \
  X(11, ge, 1, "S1=(S1>=S0); pop 1")                                                \
  X(12, add, 1, "S1=S1+S0; pop 1")                                                  \
  X(13, sub, 1, "S1=S1-S0; pop 1")                                                  \
  X(14, mul, 1, "S1=S1*S0; pop 1")                                                  \
  X(15, quo, 1, "S1=S1/S0 (toward zero); pop 1")                                    \
  X(16, rem, 1, "S1=S1%S0 (sign of S1); pop 1")                                     \
  X(17, neg, 1, "S0=-S0")                                                           \
  X(18, load, 1, "S0=M[S0]")                                                        \
  X(19, not, 1, "S0=~S0")                                                           \
  X(20, add_id, 1, "S0=S0+id")                                                      \
  X(21, push_id, 1, "push id")                                                      \
  X(22, skip, 2, "nothing; operand ignored")                                        \
  X(23, jump, 2, "ip=A")                                                            \
  X(24, jump_false, 2, "pop v; if v even, ip=A")                                    \
  X(25, builtin, 2, "call built-in A")                                              \
  X(26, create, 2, "create a process starting at A and run it now")                 \
  X(27, end, 1, "end the current process (result: its id)")                         \
  X(28, drop, 1, "pop 1")                                                           \
  X(29, frame, 1, "the current process finished this frame")                        \
  X(30, params, 2, "param_count=A; param_next=sp-A+1")                              \
  X(31, param_to_addr, 1, "pop a; M[a]=next parameter")                             \
  X(32, proc_type, 2, "proc_type=A; inicio_privadas=iloc_pub_len")                  \
  X(33, init_private, 0, "copy the words up to A into the private locals; ip=A")    \
  X(34, case, 2, "if S1!=S0 ip=A; pop 1")                                           \
  X(35, case_range, 2, "if S2<S1 or S2>S0 ip=A; pop 2")                             \
  X(36, shr, 1, "S1=S1>>(S0&31) arithmetic; pop 1")                                 \
  X(37, shl, 1, "S1=S1<<(S0&31); pop 1")                                            \
  X(38, pre_inc, 1, "M[S0]+=1; S0=new")                                             \
  X(39, post_inc, 1, "M[S0]+=1; S0=old")                                            \
  X(40, pre_dec, 1, "M[S0]-=1; S0=new")                                             \
  X(41, post_dec, 1, "M[S0]-=1; S0=old")                                            \
  X(42, add_set, 1, "M[S1]+=S0; S1=new; pop 1")                                     \
  X(43, sub_set, 1, "M[S1]-=S0; S1=new; pop 1")                                     \
  X(44, mul_set, 1, "M[S1]*=S0; S1=new; pop 1")                                     \
  X(45, quo_set, 1, "M[S1]/=S0; S1=new; pop 1")                                     \
  X(46, rem_set, 1, "M[S1]%=S0; S1=new; pop 1")                                     \
  X(47, and_set, 1, "M[S1]&=S0; S1=new; pop 1")                                     \
  X(48, or_set, 1, "M[S1]|=S0; S1=new; pop 1")                                      \
  X(49, xor_set, 1, "M[S1]^=S0; S1=new; pop 1")                                     \
  X(50, shr_set, 1, "M[S1]>>=S0; S1=new; pop 1")                                    \
  X(51, shl_set, 1, "M[S1]<<=S0; S1=new; pop 1")                                    \
  X(52, skip_private, 2, "inicio_privadas+=A")                                      \
  X(53, return, 1, "end the current process with result S0")                        \
  X(54, clone, 2, "clone the current process (clone resumes after); continue at A") \
  X(55, frame_pct, 1, "frame statement with percentage S0")                         \
  X(56, load_plugin, 2, "load the plug-in named by the string at A")                \
  X(57, call_plugin, 2, "call plug-in function slot A")                             \
  X(58, nop58, 1, "nothing")                                                        \
  X(59, nop59, 1, "nothing")                                                        \
  X(60, push2, 3, "push A, B")                                                      \
  X(61, push3, 4, "push A, B, C")                                                   \
  X(62, push4, 5, "push A, B, C, D")                                                \
  X(63, store_drop, 1, "M[S1]=S0; pop 2")                                           \
  X(64, push_local_addr, 2, "push id+A")                                            \
  X(65, push_global, 2, "push M[A]")                                                \
  X(66, load_local, 1, "S0=M[id+S0]")                                               \
  X(67, push_local, 2, "push M[id+A]")                                              \
  X(68, param_to_local, 2, "M[id+A]=next parameter")                                \
  X(69, load_indexed, 1, "S1=M[S1+S0]; pop 1")                                      \
  X(70, builtin_drop, 2, "call built-in A, then pop 1")                             \
  X(71, add_const, 2, "S0=S0+A")                                                    \
  X(72, load_offset, 2, "S0=M[S0+A]")                                               \
  X(73, mul_const, 2, "S0=S0*A")                                                    \
  X(74, index, 2, "S1=S1+S0*A; pop 1")                                              \
  X(75, store_const, 2, "M[S0]=A; pop 1")                                           \
  X(76, sub_const, 2, "S0=S0-A")                                                    \
  X(77, quo_const, 2, "S0=S0/A (toward zero)")                                      \
  X(78, load_byte, 1, "S1=MB[4*S1+S0]; pop 1")                                      \
  X(79, store_byte, 1, "MB[4*S2+S1]=S0&255; S2=that byte; pop 2")                   \
  X(80, pre_inc_byte, 1, "byte(S1,S0)+=1; S1=new; pop 1")                           \
  X(81, post_inc_byte, 1, "byte(S1,S0)+=1; S1=old; pop 1")                          \
  X(82, pre_dec_byte, 1, "byte(S1,S0)-=1; S1=new; pop 1")                           \
  X(83, post_dec_byte, 1, "byte(S1,S0)-=1; S1=old; pop 1")                          \
  X(84, add_set_byte, 1, "byte(S2,S1)+=S0; S2=new; pop 2")                          \
  X(85, sub_set_byte, 1, "byte(S2,S1)-=S0; S2=new; pop 2")                          \
  X(86, mul_set_byte, 1, "byte(S2,S1)*=S0; S2=new; pop 2")                          \
  X(87, quo_set_byte, 1, "byte(S2,S1)/=S0&255; S2=new; pop 2")                      \
  X(88, rem_set_byte, 1, "byte(S2,S1)%=S0&255; S2=new; pop 2")                      \
  X(89, and_set_byte, 1, "byte(S2,S1)&=S0; S2=new; pop 2")                          \
  X(90, or_set_byte, 1, "byte(S2,S1)|=S0; S2=new; pop 2")                           \
  X(91, xor_set_byte, 1, "byte(S2,S1)^=S0; S2=new; pop 2")                          \
  X(92, shr_set_byte, 1, "byte(S2,S1)>>=S0; S2=new; pop 2")                         \
  X(93, shl_set_byte, 1, "byte(S2,S1)<<=S0; S2=new; pop 2")                         \
  X(94, param_to_byte, 1, "byte(S1,S0)=next parameter (first char if a string); pop 2") \
  X(95, str_set, 1, "string S1=S0; pop 1")                                          \
  X(96, str_extend, 1, "pad string S2 with spaces up to index S1")                  \
  X(97, str_append, 1, "string S1 += S0; pop 1")                                    \
  X(98, str_concat, 1, "scratch=S1 followed by S0; S1=scratch; pop 1")              \
  X(99, str_minus, 1, "scratch=S1 shortened by S0; S1=scratch; pop 1")              \
  X(100, str_minus_set, 1, "string S1 shortened by S0 in place; pop 1")             \
  X(101, str_len, 1, "S0=length of string S0 (1 for a character)")                  \
  X(102, str_eq, 1, "S1=(S1==S0) as strings; pop 1")                                \
  X(103, str_ne, 1, "S1=(S1!=S0) as strings; pop 1")                                \
  X(104, str_gt, 1, "S1=(S1>S0) as strings; pop 1")                                 \
  X(105, str_lt, 1, "S1=(S1<S0) as strings; pop 1")                                 \
  X(106, str_le, 1, "S1=(S1<=S0) as strings; pop 1")                                \
  X(107, str_ge, 1, "S1=(S1>=S0) as strings; pop 1")                                \
  X(108, param_to_str, 1, "string S0=next parameter; pop 1")                        \
  X(109, load_half, 1, "S1=MH[2*S1+S0]; pop 1")                                     \
  X(110, store_half, 1, "MH[2*S2+S1]=S0&65535; S2=that value; pop 2")               \
  X(111, pre_inc_half, 1, "half(S1,S0)+=1; S1=new; pop 1")                          \
  X(112, post_inc_half, 1, "half(S1,S0)+=1; S1=old; pop 1")                         \
  X(113, pre_dec_half, 1, "half(S1,S0)-=1; S1=new; pop 1")                          \
  X(114, post_dec_half, 1, "half(S1,S0)-=1; S1=old; pop 1")                         \
  X(115, add_set_half, 1, "half(S2,S1)+=S0; S2=new; pop 2")                         \
  X(116, sub_set_half, 1, "half(S2,S1)-=S0; S2=new; pop 2")                         \
  X(117, mul_set_half, 1, "half(S2,S1)*=S0; S2=new; pop 2")                         \
  X(118, quo_set_half, 1, "half(S2,S1)/=S0&65535; S2=new; pop 2")                   \
  X(119, rem_set_half, 1, "half(S2,S1)%=S0&65535; S2=new; pop 2")                   \
  X(120, and_set_half, 1, "half(S2,S1)&=S0; S2=new; pop 2")                         \
  X(121, or_set_half, 1, "half(S2,S1)|=S0; S2=new; pop 2")                          \
  X(122, xor_set_half, 1, "half(S2,S1)^=S0; S2=new; pop 2")                         \
  X(123, shr_set_half, 1, "half(S2,S1)>>=S0; S2=new; pop 2")                        \
  X(124, shl_set_half, 1, "half(S2,S1)<<=S0; S2=new; pop 2")                        \
  X(125, param_to_half, 1, "half(S1,S0)=next parameter (first two bytes if a string); pop 2")

// The op_ prefix lets mnemonics that are C++ keywords, such as return and case, become
// enumerators. The 8-bit underlying type matches the low 8 bits that hold the opcode. Codes
// 126..255 have no enumerator.
enum Opcode : uint8_t {
#define ZOX_OP_ENUM(code, name, size, meaning) op_##name = code,
  ZOX_OPCODES(ZOX_OP_ENUM)
#undef ZOX_OP_ENUM
};

// Must equal the number of rows in ZOX_OPCODES. The static_assert on opcode_codes below fails to
// compile when a row is added or removed without changing this count.
constexpr int NUM_OPCODES = 126;

// Per-opcode facts shared by the assembler and disassembler. Each entry is built from one row of
// ZOX_OPCODES.
struct OpcodeInfo {
  // Stringized from the mnemonic column, so opcode_by_name matches "push" rather than "op_push".
  const char *name;     // mnemonic without the op_ prefix
  // A decoder steps ip by this count, for example 2 for push. A value of 0 tells it to take the
  // next ip from the operand instead.
  int size;             // words including the opcode; 0 = variable (init_private)
  // Taken verbatim from the meaning column, in the S0/S1/A notation described with ZOX_OPCODES.
  const char *meaning;  // one line
};

// Indexed by opcode 0..125.
inline constexpr OpcodeInfo opcode_info[NUM_OPCODES] = {
#define ZOX_OP_INFO(code, name, size, meaning) {#name, size, meaning},
    ZOX_OPCODES(ZOX_OP_INFO)
#undef ZOX_OP_INFO
};

// The table must list every opcode once, in order, so opcode_info[code] is
// the entry of that code.
inline constexpr int opcode_codes[] = {
#define ZOX_OP_CODE(code, name, size, meaning) code,
    ZOX_OPCODES(ZOX_OP_CODE)
#undef ZOX_OP_CODE
};
// Evaluated at compile time for the static_assert below. It compares each position with the code
// written in that row. If the row for 58 were left out, position 58 would hold 59 and the result
// would be false. That would break the rule that opcode_info[code] describes that code.
constexpr bool opcode_table_in_order() {
  for (int i = 0; i < NUM_OPCODES; i++)
    if (opcode_codes[i] != i) return false;
  // Reached only when all 126 positions hold their own index.
  return true;
}
// Catches a missing or extra row by counting the codes. A short table would otherwise leave the
// last opcode_info entries zero-filled, with a null name for opcode_by_name to compare.
static_assert(sizeof(opcode_codes) / sizeof(opcode_codes[0]) == NUM_OPCODES, "opcode table incomplete");
// Together with the count check, this guarantees the codes run 0..125 with no gap or repeat. Any
// opcode below 126 can then index opcode_info directly.
static_assert(opcode_table_in_order(), "opcode table out of order");

// Looks a mnemonic up; -1 when unknown.
int opcode_by_name(const char *name);
