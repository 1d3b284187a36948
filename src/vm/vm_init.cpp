// The vm's part of start-up, once mem holds the image.
#include <cstring>

#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/malloc.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "vm/scheduler.h"
#include "vm/xcode.h"

void vm_init() {
  mem_point_system_block();
  iloc = mem[HDR_ILOC];
  iloc_pub_len = inicio_privadas = mem[HDR_ILOC_PUB_LEN];
  iloc_len = mem[HDR_PRIV_LEN] + mem[HDR_ILOC_PUB_LEN];
  iloc_len += iloc_len & 1;
  imem = mem[HDR_IMEM] | 1;
  clear_zoxmalloc();
  xcode_forget();  // the next run translates this program
  init_process_area();
  // Defaults of the system block the program may change.
  mouse[2] = -512;  // z
  mouse[6] = 100;   // size
  mouse[13] = 2;
  for (int i = 0; i < 10; i++) {
    int32_t *s = scroll + 10 * i;
    s[0] = 512;  // z
    s[2] = 200;  // ratio
    s[4] = s[5] = -1;  // region1, region2
    int32_t *m = m7 + 7 * i;
    m[0] = 256;  // z
    m[2] = 32;   // height
    m[3] = 64;   // distance
    m[5] = 256;  // focus
    m8[4 * i] = 256;
  }
  memset(dirinfo, 0, 1026 * 4);
  memset(video_modes, 0, 96 * 4);
  reset_clock();
  nomitidos = 0;
  ss_time = 3000;
  ss_time_counter = 0;
  // The activity sums start as in a fresh process: a sum left by an earlier
  // run in the same process would read the clock once more in the first
  // frame, and the timers would follow the order of the runs.
  last_key_check = last_mou_check = last_joy_check = 0;
  ss_status = 1;
}
