// Assembling the machine from the settings, and running it: run control's
// states on the virtual clock.
#include "Machine.h"
#include "Run_Control.h"
#include "System_Fdc.h"
#include "System_InOut.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test runs with the current directory switched to a fresh temporary directory, so any file
// the machine opens by a relative name, such as the terminal's Terminal.log, lands there; TearDown
// switches back to the directory remembered in SetUp.
class MachineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Remember the directory before changing it, or TearDown has nothing to return to.
    previous = fs::current_path();
    fs::current_path(dir.path());
  }
  void TearDown() override { fs::current_path(previous); }

  // Writes the bytes as a binary file in the temporary directory and returns its full path, so
  // settings hold absolute paths that do not depend on the current directory.
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (dir / name).string();
  }

  TTempDir dir{"tess-machine"};
  fs::path previous;
};

// A drive lamp that only records the last enabled flag and hint it receives and ignores lamp
// states, so a test can see what configure told a drive's lamp.
struct TRecordingLamp : TDriveLamp {
  void setLampState(TLampState) override {}
  void setLampEnabled(bool e) override { enabled = e; }
  void setLampHint(const std::string& h) override { hint = h; }
  bool enabled = false;
  std::string hint;
};

}  // namespace

// With empty settings, configure reports no file errors and applies the defaults: 8 KB ROM
// (0x2000), 64 KB RAM (0x10000), full address decoding, no boot ROM, and both drives at 2 sides,
// 80 tracks, 9 sectors of 512 bytes with no image.
TEST_F(MachineFixture, FirstStartWithoutSettingsUsesTheDefaults) {
  TSystemSettings settings;
  TVirtualClock clock;
  TMachine machine(clock);
  EXPECT_TRUE(machine.configure(settings).empty());
  EXPECT_EQ(machine.memory().getRomSize(), 0x2000u);
  EXPECT_EQ(machine.memory().getRamSize(), 0x10000u);
  EXPECT_FALSE(machine.memory().getBootRomEnabled());
  EXPECT_TRUE(machine.memory().getFullAddressDecode());
  EXPECT_FALSE(machine.memory().getReloadOnEnable());
  EXPECT_FALSE(machine.bootRomAtReset);
  for (int d = 0; d < 2; ++d) {
    const TFloppyDriveData& drive = machine.fdc().drive(d);
    EXPECT_EQ(drive.sides, 2);
    EXPECT_EQ(drive.tracks, 80);
    EXPECT_EQ(drive.sectors, 9);
    EXPECT_EQ(drive.sectorBytes, 512);
    EXPECT_TRUE(drive.imageFile.empty());
  }
  EXPECT_FALSE(machine.terminal().getUseCrLf());
  EXPECT_FALSE(machine.terminal().getLocalEcho());
  EXPECT_FALSE(machine.terminal().getLogging());

  TRunControl control(machine, settings, clock);
  // With no stored SlowRunSpeed the slow interval is 200 ms, the speed item is 2, and no timer
  // runs until a run command starts one.
  control.loadSlowRunSpeed();
  EXPECT_EQ(control.timerInterval(), 200u);
  EXPECT_EQ(control.checkedSpeedItem(), 2);
  EXPECT_FALSE(control.timerActive());
  EXPECT_TRUE(control.commandsEnabled());
  // Nothing was written: no settings file appears.
  EXPECT_FALSE(settings.changed());
  // Not reset at start-up: the constructed, all-zero processor.
  EXPECT_EQ(machine.cpu().PC, 0);
  EXPECT_EQ(machine.cpu().CBAR, 0);
}

