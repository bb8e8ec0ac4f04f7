// Loading programs: HEX at its addresses with PC from the start record or
// the lowest address, raw binaries at a chosen address, the boot ROM
// switched off, and what the status bar says.
#include "Program_Loader.h"

#include "File_Error.h"
#include "Intel_Hex.h"
#include "Machine.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test gets 64 KB of RAM filled with 0xEE, so untouched bytes stand out, and starts with the
// boot ROM on now and at reset, so the tests can check that a load turns both off; the directory
// is named by process id and removed in the destructor.
struct TLoaderFixture : ::testing::Test {
  TLoaderFixture() : dir(fs::temp_directory_path() / ("tess_loader_" + std::to_string(getpid()))) {
    fs::create_directories(dir);
    machine.memory().setRamSize("64KB");
    machine.memory().enableBootRom(true);
    machine.bootRomAtReset = true;
    for (uint32_t a = 0; a < 0x10000; ++a) machine.memory().writeByte(a, 0xEE);
  }
  ~TLoaderFixture() override { fs::remove_all(dir); }
  std::string file(const char* name, const std::string& bytes) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  fs::path dir;
  TVirtualClock clock;
  TMachine machine{clock};
};

TEST_F(TLoaderFixture, HexGoesToItsAddressesAndStartsAtTheStartRecord) {
  const std::string hex = file("hello.IHX", ":03220000C30022F6\n:0400000500002203D2\n:00000001FF\n");
  // Both halt flags are set beforehand to show that a load leaves HALT.
  machine.cpu().halted = machine.cpu().haltRequest = true;
  const TProgramLoad done = loadProgram(machine, hex, {});
  EXPECT_EQ(machine.memory().readByte(0x2200), 0xC3);
  EXPECT_EQ(machine.memory().readByte(0x2202), 0x22);
  EXPECT_EQ(machine.memory().readByte(0x2203), 0xEE);  // the rest of RAM stays
  EXPECT_EQ(machine.cpu().PC, 0x2203);
  EXPECT_FALSE(machine.cpu().halted);
  EXPECT_FALSE(machine.memory().getBootRomEnabled());
  EXPECT_FALSE(machine.bootRomAtReset);
  // describe gives the file name, the loaded range and byte count, and the PC only when the load
  // set it.
  EXPECT_EQ(done.describe(), "hello.IHX: 2200-2202 (3 Bytes), PC = 2203");
}

TEST_F(TLoaderFixture, WithoutAStartRecordPcIsTheLowestAddressOrLeftAlone) {
  const std::string hex = file("a.hex", ":03220000C30022F6\n:00000001FF\n");
  EXPECT_EQ(loadProgram(machine, hex, {}).pc, 0x2200);
  machine.cpu().PC = 0x1234;
  // With both option flags false the PC is left alone: pc is empty, PC keeps 0x1234, and describe
  // leaves out the PC part.
  const TProgramLoad kept = loadProgram(machine, hex, {0, false, false});
  EXPECT_FALSE(kept.pc);
  EXPECT_EQ(machine.cpu().PC, 0x1234);
  EXPECT_EQ(kept.describe(), "a.hex: 2200-2202 (3 Bytes)");
}

// A raw binary goes to a logical address through the MMU: with CBAR 0xF1 and BBR 0x20, logical
// 4000H is physical 24000H.
TEST_F(TLoaderFixture, RawBinaryAtAChosenLogicalAddress) {
  machine.cpu().CBAR = 0xF1;  // logical 1000H-EFFFH banked to physical +20000H
  machine.cpu().BBR = 0x20;
  machine.memory().setRamSize("1024KB");
  const TProgramLoad done = loadProgram(machine, file("p.bin", "\x3E\x05\x76"), {0x4000, true, true});
  EXPECT_EQ(machine.memory().readByte(0x24000), 0x3E);
  EXPECT_EQ(machine.memory().readByte(0x24002), 0x76);
  EXPECT_EQ(machine.cpu().PC, 0x4000);
  EXPECT_EQ(done.describe(), "p.bin: 4000-4002 (3 Bytes), PC = 4000");
}

// Each failure throws before anything is written: the boot ROM stays on and FF00H still holds
// 0xEE. 0x101 bytes at FF00H would run past FFFFH; 0x100 bytes end exactly at FFFFH.
TEST_F(TLoaderFixture, WhatCannotBeLoadedLeavesTheMachineAlone) {
  EXPECT_THROW(loadProgram(machine, (dir / "missing.bin").string(), {}), TFileError);
  EXPECT_THROW(loadProgram(machine, file("long.bin", std::string(0x101, 'x')), {0xFF00, true, true}), TFileError);
  EXPECT_THROW(loadProgram(machine, file("bad.ihx", ":03220000C30022F7\n:00000001FF\n"), {}), THexError);
  EXPECT_TRUE(machine.memory().getBootRomEnabled());
  EXPECT_EQ(machine.memory().readByte(0xFF00), 0xEE);
  // Exactly up to FFFFH fits.
  EXPECT_NO_THROW(loadProgram(machine, file("fits.bin", std::string(0x100, 'x')), {0xFF00, true, true}));
  EXPECT_EQ(machine.memory().readByte(0xFFFF), 'x');
}

}  // namespace
