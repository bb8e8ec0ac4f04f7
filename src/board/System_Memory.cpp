#include "System_Memory.h"

#include "File_Error.h"
#include "Host_File.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

uint32_t TSystemMemory::romSizeFromText(const std::string& text) {
  if (text == "4KB") return 0x1000;
  if (text == "8KB") return 0x2000;
  if (text == "16KB") return 0x4000;
  if (text == "32KB") return 0x8000;
  return 0x2000;
}

uint32_t TSystemMemory::ramSizeFromText(const std::string& text) {
  if (text == "64KB") return 0x10000;
  if (text == "128KB") return 0x20000;
  if (text == "256KB") return 0x40000;
  if (text == "512KB") return 0x80000;
  if (text == "1024KB") return 0x100000;
  return 0x10000;
}

namespace {
// What a page without ROM or RAM behind it reads.
constexpr std::array<char8_t, TSystemMemory::PageSize> kOpenBus = [] {
  std::array<char8_t, TSystemMemory::PageSize> page{};
  page.fill(char8_t(0xFF));
  return page;
}();
}  // namespace

// The sizes are multiples of the page size, so every page lies wholly in
// ROM, in RAM or outside both, as readByte and writeByte decide per byte.
const char8_t* TSystemMemory::readPage(uint32_t page) const {
  const uint32_t address = (page << PageBits) & 0xFFFFF;
  if (bootRomEnabled && address < romSize) return rom.data() + address;
  if (fullAddressDecode) return address < ramSize ? ram.data() + address : kOpenBus.data();
  return ramSize != 0 ? ram.data() + (address & (ramSize - 1)) : kOpenBus.data();
}

char8_t* TSystemMemory::writePage(uint32_t page) {
  const uint32_t address = (page << PageBits) & 0xFFFFF;
  if (fullAddressDecode) return address < ramSize ? ram.data() + address : discarded.data();
  return ramSize != 0 ? ram.data() + (address & (ramSize - 1)) : discarded.data();
}

void TSystemMemory::setRomSize(const std::string& text) {
  const uint32_t size = romSizeFromText(text);
  if (size == romSize) return;
  rom.resize(size, 0);
  romSize = size;
  ++generation;
}

void TSystemMemory::setRamSize(const std::string& text) {
  const uint32_t size = ramSizeFromText(text);
  if (size == ramSize) return;
  ram.resize(size, 0);
  ramSize = size;
  ++generation;
}

void TSystemMemory::enableBootRom(bool on) {
  bootRomEnabled = on;
  ++generation;
  if (on && reloadOnEnable) loadRomImage();
}

bool TSystemMemory::setRomImageFile(const std::string& path) {
  romImageFile = path;
  return loadRomImage();
}

void TSystemMemory::readFileInto(const std::string& path, TByteArray& target) {
  struct TCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  // Regular files only: a FIFO or a device would block or never end.
  std::unique_ptr<std::FILE, TCloser> file(THostFile::openForReading(path));
  // Read into a scratch buffer first, so a failing read changes nothing.
  TByteArray buffer(target.size());
  const size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
  if (std::ferror(file.get())) throw TFileError::fromErrno(path, "Cannot read file");
  std::copy_n(buffer.begin(), got, target.begin());
}

bool TSystemMemory::loadRomImage() {
  lastLoadOk = false;
  if (romImageFile.empty()) {
    std::fill(rom.begin(), rom.end(), 0);
    return false;
  }
  readFileInto(romImageFile, rom);
  bootRomEnabled = true;
  ++generation;
  lastLoadOk = true;
  return true;
}

bool TSystemMemory::loadFileToRam(const std::string& path) {
  lastLoadOk = false;
  if (path.empty()) {
    std::fill(ram.begin(), ram.end(), 0);
    return false;
  }
  readFileInto(path, ram);
  bootRomEnabled = false;
  ++generation;
  lastLoadOk = true;
  return true;
}
