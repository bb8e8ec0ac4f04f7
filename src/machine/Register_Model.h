// The debugger's register pane without a display: which registers it shows,
// their values as text, typing a new value into one, flipping a flag, and
// the words on top of the stack.
//
// Typical use:
//   for (size_t i = 0; i < TRegisterModel::fields().size(); ++i)
//     show(TRegisterModel::fields()[i].name, TRegisterModel::text(cpu, i));
//   if (!TRegisterModel::set(cpu, index, "puts", &symbols, error)) complain(error);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TSymbolTable;
class TSystemMemory;
class TZ180Cpu;

struct TRegisterField {
  const char* name;  // "AF", "BC'", "IX", "IFF1", "CBAR" ...
  uint8_t digits;    // hexadecimal digits shown: 4, 2, or 1 (IFF1, IFF2, IM)
};

class TRegisterModel {
 public:
  // AF BC DE HL, AF' BC' DE' HL', IX IY SP PC, I R IM IFF1 IFF2, CBAR CBR BBR.
  static const std::vector<TRegisterField>& fields();
  static uint32_t value(const TZ180Cpu& cpu, size_t field);
  static std::string text(const TZ180Cpu& cpu, size_t field);  // "0473", "F2", "1"
  // Takes a value typed by the user: hexadecimal (0x.., ..H, plain) or, for
  // the 16-bit registers, a symbol (with an offset). Nothing changes and
  // error says why when the text does not fit the register. Setting PC
  // also takes the processor out of HALT or SLP: it goes on from there.
  static bool set(TZ180Cpu& cpu, size_t field, const std::string& text, const TSymbolTable* symbols,
                  std::string& error);

  // The flags as letters, a set flag by its letter, a clear one by '-':
  // "SZ-H-PNC" order S Z - H - P/V N C ("SZ-----C").
  static std::string flagsText(uint8_t f);
  // Flips the flag of bit 0..7 of F.
  static void toggleFlag(TZ180Cpu& cpu, int bit);

  // count words from SP up, read through the MMU.
  static std::vector<uint16_t> stackWords(const TZ180Cpu& cpu, int count);
};
