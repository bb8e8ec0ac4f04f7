/*
 * Maps the rows of the register pane onto the Z180 processor's registers. fields() lists the rows,
 * and TField numbers the same rows in the same order, so an index into fields() selects the
 * matching case in value and set. value reads a register; text formats it with the row's digit
 * count; set parses the typed text and checks its range before writing. flagsText and toggleFlag
 * work on F, and stackWords reads words from SP up through the MMU.
 */
#include "Register_Model.h"

#include "Program_Loader.h"
#include "Symbol_Table.h"
#include "Z180_CPU.h"

#include <cstdio>

namespace {

// These indices must follow the order of kFields in fields(); inserting a row in only one of the
// two lists shifts every field after it.
enum TField : size_t {
  fAF,
  fBC,
  fDE,
  fHL,
  fAF_,
  fBC_,
  fDE_,
  fHL_,
  fIX,
  fIY,
  fSP,
  fPC,
  fI,
  fR,
  fIM,
  fIFF1,
  fIFF2,
  fCBAR,
  fCBR,
  fBBR,
};

}  // namespace

const std::vector<TRegisterField>& TRegisterModel::fields() {
  static const std::vector<TRegisterField> kFields = {
      {"AF", 4},  {"BC", 4},   {"DE", 4},   {"HL", 4},   {"AF'", 4}, {"BC'", 4}, {"DE'", 4},
      {"HL'", 4}, {"IX", 4},   {"IY", 4},   {"SP", 4},   {"PC", 4},  {"I", 2},   {"R", 2},
      {"IM", 1},  {"IFF1", 1}, {"IFF2", 1}, {"CBAR", 2}, {"CBR", 2}, {"BBR", 2},
  };
  return kFields;
}

uint32_t TRegisterModel::value(const TZ180Cpu& cpu, size_t field) {
  switch (field) {
    case fAF: return cpu.AF.w;
    case fBC: return cpu.BC.w;
    case fDE: return cpu.DE.w;
    case fHL: return cpu.HL.w;
    case fAF_: return cpu.AF_.w;
    case fBC_: return cpu.BC_.w;
    case fDE_: return cpu.DE_.w;
    case fHL_: return cpu.HL_.w;
    case fIX: return cpu.IX;
    case fIY: return cpu.IY;
    case fSP: return cpu.SP;
    case fPC: return cpu.PC;
    case fI: return cpu.I;
    case fR: return cpu.R;
    case fIM: return cpu.interruptMode;
    case fIFF1: return cpu.IFF1;
    case fIFF2: return cpu.IFF2;
    case fCBAR: return cpu.CBAR;
    case fCBR: return cpu.CBR;
    case fBBR: return cpu.BBR;
    // An index past the last row reads as 0.
    default: return 0;
  }
}

std::string TRegisterModel::text(const TZ180Cpu& cpu, size_t field) {
  char t[8];
  // text expects field < fields().size(). %0*X pads with zeros to the row's width: PC 473H with 4
  // digits gives "0473", and IFF1 set gives "1".
  std::snprintf(t, sizeof t, "%0*X", int(fields()[field].digits), unsigned(value(cpu, field)));
  return t;
}

bool TRegisterModel::set(TZ180Cpu& cpu, size_t field, const std::string& text, const TSymbolTable* symbols,
                         std::string& error) {
  if (field >= fields().size()) return false;
  const TRegisterField& f = fields()[field];
  std::optional<uint32_t> v;
  if (f.digits == 4) {
    // With no table passed, an empty one is used, so only numbers parse.
    static const TSymbolTable kNone;
    if (std::optional<uint16_t> a = (symbols ? *symbols : kNone).parseAddress(text)) v = *a;
  } else {
    v = TSymbolTable::parseNumber(text, true);
  }
  // IM takes 0..2, the other one-digit rows 0..1, two-digit rows up to FFH and four-digit rows up
  // to FFFFH. For example, "3" for IM fails with "0 bis 2".
  const uint32_t max = field == fIM ? 2 : f.digits == 1 ? 1 : f.digits == 2 ? 0xFF : 0xFFFF;
  if (!v || *v > max) {
    char t[96];
    std::snprintf(t, sizeof t, "\"%s\" passt nicht in %s (0 bis %X%s)", text.c_str(), f.name, max,
                  f.digits == 4 ? " oder ein Symbol" : "");
    error = t;
    return false;
  }
  const uint32_t n = *v;
  switch (field) {
    case fAF: cpu.AF.w = uint16_t(n); break;
    case fBC: cpu.BC.w = uint16_t(n); break;
    case fDE: cpu.DE.w = uint16_t(n); break;
    case fHL: cpu.HL.w = uint16_t(n); break;
    case fAF_: cpu.AF_.w = uint16_t(n); break;
    case fBC_: cpu.BC_.w = uint16_t(n); break;
    case fDE_: cpu.DE_.w = uint16_t(n); break;
    case fHL_: cpu.HL_.w = uint16_t(n); break;
    case fIX: cpu.IX = uint16_t(n); break;
    case fIY: cpu.IY = uint16_t(n); break;
    case fSP: cpu.SP = uint16_t(n); break;
    // PC goes through startAt, so a halted or sleeping processor continues from the new address.
    case fPC: startAt(cpu, uint16_t(n)); break;
    case fI: cpu.I = uint8_t(n); break;
    case fR: cpu.R = uint8_t(n); break;
    case fIM: cpu.interruptMode = uint8_t(n); break;
    // The range check allows only 0 or 1 here.
    case fIFF1: cpu.IFF1 = n != 0; break;
    case fIFF2: cpu.IFF2 = n != 0; break;
    case fCBAR: cpu.CBAR = uint8_t(n); break;
    case fCBR: cpu.CBR = uint8_t(n); break;
    case fBBR: cpu.BBR = uint8_t(n); break;
    default: break;
  }
  return true;
}

std::string TRegisterModel::flagsText(uint8_t f) {
  // Index 0 is bit 7 (S) and index 7 is bit 0 (C). Bits 5 and 3 stay '-' even when set, so F = C1H
  // gives "SZ-----C".
  static constexpr char kLetters[] = "SZ-H-PNC";
  std::string s(8, '-');
  for (int i = 0; i < 8; ++i)
    if (kLetters[i] != '-' && (f & (0x80 >> i))) s[size_t(i)] = kLetters[i];
  return s;
}

void TRegisterModel::toggleFlag(TZ180Cpu& cpu, int bit) {
  // The low byte of AF is taken as F. Bits outside 0..7 are ignored.
  if (bit >= 0 && bit < 8) cpu.AF.b.l = uint8_t(cpu.AF.b.l ^ (1u << bit));
}

std::vector<uint16_t> TRegisterModel::stackWords(const TZ180Cpu& cpu, int count) {
  std::vector<uint16_t> words;
  for (int i = 0; i < count; ++i) {
    // SP+2i wraps at 64 KB. Each word is little-endian: bytes 34 12 give 1234H.
    const uint16_t at = uint16_t(cpu.SP + 2 * i);
    words.push_back(uint16_t(cpu.peekLogical(at) | cpu.peekLogical(uint16_t(at + 1)) << 8));
  }
  return words;
}
