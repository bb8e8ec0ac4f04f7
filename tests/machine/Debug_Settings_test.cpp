// Breakpoints, watches and the history switch through the settings file.
#include "Debug_Settings.h"
#include "System_Settings.h"
#include "Z180_Debug.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DebugSettings : public ::testing::Test {
 protected:
  TTempDir dir{"tess-debug-settings"};
};

TEST_F(DebugSettings, SurviveARestart) {
  TZ180Debug debug;
  debug.setBreakpoint(0x02A0, true);
  debug.setBreakpoint(0x0100, true);
  debug.addMemoryWatch({0x08000, 0x08003});
  debug.addMemoryWatch({0xFFFFF, 0xFFFFF});
  debug.addPortWatch({0x0070, 0x0074, true, true});
  debug.addPortWatch({0x0006, 0x0006, false, true});
  debug.setHistoryEnabled(true);
  {
    TSystemSettings settings(dir / "Quorvex.xml");
    saveDebugSettings(settings, debug);
    EXPECT_EQ(settings.readString("Debugger", "Breakpoints", ""), "0100 02A0");
    ASSERT_TRUE(settings.save());
  }

  TSystemSettings settings(dir / "Quorvex.xml");
  TZ180Debug restored;
  restored.setBreakpoint(0x1234, true);  // replaced, not merged
  loadDebugSettings(settings, restored);
  EXPECT_EQ(restored.breakpoints(), debug.breakpoints());
  EXPECT_EQ(restored.memoryWatches(), debug.memoryWatches());
  EXPECT_EQ(restored.portWatches(), debug.portWatches());
  EXPECT_TRUE(restored.historyEnabled());
}

TEST_F(DebugSettings, MalformedEntriesAreSkipped) {
  TSystemSettings settings(dir / "Quorvex.xml");
  settings.writeString("Debugger", "Breakpoints", "0100 zz 10000 -5 0200");
  settings.writeString("Debugger", "MemoryWatches", "08000-08001 9000 0A000-09000 FFFFF-100000 0B000-0B000");
  settings.writeString("Debugger", "PortWatches", "0070-0074:R 0006:W 0010-0011:X 0020-0021");
  TZ180Debug debug;
  loadDebugSettings(settings, debug);
  EXPECT_EQ(debug.breakpoints(), (std::vector<uint16_t>{0x0100, 0x0200}));
  EXPECT_EQ(debug.memoryWatches(), (std::vector<TMemoryWatch>{{0x08000, 0x08001}, {0x0B000, 0x0B000}}));
  EXPECT_EQ(debug.portWatches(), (std::vector<TPortWatch>{{0x0070, 0x0074, true, false}}));
  EXPECT_FALSE(debug.historyEnabled());
}

}  // namespace
