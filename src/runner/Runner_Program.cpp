/*
 * Resolves the runner's workbench options against one symbol table. loadSymbols fills the table,
 * and parseAddress and parseMemoryWatch turn names or hexadecimal text into addresses.
 * loadProgramFile picks a loader by the file name, and isExitWrite singles out the exit-port stop.
 * Names resolve only after loadSymbols has run.
 */
#include "Runner_Program.h"

#include "Debug_Symbols.h"
#include "File_Error.h"
#include "Machine.h"
#include "Program_Loader.h"
#include "Runner_Debug.h"
#include "Runner_Options.h"
#include "Z180_CPU.h"

namespace runner {

// Files are read one at a time, so warnings from earlier files stay in warnings when a later file
// throws; that file ends the loop and no further file is read.
bool loadSymbols(TSymbolTable& symbols, const std::vector<std::string>& files, std::vector<std::string>& warnings,
                 std::string& error) {
  for (const std::string& file : files) {
    try {
      for (const std::string& problem : TDebugSymbols::readInto(symbols, {file})) warnings.push_back(problem);
    } catch (const TFileError& e) {
      error = e.what();
      return false;
    }
  }
  return true;
}

std::optional<uint16_t> parseAddress(const std::string& text, const TSymbolTable& symbols) {
  if (std::optional<uint16_t> word = parseWord(text)) {
    // A name that reads as hexadecimal digits is the name.
    if (std::optional<uint16_t> named = symbols.find(text)) return named;
    return word;
  }
  return symbols.parseAddress(text);
}

std::optional<TMemoryWatch> parseMemoryWatch(const std::string& text, const TSymbolTable& symbols,
                                             const TZ180Cpu& cpu) {
  const size_t colon = text.find(':');
  const std::string base = text.substr(0, colon);
  // A base counts as a name when it is an exact symbol, or when it does not read as a hexadecimal
  // word but still resolves through the table (as "puts+3" does); anything else, and any base when
  // the table is empty, takes the physical ADDR form.
  const bool named = !symbols.empty() && (symbols.find(base) || (!parseWord(base) && symbols.parseAddress(base)));
  if (!named) return parseMemoryWatch(text);
  const std::optional<uint16_t> logical = symbols.parseAddress(base);
  if (!logical) return std::nullopt;
  uint64_t length = 1;
  if (colon != std::string::npos) {
    const std::string count = text.substr(colon + 1);
    const bool hex = count.size() > 2 && count[0] == '0' && (count[1] == 'x' || count[1] == 'X');
    const std::optional<uint32_t> n = TSymbolTable::parseNumber(count, hex);
    if (!n || *n == 0) return std::nullopt;
    length = *n;
  }
  // The symbol's logical address goes through the MMU as it stands now, and the range must end
  // inside 1 MB: at physical 0xFFFF0 a length of up to 0x10 is allowed.
  const uint32_t physical = cpu.translateAddress(*logical);
  if (physical + length > 0x100000) return std::nullopt;
  return TMemoryWatch{physical, uint32_t(physical + length - 1)};
}

void loadProgramFile(TMachine& machine, const std::string& path) {
  if (isHexFileName(path))
    loadProgram(machine, path, {0, false, true});
  else
    machine.loadFileToRam(path);
}

bool isExitWrite(const TStopReason& reason, std::optional<uint16_t> exitPort) {
  return exitPort && reason.kind == TStopReason::TKind::PortWrite && reason.address == *exitPort && !reason.byDma;
}

}  // namespace runner
