// Runs a whole program inside the test process: the engine's single exit
// path is intercepted, so the run can be repeated and its memory inspected
// afterwards (mem stays mapped until the next run).
#pragma once
#include <string>
#include <vector>

struct InProcessResult {
  int status = -1;
  std::string out;  // what the engine printed on standard output
};

// Called with true just before the engine starts and with false as soon as
// it has ended, around the engine alone (not the output capture); null: none.
extern void (*in_process_bracket)(bool engine_running);

InProcessResult run_in_process(const std::string &program, const std::vector<std::string> &args = {});
// Assembles `source` into a temporary directory and runs it in-process.
InProcessResult run_source_in_process(const std::string &source,
                                      const std::vector<std::string> &args = {});
