// What a program needs to call each built-in, one row per row of
// vm/builtin_table.h, keyed by the same identifier: the arguments in push
// order (the first one pushed first), the result left in their place, and the
// run-time error numbers it may raise ("" for none). Nothing in the engine
// reads it: tools/zoxref turns it, with the built-in table, into
// docs/builtins.md, and tests/reference_test.cpp fails when a row of the
// built-in table has no row here. "first argument" as a result means the
// built-in removes the others and leaves the first as it was.
#pragma once

// Errors shared by every built-in that names a graphic: file not 0..63,
// code outside 1..1999 (file 0) or 1..999, no file loaded there, no graphic.
#define ZOX_GRAPHIC_ERRORS "109, 110, 111, 121"

// X-macro with one X(id, arguments, result, errors) row per built-in. A user defines X with four
// parameters, and the list expands X once per row in the order shown. The errors field is one
// string literal: "108, 137, " ZOX_GRAPHIC_ERRORS joins into "108, 137, 109, 110, 111, 121". Some
// ids are keywords or library names (char, exit, free), so X should stringize or paste the first
// field, as in bi_##id, rather than use it as a bare name. Every row ends with a backslash except
// the last, force_pal, so a new row after it must add one.
#define ZOX_BUILTIN_DOCS(X)                                                                         \
  X(signal, "process id or process type, kind (0 kill, 1 wake, 2 sleep, 3 freeze; +100: with descendants)", \
    "the id; 0 for a type or a free block", "")                                                      \
  X(key, "scan code 1..127", "1 while that key is held, else 0", "101")                              \
  X(load_pal, "file name", "1; 0 after an error", "100, 102, 103, 183, 200")                         \
  X(load_fpg, "file name", "file number 0..63; 0 after an error (the name after 106)",                \
    "100, 104, 105, 106, 200")                                                                      \
  X(start_scroll, "window 0..9, file, graph, back graph, region, flags", "0",                         \
    "100, 107, 108, 109, 110, 111, 112, 146")                                                       \
  X(stop_scroll, "window 0..9", "first argument", "107")                                              \
  X(out_region, "process id, region 0..31", "0 when the process shows inside the region, else 1",     \
    "108, 137, " ZOX_GRAPHIC_ERRORS)                                                                \
  X(graphic_info, "file, graph, info (0 width, 1 height, 2 centre x, 3 centre y)", "the value; 0 after an error", \
    "138, " ZOX_GRAPHIC_ERRORS)                                                                     \
  X(collision, "process type (0: the mouse pointer)",                                            \
    "id of a colliding process (the caller's own id for the pointer), or 0",                          \
    "100, 139, " ZOX_GRAPHIC_ERRORS)                                                                \
  X(get_id, "process type", "next process of that type this frame (not the caller), or 0", "")        \
  X(get_distx, "angle, distance", "x part of the distance along the angle", "")                       \
  X(get_disty, "angle, distance", "y part (screen direction: down is positive)", "")                  \
  X(get_angle, "process id", "angle from the caller to that process", "")                             \
  X(get_dist, "process id", "distance from the caller to that process", "")                           \
  X(fade, "red %, green %, blue %, speed", "0", "")                                                   \
  X(load_fnt, "file name", "font number 1..31; 0 after an error", "100, 113, 114, 115, 118, 200")     \
  X(write, "font, x, y, alignment 0..8, string", "text number 1..255; 0 after error 118",            \
    "116, 117, 118")                                                                                \
  X(write_int, "font, x, y, alignment 0..8, address of the variable shown", "text number 1..255",     \
    "116, 117, 118")                                                                                \
  X(delete_text, "text number (0: all)", "first argument", "119")                                \
  X(move_text, "text number, x, y", "first argument", "119")                                          \
  X(unload_fpg, "file number", "0", "109")                                                            \
  X(rand, "low, high", "a random integer in low..high", "")                                           \
  X(define_region, "region 1..31 (0 is the screen), x, y, width, height",                            \
    "1; 0 after 108; first argument after 120", "108, 120")                                          \
  X(xput, "file, graph, x, y, angle, size, flags, region", "first argument", ZOX_GRAPHIC_ERRORS)      \
  X(put, "file, graph, x, y", "first argument", ZOX_GRAPHIC_ERRORS)                                   \
  X(put_screen, "file, graph", "first argument", ZOX_GRAPHIC_ERRORS)                                  \
  X(map_xput, "file, destination graph, graph, x, y, angle, size, flags", "first argument",           \
    ZOX_GRAPHIC_ERRORS)                                                                             \
  X(map_put, "file, destination graph, graph, x, y", "first argument", ZOX_GRAPHIC_ERRORS)            \
  X(put_pixel, "x, y, colour", "first argument", "")                                                  \
  X(get_pixel, "x, y", "the background's colour there; 0 outside the screen", "")                     \
  X(map_put_pixel, "file, graph, x, y, colour", "first argument", ZOX_GRAPHIC_ERRORS)                 \
  X(map_get_pixel, "file, graph, x, y", "the colour; 0 outside the graphic; first argument after an error", \
    ZOX_GRAPHIC_ERRORS)                                                                             \
  X(get_point, "file, graph, point, address of x, address of y", "0", ZOX_GRAPHIC_ERRORS)             \
  X(clear_screen, "none", "0", "")                                                                    \
  X(save, "file name, word address, count (units of file_unit_size bytes)",                           \
    "first argument; 0 when not written", "122")                                                      \
  X(load, "file name, word address", "first argument; 0 when not found or not read", "125, 127")      \
  X(set_mode, "mode code (width x 1000 + height, e.g. 320200)", "0", "147")                           \
  X(load_pcm, "file name, loop (1 repeats)", "sound number 0..127; -1 when refused", "100, 128, 200") \
  X(unload_pcm, "sound number", "first argument", "")                                                 \
  X(sound, "sound number, volume 0..511, frequency (256 normal)", "channel number; -1 when not played", "") \
  X(stop_sound, "channel (-1: all)", "0", "")                                                    \
  X(change_sound, "channel, volume 0..511, frequency", "first argument", "")                          \
  X(set_fps, "frames per second, frames that may be skipped in a row (0..10)",                        \
    "the frame rate used (4..100)", "")                                                              \
  X(start_fli, "unused, unused, unused", "0 (no animation is played)", "")                         \
  X(frame_fli, "none", "0", "")                                                                       \
  X(end_fli, "none", "0", "")                                                                         \
  X(reset_fli, "none", "0", "")                                                                       \
  X(system, "command string (not run)", "first argument", "")                                         \
  X(refresh_scroll, "window 0..9", "first argument", "")                                              \
  X(fget_dist, "x0, y0, x1, y1", "distance between the points", "")                                   \
  X(fget_angle, "x0, y0, x1, y1", "angle from point 0 to point 1", "")                                \
  X(play_cd, "track, mode", "first argument (no CD is played)", "")                                   \
  X(stop_cd, "none", "0", "")                                                                         \
  X(is_playing_cd, "none", "0", "")                                                                   \
  X(start_mode7, "window 0..9, file, graph, outer graph, region, horizon", "0",                        \
    "108, 109, 110, 111, 131, 132, 146")                                                              \
  X(stop_mode7, "window 0..9", "first argument", "131")                                               \
  X(advance, "distance", "0 (moves the caller along its angle)", "")                                  \
  X(abs, "value", "absolute value (-2147483648 stays)", "")                                           \
  X(fade_on, "none", "0", "")                                                                         \
  X(fade_off, "none", "0", "")                                                                        \
  X(rand_seed, "seed", "first argument", "")                                                          \
  X(sqrt, "value", "integer square root of its absolute value", "")                                   \
  X(pow, "base, exponent", "integer power", "")                                                       \
  X(map_block_copy, "file, destination graph, destination x, destination y, graph, x, y, width, height", \
    "first argument", ZOX_GRAPHIC_ERRORS)                                                           \
  X(move_scroll, "window 0..9", "first argument", "107")                                              \
  X(near_angle, "angle, target angle, largest step", "the angle turned toward the target", "")        \
  X(let_me_alone, "none", "0 (every other process is killed)", "")                                    \
  X(exit, "message string, exit status", "never returns: the run ends with that status", "")          \
  X(roll_palette, "first colour, count, step", "first argument", "")                                  \
  X(get_real_point, "control point, address of x, address of y", "first argument",                    \
    "133, " ZOX_GRAPHIC_ERRORS)                                                                     \
  X(get_joy_button, "button", "1 while pressed, else 0", "")                                          \
  X(get_joy_position, "axis 0..3", "position -327..327; 0 after an error", "134")                     \
  X(convert_palette, "file, graph, address of a 256-word table", "first argument",                    \
    "136, " ZOX_GRAPHIC_ERRORS)                                                                     \
  X(load_map, "file name", "graphic code 1000..1999 of file 0; 0 after an error (the name after 144)", \
    "100, 143, 144, 200, 253")                                                                      \
  X(reset_sound, "none", "0", "")                                                                     \
  X(unload_map, "graphic code 1000..1999", "first argument", "")                                      \
  X(unload_fnt, "font number 1..31", "first argument", "")                                            \
  X(set_volume, "none (reads the volumes of the setup block)", "0", "")                               \
  X(set_color, "colour, red, green, blue (0..63)", "first argument", "")                              \
  X(net_join_game, "none", "none: accepted without effect", "")                                       \
  X(net_get_games, "none", "none: accepted without effect", "")                                       \
  X(stop_mode8, "none", "none: accepted without effect", "")                                          \
  X(x_advance, "angle, distance", "0 (moves the caller along that angle)", "")                        \
  X(char, "string or character", "code of its first character", "")                                  \
  X(path_find, "mode, file, graph, tile size 1..256, target x, target y, address of the result array, its size in words", \
    "number of points written; 0 when there is no route", "100, 122, 151, 152, " ZOX_GRAPHIC_ERRORS) \
  X(path_line, "file, graph, tile size, x, y", "1 when the line from the caller to (x, y) is clear, else 0", \
    "151, 152, " ZOX_GRAPHIC_ERRORS)                                                                \
  X(path_free, "file, graph, tile size, x, y", "1 when (x, y) lies in a free cell, else 0",           \
    "151, 152, " ZOX_GRAPHIC_ERRORS)                                                                \
  X(new_map, "width, height, centre x, centre y, colour", "graphic code 1000..1999 of file 0; 0 after an error", \
    "100, 153, 154, 155, 253")                                                                      \
  X(load_wld, "none", "none: accepted without effect", "")                                            \
  X(start_mode8, "none", "none: accepted without effect", "")                                         \
  X(go_to_flag, "none", "none: accepted without effect", "")                                          \
  X(set_sector_height, "none", "none: accepted without effect", "")                                   \
  X(get_sector_height, "none", "none: accepted without effect", "")                                   \
  X(set_point_m8, "none", "none: accepted without effect", "")                                        \
  X(get_point_m8, "none", "none: accepted without effect", "")                                        \
  X(set_fog, "none", "none: accepted without effect", "")                                             \
  X(set_sector_texture, "none", "none: accepted without effect", "")                                  \
  X(get_sector_texture, "none", "none: accepted without effect", "")                                  \
  X(set_wall_texture, "none", "none: accepted without effect", "")                                    \
  X(get_wall_texture, "none", "none: accepted without effect", "")                                    \
  X(set_env_color, "none", "none: accepted without effect", "")                                       \
  X(strcpy, "destination string variable, source (string or character)", "first argument", "140, 164") \
  X(strcat, "destination string variable, source (string or character)", "first argument", "140, 164") \
  X(strlen, "string or character", "its length (1 for a character)", "")                             \
  X(strcmp, "a, b (strings or characters)", "negative, 0 or positive", "")                            \
  X(strchr, "string, set of characters (string or character)", "position of the first one; -1 if none", "") \
  X(strstr, "string, pattern (string or character)", "position; -1 if not found", "")                 \
  X(strset, "destination string variable, fill (string or character)", "first argument", "164")       \
  X(strupr, "string or character", "the string, or the converted character", "")                     \
  X(strlwr, "string or character", "the string, or the converted character", "")                     \
  X(strdel, "destination string variable, characters cut at the start, characters cut at the end",    \
    "first argument", "140, 164")                                                                   \
  X(screen_copy, "region, file, graph, x, y, width, height", "first argument",                        \
    "108, " ZOX_GRAPHIC_ERRORS)                                                                     \
  X(sort, "array address, record size in words, record count, key position in words, key kind (0 number, 1 string in the record, 2 string address), order (0 ascending, 1 descending, 2 shuffle)", \
    "first argument", "")                                                                           \
  X(load_song, "file name, loop (1 repeats)", "song number 0..127; -1 when refused", "100, 167, 200") \
  X(unload_song, "song number", "first argument", "")                                                 \
  X(song, "song number", "first argument (the song starts)", "")                                      \
  X(stop_song, "none", "0", "")                                                                       \
  X(set_song_pos, "position", "first argument (no effect)", "")                                       \
  X(get_song_pos, "none", "0", "")                                                                    \
  X(get_song_line, "none", "0", "")                                                                   \
  X(is_playing_sound, "channel (-1: all)", "1 while the channel plays, else 0; for -1 the number of channels playing", "") \
  X(is_playing_song, "none", "1 while a song plays, else 0", "")                                      \
  X(fopen, "file name, mode (r, w, a, +)", "handle (odd, 1..63); 0 when not opened", "166, 169")      \
  X(fclose, "handle (0: all)", "1 when closed, else 0", "170")                                   \
  X(fread, "word address, count (units), handle", "1; 0 after an error", "125, 127, 170")             \
  X(fwrite, "word address, count (units), handle", "1; 0 after an error", "122, 124, 170")            \
  X(fseek, "handle, position (units), origin (0 start, 1 current, 2 end)", "0", "170")                \
  X(ftell, "handle", "position in units, rounded up", "170")                                          \
  X(filelength, "handle", "length in units, rounded up", "170")                                       \
  X(flush, "none", "0", "")                                                                           \
  X(get_dirinfo, "mask (e.g. \"*.dat\"), kind (6 files, 22 files and directories)",                   \
    "number of names (listed in dirinfo)", "")                                                      \
  X(get_fileinfo, "file name", "1 when found (details in fileinfo), else 0", "")                      \
  X(getdrive, "none", "none: accepted without effect", "")                                            \
  X(setdrive, "drive", "0 (no effect)", "")                                                           \
  X(chdir, "directory name", "1 on success, else 0", "")                                              \
  X(mkdir, "directory name", "0", "")                                                                 \
  X(remove, "file name or pattern", "0", "")                                                          \
  X(disk_free, "none", "none: accepted without effect", "")                                           \
  X(memory_free, "none", "0", "")                                                                     \
  X(ignore_error, "error number", "0", "168")                                                         \
  X(save_pcx, "file, graph, file name", "1; 0 after an error", "100, 123, 124, " ZOX_GRAPHIC_ERRORS)  \
  X(sin, "angle", "sine in thousandths", "")                                                          \
  X(cos, "angle", "cosine in thousandths", "")                                                        \
  X(tan, "angle", "tangent in thousandths", "")                                                       \
  X(asin, "ratio in thousandths (-1000..1000)", "angle; 0 after an error", "171")                     \
  X(acos, "ratio in thousandths (-1000..1000)", "angle; 0 after an error", "171")                     \
  X(atan, "ratio in thousandths", "angle", "")                                                        \
  X(atan2, "y, x", "angle of the vector (x, y)", "")                                                  \
  X(draw, "type (1 line, 2 rectangle, 3 filled rectangle, 4 ellipse, 5 filled ellipse), colour, opacity 0..15, region, x0, y0, x1, y1", \
    "drawing number; 0 after an error or with every drawing in use", "108, 154, 173, 174")            \
  X(delete_draw, "drawing number (-1: all)", "first argument; 0 after an error", "175")          \
  X(move_draw, "drawing number, colour, opacity, x0, y0, x1, y1", "0", "154, 174, 175")               \
  X(save_map, "file, graph, file name", "1; 0 after an error", "100, 123, 124, " ZOX_GRAPHIC_ERRORS)  \
  X(write_in_map, "font, string, alignment 0..8", "graphic code 1000..1999 of file 0 holding the text", \
    "100, 116, 117, 253")                                                                           \
  X(calculate, "expression string", "its value truncated to an integer; 0 on any error", "")          \
  X(itoa, "number", "a scratch string holding it in decimal", "")                                     \
  X(change_channel, "channel, volume 0..511, panning 0..255 (0 left)", "first argument", "")          \
  X(malloc, "number of words", "word address of the block; 0 after an error", "100, 179, 181")       \
  X(free, "word address of a block", "1; 0 after an error", "180")                                    \
  X(encode, "word address, number of words, key string", "1; 0 after an error", "182")                \
  X(encode_file, "file name or pattern, key string", "1; 0 after an error", "100, 105, 127")          \
  X(decode_file, "file name or pattern, key string", "1; 0 after an error", "100, 105, 127")          \
  X(compress_file, "file name or pattern", "1; 0 after an error", "100, 105, 127")                    \
  X(uncompress_file, "file name or pattern", "1; 0 after an error", "100, 105, 127")                  \
  X(find_color, "red, green, blue (0..63)", "number of the nearest colour", "")                       \
  X(load_screen, "file name", "0 (the picture becomes the background)", "100, 143, 144, 200, 253")    \
  X(force_pal, "file name (0: none)", "1 when a palette was forced, else 0", "100, 102, 103, 200")
