/*
 * Checks TSystemMemory: size texts become byte sizes, the boot ROM overlays the lowest addresses,
 * full and partial address decoding, ROM images and RAM binaries load from files with TFileError
 * on failure, and the page table must agree with byte access. Each test builds its own memory,
 * usually through configured(), which applies the ROM size text and then the RAM size text. The
 * MemoryFiles fixture writes files into a temporary directory and hands their paths to the
 * loaders. Addresses with no memory behind them read 0xFF throughout.
 */
#include "File_Error.h"
#include "System_Memory.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class MemoryFiles : public ::testing::Test {
 protected:
  // The stream is destroyed when the function returns, so the file is complete before the caller
  // uses the path; writing the same name again truncates it, which the reload test relies on.
  std::string file(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir / name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
  }

  // Byte i is seed + 7 * i truncated to 8 bits (seed 1 gives 1, 8, 15, ...), so neighbouring bytes
  // differ and a shifted or cut-off copy shows up.
  static std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
  }

  TTempDir dir{"tess-memory"};
};

TSystemMemory configured(const char* rom = "8KB", const char* ram = "64KB") {
  TSystemMemory m;
  m.setRomSize(rom);
  m.setRamSize(ram);
  return m;
}

}  // namespace

TEST(SystemMemory, SizeTextsFollowTheTablesAndFallBackToDefaults) {
  struct Row {
    const char* text;
    uint32_t rom, ram;
  };
  // ROM sizes come only from 4, 8, 16 and 32 KB and RAM sizes only from 64 to 1024 KB; any other
  // text, including lower case, a leading space or an empty string, falls back to 8 KB ROM and 64
  // KB RAM. For example, "64KB" sets the RAM but leaves the ROM at 8 KB.
  const Row rows[] = {
      {"4KB", 0x1000, 0x10000},     {"8KB", 0x2000, 0x10000},    {"16KB", 0x4000, 0x10000},  {"32KB", 0x8000, 0x10000},
      {"64KB", 0x2000, 0x10000},    {"128KB", 0x2000, 0x20000},  {"256KB", 0x2000, 0x40000}, {"512KB", 0x2000, 0x80000},
      {"1024KB", 0x2000, 0x100000}, {"2KB", 0x2000, 0x10000},    {"8kb", 0x2000, 0x10000},   {" 8KB", 0x2000, 0x10000},
      {"", 0x2000, 0x10000},        {"2048KB", 0x2000, 0x10000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(TSystemMemory::romSizeFromText(r.text), r.rom);
    EXPECT_EQ(TSystemMemory::ramSizeFromText(r.text), r.ram);
    TSystemMemory m;
    m.setRomSize(r.text);
    m.setRamSize(r.text);
    EXPECT_EQ(m.getRomSize(), r.rom);
    EXPECT_EQ(m.getRamSize(), r.ram);
  }
}

TEST(SystemMemory, StartsEmptyWithFullDecodingAndRomOff) {
  TSystemMemory m;
  EXPECT_EQ(m.getRamSize(), 0u);
  EXPECT_EQ(m.getRomSize(), 0u);
  EXPECT_FALSE(m.getBootRomEnabled());
  EXPECT_TRUE(m.getFullAddressDecode());
  EXPECT_FALSE(m.getLastLoadOk());
  // Nothing configured yet: every address reads open bus and writes vanish.
  EXPECT_EQ(m.readByte(0), 0xFF);
  m.writeByte(0, 0x12);
  // With partial decoding as well, an unsized memory still has nothing to mirror onto.
  m.setFullAddressDecode(false);
  EXPECT_EQ(m.readByte(0x12345), 0xFF);
  m.writeByte(0x12345, 0x12);
}

// No image is loaded, so the enabled ROM reads zero over 0x0000 to 0x1FFF while the writes
// underneath reach RAM and show once the ROM is switched off.
TEST(SystemMemory, RomOverlaysTheLowestAddressesAndWritesGoToRam) {
  TSystemMemory m = configured();
  m.enableBootRom(true);
  m.writeByte(0x00010, 0x55);  // under the ROM
  m.writeByte(0x01FFF, 0x66);
  m.writeByte(0x02000, 0x77);  // first byte above the 8 KB ROM
  EXPECT_EQ(m.readByte(0x00010), 0x00);
  EXPECT_EQ(m.readByte(0x01FFF), 0x00);  // last ROM byte
  EXPECT_EQ(m.readByte(0x02000), 0x77);
  m.enableBootRom(false);
  EXPECT_EQ(m.readByte(0x00010), 0x55);
  EXPECT_EQ(m.readByte(0x01FFF), 0x66);
}

// With full decoding, 0x10000 lies past the 64 KB RAM: the write is lost and the read gives 0xFF.
// With partial decoding, 0x12345, 0x02345 and 0xF2345 all end in 0x2345 and read the same byte.
TEST(SystemMemory, FullAndPartialAddressDecoding) {
  TSystemMemory m = configured("8KB", "64KB");
  m.writeByte(0x10000, 0xAB);
  EXPECT_EQ(m.readByte(0x10000), 0xFF);
  EXPECT_EQ(m.readByte(0x00000), 0x00);
  EXPECT_EQ(m.readByte(0xFFFFF), 0xFF);

  m.setFullAddressDecode(false);
  m.writeByte(0x12345, 0x5A);
  EXPECT_EQ(m.readByte(0x02345), 0x5A);
  EXPECT_EQ(m.readByte(0xF2345), 0x5A);
  EXPECT_EQ(m.readByte(0x12345), 0x5A);
}

// Growing from 64 KB to 128 KB keeps the old bytes and zero-fills 0x10000 to 0x1FFFF; shrinking
// back makes 0x10000 open bus again.
TEST(SystemMemory, ResizingKeepsContentsAndZeroFillsNewBytes) {
  TSystemMemory m = configured("8KB", "64KB");
  m.writeByte(0x0FFFF, 0x11);
  m.writeByte(0x00000, 0x22);
  m.setRamSize("128KB");
  EXPECT_EQ(m.readByte(0x0FFFF), 0x11);
  EXPECT_EQ(m.readByte(0x00000), 0x22);
  EXPECT_EQ(m.readByte(0x10000), 0x00);
  EXPECT_EQ(m.readByte(0x1FFFF), 0x00);
  m.setRamSize("64KB");
  EXPECT_EQ(m.readByte(0x0FFFF), 0x11);
  EXPECT_EQ(m.readByte(0x10000), 0xFF);
}

// The 0x3000-byte image fills the 8 KB ROM with its first 0x2000 bytes, and its remaining 0x1000
// bytes do not spill into RAM at 0x2000. Loading also switches the ROM on.
TEST_F(MemoryFiles, RomImageLoadsWithTheShortAndLongFileRules) {
  TSystemMemory m = configured("8KB", "64KB");
  // A long image fills the ROM first.
  const std::vector<uint8_t> big = pattern(0x3000, 1);
  EXPECT_TRUE(m.setRomImageFile(file("big.rom", big)));
  EXPECT_TRUE(m.getLastLoadOk());
  EXPECT_TRUE(m.getBootRomEnabled());
  EXPECT_EQ(m.readByte(0x0000), big[0]);
  EXPECT_EQ(m.readByte(0x1FFF), big[0x1FFF]);
  EXPECT_EQ(m.readByte(0x2000), 0x00);  // RAM, not the rest of the file

  // A 3-byte image changes only ROM bytes 0 to 2.
  EXPECT_TRUE(m.setRomImageFile(file("tiny.rom", {0xA1, 0xA2, 0xA3})));
  EXPECT_EQ(m.readByte(0), 0xA1);
  EXPECT_EQ(m.readByte(2), 0xA3);
  // Byte 3 still holds the big image's value, so a short image leaves the rest of the ROM as it
  // was.
  EXPECT_EQ(m.readByte(3), big[3]);
  EXPECT_EQ(m.readByte(0x1FFF), big[0x1FFF]);

  // An empty file is a successful load of nothing.
  EXPECT_TRUE(m.setRomImageFile(file("empty.rom", {})));
  EXPECT_EQ(m.readByte(0), 0xA1);
}

// An empty path reports failure and zero-fills the ROM, but the ROM stays switched on.
TEST_F(MemoryFiles, EmptyRomPathZeroFillsButLeavesTheRomSwitch) {
  TSystemMemory m = configured();
  ASSERT_TRUE(m.setRomImageFile(file("a.rom", {1, 2, 3})));
  EXPECT_FALSE(m.setRomImageFile(""));
  EXPECT_FALSE(m.getLastLoadOk());
  EXPECT_TRUE(m.getBootRomEnabled());
  EXPECT_EQ(m.readByte(0), 0x00);
  EXPECT_EQ(m.readByte(2), 0x00);
}

TEST_F(MemoryFiles, ReloadOnEnableReadsTheImageAgain) {
  TSystemMemory m = configured();
  const std::string path = file("r.rom", {0x10, 0x20});
  ASSERT_TRUE(m.setRomImageFile(path));
  // The file changes on disk after the load, so only a reload can show 0x30.
  file("r.rom", {0x30, 0x40});
  // The ROM is already on here, and without the reload flag the old contents stay.
  m.enableBootRom(true);
  EXPECT_EQ(m.readByte(0), 0x10);  // no reload while the flag is off
  m.setReloadOnEnable(true);
  m.enableBootRom(false);
  EXPECT_EQ(m.readByte(0), 0x00);  // RAM
  m.enableBootRom(true);
  EXPECT_EQ(m.readByte(0), 0x30);
}

// A RAM load starts at address 0, switches the ROM off so the program is visible, and leaves bytes
// past the file, such as 0x8000, untouched.
TEST_F(MemoryFiles, RamLoadSwitchesTheRomOffAndKeepsTheRest) {
  TSystemMemory m = configured("8KB", "64KB");
  m.writeByte(0x8000, 0x99);
  m.enableBootRom(true);
  EXPECT_TRUE(m.loadFileToRam(file("prog.bin", {0xC3, 0x00, 0x01})));
  EXPECT_FALSE(m.getBootRomEnabled());
  EXPECT_TRUE(m.getLastLoadOk());
  EXPECT_EQ(m.readByte(0), 0xC3);
  EXPECT_EQ(m.readByte(2), 0x01);
  EXPECT_EQ(m.readByte(0x8000), 0x99);

  // A file larger than the RAM is read only up to the RAM size.
  const std::vector<uint8_t> big = pattern(0x10010, 3);
  // Of the 0x10010 bytes, only the first 0x10000 fit the 64 KB RAM; 0x10000 has no memory under
  // full decoding.
  EXPECT_TRUE(m.loadFileToRam(file("big.bin", big)));
  EXPECT_EQ(m.readByte(0xFFFF), big[0xFFFF]);
  EXPECT_EQ(m.readByte(0x10000), 0xFF);

  // An empty path clears the RAM and reports no load.
  EXPECT_FALSE(m.loadFileToRam(""));
  EXPECT_EQ(m.readByte(0xFFFF), 0x00);
}

// Both a missing file and a directory must throw TFileError carrying the path, a non-empty message
// and a what() text that contains the path. Afterwards the load flag is false, ROM byte 0 still
// reads 0x42 with the ROM on, and RAM byte 0x4000 still holds 0x24.
TEST_F(MemoryFiles, UnreadableFilesThrowWithThePathAndChangeNothing) {
  TSystemMemory m = configured();
  ASSERT_TRUE(m.setRomImageFile(file("good.rom", {0x42})));
  m.writeByte(0x4000, 0x24);

  struct Case {
    std::string path;
    bool rom;
  };
  const std::string missing = (dir / "missing.rom").string();
  const std::string directory = dir.string();  // opens, but cannot be read
  const Case cases[] = {{missing, true}, {missing, false}, {directory, true}, {directory, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.rom ? " (ROM)" : " (RAM)"));
    try {
      if (c.rom)
        m.setRomImageFile(c.path);
      else
        m.loadFileToRam(c.path);
      ADD_FAILURE() << "no error raised";
    } catch (const TFileError& e) {
      EXPECT_EQ(e.path(), c.path);
      EXPECT_FALSE(e.message().empty());
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos);
    }
    // These checks run whether or not an error was raised, so a partial load that reports no error
    // still fails.
    EXPECT_FALSE(m.getLastLoadOk());
    EXPECT_EQ(m.readByte(0), 0x42);
    EXPECT_TRUE(m.getBootRomEnabled());
    m.enableBootRom(false);
    EXPECT_EQ(m.readByte(0x4000), 0x24);
    m.enableBootRom(true);
  }
}

