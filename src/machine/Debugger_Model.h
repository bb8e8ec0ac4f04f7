// What the debugger window shows, worked out without a display: the rows of
// the disassembly around an address, the rows of the history, the texts of
// a stop reason and of the breakpoint and watch list, and the parsing of the
// addresses a user types.
//
// Typical use:
//   auto rows = TDebuggerModel::listing(cpu, cpu.PC, 8, 40);   // 8 rows before PC
//   label = TDebuggerModel::reasonText(reason);
#pragma once

#include "Z180_Debug.h"
#include "Z180_Disassembler.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class TSymbolTable;
class TSystemMemory;
class TZ180Cpu;

// One instruction of a listing.
struct TListingRow {
  uint16_t pc = 0;          // logical address
  uint32_t physicalPc = 0;  // where the MMU maps it now
  std::array<uint8_t, TZ180Disassembler::kMaxLength> bytes{};
  TZ180Instruction instruction;
  std::string label;  // the symbol at pc, for a label line above the row ("" for none)
  // A history row: the registers as the instruction left them, as the trace
  // writes them ("AF=0500 BC=... SP=F000"); "" in a listing.
  std::string registers;

  std::string bytesText() const;  // "C3 92 00"
};

// One entry of the breakpoint and watch list.
struct TWatchEntry {
  enum class TKind : uint8_t { Breakpoint, MemoryWrite, Port, MemoryRead };
  TKind kind = TKind::Breakpoint;
  uint16_t pc = 0;        // Breakpoint
  TMemoryWatch memory;    // MemoryWrite, MemoryRead
  TPortWatch port;        // Port
  std::string kindText;   // "Haltepunkt", "Speicher schreiben", "Speicher lesen", "Port lesen" ...
  std::string rangeText;  // "0559", "0F102-0F105", "0070-0074"
};

class TDebuggerModel {
 public:
  // count instructions read through the MMU, the instruction at pc among
  // them with up to `before` instructions ahead of it. The rows ahead are
  // decoded from a start a few bytes back whose instructions run exactly
  // into pc; where none does, the listing starts at pc. With symbols the
  // rows carry their labels and the operands read by name.
  static std::vector<TListingRow> listing(const TZ180Cpu& cpu, uint16_t pc, int before, int count,
                                          const TSymbolTable* symbols = nullptr);
  // count instructions from start on (no search backwards).
  static std::vector<TListingRow> listingFrom(const TZ180Cpu& cpu, uint16_t start, int count,
                                              const TSymbolTable* symbols = nullptr);
  // The index of the row of pc, or -1.
  static int rowOf(const std::vector<TListingRow>& rows, uint16_t pc);

  // The history (oldest first), each instruction decoded from physical
  // memory as it is now, with the registers it left.
  static std::vector<TListingRow> historyRows(const TZ180Debug& debug, const TSystemMemory& memory,
                                              const TSymbolTable* symbols = nullptr);
  // One of them (a long history is shown a row at a time).
  static TListingRow historyRow(const THistoryEntry& entry, const TSystemMemory& memory,
                                const TSymbolTable* symbols = nullptr);

  // "Haltepunkt bei 0559 (00559)", "Speicher 0F102 geschrieben (00) vom
  // Befehl bei 0148 (00148)", "Speicher 0F102 gelesen (00) vom Befehl bei
  // ..." ...; with symbols the addresses that have a name carry it:
  // "Haltepunkt bei puts+3 = 0476 (00476)", "Speicher 0F102 (ticks)
  // gelesen ...".
  static std::string reasonText(const TStopReason& reason, const TSymbolTable* symbols = nullptr);

  // Breakpoints, then memory write watches, memory read watches and port
  // watches, each as stored.
  static std::vector<TWatchEntry> watchEntries(const TZ180Debug& debug);
  // Removes what the entry stands for.
  static void remove(TZ180Debug& debug, const TWatchEntry& entry);

  // "ADDR" or "FIRST-LAST", hexadecimal (an optional 0x or trailing H,
  // spaces around the parts allowed), first <= last <= max.
  static std::optional<std::pair<uint32_t, uint32_t>> parseRange(const std::string& text, uint32_t max);
};
