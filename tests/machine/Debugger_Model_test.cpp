// What the debugger window shows, without a display: the listing around an
// address, the history rows, the texts of stop reasons and list entries, and
// the addresses a user types.
#include "Debugger_Model.h"

#include "Symbol_Table.h"
#include "Test_Machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(const std::vector<TListingRow>& rows) {
  std::vector<std::string> out;
  for (const TListingRow& r : rows) out.push_back(r.instruction.text);
  return out;
}

TEST(DebuggerModel, ListingRunsIntoPcFromTheRealInstructionStarts) {
  TTestMachine m;
  // Three LD HL,1234H, then PC. Decoding from 0101 (34 12 ...) also lands on
  // 0109, but through INC (HL) and LD (DE),A; the rows ahead of PC must be
  // the real instructions.
  m.load(0x0100, {0x21, 0x34, 0x12, 0x21, 0x34, 0x12, 0x21, 0x34, 0x12, 0x3E, 0x05, 0xC9});
  const std::vector<TListingRow> rows = TDebuggerModel::listing(m.cpu, 0x0109, 2, 5);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(TDebuggerModel::rowOf(rows, 0x0109), 2);
  EXPECT_EQ(texts(rows)[0], "LD HL,1234H");
  EXPECT_EQ(rows[0].pc, 0x0103);
  EXPECT_EQ(texts(rows)[2], "LD A,05H");
  EXPECT_EQ(texts(rows)[3], "RET");
  for (size_t i = 1; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].pc, uint16_t(rows[i - 1].pc + rows[i - 1].instruction.length)) << i;
  EXPECT_EQ(rows[0].bytesText(), "21 34 12");
  EXPECT_EQ(rows[3].bytesText(), "C9");

  // LD HL,053EH before PC hides LD A,05H in its operand, which also runs
  // into PC: the nearer start is the wrong one.
  m.load(0x0200, {0x00, 0x21, 0x3E, 0x05, 0xC9});
  const std::vector<TListingRow> near = TDebuggerModel::listing(m.cpu, 0x0204, 1, 2);
  EXPECT_EQ(texts(near), std::vector<std::string>({"LD HL,053EH", "RET"}));
}

TEST(DebuggerModel, ListingEdges) {
  TTestMachine m;
  // Wrapping below 0000: the rows ahead come from the top of the space.
  std::vector<TListingRow> rows = TDebuggerModel::listing(m.cpu, 0x0000, 3, 6);
  EXPECT_EQ(TDebuggerModel::rowOf(rows, 0x0000), 3);
  EXPECT_EQ(rows[0].pc, 0xFFFD);
  // No rows asked ahead: the listing starts at PC.
  rows = TDebuggerModel::listing(m.cpu, 0x0200, 0, 4);
  EXPECT_EQ(rows.front().pc, 0x0200);
  // Fewer rows than needed to reach PC: PC is still in the listing.
  rows = TDebuggerModel::listing(m.cpu, 0x0200, 8, 2);
  EXPECT_GE(TDebuggerModel::rowOf(rows, 0x0200), 0);
  // The physical address goes through the MMU (common area 1 from F000H at
  // CBR 10H).
  m.cpu.CBAR = 0xF0;
  m.cpu.CBR = 0x10;
  rows = TDebuggerModel::listingFrom(m.cpu, 0xF000, 1);
  EXPECT_EQ(rows[0].physicalPc, 0x1F000u);
  EXPECT_EQ(TDebuggerModel::rowOf(rows, 0x1234), -1);
}

TEST(DebuggerModel, HistoryRowsDecodeFromPhysicalMemory) {
  TTestMachine m;
  m.load(0x0000, {0x3E, 0x07, 0x3C, 0x00});  // LD A,07H; INC A; NOP
  m.cpu.debug.setHistoryEnabled(true);
  m.cpu.step(3);
  const std::vector<TListingRow> rows = TDebuggerModel::historyRows(m.cpu.debug, m.memory);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(texts(rows), std::vector<std::string>({"LD A,07H", "INC A", "NOP"}));
  EXPECT_EQ(rows[1].pc, 0x0002);
  EXPECT_EQ(rows[1].physicalPc, 0x00002u);
  // The registers as each instruction left them, as a trace line shows them.
  EXPECT_EQ(rows[0].registers, "AF=0700 BC=0000 DE=0000 HL=0000 IX=0000 IY=0000 SP=0000");
  EXPECT_EQ(rows[1].registers.substr(0, 7), "AF=0800");
}

