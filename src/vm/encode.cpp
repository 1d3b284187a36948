// The encode built-in: a range of words enciphered in place with a key; the
// same call deciphers it again.
#include "vm/builtins.h"
#include "vm/coder.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/malloc.h"
#include "vm/mem.h"
#include "vm/strvalue.h"

constexpr int ERR_BAD_RANGE = 182;

static void encode() {
  int32_t at = arg(3, 0), count = arg(3, 1), key_value = arg(3, 2);
  ret(3, 0);
  if (count < 0 || !capar_write(at, 4 * (int64_t)count)) return e(ERR_BAD_RANGE);
  uint8_t buf[2];
  size_t len;
  const uint8_t *key = str_bytes(key_value, buf, &len);
  init_rnd_coder((uint32_t)count + CODER_OFFSET_MEMORY, reinterpret_cast<const char *>(key));
  coder_apply(memb + 4 * (int64_t)at, 4 * (size_t)count);
  pila[sp] = 1;
}

void register_encode_builtin() {
  static const BuiltinRow rows[] = {
      {bi_encode, encode},
  };
  register_builtins(own_vm, rows);
}
