// The one list of the machine's settings keys: start-up reads every key of
// it, and the terminal options reach the terminal by their change mask only.
#include "Machine_Settings.h"

#include "Machine.h"
#include "System_Fdc.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Temp_Dir.h"
#include "Virtual_Clock.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
using S = TMachineSettings;
}  // namespace

TEST(MachineSettings, StartUpReadsEveryKeyOfTheList) {
  const TTempDir dir("tess-machine-settings");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir);  // the terminal log goes here
  TSystemSettings settings(dir / "Quorvex.xml");
  settings.setReadOnly(true);
  S::write(settings, S::RomSize, "16KB");
  S::write(settings, S::RamSize, "256KB");
  S::write(settings, S::ReloadOnEnable, true);
  S::write(settings, S::FullAddressDecode, false);
  for (const TFlagKey& option : S::TerminalOptions) S::write(settings, option, true);
  const int32_t geometry[2][4] = {{1, 40, 8, 256}, {2, 80, 18, 512}};
  for (int d = 0; d < 2; ++d)
    for (int f = 0; f < 4; ++f) S::write(settings, S::fddGeometry(d, f), geometry[d][f]);
  S::write(settings, S::fddImageFile(1), "/nonexistent/disk.img");

  TVirtualClock clock;
  TMachine machine(clock);
  machine.configure(settings);
  EXPECT_EQ(machine.memory().getRomSize(), 0x4000u);
  EXPECT_EQ(machine.memory().getRamSize(), 0x40000u);
  EXPECT_TRUE(machine.memory().getReloadOnEnable());
  EXPECT_FALSE(machine.memory().getFullAddressDecode());
  EXPECT_TRUE(machine.terminal().getUseCrLf());
  EXPECT_TRUE(machine.terminal().getLocalEcho());
  EXPECT_TRUE(machine.terminal().getLogging());
  for (int d = 0; d < 2; ++d) {
    const TFloppyDriveData& drive = machine.fdc().drive(d);
    EXPECT_EQ(drive.sides, geometry[d][0]);
    EXPECT_EQ(drive.tracks, geometry[d][1]);
    EXPECT_EQ(drive.sectors, geometry[d][2]);
    EXPECT_EQ(drive.sectorBytes, geometry[d][3]);
  }
  EXPECT_EQ(S::read(settings, S::fddImageFile(1)), "") << "a missing image is cleared in the store";
  machine.terminal().setLogging(false);
  std::filesystem::current_path(before);
}

TEST(MachineSettings, TerminalOptionsReachTheTerminalByTheirMask) {
  for (unsigned mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(mask);
    TSystemSettings settings("/nonexistent/Quorvex.xml");
    settings.setReadOnly(true);
    for (const TFlagKey& option : S::TerminalOptions) S::write(settings, option, true);
    TVirtualClock clock;
    TSystemTerminal terminal(clock);
    terminal.setLogPath("/dev/null");
    S::applyTerminalOptions(settings, terminal, mask);
    EXPECT_EQ(terminal.getUseCrLf(), (mask & 1) != 0);
    EXPECT_EQ(terminal.getLocalEcho(), (mask & 2) != 0);
    EXPECT_EQ(terminal.getLogging(), (mask & 4) != 0);
    terminal.setLogging(false);
  }
}