// Each stored key reaches its part of the machine: "16KB" becomes 0x4000 and "256KB" becomes
// 0x40000, a ROM image turns the boot ROM on now and at reset, and the Fdd1 section configures
// drive(1).
TEST_F(MachineFixture, StoredSettingsAreApplied) {
  TSystemSettings settings;
  const std::string rom = file("boot.rom", {0x3E, 0x42, 0x76});
  // The image holds 40*2*18*256 = 368640 bytes of 0xE5; this test checks only that configure
  // reports no file error and that drive 1 keeps the path.
  const std::string image = file("disk.img", std::vector<uint8_t>(40 * 2 * 18 * 256, 0xE5));
  settings.writeString("Memory", "RomSize", "16KB");
  settings.writeString("Memory", "RamSize", "256KB");
  settings.writeBoolean("Memory", "FullAdressDecode", false);
  settings.writeString("Memory", "RomImageFile", rom);
  settings.writeBoolean("Terminal", "UseCRLF", true);
  settings.writeBoolean("Terminal", "LocalEcho", true);
  settings.writeInteger("Fdd1", "Sides", 1);
  settings.writeInteger("Fdd1", "Tracks", 40);
  settings.writeInteger("Fdd1", "Sectors", 18);
  settings.writeInteger("Fdd1", "SectorBytes", 256);
  settings.writeString("Fdd1", "ImageFile", image);
  TVirtualClock clock;
  TMachine machine(clock);
  TRecordingLamp lamp0, lamp1;
  // The lamps go to drives 0 and 1 in that order; drive 1 has an image, so its lamp is enabled and
  // its hint is the image path.
  EXPECT_TRUE(machine.configure(settings, &lamp0, &lamp1).empty());
  EXPECT_EQ(machine.memory().getRomSize(), 0x4000u);
  EXPECT_EQ(machine.memory().getRamSize(), 0x40000u);
  EXPECT_FALSE(machine.memory().getFullAddressDecode());
  EXPECT_TRUE(machine.memory().getBootRomEnabled());
  EXPECT_TRUE(machine.bootRomAtReset);
  EXPECT_TRUE(machine.terminal().getUseCrLf());
  EXPECT_TRUE(machine.terminal().getLocalEcho());
  EXPECT_EQ(machine.fdc().drive(1).sides, 1);
  EXPECT_EQ(machine.fdc().drive(1).sectorBytes, 256);
  EXPECT_EQ(machine.fdc().drive(1).imageFile, image);
  EXPECT_TRUE(lamp1.enabled);
  EXPECT_EQ(lamp1.hint, image);
  // The first instruction comes from the ROM.
  machine.cpu().step(1);
  EXPECT_EQ(machine.cpu().AF.b.h, 0x42);
}

// A ROM or disk image that no longer exists is not a file error: configure clears the key in the
// settings and adds a notice naming the missing path.
TEST_F(MachineFixture, MissingImagesAreClearedFromTheSettings) {
  TSystemSettings settings;
  settings.writeString("Memory", "RomImageFile", (dir / "deleted.rom").string());
  settings.writeString("Fdd0", "ImageFile", (dir / "deleted.img").string());
  TVirtualClock clock;
  TMachine machine(clock);
  EXPECT_TRUE(machine.configure(settings).empty());
  // The fallback "x" would come back for a missing key, so "" proves the key was kept and emptied.
  EXPECT_EQ(settings.readString("Memory", "RomImageFile", "x"), "");
  EXPECT_EQ(settings.readString("Fdd0", "ImageFile", "x"), "");
  // Not an error, but said, naming the file that went missing.
  EXPECT_EQ(machine.notices(), (std::vector<std::string>{
                                   "ROM-Image nicht gefunden, Einstellung geleert: " + (dir / "deleted.rom").string(),
                                   "Disketten-Image für Laufwerk 0 nicht gefunden, Einstellung geleert: " +
                                       (dir / "deleted.img").string()}));
  // The next start has nothing to say.
  EXPECT_TRUE(machine.configure(settings).empty());
  // Notices are rebuilt by each configure, so with the keys now empty the list is empty, no ROM is
  // set up for reset, and reset leaves the boot ROM off.
  EXPECT_TRUE(machine.notices().empty());
  EXPECT_FALSE(machine.bootRomAtReset);
  machine.reset();
  EXPECT_FALSE(machine.memory().getBootRomEnabled());
}

// Drive 0's image is 737280 = 2*80*9*512 bytes and matches the default geometry; drive 1's 368640
// bytes do not, so only drive 1 gets a notice, and the image is still attached.
TEST_F(MachineFixture, ADiskOfTheWrongSizeIsAttachedWithAWordAboutIt) {
  TSystemSettings settings;
  const std::string half = file("half.img", std::vector<uint8_t>(368640, 0xE5));
  const std::string full = file("full.img", std::vector<uint8_t>(737280, 0xE5));
  settings.writeString("Fdd0", "ImageFile", full);
  settings.writeString("Fdd1", "ImageFile", half);
  TVirtualClock clock;
  TMachine machine(clock);
  EXPECT_TRUE(machine.configure(settings).empty());
  EXPECT_EQ(machine.notices(), std::vector<std::string>{"Laufwerk 1: " + half +
                                                        " hat 368640 Bytes, die Geometrie (2 Seiten, 80 Spuren, 9 "
                                                        "Sektoren à 512 Bytes) braucht 737280 Bytes"});
  EXPECT_EQ(machine.fdc().drive(1).imageFile, half);
  // Forty tracks is what the half-size image holds.
  settings.writeInteger("Fdd1", "Tracks", 40);
  machine.configure(settings);
  EXPECT_TRUE(machine.notices().empty());
}

