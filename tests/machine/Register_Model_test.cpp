// The register pane's rules: every register reads and takes a typed value,
// what does not fit is refused, PC by name leaves HALT, flags flip.
#include "Register_Model.h"

#include "Symbol_Table.h"
#include "Test_Machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Returns the index of the named field in TRegisterModel::fields(); an unknown name records a test
// failure and returns 0 so the loop goes on.
size_t fieldOf(const char* name) {
  const auto& f = TRegisterModel::fields();
  for (size_t i = 0; i < f.size(); ++i)
    if (std::string(f[i].name) == name) return i;
  ADD_FAILURE() << name;
  return 0;
}

// The table has one row per field (the size check enforces this); typed values may be bare hex,
// 0x-prefixed, H-suffixed, a symbol or symbol+offset, and text shows four digits for pairs, two
// for byte registers and one for IM and IFF.
TEST(RegisterModel, TypingAValueChangesTheMachine) {
  TTestMachine m;
  TSymbolTable symbols;
  symbols.add("puts", 0x0473);
  struct TCase {
    const char* name;
    const char* typed;
    const char* shown;
  };
  const std::vector<TCase> table = {
      {"AF", "12C5", "12C5"},  {"BC", "0x0300", "0300"}, {"DE", "0BEEFH", "BEEF"}, {"HL", "puts+2", "0475"},
      {"AF'", "9900", "9900"}, {"BC'", "1", "0001"},     {"DE'", "2", "0002"},     {"HL'", "3", "0003"},
      {"IX", "8000", "8000"},  {"IY", "4000", "4000"},   {"SP", "FFFE", "FFFE"},   {"PC", "puts", "0473"},
      {"I", "A", "0A"},        {"R", "7F", "7F"},        {"IM", "2", "2"},         {"IFF1", "1", "1"},
      {"IFF2", "1", "1"},      {"CBAR", "F2", "F2"},     {"CBR", "10", "10"},      {"BBR", "20", "20"},
  };
  EXPECT_EQ(table.size(), TRegisterModel::fields().size());
  for (const TCase& c : table) {
    std::string error;
    EXPECT_TRUE(TRegisterModel::set(m.cpu, fieldOf(c.name), c.typed, &symbols, error)) << c.name << " " << error;
    EXPECT_EQ(TRegisterModel::text(m.cpu, fieldOf(c.name)), c.shown) << c.name;
  }
  // The fields are the processor's own.
  EXPECT_EQ(m.cpu.HL.w, 0x0475);
  EXPECT_EQ(m.cpu.HL_.w, 0x0003);
  EXPECT_EQ(m.cpu.interruptMode, 2);
  EXPECT_EQ(m.cpu.CBAR, 0xF2);
  // Setting CBR updates translation at once: with CBAR 0xF2, F000H is in common area 1 and maps to
  // F000H + 10000H = 1F000H.
  EXPECT_EQ(m.cpu.translateAddress(0xF000), 0x1F000u);  // the MMU follows CBR at once
}

// Too large, unknown, empty, out of range or non-hex input is refused with an error that names the
// field, and the register keeps its old value.
TEST(RegisterModel, RefusesWhatDoesNotFit) {
  TTestMachine m;
  m.cpu.BC.w = 0x1234;
  m.cpu.interruptMode = 1;
  struct TCase {
    const char* name;
    const char* typed;
  };
  for (const TCase& c : std::vector<TCase>{
           {"BC", "10000"}, {"BC", "nosuch"}, {"BC", ""}, {"I", "100"}, {"IM", "3"}, {"IFF1", "2"}, {"CBR", "zz"}}) {
    std::string error;
    EXPECT_FALSE(TRegisterModel::set(m.cpu, fieldOf(c.name), c.typed, nullptr, error)) << c.name << c.typed;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
  }
  EXPECT_EQ(m.cpu.BC.w, 0x1234);
  EXPECT_EQ(m.cpu.interruptMode, 1);
}

// Three steps leave the processor halted at 0000H; setting PC by name clears the halt, so the next
// step runs the LD at 0100H.
TEST(RegisterModel, SettingPcLeavesHaltAndRunsThere) {
  TTestMachine m;
  m.load(0x0000, {0x76});              // HALT
  m.load(0x0100, {0x3E, 0x05, 0x76});  // LD A,05H; HALT
  m.cpu.step(3);
  ASSERT_TRUE(m.cpu.halted);
  std::string error;
  ASSERT_TRUE(TRegisterModel::set(m.cpu, fieldOf("PC"), "100", nullptr, error));
  m.cpu.step(1);
  EXPECT_EQ(m.cpu.AF.b.h, 0x05);
  EXPECT_EQ(m.cpu.PC, 0x0102);
}

// flagsText lists S, Z, H, P, N, C at bits 7, 6, 4, 2, 1, 0, with '-' for clear flags and bits 5
// and 3; toggling bits 0 and 6 of F=0x40 gives 0x01, and stackWords reads little-endian words
// upward from SP, wrapping past FFFFH.
TEST(RegisterModel, FlagsAndTheStack) {
  EXPECT_EQ(TRegisterModel::flagsText(0x00), "--------");
  EXPECT_EQ(TRegisterModel::flagsText(0xFF), "SZ-H-PNC");
  EXPECT_EQ(TRegisterModel::flagsText(0x41), "-Z-----C");
  TTestMachine m;
  m.cpu.AF.w = 0x0040;
  TRegisterModel::toggleFlag(m.cpu, 0);
  TRegisterModel::toggleFlag(m.cpu, 6);
  EXPECT_EQ(m.cpu.AF.w, 0x0001);
  m.cpu.SP = 0xFFFE;  // the second word wraps to 0000H
  m.load(0xFFFE, {0x34, 0x12});
  m.load(0x0000, {0x78, 0x56});
  EXPECT_EQ(TRegisterModel::stackWords(m.cpu, 2), (std::vector<uint16_t>{0x1234, 0x5678}));
}

}  // namespace
