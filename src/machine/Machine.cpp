/*
 * Owns the machine's five objects and records each one in a shared context. Construction order
 * matters: the I/O decoder is built from a context that already holds memory and the floppy
 * controller, and the processor is built on memory and the I/O decoder. configure pushes the
 * stored settings into these objects, clears settings that name vanished files, and collects file
 * errors, warnings and notices. reset and loadFileToRam both use bootRomAtReset, which configure
 * sets from the ROM load. takePendingError drains errors recorded while the machine runs.
 */
#include "Machine.h"

#include "Machine_Notice.h"
#include "Machine_Settings.h"
#include "System_Fdc.h"
#include "System_InOut.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Z180_CPU.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <system_error>

namespace {

// The missing-file rule: a configured path that names no existing file is
// cleared in the settings, and the empty path is used instead. The path
// that went missing is handed to `missing`.
std::string existingOrCleared(TSystemSettings& settings, const TTextKey& key,
                              const std::function<void(const std::string&)>& missing) {
  // An unset key gives the key's default, which is empty for image files, so there is nothing to
  // check.
  std::string path = TMachineSettings::read(settings, key);
  if (path.empty()) return path;
  // With the error_code overload, a filesystem failure counts as a missing file instead of
  // throwing.
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // The stored setting is cleared before the callback runs, so a notice is only ever issued for
    // a setting that is already empty.
    TMachineSettings::write(settings, key, "");
    missing(path);
    path.clear();
  }
  return path;
}

// The match is exact and case-sensitive, so "8kb" is not one of the values.
bool oneOf(const std::string& text, std::initializer_list<const char*> values) {
  for (const char* v : values)
    if (text == v) return true;
  return false;
}

}  // namespace

// Each object goes into context_ right after it is made, so context_ already holds memory and fdc
// when inOut is built from it.
TMachine::TMachine(TTimerFactory& timers) {
  memory_ = std::make_unique<TSystemMemory>();
  context_.memory = memory_.get();
  fdc_ = std::make_unique<TSystemFdc>(timers);
  context_.fdc = fdc_.get();
  inOut_ = std::make_unique<TSystemInOut>(context_);
  context_.inOut = inOut_.get();
  cpu_ = std::make_unique<TZ180Cpu>(*memory_, *inOut_);
  context_.cpu = cpu_.get();
  terminal_ = std::make_unique<TSystemTerminal>(timers);
  context_.terminal = terminal_.get();
  // Debug symbols follow memory and drive contents for as long as both exist.
  debugSymbols.follow(memory_.get(), fdc_.get());
}

// Symbols stop following first. The processor then goes before the I/O decoder and memory it works
// on. Each context pointer is nulled before its object is destroyed, so context_ never points at a
// freed object.
TMachine::~TMachine() {
  debugSymbols.follow(nullptr, nullptr);
  context_.cpu = nullptr;
  cpu_.reset();
  context_.inOut = nullptr;
  inOut_.reset();
  context_.fdc = nullptr;
  fdc_.reset();
  context_.memory = nullptr;
  memory_.reset();
  context_.terminal = nullptr;
  terminal_.reset();
}

