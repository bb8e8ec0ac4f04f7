/*
 * Turns processor and debugger state into the rows and texts the debugger window shows. Listing
 * rows read their bytes through the CPU's logical view (rowAt), while history rows read physical
 * memory at the address recorded for each step; both then go through decodeRow for the instruction
 * text and label. listing searches backwards for a start that decodes exactly onto pc and then
 * hands the start to listingFrom. watchEntries flattens the debug object's breakpoints and watches
 * into one list, and remove maps an entry back to the matching removal call. parseRange checks the
 * hexadecimal ranges a user types.
 */
#include "Debugger_Model.h"

#include "Hex_Text.h"
#include "Instruction_Trace.h"
#include "Symbol_Table.h"
#include "System_Memory.h"
#include "Z180_CPU.h"

#include <cctype>
#include <charconv>

namespace {

// How far back the listing looks for a start whose instructions run into
// the address: four bytes per instruction at most.
constexpr int kMaxBytesPerRow = TZ180Disassembler::kMaxLength;

// Needs row.bytes and row.pc set first. With no table, or no label at pc, row.label keeps what it
// held, which is empty for a fresh row.
void decodeRow(TListingRow& row, const TSymbolTable* symbols) {
  row.instruction = TZ180Disassembler::decode(row.bytes, row.pc, symbols);
  if (symbols)
    if (const TSymbol* s = symbols->labelAt(row.pc)) row.label = s->name;
}

// Always reads kMaxLength bytes, because the length is only known after decoding. The uint16_t
// cast wraps past FFFFH, so pc FFFEH reads FFFE, FFFF, 0000, 0001.
TListingRow rowAt(const TZ180Cpu& cpu, uint16_t pc, const TSymbolTable* symbols) {
  TListingRow row;
  row.pc = pc;
  row.physicalPc = cpu.translateAddress(pc);
  for (int i = 0; i < TZ180Disassembler::kMaxLength; ++i) row.bytes[i] = cpu.peekLogical(uint16_t(pc + i));
  decodeRow(row, symbols);
  return row;
}

std::string trim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

// Takes "0x1F", "1FH" or "1F" with blanks around it. The prefix and suffix are stripped only when
// something follows or precedes them, so "0x" alone parses "0", stops at 'x' and fails the ptr
// check. A value above max, or one too big for uint32_t, gives nullopt.
std::optional<uint32_t> hexNumber(std::string text, uint32_t max) {
  text = trim(text);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text = text.substr(2);
  else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H'))
    text.pop_back();
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
  if (text.empty() || ec != std::errc() || ptr != end || value > max) return std::nullopt;
  return value;
}

}  // namespace

// Uses instruction.length, so only the decoded instruction's bytes appear, not all kMaxLength that
// were read.
std::string TListingRow::bytesText() const {
  std::string text;
  for (int i = 0; i < instruction.length; ++i) text += (i == 0 ? "" : " ") + hex2(bytes[i]);
  return text;
}

// Each row starts where the previous instruction ended, wrapping at 10000H. A count of zero or
// less gives no rows.
std::vector<TListingRow> TDebuggerModel::listingFrom(const TZ180Cpu& cpu, uint16_t start, int count,
                                                     const TSymbolTable* symbols) {
  std::vector<TListingRow> rows;
  rows.reserve(size_t(count > 0 ? count : 0));
  uint16_t pc = start;
  for (int i = 0; i < count; ++i) {
    rows.push_back(rowAt(cpu, pc, symbols));
    pc = uint16_t(pc + rows.back().instruction.length);
  }
  return rows;
}

std::vector<TListingRow> TDebuggerModel::listing(const TZ180Cpu& cpu, uint16_t pc, int before, int count,
                                                 const TSymbolTable* symbols) {
  // The farthest start whose instructions land exactly on pc gives the most
  // rows ahead of it and is the likeliest to be in step with the program.
  uint16_t start = pc;
  int ahead = 0;
  // Tries the farthest start first, from before*kMaxBytesPerRow bytes back down to 1, and stops at
  // the first that lands exactly on pc. Example with before 2: back starts at 8; lengths 3, 3, 2
  // reach 8 in 3 rows. Trimming skips the first 3 bytes, so start is pc-5 and ahead is 2.
  for (int back = before * kMaxBytesPerRow; back > 0 && ahead == 0; --back) {
    uint16_t at = uint16_t(pc - back);
    int distance = 0, rows = 0;
    // A start whose last instruction overshoots (distance > back) would run through pc's bytes, so
    // it is skipped below.
    while (distance < back) {
      const uint8_t length = TZ180Disassembler::decodeAt(cpu, at).length;
      distance += length;
      at = uint16_t(at + length);
      ++rows;
    }
    if (distance != back) continue;
    // Keep only the last `before` of them.
    start = uint16_t(pc - back);
    for (; rows > before; --rows) start = uint16_t(start + TZ180Disassembler::decodeAt(cpu, start).length);
    ahead = rows;
  }
  // When no start fits, ahead stays 0 and the listing begins at pc. A count not above ahead is
  // raised to ahead+1, so pc's row is still included as the last row.
  return listingFrom(cpu, start, count > ahead ? count : ahead + 1, symbols);
}

int TDebuggerModel::rowOf(const std::vector<TListingRow>& rows, uint16_t pc) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].pc == pc) return int(i);
  return -1;
}

std::vector<TListingRow> TDebuggerModel::historyRows(const TZ180Debug& debug, const TSystemMemory& memory,
                                                     const TSymbolTable* symbols) {
  std::vector<TListingRow> rows;
  for (const THistoryEntry& e : debug.history()) rows.push_back(historyRow(e, memory, symbols));
  return rows;
}

