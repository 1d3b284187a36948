// How each instruction of vm/opcodes.h is written and what it does to the
// stack, for the reference page docs/instructions.md (written by
// tools/zoxref; tests/reference_test.cpp fails when an opcode has no row).
// Nothing in the engine reads it.
//
// Columns: mnemonic, family, operands (what the words after the opcode
// hold), stack effect "before -> after" with the top on the right
// ("unchanged" when the instruction leaves the stack alone).
#pragma once

// Families that group the rows of ZOX_OPCODE_DOCS: each F(id, heading) pairs the short id used in
// that table's second column with the heading text for its group. The headings state conventions
// shared by the whole group. Truth is bit 0, so jump_false branches on any even value, 2 as well
// as 0. A byte index counts from byte 4*base: base 10, index 5 gives byte 45, which is byte 1 of
// word 11. A half index counts from half 2*base: base 10, index 3 gives half 23, which is half 1
// of word 11.
#define ZOX_OPCODE_FAMILIES(F)                                                                    \
  F(stack, "Constants and the stack")                                                             \
  F(arith, "Arithmetic, logic and comparisons (signed words; truth is bit 0)")                    \
  F(word, "Words in memory (M[a] is word a of mem; locals are id + offset)")                      \
  F(byte, "Bytes (a base word address and a byte index: MB[4*base + i])")                         \
  F(half, "Half-words (a base word address and a half index: MH[2*base + i], unsigned)")          \
  F(string, "Strings (a value below 256 is a character, others are word addresses)")              \
  F(jump, "Jumps and case tests")                                                                 \
  F(call, "Built-ins and plug-ins")                                                               \
  F(process, "Processes, parameters and private locals")

