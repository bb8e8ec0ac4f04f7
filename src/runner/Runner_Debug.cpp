#include "Runner_Debug.h"

#include "Hex_Text.h"
#include "Runner_Options.h"
#include "System_Memory.h"
#include "Z180_CPU.h"
#include "Z180_Disassembler.h"

#include <charconv>
#include <cstdio>

namespace runner {

std::optional<uint16_t> parseWord(const std::string& text) {
  std::string digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
  unsigned value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value, 16);
  if (digits.empty() || ec != std::errc() || ptr != end || value > 0xFFFF) return std::nullopt;
  return uint16_t(value);
}

std::optional<TMemoryWatch> parseMemoryWatch(const std::string& text) {
  const std::optional<TPeek> range = parsePeek(text.find(':') == std::string::npos ? text + ":1" : text);
  if (!range) return std::nullopt;
  return TMemoryWatch{range->address, range->address + range->length - 1};
}

std::string traceLine(uint32_t physicalPc, const std::vector<uint8_t>& bytes, const std::string& text,
                      const TZ180Cpu& cpu) {
  std::string hex;
  for (uint8_t b : bytes) hex += hex2(b) + " ";
  char line[160];
  std::snprintf(line, sizeof line, "%05X  %-12s %-18s AF=%04X BC=%04X DE=%04X HL=%04X IX=%04X IY=%04X SP=%04X",
                unsigned(physicalPc), hex.c_str(), text.c_str(), cpu.AF.w, cpu.BC.w, cpu.DE.w, cpu.HL.w, cpu.IX, cpu.IY,
                cpu.SP);
  return line;
}

std::string historyLine(const THistoryEntry& entry, const TSystemMemory& memory, const TSymbolTable* symbols) {
  std::array<uint8_t, TZ180Disassembler::kMaxLength> bytes{};
  for (int i = 0; i < TZ180Disassembler::kMaxLength; ++i)
    bytes[i] = memory.readByte((entry.physicalPc + uint32_t(i)) & 0xFFFFF);
  char line[160];
  std::snprintf(line, sizeof line, "%05X  %04X  %s", unsigned(entry.physicalPc), entry.pc,
                TZ180Disassembler::decode(bytes, entry.pc, symbols).text.c_str());
  return line;
}

}  // namespace runner
