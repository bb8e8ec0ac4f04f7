// The runner's workbench options: symbol files (--symbols), addresses by
// name (--break, --watch, --pc), programs in Intel HEX (--load), the screen
// report's header and file (--screen, --screen-file) and the exit port
// (--exit-port).
#pragma once

#include "Symbol_Table.h"
#include "Z180_Debug.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TMachine;
class TZ180Cpu;

namespace runner {

// The line --screen prints ahead of the rows, so that a script can tell
// them from the program's console output before them.
constexpr const char* ScreenHeader = "--- screen ---";

// Reads each file into symbols. Lines that could not be taken become
// warnings ("FILE:LINE: ..."); a name an earlier file gave keeps that
// file's address without a word; a file that cannot be read is an error
// ("FILE: message") and ends the reading.
bool loadSymbols(TSymbolTable& symbols, const std::vector<std::string>& files, std::vector<std::string>& warnings,
                 std::string& error);

// A logical address as --break and --pc take it: a symbol (perhaps with a
// hexadecimal offset, "puts+3") or a hexadecimal number (an optional 0x).
std::optional<uint16_t> parseAddress(const std::string& text, const TSymbolTable& symbols);

// --watch: "ADDR[:LEN]" with ADDR physical and hexadecimal, or
// "NAME[+OFF][:LEN]" with a symbol's logical address mapped to physical
// through the MMU as it stands (at the start of the run).
std::optional<TMemoryWatch> parseMemoryWatch(const std::string& text, const TSymbolTable& symbols, const TZ180Cpu& cpu);

// --load: a file named *.ihx or *.hex is Intel HEX, written at its own
// addresses (RAM otherwise kept); anything else is a raw binary at physical
// 0 as before. Either switches the boot ROM off. Throws TFileError and
// THexError.
void loadProgramFile(TMachine& machine, const std::string& path);

// The stop is the program's write to the exit port (and so not a stop to
// report).
bool isExitWrite(const TStopReason& reason, std::optional<uint16_t> exitPort);

}  // namespace runner
