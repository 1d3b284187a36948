/*
 * Turns a parsed Source into a memory image, a header and the values of its symbols. lay_out runs
 * first and alone gives every data item, literal, local, private and code item its address,
 * storing each in the symbol table. Only then is the image sized, and it is filled section by
 * section, so eval can resolve names declared after their use. A word whose expression fails is
 * reported and left zero while emission goes on, so one run reports many errors; run returns false
 * if any was recorded.
 */
#include "assembler.h"

#include <optional>

#include "names.h"
#include "suggest.h"
#include "vm/builtins.h"
#include "vm/mem.h"
#include "vm/opcodes.h"

namespace zoxasm {

namespace {

constexpr int32_t IMAGE_BASE = 9;  // the image starts at mem word 9

class Assembler {
 public:
  Assembler(const Source &src, SymbolTable &syms, Diagnostics &diag, Assembly &out)
      : src_(src), syms_(syms), diag_(diag), out_(out) {}

  bool run() {
    if (!lay_out()) return false;
    // The image spans words IMAGE_BASE to imem_-1 and starts zeroed: put_text ORs bytes into it,
    // and words nobody sets stay 0.
    out_.image.assign((size_t)(imem_ - IMAGE_BASE), 0);
    emit_sys();
    emit_data();
    emit_template();
    emit_code();
    fill_header();
    return !diag_.failed();
  }

 private:
  // ---- layout ----
  bool lay_out() {
    // A symbol gets its item's address plus address_offset; emit_data puts a StringVar's marker
    // word one below that address.
    int64_t addr = W_FIRST_GLOBAL;
    for (const DataItem &d : src_.data) {
      data_addr_.push_back(addr + d.address_offset());
      syms_.set_value(d.name, (int32_t)(addr + d.address_offset()));
      addr += d.size();
      if (!fits(addr)) return false;
    }
    for (const std::string &text : src_.literals) {
      out_.literal_addresses.push_back((int32_t)addr);
      addr += literal_size(text);
    }
    // The local template follows the literals; public locals get offsets from P_FIRST_FREE_LOCAL
    // relative to iloc_, and fits checks the template's absolute end.
    iloc_ = addr;
    pub_len_ = P_FIRST_FREE_LOCAL;
    for (const LocalDecl &l : src_.locals) {
      syms_.set_value(l.name, (int32_t)pub_len_);
      pub_len_ += l.count;
      if (!fits(iloc_ + pub_len_)) return false;
    }
    // Private offsets continue after the public length: if pub_len_ ends at 20, privates of 2 and
    // 1 words get 20 and 22.
    int64_t priv = 0;
    for (const LocalDecl &p : src_.privates) {
      syms_.set_value(p.name, (int32_t)(pub_len_ + priv));
      priv += p.count;
      if (!fits(priv)) return false;
    }
    priv_len_ = priv;
    // An explicit .priv_len replaces the counted length; one below the count is reported but still
    // written to the header.
    if (src_.priv_len) {
      if (*src_.priv_len < priv)
        diag_.error(0, ".priv_len " + std::to_string(*src_.priv_len) + " is less than the " +
                           std::to_string(priv) + " private words declared");
      priv_len_ = *src_.priv_len;
    }
    // Code follows the template. item_addr_ gets one more entry than there are items, the end
    // address, so item_addr_[i + 1] exists for every item and a label after the last item resolves
    // to imem_.
    addr = code_start_ = iloc_ + pub_len_;
    for (const CodeItem &c : src_.code) {
      item_addr_.push_back(addr);
      addr += c.size();
      if (!fits(addr)) return false;
    }
    item_addr_.push_back(addr);
    imem_ = addr;
    for (const Label &l : src_.labels) syms_.set_value(l.name, (int32_t)item_addr_[l.item]);
    return true;
  }

  bool fits(int64_t words) {
    if (words <= IMEM_MAX_LIMIT) return true;
    diag_.error(0, "the program does not fit in memory (more than " + std::to_string(IMEM_MAX_LIMIT) +
                       " words)");
    return false;
  }

