// Breakpoints, watches and the history switch through the settings file.
#include "Break_Condition.h"
#include "Debug_Settings.h"
#include "Symbol_Table.h"
#include "System_Settings.h"
#include "Test_Machine.h"
#include "Z180_Debug.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory for the settings file it writes and reads back.
class DebugSettings : public ::testing::Test {
 protected:
  TTempDir dir{"tess-debug-settings"};
};

TEST_F(DebugSettings, SurviveARestart) {
  TZ180Debug debug;
  debug.setBreakpoint(0x02A0, true);
  debug.setBreakpoint(0x0100, true);
  // Memory watches take five-digit (20-bit) addresses, so 0xFFFFF is the last valid byte; port
  // watches carry a read flag, then a write flag.
  debug.addMemoryWatch({0x08000, 0x08003});
  debug.addMemoryWatch({0xFFFFF, 0xFFFFF});
  debug.addPortWatch({0x0070, 0x0074, true, true});
  debug.addPortWatch({0x0006, 0x0006, false, true});
  debug.setHistoryEnabled(true);
  {
    // The braces end this settings object before a second one opens the same path, so the load
    // below sees only what save() put in the file.
    TSystemSettings settings(dir / "Quorvex.xml");
    saveDebugSettings(settings, debug);
    // Breakpoints are written sorted, as four hex digits, whatever order they were set in: 0x02A0
    // then 0x0100 gives "0100 02A0".
    EXPECT_EQ(settings.readString("Debugger", "Breakpoints", ""), "0100 02A0");
    ASSERT_TRUE(settings.save());
  }

  TSystemSettings settings(dir / "Quorvex.xml");
  TTestMachine m;
  TZ180Debug& restored = m.cpu.debug;
  restored.setBreakpoint(0x1234, true);  // replaced, not merged
  // The returned list holds the problems found while loading; empty means every entry was taken.
  EXPECT_TRUE(loadDebugSettings(settings, m.cpu).empty());
  EXPECT_EQ(restored.breakpoints(), debug.breakpoints());
  EXPECT_EQ(restored.memoryWatches(), debug.memoryWatches());
  EXPECT_EQ(restored.portWatches(), debug.portWatches());
  EXPECT_TRUE(restored.historyEnabled());
}

// Bad syntax is dropped without a word: "zz", "10000" (over 16 bits) and "-5" leave 0100 and 0200;
// "9000" (no range), "0A000-09000" (end before start) and "FFFFF-100000" (past 20 bits) leave two
// watches; "0200" has no "=". Only a condition that fails to compile is reported.
TEST_F(DebugSettings, MalformedEntriesAreSkipped) {
  TSystemSettings settings(dir / "Quorvex.xml");
  settings.writeString("Debugger", "Breakpoints", "0100 zz 10000 -5 0200");
  settings.writeString("Debugger", "MemoryWatches", "08000-08001 9000 0A000-09000 FFFFF-100000 0B000-0B000");
  settings.writeString("Debugger", "PortWatches", "0070-0074:R 0006:W 0010-0011:X 0020-0021");
  settings.writeString("Debugger", "MemoryReadWatches", "08000-08001 zz 0C000-0C003");
  settings.writeString("Debugger", "BreakConditions", "0100=A == 1;zz=B;0300=C == 2;0200;0200=B ==");
  settings.writeString("Debugger", "HistoryLength", "abc");
  TTestMachine m;
  TZ180Debug& debug = m.cpu.debug;
  const std::vector<std::string> problems = loadDebugSettings(settings, m.cpu);
  EXPECT_EQ(debug.breakpoints(), (std::vector<uint16_t>{0x0100, 0x0200}));
  EXPECT_EQ(debug.memoryReadWatches(), (std::vector<TMemoryWatch>{{0x08000, 0x08001}, {0x0C000, 0x0C003}}));
  ASSERT_TRUE(debug.condition(0x0100));
  EXPECT_EQ(debug.condition(0x0100)->text(), "A == 1");
  EXPECT_FALSE(debug.condition(0x0200));  // "B ==" does not compile: reported, the breakpoint kept
  ASSERT_EQ(problems.size(), 1u);
  // rfind from position 0 can only match at the start, so this checks the message's prefix and
  // leaves the column number open.
  EXPECT_EQ(problems[0].rfind("Bedingung bei 0200 \"B ==\": Spalte", 0), 0u) << problems[0];
  EXPECT_EQ(debug.historyLength(), TZ180Debug::kHistorySize);
  EXPECT_EQ(debug.memoryWatches(), (std::vector<TMemoryWatch>{{0x08000, 0x08001}, {0x0B000, 0x0B000}}));
  EXPECT_EQ(debug.portWatches(), (std::vector<TPortWatch>{{0x0070, 0x0074, true, false}}));
  EXPECT_FALSE(debug.historyEnabled());
}

