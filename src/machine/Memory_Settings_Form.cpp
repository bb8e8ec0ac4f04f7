/*
 * Keeps the memory settings dialog in step with the settings store and the machine's memory. load
 * copies the store into remembered_ and returns what the controls should show. apply then compares
 * each shown value with remembered_; for each one that changed, it writes the store and the
 * memory, updates remembered_ and calls the editor's refresh hooks, and a requested reload runs
 * last. Because remembered_ is updated step by step, a throw partway through leaves the earlier
 * steps recorded. load must come before apply, or the comparison is against default values.
 */
#include "Memory_Settings_Form.h"

#include "Machine.h"
#include "Machine_Settings.h"
#include "Settings_Choice.h"
#include "System_Memory.h"
#include "System_Settings.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {
using S = TMachineSettings;

// Fails as loading the image would, before anything is changed: the file
// must open and its first bytes must read.
void checkReadable(const std::string& path) {
  if (path.empty()) return;  // an empty path zero-fills the ROM
  struct TCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // errno is cleared so that fromErrno reports the error from this fopen or fread and not one left
  // over from earlier.
  errno = 0;
  std::unique_ptr<std::FILE, TCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw TFileError::fromErrno(path, "Cannot open file");
  char byte = 0;
  (void)std::fread(&byte, 1, 1, file.get());
  if (std::ferror(file.get())) throw TFileError::fromErrno(path, "Cannot read file");
}
}  // namespace

const std::vector<std::string>& TMemorySettingsForm::romSizes() {
  // Function-local statics: each list is built once and the same reference is returned on every
  // call.
  static const std::vector<std::string> sizes{"4KB", "8KB", "16KB", "32KB"};
  return sizes;
}

const std::vector<std::string>& TMemorySettingsForm::ramSizes() {
  static const std::vector<std::string> sizes{"64KB", "128KB", "256KB", "512KB", "1024KB"};
  return sizes;
}

TMemorySettingsValues TMemorySettingsForm::load(const TSystemSettings& settings) {
  TMemorySettingsValues shown;
  // remembered_ keeps the store's text while shown gets the list entry matched ignoring case. So a
  // stored "16kb" shows as "16KB", differs from remembered_, and is written back as "16KB" on the
  // next apply even if the user changed nothing.
  remembered_.romSize = stripText(S::read(settings, S::RomSize));
  shown.romSize = selectChoice(romSizes(), remembered_.romSize, S::RomSize.defaultValue);
  remembered_.romImageFile = S::read(settings, S::RomImageFile);
  shown.romImageFile = remembered_.romImageFile;
  remembered_.ramSize = stripText(S::read(settings, S::RamSize));
  shown.ramSize = selectChoice(ramSizes(), remembered_.ramSize, S::RamSize.defaultValue);
  remembered_.reloadOnEnable = shown.reloadOnEnable = S::read(settings, S::ReloadOnEnable);
  remembered_.fullAddressDecode = shown.fullAddressDecode = S::read(settings, S::FullAddressDecode);
  // A reload requested while the dialog was last open is dropped on each load.
  reloadRequested_ = false;
  return shown;
}

void TMemorySettingsForm::apply(const TMemorySettingsValues& shown, TSystemSettings& settings, TMachine& machine,
                                const TMemoryEditorHooks& editor) {
  TSystemMemory& memory = machine.memory();
  // The hooks are empty while the memory editor is closed; calling an empty std::function would
  // throw std::bad_function_call.
  auto call = [](const std::function<void()>& f) {
    if (f) f();
  };
  if (shown.romSize != remembered_.romSize) {
    S::write(settings, S::RomSize, shown.romSize);
    memory.setRomSize(shown.romSize);
    remembered_.romSize = shown.romSize;
    call(editor.refreshMemoryLayout);
  }
  if (shown.romImageFile != remembered_.romImageFile) {
    // The check comes before setRomImageFile and the store write, so a throw leaves this step
    // unapplied and remembered_ unchanged, and the next apply tries it again.
    checkReadable(shown.romImageFile);
    memory.setRomImageFile(shown.romImageFile);
    S::write(settings, S::RomImageFile, shown.romImageFile);
    remembered_.romImageFile = shown.romImageFile;
    call(editor.refreshMemory);
  }
  if (shown.ramSize != remembered_.ramSize) {
    S::write(settings, S::RamSize, shown.ramSize);
    memory.setRamSize(shown.ramSize);
    remembered_.ramSize = shown.ramSize;
    call(editor.refreshMemoryLayout);
  }
  if (shown.reloadOnEnable != remembered_.reloadOnEnable) {
    S::write(settings, S::ReloadOnEnable, shown.reloadOnEnable);
    memory.setReloadOnEnable(shown.reloadOnEnable);
    remembered_.reloadOnEnable = shown.reloadOnEnable;
  }
  if (shown.fullAddressDecode != remembered_.fullAddressDecode) {
    S::write(settings, S::FullAddressDecode, shown.fullAddressDecode);
    memory.setFullAddressDecode(shown.fullAddressDecode);
    remembered_.fullAddressDecode = shown.fullAddressDecode;
  }
  if (reloadRequested_) {
    // The flag is cleared before the load, so a later apply does not load the image again,
    // whatever this load does.
    reloadRequested_ = false;  // one press, one attempt
    memory.loadRomImage();
    call(editor.refreshMemory);
  }
  // The boot ROM is on after the next Reset exactly when the last image
  // load worked (a program loaded into RAM before no longer holds it off).
  machine.bootRomAtReset = memory.getLastLoadOk();
}