  // ---- values ----
  std::optional<int32_t> eval(const Expr &e, int line) {
    int64_t sum = 0;
    for (const Term &t : e.terms) {
      int64_t v = t.value;
      if (t.kind == Term::Literal) v = out_.literal_addresses[t.literal];
      if (t.kind == Term::Name) {
        const Symbol *s = syms_.find(t.name);
        if (!s) {
          undefined(t.name, line);
          return std::nullopt;
        }
        v = s->value;
      }
      sum += t.negative ? -v : v;
    }
    // The sum is kept in 64 bits and then cut to 32, so 0x7fffffff + 1 gives -2147483648. Only the
    // first undefined name in an expression is reported.
    return (int32_t)(uint32_t)(uint64_t)sum;  // sums wrap like the machine's words
  }

  // Reports a name nobody declared (one whose declaration failed was
  // reported there), with the nearest declared name.
  void undefined(const std::string &name, int line) {
    if (!syms_.broken(name)) diag_.error(line, "undefined name '" + name + "'" + did_you_mean(name, syms_.names()));
  }

  // A built-in operand may be a built-in's name.
  std::optional<int32_t> eval_builtin(const Expr &e, int line) {
    // A lone name that is a built-in wins over a symbol of that name; a name that is neither gets
    // built-in suggestions; other expressions go to eval.
    if (const std::string *name = e.lone_name()) {
      int code = builtin_by_name(name->c_str());
      if (code >= 0) return code;
      if (!syms_.find(*name) && !syms_.broken(*name)) {
        diag_.error(line, "unknown built-in '" + *name + "'" + did_you_mean(*name, builtin_names()));
        return std::nullopt;
      }
    }
    return eval(e, line);
  }

  // Callers keep addr within IMAGE_BASE..imem_-1; address 9 is image word 0.
  void put(int64_t addr, int32_t value) { out_.image[(size_t)(addr - IMAGE_BASE)] = value; }
  void put_value(int64_t addr, const Expr &e, int line) {
    if (auto v = eval(e, line)) put(addr, *v);
  }
  void put_text(int64_t addr, const std::string &text) {
    for (size_t i = 0; i < text.size(); i++) {
      // Byte i goes to byte (addr - 9) * 4 + i of the image, low byte first in its word: "AB" at
      // address 10 fills bits 0-7 and 8-15 of image word 1. No terminator is written; it comes
      // from the zero fill.
      size_t at = (size_t)(addr - IMAGE_BASE) * 4 + i;
      uint32_t &w = reinterpret_cast<uint32_t &>(out_.image[at / 4]);
      w |= (uint32_t)(uint8_t)text[i] << (8 * (at % 4));
    }
  }

  // ---- emission ----
  void emit_sys() {
    for (const WordSet &s : src_.sys_sets) {
      auto addr = eval(s.target, s.line);
      if (!addr) continue;
      int64_t first = *addr, last = first + (int64_t)s.values.size() - 1;
      // Every word of a set must lie in the system block: a set at 9 with 3 values covers 9..11.
      if (first < IMAGE_BASE || last >= W_FIRST_GLOBAL) {
        diag_.error(s.line, "'.sys' sets words " + std::to_string(first) + ".." + std::to_string(last) +
                                "; the system block is " + std::to_string(IMAGE_BASE) + ".." +
                                std::to_string(W_FIRST_GLOBAL - 1));
        continue;
      }
      for (size_t i = 0; i < s.values.size(); i++) put_value(first + (int64_t)i, s.values[i], s.line);
    }
  }

  void emit_data() {
    for (size_t i = 0; i < src_.data.size(); i++) {
      const DataItem &d = src_.data[i];
      int64_t addr = data_addr_[i];
      switch (d.kind) {
        case DataItem::Words:
          for (size_t k = 0; k < d.init.size(); k++) put_value(addr + (int64_t)k, d.init[k], d.line);
          break;
        case DataItem::StringVar:
          // The word below a string variable holds STRING_MARKER plus its capacity.
          put(addr - 1, (int32_t)(STRING_MARKER + (uint32_t)d.capacity));
          put_text(addr, d.text);
          break;
        case DataItem::Text:
          put_text(addr, d.text);
          break;
      }
    }
    for (size_t i = 0; i < src_.literals.size(); i++) put_text(out_.literal_addresses[i], src_.literals[i]);
  }

