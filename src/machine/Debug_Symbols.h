// The symbols the debugger names addresses by: those that belong to the
// boot ROM image in use (a symbol file beside it with the same name, e.g.
// "monitor.map" or "monitor.noi" beside "monitor.rom", as the build writes
// them), those of the system disk in drive 0 (the same rule: "cpm.noi"
// beside "cpm.img"), those of the program loaded last ("hello.noi" beside
// "hello.ihx") and those the user added (settings "Debugger",
// "SymbolFiles": paths separated by ';').
//
// A symbol file is recognised by its name alone: it belongs to the image
// with the same name in the same directory. Copies of a disk image made for
// a working directory take their symbol file along (scripts/default-machine,
// TWorkingDirectory), so a disk and its symbols always come from the same
// build; a disk without one beside it (another system, a data disk) brings
// no names.
//
// Typical use:
//   symbols.reload(settings, machine.memory().getRomImageFile());
//   listing(cpu, pc, 8, 48, &symbols.table());
#pragma once

#include "Symbol_Table.h"

#include <string>
#include <vector>

class TSystemFdc;
class TSystemSettings;

class TDebugSymbols {
 public:
  // The drive 0 whose disk's symbols come along (nullptr: none).
  void follow(const TSystemFdc* fdc) { fdc_ = fdc; }
  // The program loaded last ("" when none); its symbol file comes along.
  void setProgram(const std::string& path) { program_ = path; }
  const std::string& program() const { return program_; }

  // Reads the files again if the ROM image, the disk in drive 0, the
  // program or the user's list changed since the last time (or force). Returns one line for each problem: a file that
  // cannot be read ("path: message") or a line it could not take
  // ("path:12: ..."); an empty list when nothing was read again.
  std::vector<std::string> reload(const TSystemSettings& settings, const std::string& romImage, bool force = false);
  // Adds a file to the user's list in the settings and reads it.
  std::vector<std::string> addFile(TSystemSettings& settings, const std::string& path, const std::string& romImage);
  // Empties the user's list.
  void clearFiles(TSystemSettings& settings, const std::string& romImage);

  const TSymbolTable& table() const { return table_; }
  // The table, or nullptr while it is empty (so the listing costs nothing).
  const TSymbolTable* active() const { return table_.empty() ? nullptr : &table_; }
  // The files read, the ROM's own first.
  const std::vector<std::string>& files() const { return files_; }

  // The symbol file that belongs to an image: the same path with ".noi",
  // ".map" or ".sym" for its extension, the first that exists. A NoICE file
  // names every label in full; a linker map cuts long names short.
  static std::vector<std::string> companionsOf(const std::string& image);
  // Those of the ROM image, the system disk and the program, in this order;
  // each path may be empty.
  static std::vector<std::string> ownFiles(const std::string& romImage, const std::string& systemDisk,
                                           const std::string& program);
  static std::vector<std::string> userFiles(const TSystemSettings& settings);

 private:
  TSymbolTable table_;
  std::vector<std::string> files_;
  bool loaded_ = false;
  const TSystemFdc* fdc_ = nullptr;
  std::string program_;
};
