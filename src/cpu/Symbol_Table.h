// TSymbolTable: names for logical addresses, read from what assemblers and
// linkers write, so the debugger can say "CALL puts" and "Haltepunkt bei
// puts+3" and the user can type "puts" wherever an address is asked for.
//
// Symbols are logical addresses: what the program sees through the MMU at
// the moment it runs. A name stands for the same 16-bit address whatever
// CBAR, CBR and BBR map there, so a table made for one bank names the
// addresses of whatever bank is mapped in.
//
// Formats, recognised per file:
//   SDCC's linker map (.map, "ASxxxx Linker" in the first line): the symbols
//     of every area. Those of the absolute area ".ABS." are equates (port
//     numbers, characters, variables placed by "="): they can be typed but
//     do not name addresses in listings.
//   SDCC's NoICE file (.noi): "DEF name 0xADDR"; "LOAD file" lines are skipped.
//   Assembler equates: "name = value", "name .equ value", "name: EQU value",
//     "name EQU value".
// Numbers are 0x1234, 1234H, $1234 or decimal. ';' starts a comment in the
// equate forms. The linker's own names (".__.ABS.", area starts and lengths
// such as "s__CODE", "l_ROM0") are left out.
//
// Typical use:
//   TSymbolTable symbols;
//   for (const TSymbolIssue& i : symbols.addText(text, "monitor.map")) warn(i.describe());
//   std::string where = symbols.describe(cpu.PC);   // "puts+3", or "" when unnamed
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TSymbol {
  std::string name;
  uint16_t address = 0;
  bool label = true;  // names addresses in listings (false: an equate)
};

// A line that could not be taken, or a name given twice.
struct TSymbolIssue {
  std::string source;  // the file (or whatever the text came from)
  int line = 0;        // 1-based
  std::string message;
  // "monitor.noi:12: ..."
  std::string describe() const;
};

class TSymbolTable {
 public:
  // How far describe looks back for a symbol below an address.
  static constexpr uint16_t kMaxOffset = 0x400;

  // Adds the symbols of a file's text; what could not be taken is returned.
  // A name seen again with another address keeps its first address and is
  // reported; seen again with the same address it is silently the same
  // symbol (a .noi and a .map of one build may both be given).
  std::vector<TSymbolIssue> addText(std::string_view text, const std::string& source);
  // Reads and adds a file. Throws TFileError when it cannot be read.
  std::vector<TSymbolIssue> addFile(const std::string& path);
  // One symbol; false when the name is taken by another address.
  bool add(const std::string& name, uint16_t address, bool label = true);
  void clear();

  bool empty() const { return byName_.empty(); }
  size_t size() const { return byName_.size(); }
  const std::vector<TSymbol>& symbols() const { return byName_; }  // sorted by name

  std::optional<uint16_t> find(std::string_view name) const;
  // The first label added at exactly this address, or nullptr.
  const TSymbol* labelAt(uint16_t address) const;
  // The label with the greatest address not above address, or nullptr.
  const TSymbol* labelAtOrBelow(uint16_t address) const;
  // "puts", "puts+3" (hexadecimal offset, at most kMaxOffset), or "" when
  // no label lies close enough below.
  std::string describe(uint16_t address) const;

  // An address typed by a user: a number (0x1234, 1234H, $1234, or plain
  // hexadecimal as the debugger's address fields take it), a symbol, or a
  // symbol with an offset ("msg+2", "table-1"). Nothing when it is neither.
  std::optional<uint16_t> parseAddress(std::string_view text) const;

  // A number in one of the forms above; plainHex decides what "1234" is.
  static std::optional<uint32_t> parseNumber(std::string_view text, bool plainHex);

 private:
  std::vector<TSymbol> byName_;     // sorted by name
  std::vector<TSymbol> byAddress_;  // labels only, sorted by address, first added first
};
