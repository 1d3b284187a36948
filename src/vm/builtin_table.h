// The built-ins, drawn once: every consumer (dispatcher, registration check,
// assembler, disassembler, reference page, tests) expands ZOX_BUILTINS so
// codes, names and argument counts cannot drift apart.
//
// Columns: code, identifier (bi_<identifier> is the code's enum name),
// printed name (both names joined by a slash for a double), arguments (words
// the built-in takes from the stack; the dispatcher checks they are there),
// owner (the subsystem that registers the handler), state:
//   built   the owner registers a handler at start-up
//   absent  not built yet: calling it stops the run with a clear line
//   none    accepted without effect: the stack is left exactly as it was
// Adding a built-in: write its handler in the owner's subsystem, add
// {bi_<identifier>, handler} to that subsystem's registration array and
// turn the row's state from absent to built.
#pragma once

// Each consumer defines a six-parameter macro, passes it as X, expands the list and undefines it,
// so every row is seen by every consumer in the same order. The identifier, owner and state
// columns are bare tokens that get pasted onto bi_, own_ and bs_, so they must form valid names
// and must match an existing BuiltinOwner or BuiltinState enumerator. For example, row 73 becomes
// bi_load_map = 73 in the enum, "load_map/pcx" in fname, and {"load_map/pcx", 1, own_files,
// bs_built} in builtin_info. Rows marked none all take 0 arguments here.
#define ZOX_BUILTINS(X)                                       \
  X(0, signal, "signal", 2, vm, built)                        \
  X(1, key, "key", 1, input, built)                           \
  X(2, load_pal, "load_pal", 1, display, built)               \
  X(3, load_fpg, "load_fpg", 1, files, built)                 \
  X(4, start_scroll, "start_scroll", 6, render, built)        \
  X(5, stop_scroll, "stop_scroll", 1, render, built)          \
  X(6, out_region, "out_region", 2, render, built)            \
  X(7, graphic_info, "graphic_info", 3, render, built)       \
  X(8, collision, "collision", 1, render, built)             \
  X(9, get_id, "get_id", 1, vm, built)                        \
  X(10, get_distx, "get_distx", 2, services, built)           \
  X(11, get_disty, "get_disty", 2, services, built)           \
  X(12, get_angle, "get_angle", 1, services, built)           \
  X(13, get_dist, "get_dist", 1, services, built)             \
  X(14, fade, "fade", 4, display, built)                      \
  X(15, load_fnt, "load_fnt", 1, display, built)              \
  X(16, write, "write", 5, display, built)                    \
  X(17, write_int, "write_int", 5, display, built)            \
  X(18, delete_text, "delete_text", 1, display, built)        \
  X(19, move_text, "move_text", 3, display, built)            \
  X(20, unload_fpg, "unload_fpg", 1, files, built)            \
  X(21, rand, "rand", 2, services, built)                     \
  X(22, define_region, "define_region", 5, render, built)    \
  X(23, xput, "xput", 8, render, built)                      \
  X(24, put, "put", 4, render, built)                        \
  X(25, put_screen, "put_screen", 2, render, built)          \
  X(26, map_xput, "map_xput", 8, render, built)              \
  X(27, map_put, "map_put", 5, render, built)                \
  X(28, put_pixel, "put_pixel", 3, render, built)            \
  X(29, get_pixel, "get_pixel", 2, render, built)            \
  X(30, map_put_pixel, "map_put_pixel", 5, render, built)    \
  X(31, map_get_pixel, "map_get_pixel", 4, render, built)    \
  X(32, get_point, "get_point", 5, render, built)            \
  X(33, clear_screen, "clear_screen", 0, render, built)      \
  X(34, save, "save", 3, files, built)                        \
  X(35, load, "load", 2, files, built)                        \
  X(36, set_mode, "set_mode", 1, display, built)              \
  X(37, load_pcm, "load_pcm/wav", 2, sound, built)           \
  X(38, unload_pcm, "unload_pcm/wav", 1, sound, built)       \
  X(39, sound, "sound", 3, sound, built)                     \
  X(40, stop_sound, "stop_sound", 1, sound, built)           \
  X(41, change_sound, "change_sound", 3, sound, built)       \
  X(42, set_fps, "set_fps", 2, vm, built)                     \
  X(43, start_fli, "start_fli", 3, sound, built)              \
  X(44, frame_fli, "frame_fli", 0, sound, built)              \
  X(45, end_fli, "end_fli", 0, sound, built)                  \
  X(46, reset_fli, "reset_fli", 0, sound, built)              \
  X(47, system, "system", 1, vm, built)                       \
  X(48, refresh_scroll, "refresh_scroll", 1, render, built)   \
  X(49, fget_dist, "fget_dist", 4, services, built)           \
  X(50, fget_angle, "fget_angle", 4, services, built)         \
  X(51, play_cd, "play_cd", 2, sound, built)                  \
  X(52, stop_cd, "stop_cd", 0, sound, built)                  \
  X(53, is_playing_cd, "is_playing_cd", 0, sound, built)      \
  X(54, start_mode7, "start_mode7", 6, render, built)         \
  X(55, stop_mode7, "stop_mode7", 1, render, built)           \
  X(56, advance, "advance", 1, services, built)               \
  X(57, abs, "abs", 1, vm, built)                             \
  X(58, fade_on, "fade_on", 0, display, built)                \
  X(59, fade_off, "fade_off", 0, display, built)              \
  X(60, rand_seed, "rand_seed", 1, services, built)           \
  X(61, sqrt, "sqrt", 1, services, built)                     \
  X(62, pow, "pow", 2, services, built)                       \
  X(63, map_block_copy, "map_block_copy", 9, render, built)  \
  X(64, move_scroll, "move_scroll", 1, render, built)         \
  X(65, near_angle, "near_angle", 3, services, built)         \
  X(66, let_me_alone, "let_me_alone", 0, vm, built)           \
  X(67, exit, "exit", 2, vm, built)                           \
  X(68, roll_palette, "roll_palette", 3, display, built)      \
  X(69, get_real_point, "get_real_point", 3, render, built)  \
  X(70, get_joy_button, "get_joy_button", 1, input, built)    \
  X(71, get_joy_position, "get_joy_position", 1, input, built) \
  X(72, convert_palette, "convert_palette", 3, display, built) \
  X(73, load_map, "load_map/pcx", 1, files, built)            \
  X(74, reset_sound, "reset_sound", 0, sound, built)         \
  X(75, unload_map, "unload_map/pcx", 1, files, built)        \
  X(76, unload_fnt, "unload_fnt", 1, display, built)          \
  X(77, set_volume, "set_volume", 0, sound, built)           \
  X(78, set_color, "set_color", 4, display, built)            \
  X(79, net_join_game, "net_join_game", 0, vm, none)          \
  X(80, net_get_games, "net_get_games", 0, vm, none)          \
  X(81, stop_mode8, "stop_mode8", 0, vm, none)                \
  X(82, x_advance, "x_advance", 2, services, built)           \
  X(83, char, "char", 1, vm, built)                           \
  X(84, path_find, "path_find", 8, services, built)           \
  X(85, path_line, "path_line", 5, services, built)           \
  X(86, path_free, "path_free", 5, services, built)           \
  X(87, new_map, "new_map", 5, files, built)                  \
  X(88, load_wld, "load_wld", 0, vm, none)                    \
  X(89, start_mode8, "start_mode8", 0, vm, none)              \
  X(90, go_to_flag, "go_to_flag", 0, vm, none)                \
  X(91, set_sector_height, "set_sector_height", 0, vm, none)  \
  X(92, get_sector_height, "get_sector_height", 0, vm, none)  \
  X(93, set_point_m8, "set_point_m8", 0, vm, none)            \
  X(94, get_point_m8, "get_point_m8", 0, vm, none)            \
  X(95, set_fog, "set_fog", 0, vm, none)                      \
  X(96, set_sector_texture, "set_sector_texture", 0, vm, none) \
  X(97, get_sector_texture, "get_sector_texture", 0, vm, none) \
  X(98, set_wall_texture, "set_wall_texture", 0, vm, none)    \
  X(99, get_wall_texture, "get_wall_texture", 0, vm, none)    \
  X(100, set_env_color, "set_env_color", 0, vm, none)         \
  X(101, strcpy, "strcpy", 2, vm, built)                      \
  X(102, strcat, "strcat", 2, vm, built)                      \
  X(103, strlen, "strlen", 1, vm, built)                      \
  X(104, strcmp, "strcmp", 2, vm, built)                      \
  X(105, strchr, "strchr", 2, vm, built)                      \
  X(106, strstr, "strstr", 2, vm, built)                      \
  X(107, strset, "strset", 2, vm, built)                      \
  X(108, strupr, "strupr", 1, vm, built)                      \
  X(109, strlwr, "strlwr", 1, vm, built)                      \
  X(110, strdel, "strdel", 3, vm, built)                      \
  X(111, screen_copy, "screen_copy", 7, render, built)       \
  X(112, sort, "sort", 6, vm, built)                          \
  X(113, load_song, "load_song", 2, sound, built)            \
  X(114, unload_song, "unload_song", 1, sound, built)        \
  X(115, song, "song", 1, sound, built)                      \
  X(116, stop_song, "stop_song", 0, sound, built)            \
  X(117, set_song_pos, "set_song_pos", 1, sound, built)      \
  X(118, get_song_pos, "get_song_pos", 0, sound, built)      \
  X(119, get_song_line, "get_song_line", 0, sound, built)    \
  X(120, is_playing_sound, "is_playing_sound", 1, sound, built) \
  X(121, is_playing_song, "is_playing_song", 0, sound, built) \
  X(122, fopen, "fopen", 2, files, built)                     \
  X(123, fclose, "fclose", 1, files, built)                   \
  X(124, fread, "fread", 3, files, built)                     \
  X(125, fwrite, "fwrite", 3, files, built)                   \
  X(126, fseek, "fseek", 3, files, built)                     \
  X(127, ftell, "ftell", 1, files, built)                     \
  X(128, filelength, "filelength", 1, files, built)           \
  X(129, flush, "flush", 0, vm, built)                        \
  X(130, get_dirinfo, "get_dirinfo", 2, files, built)         \
  X(131, get_fileinfo, "get_fileinfo", 1, files, built)       \
  X(132, getdrive, "getdrive", 0, vm, none)                   \
  X(133, setdrive, "setdrive", 1, vm, built)                  \
  X(134, chdir, "chdir", 1, files, built)                     \
  X(135, mkdir, "mkdir", 1, files, built)                     \
  X(136, remove, "remove", 1, files, built)                   \
  X(137, disk_free, "disk_free", 0, vm, none)                 \
  X(138, memory_free, "memory_free", 0, vm, built)            \
  X(139, ignore_error, "ignore_error", 1, vm, built)          \
  X(140, save_pcx, "save_pcx", 3, files, built)               \
  X(141, sin, "sin", 1, services, built)                      \
  X(142, cos, "cos", 1, services, built)                      \
  X(143, tan, "tan", 1, services, built)                      \
  X(144, asin, "asin", 1, services, built)                    \
  X(145, acos, "acos", 1, services, built)                    \
  X(146, atan, "atan", 1, services, built)                    \
  X(147, atan2, "atan2", 2, services, built)                  \
  X(148, draw, "draw", 8, render, built)                     \
  X(149, delete_draw, "delete_draw", 1, render, built)       \
  X(150, move_draw, "move_draw", 7, render, built)           \
  X(151, save_map, "save_map", 3, files, built)               \
  X(152, write_in_map, "write_in_map", 3, display, built)     \
  X(153, calculate, "calculate", 1, vm, built)                \
  X(154, itoa, "itoa", 1, vm, built)                          \
  X(155, change_channel, "change_channel", 3, sound, built)  \
  X(156, malloc, "malloc", 1, vm, built)                      \
  X(157, free, "free", 1, vm, built)                          \
  X(158, encode, "encode", 3, vm, built)                      \
  X(159, encode_file, "encode_file", 2, files, built)         \
  X(160, decode_file, "decode_file", 2, files, built)         \
  X(161, compress_file, "compress_file", 1, files, built)     \
  X(162, uncompress_file, "uncompress_file", 1, files, built) \
  X(163, find_color, "find_color", 3, display, built)         \
  X(164, load_screen, "load_screen", 1, files, built)         \
  X(165, force_pal, "force_pal", 1, display, built)