TEST(DebuggerModel, ReasonTexts) {
  using K = TStopReason::TKind;
  struct TCase {
    TStopReason reason;
    const char* text;
  };
  const TCase cases[] = {
      {{K::Breakpoint, 0x0559, 0x00559}, "Haltepunkt bei 0559 (00559)"},
      {{K::MemoryWrite, 0x0148, 0x00148, 0xF102, 0x00}, "Speicher 0F102 geschrieben (00) vom Befehl bei 0148 (00148)"},
      {{K::MemoryWrite, 0x1002, 0x01002, 0xA002, 0x33, true},
       "Speicher 0A002 geschrieben (33) von DMA während 1002 (01002)"},
      {{K::PortRead, 0x054A, 0x0054A, 0x0008, 0x3F}, "Port 0008 gelesen (3F) vom Befehl bei 054A (0054A)"},
      {{K::PortWrite, 0xF000, 0x1F000, 0x00FF, 0x01}, "Port 00FF geschrieben (01) vom Befehl bei F000 (1F000)"},
      {{K::Arrived, 0x0475, 0x00475}, "Ziel erreicht bei 0475 (00475)"},
      {{K::MemoryRead, 0x04A5, 0x004A5, 0xF102, 0x3F}, "Speicher 0F102 gelesen (3F) vom Befehl bei 04A5 (004A5)"},
      {{K::MemoryRead, 0x1002, 0x01002, 0x8002, 0x33, true},
       "Speicher 08002 gelesen (33) von DMA während 1002 (01002)"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TDebuggerModel::reasonText(c.reason), c.text);

  TSymbolTable symbols;
  symbols.add("puts", 0x0473);
  EXPECT_EQ(TDebuggerModel::reasonText({K::Breakpoint, 0x0476, 0x00476}, &symbols),
            "Haltepunkt bei puts+3 = 0476 (00476)");
  EXPECT_EQ(TDebuggerModel::reasonText({K::Breakpoint, 0x0400, 0x00400}, &symbols), "Haltepunkt bei 0400 (00400)");
  // A watched byte is named by the logical address the instruction used.
  symbols.add("ticks", 0xF102);
  EXPECT_EQ(TDebuggerModel::reasonText({K::MemoryRead, 0x0476, 0x00476, 0x1F102, 0x3F, false, 0, 0xF102}, &symbols),
            "Speicher 1F102 (ticks) gelesen (3F) vom Befehl bei puts+3 = 0476 (00476)");
  EXPECT_EQ(TDebuggerModel::reasonText({K::MemoryWrite, 0x0476, 0x00476, 0x1F103, 0x01, false, 0, 0xF103}, &symbols),
            "Speicher 1F103 (ticks+1) geschrieben (01) vom Befehl bei puts+3 = 0476 (00476)");
}

TEST(DebuggerModel, ListingWithSymbolsCarriesLabelsAndNames) {
  TTestMachine m;
  // 0100 main: CALL puts; 0103 LD HL,msg+2; 0106 JR main. 0200 puts: RET.
  m.load(0x0100, {0xCD, 0x00, 0x02, 0x21, 0x12, 0x03, 0x18, 0xF8});
  m.load(0x0200, {0xC9});
  TSymbolTable symbols;
  symbols.addText("main = 0x100\nputs = 0x200\nmsg = 0x310\n", "t");
  const std::vector<TListingRow> rows = TDebuggerModel::listingFrom(m.cpu, 0x0100, 3, &symbols);
  EXPECT_EQ(texts(rows), (std::vector<std::string>{"CALL puts", "LD HL,msg+2", "JR main"}));
  EXPECT_EQ(rows[0].label, "main");
  EXPECT_EQ(rows[1].label, "");
  // Without symbols nothing changes.
  const std::vector<TListingRow> plain = TDebuggerModel::listingFrom(m.cpu, 0x0100, 3);
  EXPECT_EQ(texts(plain), (std::vector<std::string>{"CALL 0200H", "LD HL,0312H", "JR 0100H"}));
  EXPECT_EQ(plain[0].label, "");
}

TEST(DebuggerModel, WatchEntriesAndTheirRemoval) {
  TZ180Debug debug;
  debug.setBreakpoint(0x0559, true);
  debug.addMemoryWatch({0xF102, 0xF105});
  debug.addMemoryWatch({0x08000, 0x08000});
  debug.addMemoryReadWatch({0x0F102, 0x0F102});
  debug.addPortWatch({0x0070, 0x0074, true, true});
  debug.addPortWatch({0x0008, 0x0008, true, false});
  debug.addPortWatch({0x00FF, 0x00FF, false, true});
  std::vector<std::string> rows;
  const std::vector<TWatchEntry> entries = TDebuggerModel::watchEntries(debug);
  for (const TWatchEntry& e : entries) rows.push_back(e.kindText + " " + e.rangeText);
  EXPECT_EQ(rows,
            std::vector<std::string>({"Haltepunkt 0559", "Speicher schreiben 0F102-0F105", "Speicher schreiben 08000",
                                      "Speicher lesen 0F102", "Port lesen/schreiben 0070-0074", "Port lesen 0008",
                                      "Port schreiben 00FF"}));
  for (const TWatchEntry& e : entries) TDebuggerModel::remove(debug, e);
  EXPECT_FALSE(debug.active());
}

TEST(DebuggerModel, ParseRange) {
  struct TCase {
    const char* text;
    uint32_t max;
    bool ok;
    uint32_t first, last;
  };
  const TCase cases[] = {
      {"559", 0xFFFF, true, 0x559, 0x559},
      {"0x0559", 0xFFFF, true, 0x559, 0x559},
      {"0559h", 0xFFFF, true, 0x559, 0x559},
      {" F102 - F105 ", 0xFFFFF, true, 0xF102, 0xF105},
      {"FFFFF", 0xFFFFF, true, 0xFFFFF, 0xFFFFF},
      {"10000", 0xFFFF, false, 0, 0},       // beyond the port or logical space
      {"F105-F102", 0xFFFFF, false, 0, 0},  // backwards
      {"", 0xFFFF, false, 0, 0},
      {"-", 0xFFFF, false, 0, 0},
      {"12-", 0xFFFF, false, 0, 0},
      {"G1", 0xFFFF, false, 0, 0},
      {"1 2", 0xFFFF, false, 0, 0},
      {"0x", 0xFFFF, false, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = TDebuggerModel::parseRange(c.text, c.max);
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*r, std::make_pair(c.first, c.last));
    }
  }
}

}  // namespace
