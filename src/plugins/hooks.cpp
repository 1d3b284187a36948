// The hooks plug-ins may provide: one table of pool names and the engine's
// pointers they fill, looked up in its order at the end of the first frame.
#include <cstring>

#include "display/palette.h"
#include "display/text.h"
#include "display/video.h"
#include "files/graphics.h"
#include "plugins/plugins.h"
#include "render/frame.h"
#include "vm/scheduler.h"

// Looked up like the others and kept, but the sound subsystem never calls it.
static void (*process_sound)();

namespace {
struct HookRow {
  const char *name;
  void *slot;  // address of a function pointer of the engine
};

const HookRow hooks[] = {
    {"set_video_mode", &set_video_mode},
    {"process_palette", &process_palette},
    {"process_active_palette", &process_active_palette},
    {"process_sound", &process_sound},
    {"process_fpg", &process_fpg},
    {"process_map", &process_map},
    {"process_fnt", &process_fnt},
    {"background_to_buffer", &background_to_buffer},
    {"buffer_to_video", &buffer_to_video},
    {"post_process_scroll", &post_process_scroll},
    {"post_process_m7", &post_process_m7},
    {"post_process_buffer", &post_process_buffer},
    {"pre_process_buffer", &pre_process_buffer},
    {"post_process", &post_process},
    {"put_sprite", &putsprite},
    {"ss_init", &ss_init},
    {"ss_frame", &ss_frame},
    {"ss_end", &ss_end},
};

// Every slot holds a function pointer the size of a data pointer; they are
// read and written as such.
static_assert(sizeof(void (*)()) == sizeof(void *), "function pointers must be pointer-sized");
void *read_slot(const HookRow &row) {
  void *value;
  memcpy(&value, row.slot, sizeof value);
  return value;
}
void write_slot(const HookRow &row, void *value) { memcpy(row.slot, &value, sizeof value); }
}  // namespace

void resolve_plugin_hooks() {
  for (const HookRow &row : hooks)
    if (void *value = ZOX_import(row.name)) write_slot(row, value);
}

void hooks_forget(void *lib) {
  for (const HookRow &row : hooks)
    if (points_into(read_slot(row), lib)) write_slot(row, nullptr);
}