// A path that exists but is a directory cannot be read: configure returns one TFileError with that
// path, leaves the boot ROM off at reset, and still applies the terminal and drive settings.
TEST_F(MachineFixture, AnUnreadableRomIsReportedAndTheRestIsStillConfigured) {
  TSystemSettings settings;
  fs::create_directory(dir / "notafile.rom");  // exists, cannot be read
  settings.writeString("Memory", "RomImageFile", (dir / "notafile.rom").string());
  settings.writeBoolean("Terminal", "UseCRLF", true);
  settings.writeInteger("Fdd0", "Sectors", 18);
  TVirtualClock clock;
  TMachine machine(clock);
  const std::vector<TFileError> errors = machine.configure(settings);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].path(), (dir / "notafile.rom").string());
  EXPECT_FALSE(machine.bootRomAtReset);
  EXPECT_TRUE(machine.terminal().getUseCrLf());
  EXPECT_EQ(machine.fdc().drive(0).sectors, 18);
}

// Geometries the drive can use are kept without warnings, even 10 or 100 sectors or 128-byte
// sectors; an unusable one produces a warning and resets the whole drive geometry to 2/80/9/512.
TEST_F(MachineFixture, DriveGeometryKeepsUsableValuesAndWarnsAboutTheRest) {
  TVirtualClock clock;
  {
    // Hand-edited values the settings dialog does not offer, but the drive can use.
    TSystemSettings settings;
    settings.writeInteger("Fdd0", "Sectors", 10);
    settings.writeInteger("Fdd1", "Sectors", 100);
    settings.writeInteger("Fdd1", "SectorBytes", 128);
    TMachine machine(clock);
    EXPECT_TRUE(machine.configure(settings).empty());
    EXPECT_TRUE(machine.warnings().empty());
    EXPECT_EQ(machine.fdc().drive(0).sectors, 10);
    EXPECT_EQ(machine.fdc().drive(1).sectors, 100);
    EXPECT_EQ(machine.fdc().drive(1).sectorBytes, 128);
    settings.setReadOnly(true);
  }
  TSystemSettings settings;
  settings.writeInteger("Fdd0", "Sides", 3);
  settings.writeInteger("Fdd1", "Sectors", 64);  // 2 x 64 x 512 bytes: a track of 64 KB
  settings.setReadOnly(true);
  TMachine machine(clock);
  EXPECT_TRUE(machine.configure(settings).empty());
  // Both warnings echo every stored value and fall back to the full default geometry, not only to
  // the value that was wrong: Fdd1 had only Sectors=64 changed, and it gets 9 sectors.
  ASSERT_EQ(machine.warnings().size(), 2u);
  EXPECT_EQ(machine.warnings()[0],
            "Fdd0: Sides=3 Tracks=80 Sectors=9 SectorBytes=512 is not a usable geometry; the drive uses 2 sides, 80 "
            "tracks, 9 sectors of 512 bytes");
  EXPECT_EQ(machine.warnings()[1],
            "Fdd1: Sides=2 Tracks=80 Sectors=64 SectorBytes=512 is not a usable geometry; the drive uses 2 sides, 80 "
            "tracks, 9 sectors of 512 bytes");
  EXPECT_EQ(machine.fdc().drive(0).sides, 2);
  EXPECT_EQ(machine.fdc().drive(1).sectors, 9);
}