std::vector<TFileError> TMachine::configure(TSystemSettings& settings, TDriveLamp* lamp0, TDriveLamp* lamp1) {
  std::vector<TFileError> errors;
  // warnings() and notices() describe only the latest call.
  warnings_.clear();
  notices_.clear();

  // Memory. A size the board does not offer gives the default, and a line
  // that says so.
  using S = TMachineSettings;
  const std::string romSize = S::read(settings, S::RomSize);
  const std::string ramSize = S::read(settings, S::RamSize);
  // Only a warning is added here; the unchanged text still goes to the memory, which picks the
  // size it actually uses.
  if (!oneOf(romSize, {"4KB", "8KB", "16KB", "32KB"}))
    warnings_.push_back("Memory: RomSize=" + romSize + " is not a ROM size the board offers; the machine uses 8KB");
  if (!oneOf(ramSize, {"64KB", "128KB", "256KB", "512KB", "1024KB"}))
    warnings_.push_back("Memory: RamSize=" + ramSize + " is not a RAM size the board offers; the machine uses 64KB");
  memory_->setRomSize(romSize);
  memory_->setRamSize(ramSize);
  memory_->setReloadOnEnable(S::read(settings, S::ReloadOnEnable));
  memory_->setFullAddressDecode(S::read(settings, S::FullAddressDecode));
  // A vanished ROM image becomes an empty path plus a notice, and that empty path is still passed
  // to the memory.
  const std::string rom = existingOrCleared(
      settings, S::RomImageFile, [this](const std::string& p) { notices_.push_back(notice::missingRom(p)); });
  // An unreadable ROM is recorded, and the remaining configuration still runs.
  try {
    memory_->setRomImageFile(rom);
  } catch (const TFileError& e) {
    errors.push_back(e);
  }
  // The boot ROM is enabled at reset only when this ROM load actually succeeded.
  bootRomAtReset = memory_->getLastLoadOk();

  // Terminal.
  S::applyTerminalOptions(settings, *terminal_);
  // A non-empty failure text means the log file could not be opened.
  if (!terminal_->getLogOpenFailure().empty())
    warnings_.push_back(terminal_->getLogPath() + " cannot be written (" + terminal_->getLogOpenFailure() +
                        "); logging is off");

  // Floppy drives.
  TDriveLamp* lamps[2] = {lamp0, lamp1};
  // Each drive gets its lamp, which may be nullptr.
  for (int drive = 0; drive < 2; ++drive) {
    const std::string section = S::FddSections[size_t(drive)];
    fdc_->setLamp(drive, lamps[drive]);
    const int sides = S::read(settings, S::fddGeometry(drive, 0));
    const int tracks = S::read(settings, S::fddGeometry(drive, 1));
    const int sectors = S::read(settings, S::fddGeometry(drive, 2));
    const int sectorBytes = S::read(settings, S::fddGeometry(drive, 3));
    // When the geometry is refused, the warning reads the drive back to report the values it
    // actually uses.
    if (!fdc_->setGeometry(drive, sides, tracks, sectors, sectorBytes)) {
      const TFloppyDriveData& d = fdc_->drive(drive);
      warnings_.push_back(section + ": Sides=" + std::to_string(sides) + " Tracks=" + std::to_string(tracks) +
                          " Sectors=" + std::to_string(sectors) + " SectorBytes=" + std::to_string(sectorBytes) +
                          " is not a usable geometry; the drive uses " + std::to_string(d.sides) + " sides, " +
                          std::to_string(d.tracks) + " tracks, " + std::to_string(d.sectors) + " sectors of " +
                          std::to_string(d.sectorBytes) + " bytes");
    }
    const std::string image = existingOrCleared(settings, S::fddImageFile(drive), [&](const std::string& p) {
      notices_.push_back(notice::missingDiskImage(drive, p));
    });
    // An empty path, whether it was never set or just cleared, is not an error.
    if (!fdc_->setImageFile(drive, image) && !image.empty())
      errors.emplace_back(image, "Cannot open the disk image for reading and writing");
    const TFloppyDriveData& d = fdc_->drive(drive);
    // The size check compares against the drive's current geometry, after any fallback, and runs
    // only when an image is attached.
    if (!d.imageFile.empty())
      if (auto w = notice::imageSize(drive, d.imageFile, d.imageSize, {d.sides, d.tracks, d.sectors, d.sectorBytes}))
        notices_.push_back(*w);
  }
  return errors;
}

void TMachine::reset() {
  cpu_->reset();
  terminal_->resetTerminal();
  memory_->enableBootRom(bootRomAtReset);
}

bool TMachine::loadFileToRam(const std::string& path) {
  const bool ok = memory_->loadFileToRam(path);
  // The flag is cleared after any load that returns, whether it succeeded or not. If the load
  // throws, the flag is left unchanged.
  bootRomAtReset = false;
  return ok;
}

std::optional<TFileError> TMachine::takePendingError() {
  // At most one error comes back per call: the terminal's takes precedence, and the controller's
  // waits for a later call.
  if (auto e = terminal_->takePendingError()) return e;
  return fdc_->takePendingError();
}
