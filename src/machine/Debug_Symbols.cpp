#include "Debug_Symbols.h"

#include "File_Error.h"
#include "System_Fdc.h"
#include "System_Memory.h"
#include "System_Settings.h"

#include <algorithm>
#include <filesystem>

namespace {

constexpr const char* kSection = "Debugger";
constexpr const char* kKey = "SymbolFiles";

std::string joined(const std::vector<std::string>& files) {
  std::string s;
  for (const std::string& f : files) s += (s.empty() ? "" : ";") + f;
  return s;
}

}  // namespace

std::vector<std::string> TDebugSymbols::companionsOf(const std::string& image) {
  std::vector<std::string> found;
  if (image.empty()) return found;
  for (const char* extension : {".noi", ".map", ".sym"}) {
    std::filesystem::path p(image);
    p.replace_extension(extension);
    std::error_code ec;
    if (p != std::filesystem::path(image) && std::filesystem::is_regular_file(p, ec)) {
      found.push_back(p.string());
      break;
    }
  }
  return found;
}

namespace {

// A NoICE file calls every name a label, port numbers and characters too
// ("DEF CNTLA0 0x0" would head the listing at 0000H). The linker map beside
// it (prog.map beside prog.noi, from the same link) tells them apart: its
// absolute area holds the equates, with names cut to nine characters. Those
// below 100H (ports, characters, counts) name no place; those above are
// mostly variables placed with "=" (the monitor's "ticks = 0xF102") and go
// on naming their addresses.
std::vector<TSymbol> equatesBeside(const std::string& noi) {
  std::filesystem::path map(noi);
  if (map.extension() != ".noi") return {};
  map.replace_extension(".map");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(map, ec)) return {};
  TSymbolTable linked;
  try {
    linked.addFile(map.string());
  } catch (const TFileError&) {
    return {};
  }
  std::vector<TSymbol> equates;
  for (const TSymbol& s : linked.symbols())
    if (!s.label && s.address < 0x100) equates.push_back(s);
  return equates;
}

bool isEquate(const TSymbol& symbol, const std::vector<TSymbol>& equates) {
  for (const TSymbol& e : equates)
    if (e.address == symbol.address &&
        (e.name == symbol.name || (e.name.size() >= 8 && symbol.name.rfind(e.name, 0) == 0)))
      return true;
  return false;
}

}  // namespace

std::vector<std::string> TDebugSymbols::readInto(TSymbolTable& table, const std::vector<std::string>& files) {
  std::vector<std::string> problems;
  for (const std::string& f : files) {
    // Each file on its own for what it cannot give; then into the table,
    // where a name an earlier file gave keeps its first address quietly.
    TSymbolTable alone;
    for (const TSymbolIssue& i : alone.addFile(f)) problems.push_back(i.describe());
    const std::vector<TSymbol> equates = equatesBeside(f);
    if (equates.empty()) {
      table.addFile(f);
      continue;
    }
    for (const TSymbol& s : alone.symbols()) table.add(s.name, s.address, s.label && !isEquate(s, equates));
  }
  return problems;
}

std::vector<std::string> TDebugSymbols::userFiles(const TSystemSettings& settings) {
  std::vector<std::string> files;
  const std::string list = settings.readString(kSection, kKey, "");
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) files.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return files;
}

std::vector<std::string> TDebugSymbols::reload(const TSystemSettings& settings, const std::string& romImage,
                                               bool force) {
  std::vector<std::string> files;
  const auto take = [&files](const std::vector<std::string>& more) {
    for (const std::string& f : more)
      if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
  };
  take(companionsOf(program_));
  take(userFiles(settings));
  if (memory_ == nullptr || memory_->getBootRomEnabled())
    take(companionsOf(romImage));
  else if (fdc_ != nullptr)
    take(companionsOf(fdc_->drive(0).imageFile));
  if (loaded_ && !force && files == files_) return {};
  loaded_ = true;
  files_ = files;
  table_.clear();
  std::vector<std::string> problems;
  for (const std::string& f : files_) {
    try {
      for (const std::string& p : readInto(table_, {f})) problems.push_back(p);
    } catch (const TFileError& e) {
      problems.push_back(e.what());
    }
  }
  return problems;
}

std::vector<std::string> TDebugSymbols::addFile(TSystemSettings& settings, const std::string& path,
                                                const std::string& romImage) {
  std::vector<std::string> files = userFiles(settings);
  files.push_back(path);
  settings.writeString(kSection, kKey, joined(files));
  return reload(settings, romImage, true);
}

void TDebugSymbols::clearFiles(TSystemSettings& settings, const std::string& romImage) {
  settings.writeString(kSection, kKey, "");
  reload(settings, romImage, true);
}