// Settings the machine cannot use are used as the defaults say, and each
// gets a warning line: an unknown memory size, a log file that cannot be
// created (the current directory is the fixture's).
TEST_F(MachineFixture, UnusableMemorySizesAndLogFileAreWarnedAbout) {
  // A directory named Terminal.log in the current directory makes creating the log file fail.
  fs::create_directory(dir / "Terminal.log");
  TVirtualClock clock;
  TSystemSettings settings;
  settings.writeString("Memory", "RomSize", "3KB");
  settings.writeString("Memory", "RamSize", "9999KB");
  settings.writeBoolean("Terminal", "Loggin", true);
  settings.setReadOnly(true);
  TMachine machine(clock);
  EXPECT_TRUE(machine.configure(settings).empty());
  // Warnings come in the order the settings are applied: ROM size, RAM size, then the log file,
  // and each falls back to the default (8KB, 64KB, logging off).
  ASSERT_EQ(machine.warnings().size(), 3u);
  EXPECT_EQ(machine.warnings()[0], "Memory: RomSize=3KB is not a ROM size the board offers; the machine uses 8KB");
  EXPECT_EQ(machine.warnings()[1], "Memory: RamSize=9999KB is not a RAM size the board offers; the machine uses 64KB");
  EXPECT_EQ(machine.warnings()[2], "Terminal.log cannot be written (Is a directory); logging is off");
  EXPECT_EQ(machine.memory().getRomSize(), 0x2000u);
  EXPECT_EQ(machine.memory().getRamSize(), 0x10000u);
  EXPECT_FALSE(machine.terminal().getLogging());
}

// JR $ at address 0 jumps to itself forever at 8 clocks a step, so elapsedClocks divided by 8
// counts the executed steps.
TEST_F(MachineFixture, RunControlStates) {
  TSystemSettings settings;
  TVirtualClock clock;
  TMachine machine(clock);
  machine.configure(settings);
  machine.memory().writeByte(0, 0x18);  // JR $
  machine.memory().writeByte(1, 0xFE);
  TRunControl control(machine, settings, clock);
  control.loadSlowRunSpeed();
  int refreshes = 0;
  std::vector<bool> enabledChanges;
  control.onRefreshViews = [&] { ++refreshes; };
  control.onCommandsEnabledChanged = [&](bool e) { enabledChanges.push_back(e); };
  TZ180Cpu& cpu = machine.cpu();

  // Run: 2 ms ticks of 35000 steps (JR $ takes 8 clocks), no view refreshes.
  control.run();
  EXPECT_EQ(control.state(), TRunControl::TState::Running);
  EXPECT_EQ(control.timerInterval(), 2u);
  EXPECT_FALSE(control.commandsEnabled());
  clock.advance(1);
  EXPECT_EQ(cpu.elapsedClocks, 0u);
  clock.advance(1);
  EXPECT_EQ(cpu.elapsedClocks, 35000u * 8);
  clock.advance(4);
  EXPECT_EQ(cpu.elapsedClocks, 3 * 35000u * 8);
  EXPECT_EQ(refreshes, 0);

  // Single Step ends the run, executes one step, enables the commands.
  control.singleStep();
  EXPECT_EQ(control.state(), TRunControl::TState::Stopped);
  EXPECT_EQ(cpu.elapsedClocks, (3 * 35000u + 1) * 8);
  EXPECT_TRUE(control.commandsEnabled());
  EXPECT_EQ(refreshes, 1);
  clock.advance(100);
  EXPECT_EQ(cpu.elapsedClocks, (3 * 35000u + 1) * 8);

  // Slow Run with a stored speed outside 0 to 3: 1000 ms, "1 Op/s".
  settings.writeInteger("Emulation", "SlowRunSpeed", 7);
  control.slowRun();
  EXPECT_EQ(control.state(), TRunControl::TState::SlowRunning);
  EXPECT_EQ(control.timerInterval(), 1000u);
  EXPECT_EQ(control.checkedSpeedItem(), 0);
  clock.advance(3000);
  EXPECT_EQ(cpu.elapsedClocks, (3 * 35000u + 4) * 8);
  EXPECT_EQ(refreshes, 4);

  // The speed menu changes the interval at once.
  control.chooseSlowRunSpeed(3);
  EXPECT_EQ(settings.readInteger("Emulation", "SlowRunSpeed", -1), 3);
  EXPECT_EQ(control.timerInterval(), 100u);
  clock.advance(1000);
  EXPECT_EQ(cpu.elapsedClocks, (3 * 35000u + 14) * 8);

  // Stop, and Stop again: only refreshes.
  control.stop();
  EXPECT_EQ(control.state(), TRunControl::TState::Stopped);
  const int before = refreshes;
  control.stop();
  EXPECT_EQ(refreshes, before + 1);
  EXPECT_TRUE(control.commandsEnabled());
  EXPECT_EQ(enabledChanges, (std::vector<bool>{false, true, false, true}));

  // During a run the speed menu sets the run's tick interval too.
  control.run();
  control.chooseSlowRunSpeed(0);
  EXPECT_EQ(control.timerInterval(), 1000u);
  EXPECT_EQ(control.state(), TRunControl::TState::Running);
  control.shutdown();
  EXPECT_FALSE(control.timerActive());
}

