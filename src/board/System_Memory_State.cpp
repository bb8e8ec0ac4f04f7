// The memory's part of a machine snapshot: section "MEM ".
#include "State_Stream.h"
#include "System_Memory.h"

#include <initializer_list>

namespace {

// Reads one 32-bit size and returns it only if it is in the list; any other value throws, naming
// it in decimal, so a stored ROM size of 0x3000 is reported as "ROM size 12288 is not one the
// board offers".
uint32_t offeredSize(TStateReader& in, std::initializer_list<uint32_t> sizes, const char* what) {
  const uint32_t v = in.u32();
  for (uint32_t s : sizes)
    if (s == v) return v;
  throw TStateFormatError(std::string(what) + " size " + std::to_string(v) + " is not one the board offers");
}

// A view of the char8_t storage as bytes for the writer, covering the whole vector without copying
// it.
std::span<const uint8_t> asBytes(const TByteArray& a) { return {reinterpret_cast<const uint8_t*>(a.data()), a.size()}; }

}  // namespace

// Writes the fields in exactly the order loadState reads them back; ROM and RAM contents follow
// the sizes, so a reader knows each block's length before it.
void TSystemMemory::saveState(TStateWriter& out) const {
  out.beginSection("MEM ");
  out.u32(romSize);
  out.u32(ramSize);
  out.boolean(bootRomEnabled);
  out.boolean(reloadOnEnable);
  out.boolean(fullAddressDecode);
  out.boolean(lastLoadOk);
  out.path(romImageFile);
  out.block(asBytes(rom));
  out.block(asBytes(ram));
  out.endSection();
}

void TSystemMemory::loadState(TStateReader& in) {
  ++generation;  // whatever of the map the reading gets to change, also when it throws
  in.beginSection("MEM ");
  const uint32_t newRomSize = offeredSize(in, {0x1000, 0x2000, 0x4000, 0x8000}, "ROM");
  const uint32_t newRamSize = offeredSize(in, {0x10000, 0x20000, 0x40000, 0x80000, 0x100000}, "RAM");
  bootRomEnabled = in.boolean();
  reloadOnEnable = in.boolean();
  fullAddressDecode = in.boolean();
  lastLoadOk = in.boolean();
  romImageFile = in.path();
  // The vectors take their new sizes before the blocks are read, so each block fills spans of
  // exactly the sizes just checked.
  rom.resize(newRomSize);
  ram.resize(newRamSize);
  romSize = newRomSize;
  ramSize = newRamSize;
  in.blockInto({reinterpret_cast<uint8_t*>(rom.data()), rom.size()});
  in.blockInto({reinterpret_cast<uint8_t*>(ram.data()), ram.size()});
  in.endSection();
}
