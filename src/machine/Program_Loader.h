// Loading a program the way a firmware developer brings one in: an Intel
// HEX file (.ihx, .hex) at its own addresses, or a raw binary at a logical
// address of their choice, optionally with PC set to its start and the boot
// ROM switched off (now and at Reset). Unlike "Lade Binärdatei ins RAM" it
// leaves the rest of RAM as it is.
//
// Typical use:
//   TProgramLoad done = loadProgram(machine, "hello.ihx", {});
//   status(done.describe());   // "hello.ihx: 0000-00A2 (163 Bytes), PC = 0000"
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class TMachine;
class TZ180Cpu;

struct TProgramOptions {
  uint16_t rawAt = 0;      // where a raw binary goes (logical)
  bool setPc = true;       // PC = the start record, else the lowest address
  bool bootRomOff = true;  // switch the boot ROM off, also for Reset
};

struct TProgramLoad {
  std::string path;
  uint32_t first = 0, last = 0;  // logical, or physical for a HEX file beyond 64 KB
  size_t bytes = 0;
  bool physical = false;
  bool hex = false;
  std::optional<uint16_t> pc;  // the PC set, if any
  std::string symbols;         // the program's symbol file beside it, if any

  // "hello.ihx: 0000-00A2 (163 Bytes), PC = 0000, Symbole aus hello.noi";
  // physical ranges have five digits and the word "physisch".
  std::string describe() const;
};

// A file named *.ihx or *.hex (any case).
bool isHexFileName(const std::string& path);

// Throws TFileError (unreadable file, a raw binary that does not fit below
// 10000H) and THexError (a damaged HEX file); the machine is unchanged then.
// A symbol file beside the program with its name (hello.noi, .map or .sym
// beside hello.ihx) becomes the machine's program symbols.
TProgramLoad loadProgram(TMachine& machine, const std::string& path, const TProgramOptions& options);

// PC set by hand: the processor continues there, also out of HALT or SLP.
void startAt(TZ180Cpu& cpu, uint16_t pc);