// Reset during a run zeroes the processor (SP 0x1234 becomes 0, PC becomes 0) but keeps the timer
// going, so the next 2 ms slice again jumps from 0 to 0x100 and loops there.
TEST_F(MachineFixture, ResetDuringARunKeepsRunningFromZero) {
  TSystemSettings settings;
  TVirtualClock clock;
  TMachine machine(clock);
  machine.configure(settings);
  // 0000: JP 0100; 0100: JR $
  for (auto [a, v] :
       std::vector<std::pair<uint32_t, uint8_t>>{{0, 0xC3}, {1, 0x00}, {2, 0x01}, {0x100, 0x18}, {0x101, 0xFE}})
    machine.memory().writeByte(a, v);
  TRunControl control(machine, settings, clock);
  control.run();
  clock.advance(2);
  EXPECT_EQ(machine.cpu().PC, 0x100);
  machine.cpu().SP = 0x1234;
  control.reset();
  EXPECT_EQ(machine.cpu().SP, 0);
  EXPECT_EQ(machine.cpu().PC, 0);
  EXPECT_TRUE(control.timerActive());
  clock.advance(2);
  EXPECT_EQ(machine.cpu().PC, 0x100);
}

// Loading a binary into RAM clears bootRomAtReset, so the next reset leaves the ROM off and
// address 0 reads the loaded 0x00 from RAM.
TEST_F(MachineFixture, LoadingABinaryKeepsTheRomOffAtReset) {
  TSystemSettings settings;
  settings.writeString("Memory", "RomImageFile", file("boot.rom", {0x76}));
  TVirtualClock clock;
  TMachine machine(clock);
  machine.configure(settings);
  ASSERT_TRUE(machine.bootRomAtReset);
  EXPECT_TRUE(machine.loadFileToRam(file("prog.bin", {0x00, 0x00})));
  EXPECT_FALSE(machine.bootRomAtReset);
  machine.reset();
  EXPECT_FALSE(machine.memory().getBootRomEnabled());
  EXPECT_EQ(machine.memory().readByte(0), 0x00);
}

// A file error raised inside a slice stops the run, enables the commands, reports once through
// onError with the failing path, and turns the terminal's logging off, so a second run goes on
// without another error.
TEST_F(MachineFixture, AnErrorDuringASliceStopsTheRunOnce) {
  TSystemSettings settings;
  TVirtualClock clock;
  TMachine machine(clock);
  machine.configure(settings);
  // A program that prints through serial channel 0 forever.
  const std::vector<uint8_t> program = {
      0x3E, 0x07, 0xED, 0x39, 0x02,  // LD A,07; OUT0 (CNTLB0),A  (a bit time per clock)
      0x3E, 0x64, 0xED, 0x39, 0x00,  // LD A,64; OUT0 (CNTLA0),A
      0x3E, 'x',  0xED, 0x39, 0x06,  // loop: LD A,'x'; OUT0 (TDR0),A
      0x18, 0xF9,                    // JR loop
  };
  for (size_t i = 0; i < program.size(); ++i) machine.memory().writeByte(uint32_t(i), program[i]);
  machine.terminal().setLogPath("/dev/full");  // every write fails: no space left
  machine.terminal().setLogging(true);
  // Logging that could not be switched on for /dev/full means this host cannot show the failing
  // write, so the test is skipped.
  if (!machine.terminal().getLogging()) GTEST_SKIP() << "/dev/full not available";
  TRunControl control(machine, settings, clock);
  std::vector<std::string> errors;
  control.onError = [&](const TFileError& e) { errors.push_back(e.path()); };
  control.run();
  // Within 10 ms the program has sent a character through channel 0, and writing it to the log
  // fails.
  clock.advance(10);
  EXPECT_EQ(control.state(), TRunControl::TState::Stopped);
  EXPECT_TRUE(control.commandsEnabled());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "/dev/full");
  EXPECT_FALSE(machine.terminal().getLogging());
  // Running again works; logging stays off, so no further error.
  control.run();
  clock.advance(10);
  EXPECT_EQ(control.state(), TRunControl::TState::Running);
  EXPECT_EQ(errors.size(), 1u);
  control.stop();
}
