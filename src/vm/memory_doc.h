// The meaning of the process locals and of the system words a game uses, for
// the reference page docs/builtins.md (written by tools/zoxref). The word
// numbers come from vm/mem.h, so the page follows any change there; nothing
// in the engine reads these texts.
#pragma once
#include "vm/mem.h"

// Runtime words of every process block: name (as the assembler knows it),
// offset, meaning.
#define ZOX_LOCAL_DOCS(X)                                                                          \
  X(proc_id, P_PROC_ID, "the process's id: the offset of its block (always odd)")                   \
  X(getid_next, P_GETID_NEXT, "where get_id goes on searching; reset at every frame")               \
  X(proc_type, P_PROC_TYPE, "the process type (set by its first instruction); get_id and signal match it") \
  X(getid_key, P_GETID_KEY, "the type get_id is searching (negated); reset at every frame")         \
  X(status, P_STATUS, "0 free, 1 killed (removed at the next frame), 2 alive, 3 asleep (neither runs nor shows), 4 frozen (shows, does not run)") \
  X(param_count, P_PARAM_COUNT, "number of arguments the process took")                             \
  X(param_next, P_PARAM_NEXT, "stack index of its next argument")                                   \
  X(saved_ip, P_SAVED_IP, "code address where it resumes")                                          \
  X(saved_stack, P_SAVED_STACK, "its saved stack while it waits for a function (0: none)")          \
  X(frame_done, P_FRAME_DONE, "1 once it has finished the current frame")                           \
  X(layer_done, P_LAYER_DONE, "drawn mark of the window being painted")                             \
  X(m7_depth, P_M7_DEPTH, "scratch of the mode-7 painter")                                          \
  X(m7_side, P_M7_SIDE, "scratch of the mode-7 painter")                                            \
  X(frame_acc, P_FRAME_ACC, "frame percentage accumulated by frame_pct")                            \
  X(box_x0, P_BOX_X0, "left of the screen box it covered when last drawn")                          \
  X(box_y0, P_BOX_Y0, "top of that box")                                                            \
  X(box_x1, P_BOX_X1, "right of that box; -1: not drawn")                                           \
  X(box_y1, P_BOX_Y1, "bottom of that box")                                                         \
  X(call_depth, P_CALL_DEPTH, "above 0 for a function: its caller waits for its return")            \
  X(caller, P_CALLER, "the process to resume when it yields or returns (0: none)")                  \
  X(parent, P_PARENT, "the process that created it (the root once its father has ended)")           \
  X(child, P_CHILD, "its youngest child, 0 for none")                                               \
  X(younger, P_YOUNGER, "its next younger sibling, 0 for none")                                     \
  X(older, P_OLDER, "its next older sibling, 0 for none")                                           \
  X(coord_type, P_COORD_TYPE, "ctype: 0 screen coordinates, 1 scroll windows, 2 mode-7 windows (3: advance does nothing)") \
  X(x, P_X, "horizontal position of the graphic's centre, in pixels")                               \
  X(y, P_Y, "vertical position (down is positive)")                                                 \
  X(z, P_Z, "depth: greater z is drawn further back")                                               \
  X(graph, P_GRAPH, "graphic code shown (1..999, 1..1999 in file 0); 0 shows nothing")              \
  X(flags, P_FLAGS, "bit 0 (1) horizontal mirror, bit 1 (2) vertical mirror, bit 2 (4) translucent") \
  X(size, P_SIZE, "scale in percent (100 at creation)")                                             \
  X(angle, P_ANGLE, "rotation in thousandths of a degree, counter-clockwise (90000 a right angle)") \
  X(region, P_REGION, "clipping region 0..31 (0 is the whole screen); other values: unclipped")     \
  X(file, P_FILE, "graphic file number (0..63) that graph belongs to")                              \
  X(graph_table, P_GRAPH_TABLE, "0, or the address of a table n, g0..g(n-1) choosing graph by angle (negative: mirrored)") \
  X(height, P_HEIGHT, "height above a mode-7 floor")                                                \
  X(window_mask, P_WINDOW_MASK, "0: shown in every window; else only in window k when bit k is set") \
  X(resolution, P_RESOLUTION, "above 0: x and y are divided by it before drawing (sub-pixel positions)")

// System words: name, word address, meaning. Blocks give their first word and
// the layout of their fields.
#define ZOX_GLOBAL_DOCS(X)                                                                         \
  X("mouse.x, mouse.y", W_MOUSE + 0, "pointer position in screen pixels (words 9, 10); a program may write it") \
  X("mouse.z, file, graph, angle, size, flags, region", W_MOUSE + 2,                                \
    "the pointer is drawn as a sprite with these (words 11..17); graph 0 hides it")                 \
  X("mouse.left, middle, right", W_MOUSE + 9, "1 while the button is held (words 18, 19, 20)")      \
  X("scroll[10]", W_SCROLL,                                                                         \
    "10 scroll windows of 10 words: z, camera, ratio, speed, region1, region2, x0, y0, x1, y1")     \
  X("m7[10]", W_M7, "10 mode-7 windows of 7 words: z, camera, height, distance, horizon, focus, color") \
  X("joy[8]", W_JOY, "joystick words, never written by the engine (use get_joy_button, get_joy_position)") \
  X("setup", W_SETUP, "sound set-up; words +5, +6, +7 are the master, effect and CD volumes (0..15) set_volume reads") \
  X("dirinfo", W_DIRINFO, "files (word 261), then the addresses of the names get_dirinfo listed")   \
  X("fileinfo", W_FILEINFO, "what get_fileinfo found about a file")                                 \
  X("video_modes", W_VIDEO_MODES, "the offered screen modes: width, height, mode code, ...")        \
  X("timers[10]", W_TIMERS, "ten counters the engine increases by the hundredths of a second of every frame") \
  X("text_z", W_TEXT_Z, "depth of the text layer")                                                  \
  X("fading", W_FADING, "1 while a palette fade is in progress")                                    \
  X("shift_state", W_SHIFT_STATE,                                                                   \
    "modifier bits: 1 right Shift, 2 left Shift, 4 Control, 8 Alt, 32 Num Lock, 64 Caps Lock, 128 Insert") \
  X("key_char", W_KEY_CHAR, "character of the last key pressed this frame (0: none)")               \
  X("key_code", W_KEY_CODE, "scan code of the last key pressed this frame (0: none)")               \
  X("joy_present", W_JOY_PRESENT, "1 when a joystick was found at start")                           \
  X("restore_type", W_RESTORE_TYPE, "0 restore the background where things were, 1 all of it, other: never") \
  X("dump_type", W_DUMP_TYPE, "0 show only the parts that changed, other: the whole frame")         \
  X("max_process_time", W_MAX_PROCESS_TIME, "not enforced")                                         \
  X("measured_fps", W_MEASURED_FPS, "frames per second actually reached")                           \
  X("argc", W_ARGC, "number of program arguments (0..10)")                                          \
  X("argv[10]", W_ARGV, "addresses of the argument strings (0 where there is none)")                \
  X("wait_retrace", W_WAIT_RETRACE, "no effect here")                                               \
  X("draw_z", W_DRAW_Z, "depth of the primitive drawings (draw)")                                   \
  X("num_video_modes", W_NUM_VIDEO_MODES, "entries in video_modes")                                 \
  X("file_unit_size", W_FILE_UNIT_SIZE, "bytes per unit of save, load, fread and fwrite counts (1 when 0 or less)") \
  X("first global", W_FIRST_GLOBAL, "the program's own globals start here")
