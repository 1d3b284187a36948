/*
 * Prints a readable listing of a loaded program file to a stream. One Disassembler walks the
 * sections in a fixed order: the file form, the header, any load warnings, then find_regions.
 * find_regions derives the data end, code start and code end from header words, and system_block,
 * data, template_block and code all depend on those values, so it must run before them. Every
 * image read goes through at(), which returns 0 outside the image, so a damaged header gives odd
 * output rather than out-of-range reads. Code is decoded one instruction at a time using the
 * opcode table sizes, except that init_private takes its length from its operand.
 */
#include "disassembler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ostream>
#include <string>

#include "names.h"
#include "vm/builtins.h"
#include "vm/mem.h"
#include "vm/opcodes.h"

namespace zoxasm {

namespace {

// Word address of image[0]; the header check below expects image_len to be (imem - 9) * 4 bytes.
constexpr int64_t IMAGE_BASE = 9;
constexpr int ZERO_RUN = 4;  // zero runs at least this long print as one line

// vsnprintf stops at the 256-byte buffer, so longer output is cut to 255 characters.
std::string format(const char *fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// Only ASCII 32..126 counts; data_word shows any other byte as '.'.
bool printable(uint8_t c) { return c >= 32 && c < 127; }

class Disassembler {
 public:
  Disassembler(const ProgramFile &f, std::ostream &out) : f_(f), out_(out) {}

  void run() {
    form();
    header();
    for (const std::string &w : f_.warnings) out_ << "warning: " << w << '\n';
    find_regions();
    system_block();
    data();
    template_block();
    code();
  }

 private:
  // ---- image access: every address is checked ----
  int64_t end() const { return IMAGE_BASE + (int64_t)f_.image.size(); }
  bool has(int64_t a) const { return a >= IMAGE_BASE && a < end(); }
  int32_t at(int64_t a) const { return has(a) ? f_.image[(size_t)(a - IMAGE_BASE)] : 0; }
  // b is a byte address: it reads word b / 4 and shifts by 8 * (b % 4), so byte 4a is the low byte
  // of word a.
  uint8_t byte(int64_t b) const { return (uint8_t)((uint32_t)at(b / 4) >> (8 * (b % 4))); }
  int32_t h(int i) const { return f_.header[i]; }

  // ---- sections ----
  void form() {
    if (f_.appended)
      out_ << format("appended program file: %zu bytes at byte %zu, zip %zu bytes\n", f_.length, f_.offset,
                     f_.zip_length);
    else
      out_ << format("program file: %zu bytes\n", f_.length);
    out_ << format("code byte 0x%02x (header at byte %d)\n", f_.code_byte, header_offset(f_.code_byte));
  }

  void header() {
    out_ << "\nheader\n";
    for (int i = 0; i < 10; i++)
      out_ << format("  %d %-13s %11d  0x%08x\n", i, header_word_names[i], h(i), (uint32_t)h(i));
    // With imem 2000, image_len must be (2000 - 9) * 4 = 7964; the 64-bit math keeps a large imem
    // from overflowing.
    if ((int64_t)h(HDR_IMAGE_LEN) != ((int64_t)h(HDR_IMEM) - IMAGE_BASE) * 4)
      out_ << "warning: image_len is not (imem - 9) * 4\n";
  }

  // Data runs from the globals to the template, code from the template's
  // end (or, with a nonsensical template, from start_ip) to imem.
  void find_regions() {
    int64_t iloc = h(HDR_ILOC), pub = h(HDR_ILOC_PUB_LEN);
    // The template is usable only if it starts inside the data area, has a non-negative length and
    // ends inside the image.
    template_ok_ = iloc >= W_FIRST_GLOBAL && pub >= 0 && iloc + pub <= end();
    // Without a usable template, data ends at start_ip, clamped into W_FIRST_GLOBAL..end().
    data_end_ = template_ok_ ? iloc : std::min<int64_t>(std::max<int64_t>(h(HDR_START_IP), W_FIRST_GLOBAL), end());
    code_start_ = template_ok_ ? iloc + pub : h(HDR_START_IP);
    code_end_ = std::min<int64_t>(h(HDR_IMEM), end());
    // If imem lies before the code start, for example a zero imem in a damaged header, the code
    // listing runs to the end of the image instead.
    if (code_end_ < code_start_) code_end_ = end();
  }

  void system_block() {
    out_ << "\nsystem block (words 9..1596 that are not zero)\n";
    // The loop also stops early when the image is shorter than the system block.
    for (int64_t a = IMAGE_BASE; a < W_FIRST_GLOBAL && has(a); a++)
      if (at(a) != 0) data_word(a);
  }

  void data() {
    out_ << format("\ndata %d..%lld\n", W_FIRST_GLOBAL, (long long)data_end_ - 1);
    for (int64_t a = W_FIRST_GLOBAL; a < data_end_; a++) {
      // The run is counted only up to data_end_, so a zero run never reaches into the template.
      int64_t run = zero_run(a, data_end_);
      if (run >= ZERO_RUN) {
        out_ << format("  %8lld  %lld zero words (to %lld)\n", (long long)a, (long long)run, (long long)(a + run - 1));
        // Skips run - 1 words because the loop's a++ adds the last one.
        a += run - 1;
      } else {
        data_word(a);
      }
    }
  }

  int64_t zero_run(int64_t a, int64_t limit) const {
    int64_t n = 0;
    while (a + n < limit && at(a + n) == 0) n++;
    return n;
  }

  void data_word(int64_t a) {
    uint32_t w = (uint32_t)at(a);
    std::string chars;
    for (int i = 0; i < 4; i++) chars += printable(byte(4 * a + i)) ? (char)byte(4 * a + i) : '.';
    std::string note;
    // Words that match STRING_MARKER under STRING_MARKER_MASK get a note that gives their low 20
    // bits as the size.
    if ((w & STRING_MARKER_MASK) == STRING_MARKER) note = format("  ; string marker, size %u", w & 0xfffff);
    out_ << format("  %8lld  0x%08x %11d  |%s|%s\n", (long long)a, w, (int32_t)w, chars.c_str(), note.c_str());
  }

  void template_block() {
    if (!template_ok_) {
      out_ << "\ntemplate: iloc/iloc_pub_len lie outside the image\n";
      return;
    }
    int64_t iloc = h(HDR_ILOC);
    out_ << format("\ntemplate %lld..%lld (%d words; words not listed are 0)\n", (long long)iloc,
                   (long long)code_start_ - 1, h(HDR_ILOC_PUB_LEN));
    // Covers iloc..code_start_ - 1, which is iloc_pub_len words, and leaves out zero words as the
    // heading says.
    for (int64_t off = 0; iloc + off < code_start_; off++) {
      if (at(iloc + off) == 0) continue;
      // Offsets that have no runtime name print an empty name column.
      const char *name = runtime_local_name((int)off);
      out_ << format("  %8lld  +%-4lld %-12s %d\n", (long long)(iloc + off), (long long)off, name ? name : "",
                     at(iloc + off));
    }
  }

  void code() {
    out_ << format("\ncode %lld..%lld (start_ip %d)\n", (long long)code_start_, (long long)code_end_ - 1,
                   h(HDR_START_IP));
    // A start_ip outside the image leaves no code to decode.
    if (!has(code_start_)) {
      out_ << "  (no code inside the image)\n";
      return;
    }
    // Steps by each instruction's returned size; operand reads are cut at code_end_, so the walk
    // stops there.
    for (int64_t a = code_start_; a < code_end_;) a += instruction(a);
  }

  // Prints the instruction at `a`; returns its size in words.
  int64_t instruction(int64_t a) {
    uint32_t w = (uint32_t)at(a);
    // The opcode is the low byte; any upper bits that are set show up in the raw-word note further
    // down.
    int op = (int)(w & 0xff);
    // Bytes past the table print as "nop" with size 1 and also get the raw-word note.
    const char *name = op < NUM_OPCODES ? opcode_info[op].name : "nop";
    int size = op < NUM_OPCODES ? opcode_info[op].size : 1;
    std::string operands, note;
    if (op == op_proc_type) out_ << '\n';
    // A table size of 0 marks init_private's variable length.
    if (size == 0) {
      size = init_private(a, operands, note);
    } else {
      for (int i = 1; i < size; i++) {
        // Operand words at or past code_end_ are not read; the instruction shrinks to the words
        // that fit.
        if (a + i >= code_end_) {
          note += " ; truncated";
          size = i;
          break;
        }
        operands += format("%s%d", i > 1 ? ", " : "", at(a + i));
      }
      // Only instructions with exactly one operand get annotated.
      if (size == 2) note += annotate(op, a, at(a + 1));
    }
    if (op >= NUM_OPCODES || (w >> 8) != 0) note += format(" ; word 0x%08x", w);
    if (operands.empty())
      out_ << format("  %8lld  %s", (long long)a, name) << note << '\n';
    else
      out_ << format("  %8lld  %-15s ", (long long)a, name) << operands << note << '\n';
    return size;
  }

  // init_private's operand is the address after its data words.
  int init_private(int64_t a, std::string &operands, std::string &note) {
    if (a + 1 >= code_end_) {
      note = " ; truncated";
      return 1;
    }
    // The operand is the address after the data words. Example: at a = 3000 with operand 3005, the
    // data words are 3002..3004, so n = 3.
    int64_t next = at(a + 1), n = next - a - 2;
    // A negative count or an end past the code is printed as a two-word instruction, and the walk
    // resumes right after its operand.
    if (n < 0 || next > code_end_) {
      operands = format("%d", at(a + 1));
      note = " ; bad end address";
      return 2;
    }
    for (int64_t i = 0; i < n; i++) operands += format("%s%d", i ? ", " : "", at(a + 2 + i));
    note = format(" ; %lld word%s, continues at %lld", (long long)n, n == 1 ? "" : "s", (long long)next);
    return (int)(n + 2);
  }

  std::string annotate(int op, int64_t a, int32_t v) {
    switch (op) {
      case op_proc_type:
        // The word after the operand decides the label: 0 means a function entry, anything else a
        // process entry.
        return at(a + 2) == 0 ? " ; function entry" : " ; process entry";
      case op_builtin:
      case op_builtin_drop:
        // The index is range-checked before fname is read.
        return v >= 0 && v < NUM_BUILTINS ? std::string(" ; ") + fname[v] : " ; unknown built-in";
      case op_push_local:
      case op_push_local_addr:
      case op_param_to_local:
        if (const char *n = runtime_local_name(v)) return std::string(" ; ") + n;
        return "";
      case op_push:
        // A push operand may be the address of text; text_at quotes it only if it looks like one.
        return text_at(v);
    }
    return "";
  }

  // A short printable NUL-terminated text in the data area, quoted.
  std::string text_at(int64_t a) {
    // Only addresses inside the data area are tried.
    if (a < W_FIRST_GLOBAL || a >= data_end_) return "";
    std::string s;
    // At most 40 characters are quoted. A longer text, any unprintable byte before the NUL, or no
    // NUL before data_end_ gives no note.
    for (int64_t b = 4 * a; b < 4 * data_end_ && s.size() <= 40; b++) {
      uint8_t c = byte(b);
      if (c == 0) return s.empty() ? "" : " ; \"" + s + "\"";
      if (!printable(c)) return "";
      s += (char)c;
    }
    return "";
  }

  const ProgramFile &f_;
  std::ostream &out_;
  // template_ok_ and the three bounds below are set by find_regions and read by every later
  // section.
  bool template_ok_ = false;
  int64_t data_end_ = 0, code_start_ = 0, code_end_ = 0;
};

}  // namespace

// Each call builds a new Disassembler, so no state carries over between files.
void disassemble(const ProgramFile &file, std::ostream &out) { Disassembler(file, out).run(); }

}  // namespace zoxasm
