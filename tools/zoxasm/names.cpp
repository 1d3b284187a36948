/*
 * Holds the name tables that the assembler and disassembler share. Each named runtime word is
 * stored with its process-block offset and its template value: status starts as ST_ALIVE, size as
 * 100 and the rest as 0. There is also a reverse lookup by offset and the names of the ten header
 * words.
 */
#include "names.h"

#include "vm/mem.h"

namespace zoxasm {

// Word 24 is used by the runtime but has no name a program needs.
const RuntimeLocal runtime_locals[] = {
    {"proc_id", P_PROC_ID, 0},         {"getid_next", P_GETID_NEXT, 0},
    {"proc_type", P_PROC_TYPE, 0},     {"getid_key", P_GETID_KEY, 0},
    {"status", P_STATUS, ST_ALIVE},    {"param_count", P_PARAM_COUNT, 0},
    {"param_next", P_PARAM_NEXT, 0},   {"saved_ip", P_SAVED_IP, 0},
    {"saved_stack", P_SAVED_STACK, 0}, {"frame_done", P_FRAME_DONE, 0},
    {"layer_done", P_LAYER_DONE, 0},   {"m7_depth", P_M7_DEPTH, 0},
    {"m7_side", P_M7_SIDE, 0},         {"frame_acc", P_FRAME_ACC, 0},
    {"box_x0", P_BOX_X0, 0},           {"box_y0", P_BOX_Y0, 0},
    {"box_x1", P_BOX_X1, 0},           {"box_y1", P_BOX_Y1, 0},
    {"call_depth", P_CALL_DEPTH, 0},   {"caller", P_CALLER, 0},
    {"parent", P_PARENT, 0},           {"child", P_CHILD, 0},
    {"younger", P_YOUNGER, 0},         {"older", P_OLDER, 0},
    {"coord_type", P_COORD_TYPE, 0},   {"x", P_X, 0},
    {"y", P_Y, 0},                     {"z", P_Z, 0},
    {"graph", P_GRAPH, 0},             {"flags", P_FLAGS, 0},
    {"size", P_SIZE, 100},             {"angle", P_ANGLE, 0},
    {"region", P_REGION, 0},           {"file", P_FILE, 0},
    {"graph_table", P_GRAPH_TABLE, 0}, {"height", P_HEIGHT, 0},
    {"window_mask", P_WINDOW_MASK, 0}, {"resolution", P_RESOLUTION, 0},
};
// The count comes from the array size, so adding a row to the table needs no other change.
const int num_runtime_locals = sizeof(runtime_locals) / sizeof(runtime_locals[0]);

const char *runtime_local_name(int offset) {
  // Linear search that returns the first entry whose offset matches.
  for (int i = 0; i < num_runtime_locals; i++)
    if (runtime_locals[i].offset == offset) return runtime_locals[i].name;
  return nullptr;
}

// Index i names header word mem[i], so the order of this list must match the header layout.
const char *const header_word_names[10] = {
    "prog_flags", "start_ip", "iloc",     "max_process", "reserved4",
    "priv_len",   "iloc_pub_len", "reserved7", "imem",  "image_len",
};

}  // namespace zoxasm