// A FIFO or a device as ROM image or binary: reading it would block until a
// writer comes or never end, so only regular files are read.
TEST_F(MemoryFiles, OnlyRegularFilesAreReadAsRomOrBinary) {
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TSystemMemory m = configured();
  for (const std::string& path : {fifo, std::string("/dev/null"), std::string("/dev/zero")}) {
    for (bool rom : {true, false}) {
      SCOPED_TRACE(path + (rom ? " (ROM)" : " (RAM)"));
      // The load runs on its own thread so that a blocking open or read fails the test instead of
      // hanging it.
      auto load = std::async(std::launch::async, [&] { rom ? m.setRomImageFile(path) : m.loadFileToRam(path); });
      // After five seconds the test gives up waiting. Opening and closing the FIFO for writing
      // lets a reader blocked on it return, so that get() can finish.
      if (load.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
        ADD_FAILURE() << "blocked";
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets the reader go
      }
      try {
        load.get();
        ADD_FAILURE() << "loaded";
      } catch (const TFileError& e) {
        EXPECT_EQ(e.path(), path);
        // The error must name the cause, not merely carry the path.
        EXPECT_NE(e.message().find("regular file"), std::string::npos) << e.message();
      }
    }
  }
}

// The page table the processor reads and writes through must agree with
// readByte and writeByte in every configuration, at both ends of every page,
// and its generation must change whenever the pointers may have.
TEST(SystemMemory, PagesAgreeWithByteAccessInEveryConfiguration) {
  struct Config {
    const char* rom;
    const char* ram;
    bool bootRom, fullDecode;
  };
  // Two ROM sizes, three RAM sizes and both states of the ROM switch and the decode mode give 24
  // sized configurations.
  std::vector<Config> configs;
  for (const char* rom : {"4KB", "32KB"})
    for (const char* ram : {"64KB", "128KB", "1024KB"})
      for (bool bootRom : {false, true})
        for (bool fullDecode : {false, true}) configs.push_back({rom, ram, bootRom, fullDecode});
  // An empty RAM text skips both size calls at the check below, leaving a memory with no ROM or
  // RAM at all.
  configs.push_back({"8KB", "", false, true});  // an unsized memory
  configs.push_back({"8KB", "", true, false});

  for (const Config& c : configs) {
    SCOPED_TRACE(std::string(c.rom) + " " + c.ram + (c.bootRom ? " rom on" : " rom off") +
                 (c.fullDecode ? " full" : " partial"));
    // m is written through its pages, reference byte by byte.
    TSystemMemory m, reference;
    for (TSystemMemory* x : {&m, &reference}) {
      if (*c.ram) {
        x->setRomSize(c.rom);
        x->setRamSize(c.ram);
      }
      x->setFullAddressDecode(c.fullDecode);
      x->enableBootRom(c.bootRom);
    }
    // The checks cover pages 0 to 255, testing the first, second and last byte of each page.
    for (uint32_t page = 0; page < 256; ++page) {
      for (uint32_t offset : {0u, 1u, TSystemMemory::PageSize - 1}) {
        const uint32_t address = (page << TSystemMemory::PageBits) | offset;
        // A value of its own for each write, so a write landing elsewhere shows.
        const uint8_t value = uint8_t(page * 3 + offset + 1);
        // Before each write, the page's read pointer must show the same byte as readByte.
        ASSERT_EQ(uint8_t(m.readPage(page)[offset]), m.readByte(address)) << std::hex << address;
        reference.writeByte(address, value);
        // m is changed only through its write page and the reference only through writeByte; after
        // that, both must agree at the address and at the address with bit 19 flipped.
        m.writePage(page)[offset] = char8_t(value);
        ASSERT_EQ(m.readByte(address), reference.readByte(address)) << std::hex << address;
        // The other end of the RAM, where a partial decode mirrors to.
        ASSERT_EQ(m.readByte(address ^ 0x80000), reference.readByte(address ^ 0x80000)) << std::hex << address;
      }
    }
  }
}

// changed() reports whether the generation moved since the last call and then records the new
// value. Size changes, both ROM switch directions and the decode mode must each move it, while a
// plain byte write must not.
TEST(SystemMemory, MapGenerationChangesWithEverythingThatMovesPages) {
  TSystemMemory m = configured();
  uint32_t last = m.mapGeneration();
  auto changed = [&m, &last] {
    const bool c = m.mapGeneration() != last;
    last = m.mapGeneration();
    return c;
  };
  m.setRamSize("128KB");
  EXPECT_TRUE(changed());
  m.setRomSize("16KB");
  EXPECT_TRUE(changed());
  m.enableBootRom(true);
  EXPECT_TRUE(changed());
  m.enableBootRom(false);
  EXPECT_TRUE(changed());
  m.setFullAddressDecode(false);
  EXPECT_TRUE(changed());
  m.writeByte(0x1234, 0x56);  // contents only
  EXPECT_FALSE(changed());
}