// What the workbench added: read watches, conditions (symbols included),
// the history's length; hit counts are not kept.
TEST_F(DebugSettings, ConditionsReadWatchesAndTheHistoryLengthSurviveARestart) {
  // The condition below reads buffer+10 as 0x9000 + 0x10, since the numbers are hex: HL 0x900F
  // fails, 0x9010 holds.
  TSymbolTable symbols;
  symbols.add("buffer", 0x9000);
  {
    TTestMachine m;
    TZ180Debug& debug = m.cpu.debug;
    std::string error;
    debug.setBreakpoint(0x0476, true);
    debug.setCondition(m.cpu, 0x0476, TBreakCondition::compile("A == 0D && (HL) != 0", &symbols, error));
    debug.setBreakpoint(0x0559, true);
    debug.setCondition(m.cpu, 0x0559, TBreakCondition::compile("HL >= buffer+10 || CF", &symbols, error));
    debug.setBreakpoint(0x0600, true);  // without a condition
    debug.addMemoryReadWatch({0x0F102, 0x0F105});
    debug.setHistoryLength(5000);
    TSystemSettings settings(dir / "Quorvex.xml");
    saveDebugSettings(settings, debug);
    EXPECT_EQ(settings.readString("Debugger", "Breakpoints", ""), "0476 0559 0600");  // as before
    // Conditions are stored as address=text pairs joined by ';', with the symbol kept by name;
    // 0600 has none, so it is absent.
    EXPECT_EQ(settings.readString("Debugger", "BreakConditions", ""),
              "0476=A == 0D && (HL) != 0;0559=HL >= buffer+10 || CF");
    EXPECT_EQ(settings.readString("Debugger", "MemoryReadWatches", ""), "0F102-0F105");
    EXPECT_EQ(settings.readInteger("Debugger", "HistoryLength", 0), 5000);
    ASSERT_TRUE(settings.save());
  }

  TSystemSettings settings(dir / "Quorvex.xml");
  TTestMachine m;
  EXPECT_TRUE(loadDebugSettings(settings, m.cpu, &symbols).empty());
  const TZ180Debug& debug = m.cpu.debug;
  EXPECT_EQ(debug.breakpoints(), (std::vector<uint16_t>{0x0476, 0x0559, 0x0600}));
  ASSERT_TRUE(debug.condition(0x0476));
  ASSERT_TRUE(debug.condition(0x0559));
  EXPECT_FALSE(debug.condition(0x0600));
  EXPECT_EQ(debug.condition(0x0559)->text(), "HL >= buffer+10 || CF");
  // The restored condition works on this processor, with the name's value.
  m.cpu.HL.w = 0x900F;
  EXPECT_FALSE(debug.condition(0x0559)->holds(m.cpu));
  m.cpu.HL.w = 0x9010;
  EXPECT_TRUE(debug.condition(0x0559)->holds(m.cpu));
  EXPECT_EQ(debug.memoryReadWatches(), (std::vector<TMemoryWatch>{{0x0F102, 0x0F105}}));
  EXPECT_EQ(debug.historyLength(), 5000u);

  // Without the symbols the condition that names one is reported and its
  // breakpoint stops always; the others are as they were.
  TTestMachine bare;
  const std::vector<std::string> problems = loadDebugSettings(settings, bare.cpu);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("0559"), std::string::npos) << problems[0];
  EXPECT_FALSE(bare.cpu.debug.condition(0x0559));
  EXPECT_TRUE(bare.cpu.debug.hasBreakpoint(0x0559));
  EXPECT_TRUE(bare.cpu.debug.condition(0x0476));
}

// With no read watches, no conditions and the history length left alone, saving writes none of
// those three keys.
TEST_F(DebugSettings, NothingAddedLeavesTheNewKeysAway) {
  TSystemSettings settings(dir / "Quorvex.xml");
  TZ180Debug debug;
  debug.setBreakpoint(0x0100, true);
  saveDebugSettings(settings, debug);
  for (const char* key : {"MemoryReadWatches", "BreakConditions", "HistoryLength"})
    EXPECT_EQ(settings.readString("Debugger", key, "absent"), "absent") << key;
}

TEST_F(DebugSettings, HistoryLengthOutsideTheRangeIsClamped) {
  struct TRow {
    const char* stored;
    size_t used;
  };
  // The length is held to 64..100000: 63 and -5 become 64, 100001 becomes 100000, values inside
  // stay as stored.
  const TRow rows[] = {{"63", 64}, {"64", 64}, {"100000", 100000}, {"100001", 100000}, {"-5", 64}};
  for (const TRow& row : rows) {
    TSystemSettings settings(dir / "Quorvex.xml");
    settings.writeString("Debugger", "HistoryLength", row.stored);
    TTestMachine m;
    loadDebugSettings(settings, m.cpu);
    EXPECT_EQ(m.cpu.debug.historyLength(), row.used) << row.stored;
  }
}

}  // namespace