  void emit_template() {
    // Runtime locals first, then declared initial values, then .template sets, so for the same
    // word the later write wins.
    for (int i = 0; i < num_runtime_locals; i++)
      put(iloc_ + runtime_locals[i].offset, runtime_locals[i].initial);
    for (const LocalDecl &l : src_.locals) {
      int32_t offset = syms_.find(l.name)->value;
      for (size_t k = 0; k < l.init.size(); k++) put_value(iloc_ + offset + (int64_t)k, l.init[k], l.line);
    }
    for (const WordSet &s : src_.template_sets) {
      auto offset = eval(s.target, s.line);
      if (!offset) continue;
      // Only a set's first value is written, at a template offset from 0 to pub_len_-1.
      if (*offset < 0 || *offset >= pub_len_) {
        diag_.error(s.line, "'.template' word " + std::to_string(*offset) + " is outside the template (0.." +
                                std::to_string(pub_len_ - 1) + ")");
        continue;
      }
      put_value(iloc_ + *offset, s.values[0], s.line);
    }
  }

  void emit_code() {
    for (size_t i = 0; i < src_.code.size(); i++) {
      const CodeItem &c = src_.code[i];
      int64_t addr = item_addr_[i];
      if (c.opcode >= 0) {
        put(addr++, c.opcode);
        // init_private's first operand is the address of the next instruction.
        if (opcode_info[c.opcode].size == 0) put(addr++, (int32_t)item_addr_[i + 1]);
      }
      bool builtin = c.opcode == op_builtin || c.opcode == op_builtin_drop;
      for (const Expr &e : c.operands) {
        // A failed operand leaves its word zero, but addr still advances so the following operands
        // keep their places.
        if (auto v = builtin ? eval_builtin(e, c.line) : eval(e, c.line)) put(addr, *v);
        addr++;
      }
    }
  }

  std::optional<int32_t> start_ip() {
    if (src_.main.empty()) {
      // Without .main, the first declared process is the start.
      if (!src_.processes.empty()) return syms_.find(src_.processes[0].name)->value;
      diag_.error(0, "no process to start: declare one with 'process NAME' or name the start with '.main'");
      return std::nullopt;
    }
    const Symbol *s = syms_.find(src_.main);
    if (!s) {
      undefined(src_.main, src_.main_line);
      return std::nullopt;
    }
    if (s->kind != SymbolKind::Process && s->kind != SymbolKind::Function && s->kind != SymbolKind::Label) {
      diag_.error(src_.main_line, "'.main' needs a process or label; '" + src_.main + "' is a " +
                                      describe(s->kind));
      return std::nullopt;
    }
    return s->value;
  }

  void fill_header() {
    int32_t *h = out_.header;
    h[HDR_PROG_FLAGS] = src_.flags;
    // A failed start writes 0 here, but its diagnostic already makes run return false.
    h[HDR_START_IP] = start_ip().value_or(0);
    h[HDR_ILOC] = (int32_t)iloc_;
    h[HDR_MAX_PROCESS] = src_.max_process;
    h[HDR_RESERVED4] = src_.reserved4;
    h[HDR_PRIV_LEN] = (int32_t)priv_len_;
    h[HDR_ILOC_PUB_LEN] = (int32_t)pub_len_;
    h[HDR_RESERVED7] = src_.reserved7;
    h[HDR_IMEM] = (int32_t)imem_;
    // The image length is in bytes, four per word.
    h[HDR_IMAGE_LEN] = (int32_t)((imem_ - IMAGE_BASE) * 4);
    out_.code_byte = src_.code_byte;
    out_.code_start = (int32_t)code_start_;
  }

  const Source &src_;
  SymbolTable &syms_;
  Diagnostics &diag_;
  Assembly &out_;
  std::vector<int64_t> data_addr_, item_addr_;
  int64_t iloc_ = 0, pub_len_ = 0, priv_len_ = 0, code_start_ = 0, imem_ = 0;
};

}  // namespace

bool assemble(const Source &src, SymbolTable &syms, Diagnostics &diag, Assembly &out) {
  // A fresh Assembler per call; the symbol values it sets stay in syms afterwards.
  return Assembler(src, syms, diag, out).run();
}

}  // namespace zoxasm
