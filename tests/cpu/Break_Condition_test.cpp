// Breakpoint conditions: what each form reads from the processor, how the
// operators bind, and the errors a user sees for what does not parse.
#include "Break_Condition.h"
#include "Symbol_Table.h"
#include "Test_Machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TConditionFixture : ::testing::Test {
  TConditionFixture() {
    symbols.addText("buffer = 0x8000\nflag = 0x8010\n", "t");
    cpu.AF.w = 0x12C5;  // A=12, F: S Z PV C (11000101)
    cpu.BC.w = 0x0300;
    cpu.DE.w = 0xBEEF;
    cpu.HL.w = 0x8001;
    cpu.IX = 0x8000;
    cpu.IY = 0x4000;
    cpu.SP = 0xFFFE;
    cpu.PC = 0x0473;
    cpu.I = 0x0A;
    cpu.R = 0x7F;
    cpu.AF_.w = 0x9900;
    cpu.HL_.w = 0x1234;
    // The fixture's memory runs 41 42 00 0D from 8000H, so with HL at 8001H and IX at 8000H, (HL)
    // reads 42H, (IX+3) reads 0DH and (HL-1) reads 41H; the byte at 8010H makes (flag) read 1.
    m.load(0x8000, {0x41, 0x42, 0x00, 0x0D});
    m.load(0x8010, {0x01});
  }
  // Compiles and evaluates in one step; a compile failure is reported with its message and returns
  // 0xDEAD, so the table comparison that follows also fails visibly instead of matching a zero by
  // chance.
  uint32_t value(const char* text) {
    std::string error;
    const std::optional<TBreakCondition> c = TBreakCondition::compile(text, &symbols, error);
    EXPECT_TRUE(c) << text << ": " << error;
    return c ? c->evaluate(cpu) : 0xDEAD;
  }
  TTestMachine m;
  TZ180Cpu& cpu = m.cpu;
  TSymbolTable symbols;
};

TEST_F(TConditionFixture, ReadsRegistersFlagsMemoryAndSymbols) {
  struct TCase {
    const char* text;
    uint32_t value;
  };
  // Bare digits are hexadecimal, so (8002) is the byte at 8002H. Arithmetic wraps at sixteen bits:
  // 0FFFFH+1 gives 0, and IX-1 gives 8000H-1 = 7FFFH.
  const std::vector<TCase> table = {
      {"A", 0x12},      {"f", 0xC5},        {"B", 0x03},      {"C", 0x00},      {"D", 0xBE},        {"E", 0xEF},
      {"H", 0x80},      {"L", 0x01},        {"I", 0x0A},      {"R", 0x7F},      {"AF", 0x12C5},     {"BC", 0x0300},
      {"de", 0xBEEF},   {"HL", 0x8001},     {"IX", 0x8000},   {"IY", 0x4000},   {"SP", 0xFFFE},     {"PC", 0x0473},
      {"AF'", 0x9900},  {"HL'", 0x1234},    {"SF", 1},        {"ZF", 1},        {"HF", 0},          {"PF", 1},
      {"NF", 0},        {"CF", 1},          {"(HL)", 0x42},   {"(IX+3)", 0x0D}, {"(buffer)", 0x41}, {"(8002)", 0x00},
      {"(flag)", 1},    {"buffer", 0x8000}, {"0x1F", 0x1F},   {"1FH", 0x1F},    {"$1F", 0x1F},      {"0FFFFH+1", 0},
      {"IX-1", 0x7FFF}, {"F & 40H", 0x40},  {"(HL-1)", 0x41},
  };
  for (const TCase& c : table) EXPECT_EQ(value(c.text), c.value) << c.text;
}

