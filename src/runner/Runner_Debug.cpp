/*
 * Parses port numbers and memory-watch ranges for the runner and formats --history lines. A
 * history line's instruction is decoded from the bytes now in physical memory at the entry's
 * physical PC. It is followed by TInstructionTrace's text of the registers.
 */
#include "Runner_Debug.h"

#include "Hex_Text.h"
#include "Instruction_Trace.h"
#include "Runner_Options.h"
#include "System_Memory.h"
#include "Z180_CPU.h"
#include "Z180_Disassembler.h"

#include <charconv>

namespace runner {

std::optional<uint16_t> parseWord(const std::string& text) {
  std::string digits = text;
  // The 0x prefix is stripped only when digits follow it. from_chars then rejects a sign or
  // trailing text, and the range check rejects anything above FFFF, such as "10000".
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
  unsigned value = 0;
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value, 16);
  if (digits.empty() || ec != std::errc() || ptr != end || value > 0xFFFF) return std::nullopt;
  return uint16_t(value);
}

std::optional<TMemoryWatch> parseMemoryWatch(const std::string& text) {
  // Without a colon the watch covers one byte ("8000" becomes "8000:1"). The end is inclusive, so
  // "8000:10", with its decimal length, covers 8000 to 8009.
  const std::optional<TPeek> range = parsePeek(text.find(':') == std::string::npos ? text + ":1" : text);
  if (!range) return std::nullopt;
  return TMemoryWatch{range->address, range->address + range->length - 1};
}

std::string historyLine(const THistoryEntry& entry, const TSystemMemory& memory, const TSymbolTable* symbols) {
  std::array<uint8_t, TZ180Disassembler::kMaxLength> bytes{};
  for (int i = 0; i < TZ180Disassembler::kMaxLength; ++i)
    bytes[i] = memory.readByte((entry.physicalPc + uint32_t(i)) & 0xFFFFF);
  std::string text = TZ180Disassembler::decode(bytes, entry.pc, symbols).text;
  if (text.size() < 18) text.append(18 - text.size(), ' ');
  return hex5(entry.physicalPc) + "  " + hex4(entry.pc) + "  " + text + " " + TInstructionTrace::registersText(entry);
}

}  // namespace runner
