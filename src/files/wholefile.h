// Whole-file reads and writes, and the one-file game layout, for the tools
// that prepare a game's files. A write never destroys the old file: the
// bytes go to a temporary file in the same directory, renamed over the
// target only once they are all on disk.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads the whole file; false with "PATH: <the system's reason>" in error.
bool read_whole_file(const std::string &path, std::vector<uint8_t> &out, std::string *error = nullptr);
// Replaces the file with `data`; false with the reason when it cannot be
// written completely (the old file is then untouched). A new file gets the
// usual permissions (0666, or 0777 when executable, less the umask); a
// replaced one keeps its own, plus the execute bits when asked.
bool write_whole_file(const std::string &path, const std::vector<uint8_t> &data, std::string *error = nullptr,
                      bool executable = false);

// Whether two paths name the same existing file, through links or another
// spelling of the path.
bool same_file(const std::string &a, const std::string &b);
// The refusal of an output that is one of the inputs ("OUT is also an
// input (IN): choose another output file"), or "" when it is none of them.
std::string output_is_input(const std::string &output, const std::vector<std::string> &inputs);

// A one-file game: the engine's file, the program file, an optional zip
// archive, then the trailer the loader looks for (program length, archive
// length, "QZ").
std::vector<uint8_t> append_game(const std::vector<uint8_t> &engine, const std::vector<uint8_t> &program,
                                 const std::vector<uint8_t> &zip);