TEST_F(TConditionFixture, ComparesAndCombines) {
  struct TCase {
    const char* text;
    bool holds;
  };
  // Numbers here are hexadecimal too, so A == 12 holds for A=12H and (HL) == 42 holds for the byte
  // 42H.
  const std::vector<TCase> table = {
      {"A == 12", true},
      {"A != 12", false},
      {"B < 4", true},
      {"B < 3", false},
      {"B >= 3", true},
      {"B <= 2", false},
      {"B > 2", true},
      {"HL == buffer+1", true},
      {"(HL) == 42 && B == 3", true},
      {"(HL) == 42 && B == 4", false},
      {"A == 0 || (IX+3) == 0D", true},
      {"A == 0 || B == 0", false},
      // && binds tighter: true || (false && false)
      {"ZF || A == 0 && B == 0", true},
      // both sides of || are full comparisons
      {"A == 0 || A == 12 && CF", true},
      {"ZF == 0", false},
      {"(flag)", true},
      {"(8002)", false},
  };
  // Any non-zero result counts as holding; the comparisons and the bare reads are checked the same
  // way.
  for (const TCase& c : table) EXPECT_EQ(value(c.text) != 0, c.holds) << c.text;
}

// A compiled condition reads registers and memory each time holds() is called, so changing HL or A
// afterwards changes the answer without compiling again.
TEST_F(TConditionFixture, FollowsTheMachineAfterCompiling) {
  std::string error;
  const std::optional<TBreakCondition> c = TBreakCondition::compile("(HL) == 0 && A >= 10", &symbols, error);
  ASSERT_TRUE(c) << error;
  EXPECT_FALSE(c->holds(cpu));
  cpu.HL.w = 0x8002;  // now points at the 00
  EXPECT_TRUE(c->holds(cpu));
  cpu.AF.b.h = 0x0F;
  EXPECT_FALSE(c->holds(cpu));
  // Through the MMU: logical 8002H mapped to physical 18002H.
  TTestMachine big("1024KB");
  // With the bank area at 1000H-EFFFH and BBR at 10H, logical 8002H maps to 8002H + 10000H =
  // 18002H. A is set to 10H so that A >= 10 still holds.
  big.cpu.CBAR = 0xF1;  // bank area 1000H-EFFFH
  big.cpu.BBR = 0x10;
  big.cpu.HL.w = 0x8002;
  big.cpu.AF.b.h = 0x10;
  big.load(0x18002, {0x00});
  // The 55H at physical 08002H makes the condition fail if the read skips the MMU and uses the
  // logical address directly.
  big.load(0x08002, {0x55});
  EXPECT_TRUE(c->holds(big.cpu));
}

// Each message begins with the 1-based column where parsing stopped; for "A ==" that is column 5,
// one past the end of the text.
TEST(BreakCondition, ReportsWhatDoesNotParseAndWhere) {
  TSymbolTable symbols;
  struct TCase {
    const char* text;
    const char* error;  // the start of the message
  };
  const std::vector<TCase> table = {
      {"", "Spalte 1: Wert fehlt"},
      {"A ==", "Spalte 5: Wert fehlt"},
      {"A == nosuch", "Spalte 6: unbekannter Name oder Zahl \"nosuch\""},
      {"(HL", "Spalte 4: \")\" fehlt"},
      {"A == 1 B", "Spalte 8: unerwartetes \"B\""},
      {"A === 1", "Spalte 5: Wert fehlt"},
      {"10000", "Spalte 1: unbekannter Name oder Zahl"},
      {"((((((((((((((((((HL))))))))))))))))))", "Spalte 17: Ausdruck zu tief verschachtelt"},
  };
  for (const TCase& c : table) {
    std::string error;
    EXPECT_FALSE(TBreakCondition::compile(c.text, &symbols, error)) << c.text;
    // rfind at position 0 returns 0 only when the message starts with the expected text, so the
    // rest of the message may vary.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
  }
  // Without a table a name is simply unknown.
  std::string error;
  // A null symbol table is accepted, and every name then fails as unknown.
  EXPECT_FALSE(TBreakCondition::compile("puts", nullptr, error));
  // As deep as allowed still works, on every side of the operators.
  std::string deep = "HL";
  // Each round puts the previous expression inside parentheses on the right of a +, then follows
  // it with == and ||, adding one nesting level; kMaxNesting rounds must still compile.
  for (int i = 0; i < TBreakCondition::kMaxNesting; ++i) deep = "1+(" + deep + ")==0||0";
  EXPECT_TRUE(TBreakCondition::compile(deep, nullptr, error)) << error;
}

}  // namespace
