// The symbols the debugger names addresses by: those that belong to the
// boot ROM image in use (a symbol file beside it with the same name, e.g.
// "monitor.map" or "monitor.noi" beside "monitor.rom", as the build writes
// them) and those the user added (settings "Debugger", "SymbolFiles": paths
// separated by ';').
//
// Typical use:
//   symbols.reload(settings, machine.memory().getRomImageFile());
//   listing(cpu, pc, 8, 48, &symbols.table());
#pragma once

#include "Symbol_Table.h"

#include <string>
#include <vector>

class TSystemSettings;

class TDebugSymbols {
 public:
  // Reads the files again if the ROM image or the user's list changed since
  // the last time (or force). Returns one line for each problem: a file that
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
  static std::vector<std::string> userFiles(const TSystemSettings& settings);

 private:
  TSymbolTable table_;
  std::vector<std::string> files_;
  bool loaded_ = false;
};
