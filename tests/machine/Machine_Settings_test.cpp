// The one list of the machine's settings keys: start-up reads every key of
// it, and the terminal options reach the terminal by their change mask only.
#include "Machine_Settings.h"

#include "Machine.h"
#include "Memory_Settings_Form.h"
#include "System_Fdc.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Temp_Dir.h"
#include "Virtual_Clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
  // Each row gives one drive's sides, tracks, sectors and sector bytes, indexed in that order by
  // fddGeometry's second argument and checked field by field below.
  const int32_t geometry[2][4] = {{1, 40, 8, 256}, {2, 80, 18, 512}};
  for (int d = 0; d < 2; ++d)
    for (int f = 0; f < 4; ++f) S::write(settings, S::fddGeometry(d, f), geometry[d][f]);
  // The image does not exist, so start-up clears this key; the check further down relies on that.
  S::write(settings, S::fddImageFile(1), "/nonexistent/disk.img");

  TVirtualClock clock;
  TMachine machine(clock);
  machine.configure(settings);
  // "16KB" becomes 4000H bytes and "256KB" becomes 40000H.
  EXPECT_EQ(machine.memory().getRomSize(), 0x4000u);
  EXPECT_EQ(machine.memory().getRamSize(), 0x40000u);
  EXPECT_TRUE(machine.memory().getReloadOnEnable());
  EXPECT_FALSE(machine.memory().getFullAddressDecode());
  // Every terminal option was stored as true, so each getter must report true.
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
  // Logging is switched off before the working directory is restored, while the log file still
  // lies in the temporary directory.
  machine.terminal().setLogging(false);
  std::filesystem::current_path(before);
}

TEST(MachineSettings, TerminalOptionsReachTheTerminalByTheirMask) {
  // Bit 1 lets CR/LF through, bit 2 local echo and bit 4 logging. All three options are stored as
  // true, so each getter follows its bit, and the eight masks cover every combination.
  for (unsigned mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(mask);
    TSystemSettings settings("/nonexistent/Quorvex.xml");
    settings.setReadOnly(true);
    for (const TFlagKey& option : S::TerminalOptions) S::write(settings, option, true);
    TVirtualClock clock;
    TSystemTerminal terminal(clock);
    // With the log path at /dev/null, switching logging on writes nowhere.
    terminal.setLogPath("/dev/null");
    S::applyTerminalOptions(settings, terminal, mask);
    EXPECT_EQ(terminal.getUseCrLf(), (mask & 1) != 0);
    EXPECT_EQ(terminal.getLocalEcho(), (mask & 2) != 0);
    EXPECT_EQ(terminal.getLogging(), (mask & 4) != 0);
    terminal.setLogging(false);
  }
}

TEST(MachineSettings, TheOrderOfReadsAndWritesStaysAsItIs) {
  TSystemSettings settings("/nonexistent/Quorvex.xml");
  settings.setReadOnly(true);
  S::write(settings, S::RomImageFile, "/nonexistent/boot.rom");     // cleared at start-up
  S::write(settings, S::fddImageFile(1), "/nonexistent/disk.img");  // likewise
  std::vector<std::string> log;
  // The observer records each settings access as 'r' or 'w' followed by section/key, in the order
  // the accesses happen.
  settings.setAccessObserver([&log](char access, const std::string& section, const std::string& key) {
    log.push_back(std::string(1, access) + " " + section + "/" + key);
  });

  TVirtualClock clock;
  TMachine machine(clock);
  machine.configure(settings);
  // The list compares literal key strings, so any renamed key breaks it. A write follows a read
  // only where start-up clears a missing file: RomImageFile and Fdd1/ImageFile. Fdd0 has no image
  // set, so it is only read.
  const std::vector<std::string> startUp = {
      "r Memory/RomSize",
      "r Memory/RamSize",
      "r Memory/ReloadOnEnable",
      "r Memory/FullAdressDecode",
      "r Memory/RomImageFile",
      "w Memory/RomImageFile",
      "r Terminal/UseCRLF",
      "r Terminal/LocalEcho",
      "r Terminal/Loggin",
      "r Fdd0/Sides",
      "r Fdd0/Tracks",
      "r Fdd0/Sectors",
      "r Fdd0/SectorBytes",
      "r Fdd0/ImageFile",
      "r Fdd1/Sides",
      "r Fdd1/Tracks",
      "r Fdd1/Sectors",
      "r Fdd1/SectorBytes",
      "r Fdd1/ImageFile",
      "w Fdd1/ImageFile",
  };
  EXPECT_EQ(log, startUp);

  // The memory dialog: loaded on show, applied on close, every field changed.
  S::write(settings, S::RomImageFile, "/nonexistent/boot.rom");  // remembered, then cleared
  log.clear();
  TMemorySettingsForm form;
  // Loading reads the five memory keys with RomImageFile second. Applying writes all five in that
  // same order, even where a value is unchanged.
  TMemorySettingsValues shown = form.load(settings);
  shown.romSize = "16KB";
  shown.romImageFile = "";
  shown.ramSize = "128KB";
  shown.reloadOnEnable = true;
  shown.fullAddressDecode = false;
  form.apply(shown, settings, machine);
  const std::vector<std::string> memoryDialog = {
      "r Memory/RomSize",          "r Memory/RomImageFile",     "r Memory/RamSize",      "r Memory/ReloadOnEnable",
      "r Memory/FullAdressDecode", "w Memory/RomSize",          "w Memory/RomImageFile", "w Memory/RamSize",
      "w Memory/ReloadOnEnable",   "w Memory/FullAdressDecode",
  };
  EXPECT_EQ(log, memoryDialog);
  // The machine's boot-ROM flag must equal the result of the memory's last ROM load after apply.
  EXPECT_EQ(machine.bootRomAtReset, machine.memory().getLastLoadOk()) << "the boot-ROM rule is the last step";
}
