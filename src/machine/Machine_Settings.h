// Every key of "Quorvex.xml" the machine itself reads and writes, in one
// list: section, key, default. Start-up (TMachine::configure), the settings
// dialogs' forms, the main window, the run control and the tests all take
// their names from here, so a key is written once.
//
//   const bool echo = TMachineSettings::read(settings, TMachineSettings::LocalEcho);
//   TMachineSettings::write(settings, TMachineSettings::RomSize, "16KB");
//
// The order in which the machine reads and writes them is not the list's:
// each user keeps its own (configure: memory, terminal, drives; the dialogs
// in their fields' order), as the tests pin it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TSystemSettings;
class TSystemTerminal;

template <typename T>
struct TSettingKey {
  const char* section;
  const char* key;
  T defaultValue;
};
using TTextKey = TSettingKey<const char*>;
using TFlagKey = TSettingKey<bool>;
using TNumberKey = TSettingKey<int32_t>;

class TMachineSettings {
 public:
  // "Memory"
  static constexpr TTextKey RomSize{"Memory", "RomSize", "8KB"};
  static constexpr TTextKey RamSize{"Memory", "RamSize", "64KB"};
  static constexpr TTextKey RomImageFile{"Memory", "RomImageFile", ""};
  static constexpr TFlagKey ReloadOnEnable{"Memory", "ReloadOnEnable", false};
  static constexpr TFlagKey FullAddressDecode{"Memory", "FullAdressDecode", true};

  // "Terminal", in the terminal dialog's order; bit i of a change mask is
  // option i.
  static constexpr TFlagKey UseCrLf{"Terminal", "UseCRLF", false};
  static constexpr TFlagKey LocalEcho{"Terminal", "LocalEcho", false};
  static constexpr TFlagKey Logging{"Terminal", "Loggin", false};
  static constexpr std::array<TFlagKey, 3> TerminalOptions{UseCrLf, LocalEcho, Logging};

  // "Fdd0", "Fdd1": the geometry in the dialog's order, then the image.
  static constexpr std::array<const char*, 2> FddSections{"Fdd0", "Fdd1"};
  static constexpr std::array<const char*, 4> FddGeometryKeys{"Sides", "Tracks", "Sectors", "SectorBytes"};
  static constexpr std::array<int32_t, 4> FddGeometryDefaults{2, 80, 9, 512};
  static constexpr const char* FddImageFileKey = "ImageFile";
  static TNumberKey fddGeometry(int drive, int field) {
    return {FddSections[size_t(drive & 1)], FddGeometryKeys[size_t(field & 3)], FddGeometryDefaults[size_t(field & 3)]};
  }
  static TTextKey fddImageFile(int drive) { return {FddSections[size_t(drive & 1)], FddImageFileKey, ""}; }

  // "Emulation"
  static constexpr TNumberKey SlowRunSpeed{"Emulation", "SlowRunSpeed", 2};

  // "Serial": the serial channels' host links (Serial_Target.h texts the
  // window offers: "", "tcp:PORT", "tcp:PORT,telnet", "pty") and real time
  // (Run paced at ClockRate Hz). Nothing stored: the board as built, Run at
  // full speed.
  static constexpr std::array<TTextKey, 2> SerialLinks{TTextKey{"Serial", "Asci0", ""},
                                                       TTextKey{"Serial", "Asci1", ""}};
  static constexpr TFlagKey RealTime{"Serial", "RealTime", false};
  static constexpr TNumberKey ClockRate{"Serial", "ClockRate", 18'432'000};
  static constexpr int32_t MinClockRate = 1000, MaxClockRate = 1'000'000'000;

  static std::string read(const TSystemSettings& settings, const TTextKey& key);
  static bool read(const TSystemSettings& settings, const TFlagKey& key);
  static int32_t read(const TSystemSettings& settings, const TNumberKey& key);
  static void write(TSystemSettings& settings, const TTextKey& key, const std::string& value);
  static void write(TSystemSettings& settings, const TFlagKey& key, bool value);
  static void write(TSystemSettings& settings, const TNumberKey& key, int32_t value);

  // Reads a channel's link, checked: a text that is not one of the links the
  // window offers connects nothing, and a warning says so. The same for a
  // clock rate outside MinClockRate to MaxClockRate (the default is used).
  static std::string readSerialLink(const TSystemSettings& settings, int channel, std::vector<std::string>& warnings);
  static int32_t readClockRate(const TSystemSettings& settings, std::vector<std::string>& warnings);

  // Reads the terminal options whose bit is set in mask (all by default) and
  // hands them to the terminal, in the list's order.
  static void applyTerminalOptions(const TSystemSettings& settings, TSystemTerminal& terminal, unsigned mask = 7);
};
