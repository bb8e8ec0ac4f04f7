// The monitor's symbols as the build writes them: every label of the
// source is there, at the address the ROM has its code, and the listing of
// the ROM reads by them.
#include "Board_Session.h"
#include "Debug_Symbols.h"
#include "Symbol_Table.h"
#include "Z180_CPU.h"
#include "Z180_Disassembler.h"

#include <gtest/gtest.h>

namespace {

TEST(MonitorSymbols, TheBuildWritesTheLabelsOfTheMonitor) {
  TSymbolTable symbols;
  const std::vector<TSymbolIssue> issues = symbols.addFile(TESS_MONITOR_SYMBOLS);
  EXPECT_TRUE(issues.empty()) << issues.front().describe();
  for (const char* name : {"vectors", "cold", "warm", "puts", "putc", "getline", "showregs"})
    EXPECT_TRUE(symbols.find(name)) << name;
  // Equates come in full, long ones too (a linker map would cut them
  // short), and the workspace's variables name their addresses.
  EXPECT_EQ(symbols.find("FDC_DRIVE0"), 0x08);
  EXPECT_EQ(symbols.find("FDC_DRIVE1"), 0x04);
  EXPECT_EQ(symbols.describe(0xF102), "ticks");

  // The reset entry jumps to the cold start; "puts" begins with real code.
  TBoardSession board{TESS_MONITOR_ROM};
  const TZ180Cpu& cpu = board.machine().cpu();
  bool callsPuts = false;
  for (uint16_t pc = *symbols.find("cold"); pc < *symbols.find("warm");) {
    const TZ180Instruction in = TZ180Disassembler::decodeAt(cpu, pc, &symbols);
    callsPuts |= in.text == "CALL puts";
    pc = uint16_t(pc + in.length);
  }
  EXPECT_TRUE(callsPuts);
}

// As the debugger reads them (with the linker map beside the NoICE file):
// the monitor's port and character equates name no place in the listing.
TEST(MonitorSymbols, TheMapBesideTellsTheEquatesFromTheLabels) {
  TSymbolTable symbols;
  EXPECT_TRUE(TDebugSymbols::readInto(symbols, {TESS_MONITOR_SYMBOLS}).empty());
  EXPECT_EQ(symbols.find("CNTLA0"), 0x00);
  const TSymbol* atZero = symbols.labelAt(0x0000);
  EXPECT_TRUE(atZero == nullptr || atZero->name != "CNTLA0") << atZero->name;
  EXPECT_EQ(symbols.find("FDC_DRIVE0"), 0x08);
  EXPECT_EQ(symbols.describe(0x0473), "puts");
  EXPECT_EQ(symbols.describe(0xF102), "ticks");
}

}  // namespace
