// The runner's debugging options: parsing of --break, --watch, --watch-read
// and --watch-port, and the lines of --history (--trace writes
// TInstructionTrace's lines).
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

// The instruction of a history entry, decoded from physical memory as it is
// now, and the registers as it left them (as in a trace line):
// "00102  0102  LD A,05H           AF=0500 BC=... SP=F000".
std::string historyLine(const THistoryEntry& entry, const TSystemMemory& memory, const TSymbolTable* symbols = nullptr);

}  // namespace runner
