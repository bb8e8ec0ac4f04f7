/*
 * Helpers for a hexadecimal memory dump: address text, the tint of each byte, which row to scroll
 * to near the program counter, status lines for the RAM and ROM sizes, and the checking and
 * parsing of hex digits typed to edit a byte. None of them keeps state; each works only on its
 * arguments.
 */
#include "Memory_Dump.h"

#include "Hex_Text.h"
#include "System_Memory.h"

#include <algorithm>

std::string TMemoryDump::addressText(uint32_t address) {
  // Addresses above FFFFH get five digits, so 10000H shows as "10000" while FFFFH stays "FFFF".
  return address > 0xFFFF ? hex5(address) : hex4(uint16_t(address));
}

TDumpTint TMemoryDump::tint(const TSystemMemory& memory, uint32_t address, uint32_t programCounter) {
  // The program counter is checked first, so a PC inside the boot ROM is tinted as the PC.
  if (address == programCounter) return TDumpTint::ProgramCounter;
  if (memory.getBootRomEnabled() && address < memory.getRomSize()) return TDumpTint::Rom;
  return TDumpTint::Normal;
}

int TMemoryDump::refreshRow(uint32_t programCounter, int rowCount) {
  // Rows hold sixteen bytes, and the result lies eight rows past the PC's row: PC 0123H is row 18,
  // giving 26. It is clamped to 1..rowCount-1, so row 0 is never returned.
  const int row = int(programCounter / 16) + 8;
  return std::max(1, std::min(row, rowCount - 1));
}

// Returns the top row that leaves `row` as the last visible one: row 26 with 20 rows visible gives
// 7. A visibleRows of 0 or less counts as 1.
int TMemoryDump::topRowShowing(int row, int visibleRows) { return std::max(1, row - std::max(1, visibleRows) + 1); }

std::string TMemoryDump::ramStatusText(uint32_t ramSize) {
  // The division truncates, so 1536 bytes shows as "1KB".
  return "  System-Memory Size : " + std::to_string(ramSize / 1024) + "KB";
}

std::string TMemoryDump::romStatusText(uint32_t romSize) {
  return "  Boot-ROM Size : " + std::to_string(romSize / 1024) + "KB";
}

bool TMemoryDump::acceptsEditCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == '\b';
}

std::optional<uint8_t> TMemoryDump::parseEditText(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    // Backspace passes acceptsEditCharacter while typing but is never part of a finished value.
    if (c == '\b' || !acceptsEditCharacter(c)) return std::nullopt;
    // (c | 0x20) turns 'A'..'F' into lower case, so "3F" gives 3*16+15 = 63.
    value = value * 16 + unsigned(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return uint8_t(value);
}
