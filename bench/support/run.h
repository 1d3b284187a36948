// Shared by the benchmarks: assembling programs and running them in-process
// with the engine's exit turned into a return.
#pragma once
#include <string>

// Assembles source text (or a source file) into /tmp; exits on failure.
std::string bench_assemble(const std::string &name, const std::string &source);
std::string bench_assemble_file(const std::string &source_path, const std::string &name);
// Loads a program and initialises the engine (headless, fast mode).
void bench_load(const std::string &program);
// Runs frames until the program ends; returns the wall-clock seconds.
double bench_run_frames();
// Standard output of a shell command.
std::string run_capture(const std::string &command);