// Codes by name: bi_load_fpg, bi_exit... (the first name of a double).
enum Builtin : int {
// Each row becomes bi_<identifier> = code with its value given explicitly, so an enum value always
// equals its table code and never depends on where the row sits. The enum alone would accept two
// rows with the same code; the order check at the end of this header rejects that. Names such as
// bi_char, bi_exit or bi_abs are legal only because the identifier is always pasted onto the bi_
// prefix.
#define ZOX_BI_ENUM(code, ident, name, args, owner, state) bi_##ident = code,
  // A double row contributes only its identifier column, so load_pcm/wav is reachable in code only
  // as bi_load_pcm.
  ZOX_BUILTINS(ZOX_BI_ENUM)
#undef ZOX_BI_ENUM
};

// This count is written by hand rather than counted from the rows. It sizes builtin_info, fname
// and builtin_table. Adding a row means raising it, or the count check below fails. If there were
// too few rows, builtin_info would quietly be filled with zeroed entries, which is why the row
// count is checked separately.
constexpr int NUM_BUILTINS = 166;

// The subsystems that own built-ins.
enum BuiltinOwner { own_vm, own_render, own_display, own_files, own_sound, own_input, own_services };

// The bs_ prefix plus the state column selects one of these values. bs_built is 0, so a
// zero-filled BuiltinInfo would read as a built vm row. The checks at the end of this header keep
// any such row from existing.
enum BuiltinState {
  bs_built,   // registered by its owner at start-up
  bs_absent,  // not built yet
  bs_none,    // accepted without effect
};

