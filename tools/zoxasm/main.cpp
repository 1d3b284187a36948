// zoxasm: assembles a .zasm source into a program file (optionally appended
// to the engine as a one-file game), or lists an existing program file.
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "assembler.h"
#include "diagnostics.h"
#include "disassembler.h"
#include "listing.h"
#include "parser.h"
#include "files/cli.h"
#include "files/wholefile.h"
#include "program_file.h"
#include "vm/builtins.h"
#include "vm/opcodes.h"

using namespace zoxasm;

namespace {

// The text printed by --help; error messages point to it instead of repeating it.
const char USAGE[] =
    "usage: zoxasm SOURCE.zasm -o OUT [--attach ENGINE [--zip ZIP]] [--listing]\n"
    "       zoxasm -d FILE\n"
    "       zoxasm --list-opcodes | --list-builtins\n"
    "  -o OUT           write the program file to OUT\n"
    "  --attach ENGINE  write OUT as a copy of ENGINE with the program (and zip) appended\n"
    "  --zip ZIP        with --attach: append this zip archive after the program\n"
    "  --listing        print the layout and the address of every name\n"
    "  -d FILE          list a program file or a game with an appended program\n"
    "  --list-opcodes   print every mnemonic: code, name, operands\n"
    "  --list-builtins  print every built-in: code, name, arguments\n"
    "  --help, --version\n";

// An empty string means the option was not given; disassemble holds the file named by -d.
struct Options {
  std::string source, output, engine, zip, disassemble;
  bool listing = false;
};

// Exit status 2 means a command-line error, while file_error's 1 covers file and assembly
// failures.
int usage_error(const std::string &message) {
  std::cerr << "zoxasm: " << message << "\n(zoxasm --help shows the usage)\n";
  return 2;
}

int file_error(const std::string &message) {
  std::cerr << "zoxasm: error: " << message << '\n';
  return 1;
}

// The tables the assembler knows, one entry a line: code, name, and the
// operands (the words after the opcode; "any" for init_private) or the
// arguments a built-in takes from the stack.
void list_opcodes(std::ostream &out) {
  // A table size counts the opcode word, so the operand count is size - 1; size 0 is printed as
  // "any".
  for (int i = 0; i < NUM_OPCODES; i++) {
    int size = opcode_info[i].size;
    out << i << ' ' << opcode_info[i].name << ' ' << (size == 0 ? std::string("any") : std::to_string(size - 1))
        << '\n';
  }
}

void list_builtins(std::ostream &out) {
  for (int i = 0; i < NUM_BUILTINS; i++) out << i << ' ' << fname[i] << ' ' << builtin_info[i].args << '\n';
}

// Returns an exit status when the command line is wrong or asks for help.
int parse_args(int argc, char **argv, Options &o) {
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    // Consumes the next argument as the option's value; returns false when the option is the last
    // argument.
    auto value = [&](std::string &into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    // Help, version and the two tables exit at once with 0. Arguments are read in order, so in "-o
    // --help" the -o takes "--help" as its file name.
    if (a == "-h" || a == "--help") {
      std::cout << USAGE;
      return 0;
    } else if (a == "--version") {
      std::cout << "zoxasm " << ZOX_RELEASE << '\n';
      return 0;
    } else if (a == "--list-opcodes") {
      list_opcodes(std::cout);
      return 0;
    } else if (a == "--list-builtins") {
      list_builtins(std::cout);
      return 0;
    } else if (a == "-o") {
      if (!value(o.output)) return usage_error("-o needs a file name");
    } else if (a == "--attach") {
      if (!value(o.engine)) return usage_error("--attach needs the engine's file name");
    } else if (a == "--zip") {
      if (!value(o.zip)) return usage_error("--zip needs a file name");
    } else if (a == "-d") {
      if (!value(o.disassemble)) return usage_error("-d needs a file name");
    } else if (a == "--listing") {
      o.listing = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return usage_error("unknown option " + a);
    } else if (o.source.empty()) {
      o.source = a;
    } else {
      return usage_error("more than one source file");
    }
  }
  if (!o.disassemble.empty()) {
    if (!o.source.empty() || !o.output.empty()) return usage_error("-d takes no source or output");
    // -1 means "carry on"; main exits at once with any status of 0 or more.
    return -1;
  }
  if (o.source.empty()) return usage_error("no source file");
  if (o.output.empty()) return usage_error("no output file: give -o OUT");
  // --attach without --zip is allowed, and then no zip is appended.
  if (!o.zip.empty() && o.engine.empty()) return usage_error("--zip goes with --attach");
  return -1;
}

int run_disassembler(const std::string &path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!read_whole_file(path, bytes, &error)) return file_error(error);
  ProgramFile file;
  if (!read_program_file(bytes, file, error)) return file_error(path + ": " + error);
  disassemble(file, std::cout);
  return 0;
}

int run_assembler(const Options &o) {
  std::vector<uint8_t> text, engine, zip;
  // A non-empty message from output_is_input stops the run before any input is read.
  std::string error = output_is_input(o.output, {o.source, o.engine, o.zip});
  if (!error.empty()) return file_error(error);
  if (!read_whole_file(o.source, text, &error)) return file_error(error);
  if (!o.engine.empty() && !read_whole_file(o.engine, engine, &error)) return file_error(error);
  if (!o.zip.empty() && !read_whole_file(o.zip, zip, &error)) return file_error(error);

  Diagnostics diag(o.source);
  Source src;
  SymbolTable syms;
  Assembly assembly;
  parse(std::string(text.begin(), text.end()), src, syms, diag);
  assemble(src, syms, diag, assembly);  // also after parse errors: one run reports them all
  // Nothing is written when any error was recorded during parsing or assembly.
  if (diag.failed()) {
    diag.print(std::cerr);
    return 1;
  }
  std::vector<uint8_t> program = build_program_file(assembly);
  bool attached = !o.engine.empty();
  // The engine and zip bytes are read only when their options were given, so append_game gets an
  // empty zip when no --zip was given.
  if (attached) program = append_game(engine, program, zip);
  // The last argument marks the output executable only when it holds the attached engine.
  if (!write_whole_file(o.output, program, &error, attached)) return file_error(error);
  // The listing is printed only after the output file was written successfully.
  if (o.listing) print_listing(assembly, syms, std::cout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  Options o;
  int status = parse_args(argc, argv, o);
  if (status >= 0) return status;
  // parse_args has already checked that -d comes without a source or output, so the choice of mode
  // is unambiguous here.
  return o.disassemble.empty() ? run_assembler(o) : run_disassembler(o.disassemble);
}
