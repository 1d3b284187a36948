/*
 * Builds a process area by hand. make_process_area puts the root block at kRoot, and add_process
 * chains each new block after it as the root's youngest child. make_process_area comes first,
 * since add_process reads procesos and id_end.
 */
#include "support/process_area.h"

#include <cstring>

#include "vm/mem.h"
#include "vm/process.h"

void make_process_area() {
  iloc_len = kBlockLen;
  id_init = kRoot;
  id_start = id_end = kRoot + kBlockLen;
  mem[id_init] = id_init;
  mem[id_init + P_STATUS] = ST_ALIVE;
  procesos = 0;
}

int32_t add_process(int32_t coord, int32_t z, int32_t graph, int32_t x, int32_t y) {
  // The first block lands at id_start (3001 + 40 = 3041), and later ones follow id_end by one
  // block: 3041, 3081, 3121.
  int32_t b = procesos == 0 ? id_start : id_end + kBlockLen;
  id_end = b;
  int32_t *p = mem + b;
  memset(p, 0, kBlockLen * 4);
  p[P_PROC_ID] = b;
  p[P_STATUS] = ST_ALIVE;
  p[P_SIZE] = 100;
  p[P_BOX_X1] = -1;
  p[P_COORD_TYPE] = coord;
  p[P_Z] = z;
  p[P_GRAPH] = graph;
  p[P_X] = x;
  p[P_Y] = y;
  p[P_PARENT] = p[P_CALLER] = id_init;
  // Links the block in front of the previous youngest child, which becomes its P_OLDER and gets
  // this block as its P_YOUNGER.
  p[P_OLDER] = mem[id_init + P_CHILD];
  if (p[P_OLDER]) mem[p[P_OLDER] + P_YOUNGER] = b;
  mem[id_init + P_CHILD] = b;
  procesos++;
  return b;
}