// One row per instruction, in the same code order as ZOX_OPCODES (nop 0, push 1, store 2, ...
// param_to_half 125). Each row gives mnemonic, family id from ZOX_OPCODE_FAMILIES, operand words
// and stack effect. A, B, C, D are the operand words in order, so push2 with operands 5 and 7
// leaves 7 on top. Assignments leave a value behind for chained use: store takes address a and
// value v and keeps v. The compound forms keep the new value. case keeps v for the next test and
// jumps on a mismatch. case_range jumps when v lies outside low..high: v 5, low 1, high 3 jumps.
#define ZOX_OPCODE_DOCS(X)                                                                        \
  X(nop, stack, "", "unchanged")                                                                  \
  X(push, stack, "value", "-> A")                                                                 \
  X(store, word, "", "a v -> v")                                                                  \
  X(or, arith, "", "a b -> a|b")                                                                  \
  X(xor, arith, "", "a b -> a^b")                                                                 \
  X(and, arith, "", "a b -> a&b")                                                                 \
  X(eq, arith, "", "a b -> a==b")                                                                 \
  X(ne, arith, "", "a b -> a!=b")                                                                 \
  X(gt, arith, "", "a b -> a>b")                                                                  \
  X(lt, arith, "", "a b -> a<b")                                                                  \
  X(le, arith, "", "a b -> a<=b")                                                                 \
  X(ge, arith, "", "a b -> a>=b")                                                                 \
  X(add, arith, "", "a b -> a+b")                                                                 \
  X(sub, arith, "", "a b -> a-b")                                                                 \
  X(mul, arith, "", "a b -> a*b")                                                                 \
  X(quo, arith, "", "a b -> a/b")                                                                 \
  X(rem, arith, "", "a b -> a%b")                                                                 \
  X(neg, arith, "", "a -> -a")                                                                    \
  X(load, word, "", "a -> M[a]")                                                                  \
  X(not, arith, "", "a -> ~a")                                                                    \
  X(add_id, word, "", "off -> id+off")                                                            \
  X(push_id, stack, "", "-> id")                                                                  \
  X(skip, stack, "ignored", "unchanged")                                                          \
  X(jump, jump, "label", "unchanged")                                                             \
  X(jump_false, jump, "label", "v ->")                                                            \
  X(builtin, call, "built-in name or code", "args... -> result")                                  \
  X(create, process, "process", "args... -> id (a function's result once it returns)")            \
  X(end, process, "", "ends the process; its caller gets its id")                                 \
  X(drop, stack, "", "v ->")                                                                      \
  X(frame, process, "", "yields; the caller gets the process's id")                               \
  X(params, process, "argument count", "unchanged (the top A values are the arguments)")          \
  X(param_to_addr, process, "", "a ->")                                                           \
  X(proc_type, process, "type", "unchanged")                                                      \
  X(init_private, process, "values (any number)", "unchanged")                                    \
  X(case, jump, "label", "v c -> v")                                                              \
  X(case_range, jump, "label", "v low high -> v")                                                 \
  X(shr, arith, "", "a n -> a>>n")                                                                \
  X(shl, arith, "", "a n -> a<<n")                                                                \
  X(pre_inc, word, "", "a -> new")                                                                \
  X(post_inc, word, "", "a -> old")                                                               \
  X(pre_dec, word, "", "a -> new")                                                                \
  X(post_dec, word, "", "a -> old")                                                               \
  X(add_set, word, "", "a v -> new")                                                              \
  X(sub_set, word, "", "a v -> new")                                                              \
  X(mul_set, word, "", "a v -> new")                                                              \
  X(quo_set, word, "", "a v -> new")                                                              \
  X(rem_set, word, "", "a v -> new")                                                              \
  X(and_set, word, "", "a v -> new")                                                              \
  X(or_set, word, "", "a v -> new")                                                               \
  X(xor_set, word, "", "a v -> new")                                                              \
  X(shr_set, word, "", "a v -> new")                                                              \
  X(shl_set, word, "", "a v -> new")                                                              \
  X(skip_private, process, "word count", "unchanged")                                             \
  X(return, process, "", "v -> ends the process; its caller gets v")                              \
  X(clone, process, "label", "unchanged")                                                         \
  X(frame_pct, process, "", "pct -> yields; the caller gets the process's id")                    \
  X(load_plugin, call, "file name string", "unchanged")                                           \
  X(call_plugin, call, "slot", "args... -> result")                                               \
  X(nop58, stack, "", "unchanged")                                                                \
  X(nop59, stack, "", "unchanged")                                                                \
  X(push2, stack, "value, value", "-> A B")                                                       \
  X(push3, stack, "value, value, value", "-> A B C")                                              \
  X(push4, stack, "value, value, value, value", "-> A B C D")                                     \
  X(store_drop, word, "", "a v ->")                                                               \
  X(push_local_addr, word, "local", "-> id+A")                                                    \
  X(push_global, word, "address", "-> M[A]")                                                      \
  X(load_local, word, "", "off -> M[id+off]")                                                     \
  X(push_local, word, "local", "-> M[id+A]")                                                      \
  X(param_to_local, process, "local", "unchanged")                                                \
  X(load_indexed, word, "", "a i -> M[a+i]")                                                      \
  X(builtin_drop, call, "built-in name or code", "args... ->")                                    \
  X(add_const, arith, "value", "a -> a+A")                                                        \
  X(load_offset, word, "offset", "a -> M[a+A]")                                                   \
  X(mul_const, arith, "value", "a -> a*A")                                                        \
  X(index, word, "element size", "a i -> a+i*A")                                                  \
  X(store_const, word, "value", "a ->")                                                           \
  X(sub_const, arith, "value", "a -> a-A")                                                        \
  X(quo_const, arith, "value", "a -> a/A")                                                        \
  X(load_byte, byte, "", "base i -> byte")                                                        \
  X(store_byte, byte, "", "base i v -> byte")                                                     \
  X(pre_inc_byte, byte, "", "base i -> new")                                                      \
  X(post_inc_byte, byte, "", "base i -> old")                                                     \
  X(pre_dec_byte, byte, "", "base i -> new")                                                      \
  X(post_dec_byte, byte, "", "base i -> old")                                                     \
  X(add_set_byte, byte, "", "base i v -> new")                                                    \
  X(sub_set_byte, byte, "", "base i v -> new")                                                    \
  X(mul_set_byte, byte, "", "base i v -> new")                                                    \
  X(quo_set_byte, byte, "", "base i v -> new")                                                    \
  X(rem_set_byte, byte, "", "base i v -> new")                                                    \
  X(and_set_byte, byte, "", "base i v -> new")                                                    \
  X(or_set_byte, byte, "", "base i v -> new")                                                     \
  X(xor_set_byte, byte, "", "base i v -> new")                                                    \
  X(shr_set_byte, byte, "", "base i v -> new")                                                    \
  X(shl_set_byte, byte, "", "base i v -> new")                                                    \
  X(param_to_byte, process, "", "base i ->")                                                      \
  X(str_set, string, "", "dst s -> dst")                                                          \
  X(str_extend, string, "", "dst i c -> dst i c")                                                 \
  X(str_append, string, "", "dst s -> dst")                                                       \
  X(str_concat, string, "", "s t -> scratch")                                                     \
  X(str_minus, string, "", "s n -> scratch")                                                      \
  X(str_minus_set, string, "", "dst n -> dst")                                                    \
  X(str_len, string, "", "s -> length")                                                           \
  X(str_eq, string, "", "s t -> s==t")                                                            \
  X(str_ne, string, "", "s t -> s!=t")                                                            \
  X(str_gt, string, "", "s t -> s>t")                                                             \
  X(str_lt, string, "", "s t -> s<t")                                                             \
  X(str_le, string, "", "s t -> s<=t")                                                            \
  X(str_ge, string, "", "s t -> s>=t")                                                            \
  X(param_to_str, process, "", "dst ->")                                                          \
  X(load_half, half, "", "base i -> half")                                                        \
  X(store_half, half, "", "base i v -> half")                                                     \
  X(pre_inc_half, half, "", "base i -> new")                                                      \
  X(post_inc_half, half, "", "base i -> old")                                                     \
  X(pre_dec_half, half, "", "base i -> new")                                                      \
  X(post_dec_half, half, "", "base i -> old")                                                     \
  X(add_set_half, half, "", "base i v -> new")                                                    \
  X(sub_set_half, half, "", "base i v -> new")                                                    \
  X(mul_set_half, half, "", "base i v -> new")                                                    \
  X(quo_set_half, half, "", "base i v -> new")                                                    \
  X(rem_set_half, half, "", "base i v -> new")                                                    \
  X(and_set_half, half, "", "base i v -> new")                                                    \
  X(or_set_half, half, "", "base i v -> new")                                                     \
  X(xor_set_half, half, "", "base i v -> new")                                                    \
  X(shr_set_half, half, "", "base i v -> new")                                                    \
  X(shl_set_half, half, "", "base i v -> new")                                                    \
  X(param_to_half, process, "", "base i ->")
