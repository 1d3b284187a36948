// Differential: the input becomes a program whose code is made mostly of the
// sequences the translated loop fuses (sources, operators, compound
// assignments, increments, compare-and-branch, indexing), with processes,
// stores into its own code and faults among them. It runs once on the plain
// loop and once translated; the exit status, everything printed, the memory
// (program and runtime areas) and the live stack must come out the same (the
// words above the top are dead: fused sequences need not write them).
//
// Each instruction takes one input byte for its opcode and one per operand:
// an operand byte picks a small constant, a data word, a code address or a
// local offset. Built-ins and plug-ins are left out (their effects depend on
// more than the interpreter). Runs are bounded by the jump budget, so the
// target only runs in fuzzing builds.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support.h"
#include "vm/exit.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/opcodes.h"
#include "vm/scheduler.h"

#ifdef ZOX_JUMP_BUDGET
namespace {

constexpr int32_t kData = W_FIRST_GLOBAL;  // 64 data words
constexpr int32_t kDataWords = 64;
constexpr int32_t kTemplate = kData + kDataWords;
constexpr int32_t kPublic = P_FIRST_FREE_LOCAL + 8;
constexpr int32_t kCode = kTemplate + kPublic;

// Opcodes the generator picks from: the fused shapes several times over,
// then every other instruction except built-ins and plug-ins.
std::vector<uint8_t> opcode_pool() {
  const uint8_t hot[] = {op_push,     op_push,   op_push_global, op_push_global, op_push_local,
                         op_push_local_addr, op_add, op_sub, op_mul, op_rem, op_quo, op_lt, op_ge,
                         op_eq, op_jump_false, op_jump_false, op_drop, op_drop, op_add_set,
                         op_sub_set, op_post_inc, op_pre_dec, op_index, op_load_indexed, op_store_drop};
  std::vector<uint8_t> pool(hot, hot + sizeof hot);
  for (int op = 0; op < NUM_OPCODES; op++)
    if (op != op_builtin && op != op_builtin_drop && op != op_call_plugin && op != op_load_plugin)
      pool.push_back((uint8_t)op);
  return pool;
}

int32_t operand(uint8_t b, int op, int32_t code_words) {
  if (op == op_jump || op == op_jump_false || op == op_case || op == op_case_range ||
      op == op_create || op == op_clone)
    return kCode + b % code_words;
  switch (b >> 6) {
    case 0: return (b & 63) - 8;                  // small constant
    case 1: return kData + (b & 63) % kDataWords;  // data word
    case 2: return kCode + b % code_words;         // into the code
    default: return b & 63;                        // local offset
  }
}

std::vector<int32_t> generate(const uint8_t *data, size_t size) {
  static const std::vector<uint8_t> pool = opcode_pool();
  int32_t code_words = (int32_t)size + 8;
  std::vector<int32_t> code;
  code.push_back(op_params);  // the main process takes no arguments
  code.push_back(0);
  size_t at = 0;
  while (at < size) {
    int op = pool[data[at++] % pool.size()];
    int size_words = opcode_info[op].size;
    code.push_back(op);
    if (size_words == 0) {  // init_private: copy the next word, go on after it
      code.push_back(kCode + (int32_t)code.size() + 2);
      code.push_back(at < size ? data[at++] : 0);
      continue;
    }
    for (int k = 1; k < size_words; k++) code.push_back(operand(at < size ? data[at++] : 0, op, code_words));
  }
  code.push_back(op_end);
  return code;
}

// One run's outcome.
struct Outcome {
  int status = -1;
  std::string out;
  std::vector<int32_t> memory;
  std::vector<int32_t> stack;
  int32_t sp = 0;
};
Outcome current;

[[noreturn]] void stop(int status) {
  current.status = status;
  throw FuzzStop{};
}

uint32_t fake_ms;
uint32_t ticking_clock() { return fake_ms += 3; }

void inspect() {
  if (!mem) return;
  current.memory.assign(mem, mem + heap_start);
  if ((uint32_t)sp < (uint32_t)PILA_SIZE) current.stack.assign(pila_storage, pila + sp + 1);
  current.sp = sp;
}

Outcome run(const std::string &path, bool plain) {
  current = Outcome{};
  vm_plain_loop = plain;
  zox_exit_hook = stop;
  fake_ms = 0;
  clock_ms = ticking_clock;
  memset(pila_storage, 0, sizeof pila_storage);
  char *buf = nullptr;
  size_t len = 0;
  FILE *saved = stdout;
  stdout = open_memstream(&buf, &len);
  fuzz_run_program(path, inspect);
  fclose(stdout);
  stdout = saved;
  current.out.assign(buf ? buf : "", len);
  free(buf);
  return current;
}

// Names the first place where two runs' words differ (`base` numbers the first word).
void first_difference(const char *what, const std::vector<int32_t> &a, const std::vector<int32_t> &b, int base) {
  for (size_t i = 0; i < a.size() && i < b.size(); i++)
    if (a[i] != b[i]) {
      fprintf(stderr, "first %s difference at %d: %d/%d\n", what, (int)i + base, a[i], b[i]);
      return;
    }
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
#ifdef ZOX_JUMP_BUDGET
  fuzz_setup();
  if (size < 1 || size > 4096) return 0;
  std::vector<int32_t> code = generate(data, size);
  std::vector<int32_t> image(kCode - 9 + code.size() + 16, 0);
  memcpy(&image[kCode - 9], code.data(), code.size() * 4);
  int32_t imem = (int32_t)(9 + image.size());
  int32_t header[10] = {0, kCode, kTemplate, 8, 0, 6, kPublic, 0, imem, (int32_t)(image.size() * 4)};
  std::string path = fuzz_program_file(header, image, ".dispatch.zox");
  if (path.empty()) return 0;
  Outcome plain = run(path, true);
  Outcome translated = run(path, false);
  if (plain.status != translated.status || plain.out != translated.out || plain.sp != translated.sp ||
      plain.memory != translated.memory || plain.stack != translated.stack) {
    fprintf(stderr, "plain and translated runs differ: status %d/%d, sp %d/%d\nplain: %s\ntranslated: %s\n",
            plain.status, translated.status, plain.sp, translated.sp, plain.out.c_str(), translated.out.c_str());
    first_difference("memory word", plain.memory, translated.memory, 0);
    first_difference("stack slot", plain.stack, translated.stack, -PILA_GUARD);
    abort();
  }
#else
  (void)data;
  (void)size;
#endif
  return 0;
}