// The code is not stored in a row: it is the row's index in builtin_info. The identifier column is
// dropped, so the printed name is the only text kept here.
struct BuiltinInfo {
  const char *name;    // printed name ("load_map/pcx" for a double)
  int args;            // words taken from the stack
  BuiltinOwner owner;  // who registers the handler
  BuiltinState state;
};

// Indexed by code 0..165.
inline constexpr BuiltinInfo builtin_info[NUM_BUILTINS] = {
#define ZOX_BI_INFO(code, ident, name, args, owner, state) {name, args, own_##owner, bs_##state},
    ZOX_BUILTINS(ZOX_BI_INFO)
#undef ZOX_BI_INFO
};

// The table lists every code once, in order, so builtin_info[code] is the
// row of that code.
inline constexpr int builtin_codes[] = {
#define ZOX_BI_CODE(code, ident, name, args, owner, state) code,
    ZOX_BUILTINS(ZOX_BI_CODE)
#undef ZOX_BI_CODE
};
// The function runs at compile time through the static_assert below and returns false at the first
// position whose code differs from its index. For example, if rows 73 and 74 were swapped,
// builtin_codes[73] would be 74, the function would return false and compilation would stop. The
// count check makes the array exactly NUM_BUILTINS long, so a match at every index proves each
// code 0..165 appears once: no duplicate and no gap.
constexpr bool builtin_table_in_order() {
  // With too few rows this loop would read past the end of builtin_codes. That is not allowed in a
  // constant expression, so compilation fails either way. The count assertion comes first and
  // gives the clearer message.
  for (int i = 0; i < NUM_BUILTINS; i++)
    if (builtin_codes[i] != i) return false;
  // Reached only when every one of the NUM_BUILTINS positions held its own code.
  return true;
}
// builtin_codes is declared without a size, so its length is the number of rows actually expanded.
// Comparing that length with the hand-written NUM_BUILTINS catches a row added or removed without
// updating the constant. For example, a 167th row would make the length 167 and stop the build
// here; the too-long initializer of builtin_info would also be rejected.
static_assert(sizeof(builtin_codes) / sizeof(builtin_codes[0]) == NUM_BUILTINS, "built-in table incomplete");
// Together with the count check, this guarantees that the code, the position in the table, the bi_
// enum value and the index into builtin_info, fname and builtin_table all agree. Lookups by code
// can therefore index those arrays directly, with no search.
static_assert(builtin_table_in_order(), "built-in table out of order");
