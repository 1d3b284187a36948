// Names of the 166 built-in functions, indexed by code. Used in error lines
// and by the assembler and disassembler.
#include "vm/builtins.h"

#include <cstring>

const char *const fname[NUM_BUILTINS] = {
    "signal", "key", "load_pal", "load_fpg", "start_scroll", "stop_scroll", "out_region",
    "graphic_info", "collision", "get_id",
    // 10
    "get_distx", "get_disty", "get_angle", "get_dist", "fade", "load_fnt", "write", "write_int",
    "delete_text", "move_text",
    // 20
    "unload_fpg", "rand", "define_region", "xput", "put", "put_screen", "map_xput", "map_put",
    "put_pixel", "get_pixel",
    // 30
    "map_put_pixel", "map_get_pixel", "get_point", "clear_screen", "save", "load", "set_mode",
    "load_pcm/wav", "unload_pcm/wav", "sound",
    // 40
    "stop_sound", "change_sound", "set_fps", "start_fli", "frame_fli", "end_fli", "reset_fli",
    "system", "refresh_scroll", "fget_dist",
    // 50
    "fget_angle", "play_cd", "stop_cd", "is_playing_cd", "start_mode7", "stop_mode7", "advance",
    "abs", "fade_on", "fade_off",
    // 60
    "rand_seed", "sqrt", "pow", "map_block_copy", "move_scroll", "near_angle", "let_me_alone",
    "exit", "roll_palette", "get_real_point",
    // 70
    "get_joy_button", "get_joy_position", "convert_palette", "load_map/pcx", "reset_sound",
    "unload_map/pcx", "unload_fnt", "set_volume", "set_color", "net_join_game",
    // 80
    "net_get_games", "stop_mode8", "x_advance", "char", "path_find", "path_line", "path_free",
    "new_map", "load_wld", "start_mode8",
    // 90
    "go_to_flag", "set_sector_height", "get_sector_height", "set_point_m8", "get_point_m8",
    "set_fog", "set_sector_texture", "get_sector_texture", "set_wall_texture",
    "get_wall_texture",
    // 100
    "set_env_color", "strcpy", "strcat", "strlen", "strcmp", "strchr", "strstr", "strset",
    "strupr", "strlwr",
    // 110
    "strdel", "screen_copy", "sort", "load_song", "unload_song", "song", "stop_song",
    "set_song_pos", "get_song_pos", "get_song_line",
    // 120
    "is_playing_sound", "is_playing_song", "fopen", "fclose", "fread", "fwrite", "fseek",
    "ftell", "filelength", "flush",
    // 130
    "get_dirinfo", "get_fileinfo", "getdrive", "setdrive", "chdir", "mkdir", "remove",
    "disk_free", "memory_free", "ignore_error",
    // 140
    "save_pcx", "sin", "cos", "tan", "asin", "acos", "atan", "atan2", "draw", "delete_draw",
    // 150
    "move_draw", "save_map", "write_in_map", "calculate", "itoa", "change_channel", "malloc",
    "free", "encode", "encode_file",
    // 160
    "decode_file", "compress_file", "uncompress_file", "find_color", "load_screen",
    "force_pal",
};

int builtin_by_name(const char *name) {
  for (int i = 0; i < NUM_BUILTINS; i++) {
    if (strcmp(fname[i], name) == 0) return i;
    // A double name answers to either half ("load_map/pcx": load_map, load_pcx).
    const char *slash = strchr(fname[i], '/');
    if (!slash) continue;
    size_t stem = strcspn(fname[i], "_") + 1;  // "load_"
    size_t first = (size_t)(slash - fname[i]);
    if (strlen(name) == first && strncmp(name, fname[i], first) == 0) return i;
    if (strncmp(name, fname[i], stem) == 0 && strcmp(name + stem, slash + 1) == 0) return i;
  }
  return -1;
}
