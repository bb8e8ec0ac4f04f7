// The runner's debugging options: parsing of --break, --watch and
// --watch-port, and the lines of --trace and --history.
#pragma once

#include "Z180_Debug.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TSymbolTable;
class TZ180Cpu;
class TSystemMemory;

namespace runner {

// A 16-bit hexadecimal number with an optional 0x: a logical address or a port.
std::optional<uint16_t> parseWord(const std::string& text);

// "ADDR" or "ADDR:LEN" (as --peek): a physical range inside the 1 MB space.
std::optional<TMemoryWatch> parseMemoryWatch(const std::string& text);

// One executed instruction: physical PC, its bytes, the mnemonic, then the
// registers as the instruction left them:
// "00102  3E 05        LD A,05H           AF=0500 BC=... SP=F000"
std::string traceLine(uint32_t physicalPc, const std::vector<uint8_t>& bytes, const std::string& text,
                      const TZ180Cpu& cpu);

// The instruction of a history entry, decoded from physical memory as it is
// now: "00102  0102  LD A,05H".
std::string historyLine(const THistoryEntry& entry, const TSystemMemory& memory, const TSymbolTable* symbols = nullptr);

}  // namespace runner
