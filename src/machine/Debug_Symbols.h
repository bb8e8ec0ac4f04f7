// The symbols the debugger names addresses by:
//   - those of the program loaded last ("hello.map" or "hello.noi" beside
//     "hello.ihx", see below),
//   - those the user added (settings "Debugger", "SymbolFiles": paths
//     separated by ';'),
//   - while the boot ROM is switched on, those of the ROM image ("monitor.noi"
//     beside "monitor.rom", as the build writes them),
//   - while it is off, those of the system disk in drive 0 ("cpm.noi" beside
//     "cpm.img"): the system the ROM booted from there has taken its place.
// A name two sources both have keeps the address of the first in this order,
// and so do the labels of one address; the problems reported are those each
// file has on its own (a line it cannot read, a name it gives twice).
//
// A symbol file belongs to an image by its name: the same path with ".noi",
// ".map" or ".sym" for its extension, the first that exists. Copies of a
// disk image made for a working directory take their symbol file along
// (scripts/default-machine, TWorkingDirectory), so a disk and its symbols
// come from the same build; a disk without one beside it (another system, a
// data disk) brings no names.
//
// Typical use:
//   symbols.reload(settings, machine.memory().getRomImageFile());
//   listing(cpu, pc, 8, 48, &symbols.table());
#pragma once

#include "Symbol_Table.h"

#include <string>
#include <vector>

class TSystemFdc;
class TSystemMemory;
class TSystemSettings;

class TDebugSymbols {
 public:
  // The boot ROM's switch and drive 0 that decide between the ROM's and the
  // system disk's symbols (nullptr: the ROM's, and no disk).
  void follow(const TSystemMemory* memory, const TSystemFdc* fdc) {
    memory_ = memory;
    fdc_ = fdc;
  }
  // The program loaded last ("" when none); its symbol file comes along.
  void setProgram(const std::string& path) { program_ = path; }
  const std::string& program() const { return program_; }

  // Reads the files again if the set of files (the program's, the user's,
  // the ROM's or the disk's) changed since the last time (or force).
  // Returns one line for each problem: a file that cannot be read ("path:
  // message") or a line it could not take ("path:12: ..."); an empty list
  // when nothing was read again.
  std::vector<std::string> reload(const TSystemSettings& settings, const std::string& romImage, bool force = false);
  // Adds a file to the user's list in the settings and reads it.
  std::vector<std::string> addFile(TSystemSettings& settings, const std::string& path, const std::string& romImage);
  // Empties the user's list.
  void clearFiles(TSystemSettings& settings, const std::string& romImage);

  const TSymbolTable& table() const { return table_; }
  // The table, or nullptr while it is empty (so the listing costs nothing).
  const TSymbolTable* active() const { return table_.empty() ? nullptr : &table_; }
  // The files read, in the order above.
  const std::vector<std::string>& files() const { return files_; }

  // The symbol file that belongs to an image (see above); empty when there
  // is none. A NoICE file names every label in full; a linker map cuts long
  // names short but tells equates from labels.
  static std::vector<std::string> companionsOf(const std::string& image);
  static std::vector<std::string> userFiles(const TSystemSettings& settings);

  // Reads files into table in their order: what each file cannot give on
  // its own is returned ("path:12: ..."), a name an earlier file has
  // already given is left to that one without a word. The names of a NoICE
  // file that the linker map beside it (same name, ".map") has as equates
  // below 100H (ports, characters) are read as equates: typed, but never a
  // label in the listing. Throws
  // TFileError for a file that cannot be read, after the files before it.
  static std::vector<std::string> readInto(TSymbolTable& table, const std::vector<std::string>& files);

 private:
  TSymbolTable table_;
  std::vector<std::string> files_;
  bool loaded_ = false;
  const TSystemMemory* memory_ = nullptr;
  const TSystemFdc* fdc_ = nullptr;
  std::string program_;
};