// Bytes come from the recorded physical address, masked to 20 bits (FFFFFH wraps to 00000H). They
// are read as memory is now, so code rewritten since that step decodes differently from how it
// ran.
TListingRow TDebuggerModel::historyRow(const THistoryEntry& e, const TSystemMemory& memory,
                                       const TSymbolTable* symbols) {
  TListingRow row;
  row.pc = e.pc;
  row.physicalPc = e.physicalPc;
  for (int i = 0; i < TZ180Disassembler::kMaxLength; ++i)
    row.bytes[i] = memory.readByte((e.physicalPc + uint32_t(i)) & 0xFFFFF);
  decodeRow(row, symbols);
  row.registers = TInstructionTrace::registersText(e);
  return row;
}

// where is "name = 0476 (00476)" when a symbol describes pc, else "0476 (00476)". The memory
// address gets a name only when the stop carries a logical address. A kind not in the switch
// yields where alone.
std::string TDebuggerModel::reasonText(const TStopReason& r, const TSymbolTable* symbols) {
  const std::string name = symbols ? symbols->describe(r.pc) : std::string();
  const std::string where = (name.empty() ? "" : name + " = ") + hex4(r.pc) + " (" + hex5(r.physicalPc) + ")";
  const std::string by = r.byDma ? "von DMA während " + where : "vom Befehl bei " + where;
  std::string memory = "Speicher " + hex5(r.address);
  if (symbols && r.logicalAddress)
    if (const std::string data = symbols->describe(*r.logicalAddress); !data.empty()) memory += " (" + data + ")";
  switch (r.kind) {
    case TStopReason::TKind::Breakpoint: return "Haltepunkt bei " + where;
    case TStopReason::TKind::MemoryWrite: return memory + " geschrieben (" + hex2(r.value) + ") " + by;
    case TStopReason::TKind::MemoryRead: return memory + " gelesen (" + hex2(r.value) + ") " + by;
    case TStopReason::TKind::PortRead:
      return "Port " + hex4(uint16_t(r.address)) + " gelesen (" + hex2(r.value) + ") " + by;
    case TStopReason::TKind::PortWrite:
      return "Port " + hex4(uint16_t(r.address)) + " geschrieben (" + hex2(r.value) + ") " + by;
    case TStopReason::TKind::Arrived: return "Ziel erreicht bei " + where;
  }
  return where;
}

// rangeText uses five hex digits for memory, which is physical, and four for ports. A watch of one
// address shows a single value.
std::vector<TWatchEntry> TDebuggerModel::watchEntries(const TZ180Debug& debug) {
  std::vector<TWatchEntry> entries;
  for (uint16_t pc : debug.breakpoints()) {
    TWatchEntry e;
    e.kind = TWatchEntry::TKind::Breakpoint;
    e.pc = pc;
    e.kindText = "Haltepunkt";
    e.rangeText = hex4(pc);
    entries.push_back(e);
  }
  const auto addMemoryWatches = [&entries](const std::vector<TMemoryWatch>& watches, TWatchEntry::TKind kind,
                                           const char* kindText) {
    for (const TMemoryWatch& w : watches) {
      TWatchEntry e;
      e.kind = kind;
      e.memory = w;
      e.kindText = kindText;
      e.rangeText = w.first == w.last ? hex5(w.first) : hex5(w.first) + "-" + hex5(w.last);
      entries.push_back(e);
    }
  };
  addMemoryWatches(debug.memoryWatches(), TWatchEntry::TKind::MemoryWrite, "Speicher schreiben");
  addMemoryWatches(debug.memoryReadWatches(), TWatchEntry::TKind::MemoryRead, "Speicher lesen");
  for (const TPortWatch& w : debug.portWatches()) {
    TWatchEntry e;
    e.kind = TWatchEntry::TKind::Port;
    e.port = w;
    e.kindText = w.onRead && w.onWrite ? "Port lesen/schreiben" : w.onRead ? "Port lesen" : "Port schreiben";
    e.rangeText = w.first == w.last ? hex4(w.first) : hex4(w.first) + "-" + hex4(w.last);
    entries.push_back(e);
  }
  return entries;
}

// Hands back the pc or watch that watchEntries copied from the debug object.
void TDebuggerModel::remove(TZ180Debug& debug, const TWatchEntry& entry) {
  switch (entry.kind) {
    case TWatchEntry::TKind::Breakpoint: debug.setBreakpoint(entry.pc, false); break;
    case TWatchEntry::TKind::MemoryWrite: debug.removeMemoryWatch(entry.memory); break;
    case TWatchEntry::TKind::MemoryRead: debug.removeMemoryReadWatch(entry.memory); break;
    case TWatchEntry::TKind::Port: debug.removePortWatch(entry.port); break;
  }
}

// Splits at the first '-'. "F102-F105" gives (F102, F105), and "F105-F102" is rejected. A second
// dash makes the last part fail to parse, and a leading dash leaves an empty first part, which
// fails.
std::optional<std::pair<uint32_t, uint32_t>> TDebuggerModel::parseRange(const std::string& text, uint32_t max) {
  const size_t dash = text.find('-');
  const std::optional<uint32_t> first = hexNumber(text.substr(0, dash), max);
  if (!first) return std::nullopt;
  if (dash == std::string::npos) return std::pair{*first, *first};
  const std::optional<uint32_t> last = hexNumber(text.substr(dash + 1), max);
  if (!last || *last < *first) return std::nullopt;
  return std::pair{*first, *last};
}
