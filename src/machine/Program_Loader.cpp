/*
 * Brings a program into the emulated machine and reports what was loaded. loadProgram chooses
 * Intel HEX or raw binary by the file name. HEX records go in through the HEX reader's writeTo;
 * raw bytes are written one by one through the CPU's address translation. It can then set PC with
 * startAt and switch the boot ROM off, and it attaches the program's symbol files. describe turns
 * the result into a status line.
 */
#include "Program_Loader.h"

#include "File_Error.h"
#include "Intel_Hex.h"
#include "Machine.h"
#include "System_Memory.h"
#include "Z180_CPU.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

std::string lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 7FH.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string fileName(const std::string& path) {
  // Only '/' separates directories here, so a path with backslashes stays whole.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool isHexFileName(const std::string& path) {
  const std::string name = lower(path);
  auto endsWith = [&name](const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    // The name must be longer than the suffix, so a file named just ".hex" does not count as a HEX
    // file.
    return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
  };
  return endsWith(".ihx") || endsWith(".hex");
}

std::string TProgramLoad::describe() const {
  char text[160];
  if (physical)
    std::snprintf(text, sizeof text, "%05X-%05X physisch (%zu Bytes)", first, last, bytes);
  else
    std::snprintf(text, sizeof text, "%04X-%04X (%zu Bytes)", first, last, bytes);
  // With no bytes loaded, the address range is replaced by "keine Daten".
  std::string s = fileName(path) + ": " + (bytes == 0 ? std::string("keine Daten") : text);
  if (pc) {
    std::snprintf(text, sizeof text, ", PC = %04X", *pc);
    s += text;
  }
  if (!symbols.empty()) s += ", Symbole aus " + fileName(symbols);
  return s;
}

TProgramLoad loadProgram(TMachine& machine, const std::string& path, const TProgramOptions& options) {
  TZ180Cpu& cpu = machine.cpu();
  TProgramLoad done;
  done.path = path;
  if (isHexFileName(path)) {
    const TIntelHex hex = TIntelHex::readFile(path);
    hex.writeTo(cpu, machine.memory());
    done.hex = true;
    done.first = hex.lowest();
    done.last = hex.highest();
    done.bytes = hex.byteCount();
    done.physical = hex.physical();
    if (options.setPc) {
      // A start address above FFFFH cannot be a PC. Without a usable start record, the lowest
      // address is used, but only for a logical image that holds data; a physical image then gets
      // no PC.
      if (hex.start && *hex.start <= 0xFFFF)
        done.pc = uint16_t(*hex.start);
      else if (!done.physical && done.bytes > 0)
        done.pc = uint16_t(done.first);
    }
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TFileError::fromErrno(path);
    std::vector<char> bytes;
    // One byte more than fits tells a file too long for the logical space.
    const size_t room = 0x10000u - options.rawAt;
    bytes.resize(room + 1);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (in.bad()) throw TFileError::fromErrno(path);
    // gcount is the number of bytes actually read. A short file ends the read with eof and fail
    // set, but not bad.
    bytes.resize(size_t(in.gcount()));
    if (bytes.size() > room) {
      char text[96];
      std::snprintf(text, sizeof text, "passt ab %04X nicht unter 10000H (höchstens %zu Bytes)", options.rawAt, room);
      throw TFileError(path, text);
    }
    // Each logical address is translated on its own, so a binary crossing an MMU boundary can land
    // on separate physical areas.
    for (size_t i = 0; i < bytes.size(); ++i)
      machine.memory().writeByte(cpu.translateAddress(uint16_t(options.rawAt + i)), uint8_t(bytes[i]));
    done.first = options.rawAt;
    // For an empty file, last equals first.
    done.last = uint32_t(options.rawAt + (bytes.empty() ? 0 : bytes.size() - 1));
    done.bytes = bytes.size();
    if (options.setPc) done.pc = options.rawAt;
  }
  if (options.bootRomOff) {
    machine.memory().enableBootRom(false);
    // Clearing bootRomAtReset as well keeps the boot ROM off after a later Reset.
    machine.bootRomAtReset = false;
  }
  if (done.pc) startAt(cpu, *done.pc);
  // The program's own symbols (hello.noi beside hello.ihx) come along.
  machine.debugSymbols.setProgram(path);
  // Only the first companion file is named in the result.
  if (const std::vector<std::string> own = TDebugSymbols::companionsOf(path); !own.empty()) done.symbols = own.front();
  return done;
}

void startAt(TZ180Cpu& cpu, uint16_t pc) {
  cpu.PC = pc;
  // Both the request and the state are cleared, so the processor runs on from PC instead of
  // staying in HALT or SLP.
  cpu.haltRequest = cpu.halted = false;
  cpu.sleepRequest = cpu.sleeping = false;
}
