// The emulated machine as a whole: exactly one of each of its five objects,
// created in the board's order (memory, floppy controller, I/O decoder,
// processor, terminal), configured from the settings as at start-up, and
// destroyed in the order processor, I/O decoder, floppy controller, memory,
// terminal. The main window and the headless runner both build the machine
// through this class.
//
// Typical use:
//   TVirtualClock clock;                 // or the GUI's QTimer factory
//   TMachine machine(clock);
//   for (auto& e : machine.configure(settings, &lamp0, &lamp1)) report(e);
//   machine.cpu().step(35000);
#pragma once

#include "Debug_Symbols.h"
#include "File_Error.h"
#include "Machine_Context.h"
#include "Timer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class TSystemSettings;
class TDriveLamp;
class TStateWriter;
class TStateReader;
class TSystemMemory;
class TSystemFdc;
class TSystemInOut;
class TZ180Cpu;
class TSystemTerminal;

class TMachine {
 public:
  explicit TMachine(TTimerFactory& timers);
  ~TMachine();
  TMachine(const TMachine&) = delete;
  TMachine& operator=(const TMachine&) = delete;

  // Applies the stored settings in the start-up order: memory (sizes, flags,
  // ROM image), terminal options, drive 0, drive 1. A configured ROM or
  // floppy image that no longer exists is not an error: its setting is
  // cleared and the machine starts without it. Errors (a ROM image that
  // exists but cannot be read, an image that cannot be opened for writing)
  // are collected and returned; the remaining steps are carried out anyway.
  // A drive geometry the controller cannot work with is no error either: the
  // drive falls back to the default of each such value, and warnings() says
  // which settings were not used. The same for a ROM or RAM size the board
  // does not offer (the default size is used) and for a log file that cannot
  // be created (logging stays off).
  std::vector<TFileError> configure(TSystemSettings& settings, TDriveLamp* lamp0 = nullptr,
                                    TDriveLamp* lamp1 = nullptr);
  // One line for each drive whose stored geometry the last configure() could
  // not use as it was, e.g. "Fdd1: Sides=2 Tracks=80 Sectors=300
  // SectorBytes=512 is not a usable geometry; the drive uses 2 sides, 80
  // tracks, 9 sectors of 512 bytes".
  const std::vector<std::string>& warnings() const { return warnings_; }
  // What the last configure() did on its own that the user should hear of,
  // without stopping anything (Machine_Notice.h): a ROM or disk image named
  // in the settings that no longer exists (its setting is now empty), a disk
  // image whose size is not the one its drive's geometry reads from (it is
  // attached all the same).
  const std::vector<std::string>& notices() const { return notices_; }

  // The board's Reset: processor, terminal, then the boot ROM switched on or
  // off by bootRomAtReset. Throws TFileError when switching the ROM on
  // reloads an image that cannot be read (the reset itself has happened).
  void reset();

  // Loads a raw binary into RAM at physical 0; the boot ROM goes off and
  // stays off at Reset. Throws TFileError for an unreadable file.
  bool loadFileToRam(const std::string& path);

  // Machine snapshots (Machine_State.cpp, format in docs/snapshot.md), taken
  // and loaded between calls of the processor's step.
  //
  // saveState writes the whole machine to path (THostFile::writeReplacing: a
  // temporary file renamed over the target, a symbolic link's target
  // replaced, a read-only file refused); throws TFileError.
  void saveState(const std::string& path) const;
  // loadState reads path (a regular file) completely into a scratch machine
  // first: a file that cannot be read, of another version, cut short or
  // corrupted, holding a value no machine can produce or naming a disk image
  // that is not an existing regular file throws TFileError and leaves this
  // machine untouched. Otherwise the machine becomes the saved one; a disk
  // image that exists but cannot be opened for writing leaves its drive empty
  // and is returned as a problem ("drive N image PATH from the snapshot: ...").
  std::vector<TFileError> loadState(const std::string& path);
  // The same on the bytes of a snapshot file; `name` stands for the file in
  // errors.
  std::vector<uint8_t> snapshot() const;
  std::vector<TFileError> restore(std::span<const uint8_t> file, const std::string& name);

  static constexpr uint32_t SnapshotVersion = 2;

  // The first error the terminal or the floppy controller recorded while the
  // processor ran (log file, image file), if any.
  std::optional<TFileError> takePendingError();

  TSystemMemory& memory() { return *memory_; }
  TSystemFdc& fdc() { return *fdc_; }
  TSystemInOut& inOut() { return *inOut_; }
  TZ180Cpu& cpu() { return *cpu_; }
  TSystemTerminal& terminal() { return *terminal_; }
  const TMachineContext& context() const { return context_; }

  // Whether Reset switches the boot ROM on: true exactly when the last ROM
  // image load succeeded; false after a binary was loaded into RAM.
  bool bootRomAtReset = false;

  // The debugger's symbols: those of the program loaded last, the user's
  // files, and the ROM image's own while the boot ROM is on, else those of
  // the system disk in drive 0.
  TDebugSymbols debugSymbols;

 private:
  void writePayload(TStateWriter& out) const;
  void readPayload(TStateReader& in, std::vector<TFileError>* problems);

  TMachineContext context_;
  std::vector<std::string> warnings_;
  std::vector<std::string> notices_;
  std::unique_ptr<TSystemMemory> memory_;
  std::unique_ptr<TSystemFdc> fdc_;
  std::unique_ptr<TSystemInOut> inOut_;
  std::unique_ptr<TZ180Cpu> cpu_;
  std::unique_ptr<TSystemTerminal> terminal_;
};
