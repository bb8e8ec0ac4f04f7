// The disassembler: mnemonic tables per executor, and its length for every
// opcode slot compared with what the processor itself consumes.
#include "Test_Machine.h"
#include "Symbol_Table.h"
#include "Z180_Disassembler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using TFlow = TZ180Instruction::TFlow;

struct TCase {
  std::vector<uint8_t> bytes;
  const char* text;
  TFlow flow = TFlow::Next;
};

constexpr uint16_t kAt = 0x1000;

std::string bytesText(const std::vector<uint8_t>& bytes) {
  std::string s;
  for (uint8_t b : bytes) {
    char t[4];
    std::snprintf(t, sizeof t, "%02X ", b);
    s += t;
  }
  return s;
}

// Each case's bytes are exactly one instruction; a trailing 0xEE shows the
// decoder stops where it should.
void checkTable(const std::vector<TCase>& table) {
  for (const TCase& c : table) {
    std::array<uint8_t, TZ180Disassembler::kMaxLength> bytes;
    bytes.fill(0xEE);
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin());
    const TZ180Instruction in = TZ180Disassembler::decode(bytes, kAt);
    EXPECT_EQ(in.text, c.text) << bytesText(c.bytes);
    EXPECT_EQ(in.length, c.bytes.size()) << bytesText(c.bytes);
    EXPECT_EQ(in.flow, c.flow) << bytesText(c.bytes);
  }
}

TEST(Z180Disassembler, UnprefixedMnemonics) {
  checkTable({
      {{0x00}, "NOP"},
      {{0x08}, "EX AF,AF'"},
      {{0x10, 0xFE}, "DJNZ 1000H", TFlow::Loop},
      {{0x18, 0x7F}, "JR 1081H", TFlow::Jump},
      {{0x38, 0x80}, "JR C,0F82H", TFlow::Jump},
      {{0x21, 0x34, 0x12}, "LD HL,1234H"},
      {{0x39}, "ADD HL,SP"},
      {{0x02}, "LD (BC),A"},
      {{0x22, 0xCD, 0xAB}, "LD (0ABCDH),HL"},
      {{0x3A, 0x00, 0x80}, "LD A,(8000H)"},
      {{0x1A}, "LD A,(DE)"},
      {{0x2B}, "DEC HL"},
      {{0x34}, "INC (HL)"},
      {{0x36, 0xFF}, "LD (HL),0FFH"},
      {{0x27}, "DAA"},
      {{0x3F}, "CCF"},
      {{0x76}, "HALT", TFlow::Halt},
      {{0x41}, "LD B,C"},
      {{0x77}, "LD (HL),A"},
      {{0x9E}, "SBC A,(HL)"},
      {{0x97}, "SUB A"},
      {{0xC0}, "RET NZ", TFlow::Return},
      {{0xF1}, "POP AF"},
      {{0xC9}, "RET", TFlow::Return},
      {{0xD9}, "EXX"},
      {{0xE9}, "JP (HL)", TFlow::Jump},
      {{0xF9}, "LD SP,HL"},
      {{0xEA, 0x00, 0x20}, "JP PE,2000H", TFlow::Jump},
      {{0xC3, 0x00, 0x00}, "JP 0000H", TFlow::Jump},
      {{0xD3, 0x70}, "OUT (70H),A"},
      {{0xDB, 0xFE}, "IN A,(0FEH)"},
      {{0xE3}, "EX (SP),HL"},
      {{0xEB}, "EX DE,HL"},
      {{0xF3}, "DI"},
      {{0xFB}, "EI"},
      {{0xFC, 0x34, 0x12}, "CALL M,1234H", TFlow::Call},
      {{0xCD, 0x00, 0x01}, "CALL 0100H", TFlow::Call},
      {{0xC5}, "PUSH BC"},
      {{0xEE, 0x0F}, "XOR 0FH"},
      {{0xFE, 0x1B}, "CP 1BH"},
      {{0xFF}, "RST 38H", TFlow::Restart},
  });
}

TEST(Z180Disassembler, CBMnemonicsAndTraps) {
  checkTable({
      {{0xCB, 0x00}, "RLC B"},
      {{0xCB, 0x1E}, "RR (HL)"},
      {{0xCB, 0x2F}, "SRA A"},
      {{0xCB, 0x3C}, "SRL H"},
      {{0xCB, 0x30}, "TRAP", TFlow::Trap},  // no SLL
      {{0xCB, 0x37}, "TRAP", TFlow::Trap},
      {{0xCB, 0x7E}, "BIT 7,(HL)"},
      {{0xCB, 0x80}, "RES 0,B"},
      {{0xCB, 0xFF}, "SET 7,A"},
  });
}

TEST(Z180Disassembler, IndexMnemonicsAndTraps) {
  checkTable({
      {{0xDD, 0x09}, "ADD IX,BC"},
      {{0xFD, 0x29}, "ADD IY,IY"},
      {{0xDD, 0x21, 0x34, 0x12}, "LD IX,1234H"},
      {{0xFD, 0x22, 0x00, 0x80}, "LD (8000H),IY"},
      {{0xDD, 0x2A, 0x00, 0x80}, "LD IX,(8000H)"},
      {{0xFD, 0x2B}, "DEC IY"},
      {{0xDD, 0x34, 0x05}, "INC (IX+05H)"},
      {{0xFD, 0x35, 0xFF}, "DEC (IY-01H)"},
      {{0xDD, 0x36, 0x80, 0x42}, "LD (IX-80H),42H"},
      {{0xDD, 0x66, 0x00}, "LD H,(IX+00H)"},  // the real H, no index halves
      {{0xFD, 0x75, 0x7F}, "LD (IY+7FH),L"},
      {{0xDD, 0xBE, 0x02}, "CP (IX+02H)"},
      {{0xFD, 0xE1}, "POP IY"},
      {{0xDD, 0xE3}, "EX (SP),IX"},
      {{0xFD, 0xE5}, "PUSH IY"},
      {{0xDD, 0xE9}, "JP (IX)", TFlow::Jump},
      {{0xFD, 0xF9}, "LD SP,IY"},
      {{0xDD, 0x44}, "TRAP", TFlow::Trap},  // LD B,IXH on a Z80
      {{0xDD, 0x7C}, "TRAP", TFlow::Trap},
      {{0xFD, 0x00}, "TRAP", TFlow::Trap},
      {{0xDD, 0x76}, "TRAP", TFlow::Trap},
      {{0xDD, 0xDD}, "TRAP", TFlow::Trap},  // prefixes do not chain
      {{0xFD, 0xED}, "TRAP", TFlow::Trap},
      {{0xDD, 0xCB, 0x05, 0x06}, "RLC (IX+05H)"},
      {{0xFD, 0xCB, 0xFE, 0x3E}, "SRL (IY-02H)"},
      {{0xDD, 0xCB, 0x00, 0x46}, "BIT 0,(IX+00H)"},
      {{0xFD, 0xCB, 0x10, 0xBE}, "RES 7,(IY+10H)"},
      {{0xDD, 0xCB, 0x01, 0xC6}, "SET 0,(IX+01H)"},
      {{0xDD, 0xCB, 0x05, 0x36}, "TRAP", TFlow::Trap},  // no SLL
      {{0xFD, 0xCB, 0x05, 0x07}, "TRAP", TFlow::Trap},  // the Z80's copy-to-register forms
  });
}

TEST(Z180Disassembler, EDMnemonicsWithTheZ180Additions) {
  checkTable({
      {{0xED, 0x38, 0x04}, "IN0 A,(04H)"},
      {{0xED, 0x39, 0x06}, "OUT0 (06H),A"},
      {{0xED, 0x04}, "TST B"},
      {{0xED, 0x34}, "TST (HL)"},
      {{0xED, 0x64, 0x80}, "TST 80H"},
      {{0xED, 0x74, 0x80}, "TSTIO 80H"},
      {{0xED, 0x4C}, "MLT BC"},
      {{0xED, 0x7C}, "MLT SP"},
      {{0xED, 0x76}, "SLP", TFlow::Halt},
      {{0xED, 0x83}, "OTIM"},
      {{0xED, 0x8B}, "OTDM"},
      {{0xED, 0x93}, "OTIMR", TFlow::Repeat},
      {{0xED, 0x9B}, "OTDMR", TFlow::Repeat},
      {{0xED, 0x78}, "IN A,(C)"},
      {{0xED, 0x41}, "OUT (C),B"},
      {{0xED, 0x72}, "SBC HL,SP"},
      {{0xED, 0x5A}, "ADC HL,DE"},
      {{0xED, 0x43, 0x00, 0x80}, "LD (8000H),BC"},
      {{0xED, 0x7B, 0xFE, 0xFF}, "LD SP,(0FFFEH)"},
      {{0xED, 0x44}, "NEG"},
      {{0xED, 0x45}, "RETN", TFlow::Return},
      {{0xED, 0x4D}, "RETI", TFlow::Return},
      {{0xED, 0x5E}, "IM 2"},
      {{0xED, 0x47}, "LD I,A"},
      {{0xED, 0x5F}, "LD A,R"},
      {{0xED, 0x67}, "RRD"},
      {{0xED, 0x6F}, "RLD"},
      {{0xED, 0xA0}, "LDI"},
      {{0xED, 0xB8}, "LDDR", TFlow::Repeat},
      {{0xED, 0xB1}, "CPIR", TFlow::Repeat},
      {{0xED, 0xAA}, "IND"},
      {{0xED, 0xB3}, "OTIR", TFlow::Repeat},
      // Holes, including the Z80's IN (C), OUT (C),0, IM 0/1 twins, and
      // IN0/OUT0 with code 6.
      {{0xED, 0x70}, "TRAP", TFlow::Trap},
      {{0xED, 0x71}, "TRAP", TFlow::Trap},
      {{0xED, 0x30}, "TRAP", TFlow::Trap},
      {{0xED, 0x4E}, "TRAP", TFlow::Trap},
      {{0xED, 0x54}, "TRAP", TFlow::Trap},
      {{0xED, 0xBC}, "TRAP", TFlow::Trap},
      {{0xED, 0xFF}, "TRAP", TFlow::Trap},
  });
}

// ---- The length property ----

constexpr uint16_t kCode = 0x1000;
constexpr uint16_t kStack = 0xC000;
constexpr uint16_t kLanding = 0x9000;  // HL, IX, IY and the word on the stack

// What one run of the instruction tells about the bytes the processor took
// for it, or 0 when the run shows nothing (a jump to an absolute target).
struct TObservation {
  unsigned length = 0;
  bool trapped = false;
};

// Runs code at kCode for one step. Operand bytes 0x80 0x81 0x82 make
// relative jumps go 128 bytes back and absolute ones to 8180H, both far from
// the fall-through addresses.
TObservation observe(const std::vector<uint8_t>& code, uint8_t flags, uint16_t bc) {
  TTestMachine m;
  TZ180Cpu& cpu = m.cpu;
  m.load(kCode, code);
  m.load(kStack, {uint8_t(kLanding), uint8_t(kLanding >> 8)});
  cpu.PC = kCode;
  cpu.SP = kStack;
  cpu.AF.w = uint16_t(0x3B00 | flags);
  cpu.BC.w = bc;
  cpu.DE.w = 0xA000;
  cpu.HL.w = cpu.IX = cpu.IY = kLanding;
  cpu.R = 0;
  cpu.step(1);

  TObservation o;
  const uint16_t pushed = uint16_t(m.peek(uint16_t(cpu.SP)) | (m.peek(uint16_t(cpu.SP + 1)) << 8));
  const auto inCode = [](unsigned a) { return a > kCode && a <= kCode + 4u; };
  if (cpu.ITC & 0x80) {  // the trap pushes the address after the undefined byte
    o.trapped = true;
    o.length = pushed - kCode;
  } else if (cpu.SP == kStack - 2 && inCode(pushed)) {  // CALL, RST
    o.length = pushed - kCode;
  } else if (inCode(cpu.PC)) {
    o.length = cpu.PC - kCode;
  } else if (cpu.PC == kCode) {  // a block instruction repeating: back over its 2 bytes
    o.length = 2;
  } else if (cpu.PC > kCode - 128 && cpu.PC <= kCode - 124) {  // JR/DJNZ taken, d = -128
    o.length = cpu.PC + 128 - kCode;
  } else if (cpu.PC == 0x8180) {  // JP nn (cc) taken: the opcode and both operand bytes
    o.length = cpu.R + 2u;
  } else if (cpu.PC == kLanding) {  // RET, RETI, RETN, JP (HL/IX/IY): opcode bytes only
    o.length = cpu.R;
  }
  return o;
}

// Runs every slot twice (all flags clear with B = 1, all set with BC = 1, so
// each condition and each block instruction falls through once) and compares
// the lengths it observes with the disassembler's.
std::string checkSlot(const std::vector<uint8_t>& prefix, uint8_t op, const std::vector<uint8_t>& tail = {}) {
  std::vector<uint8_t> code = prefix;
  code.push_back(op);
  code.insert(code.end(), tail.begin(), tail.end());
  for (uint8_t b : {0x80, 0x81, 0x82}) code.push_back(b);
  std::array<uint8_t, TZ180Disassembler::kMaxLength> bytes{};
  std::copy_n(code.begin(), bytes.size(), bytes.begin());
  const TZ180Instruction in = TZ180Disassembler::decode(bytes, kCode);

  std::string problems;
  bool seen = false;
  for (const auto& [flags, bc] : {std::pair<uint8_t, uint16_t>{0x00, 0x0101}, {0xFF, 0x0001}}) {
    const TObservation o = observe(code, flags, bc);
    if (o.length == 0) continue;
    seen = true;
    if (o.length != in.length)
      problems += " length " + std::to_string(in.length) + " but consumed " + std::to_string(o.length);
    if (o.trapped != (in.flow == TFlow::Trap)) problems += o.trapped ? " traps but shows " + in.text : " shows TRAP";
  }
  if (!seen) problems += " not observed";
  if (problems.empty()) return "";
  return bytesText(std::vector<uint8_t>(code.begin(), code.begin() + prefix.size() + 1 + tail.size())) + ":" +
         problems + "\n";
}

TEST(Z180Disassembler, LengthIsWhatTheProcessorConsumesInEverySlot) {
  std::string report;
  for (unsigned op = 0; op < 256; ++op) {
    if (op != 0xCB && op != 0xDD && op != 0xED && op != 0xFD) report += checkSlot({}, uint8_t(op));
    report += checkSlot({0xCB}, uint8_t(op));
    report += checkSlot({0xED}, uint8_t(op));
    for (uint8_t prefix : {0xDD, 0xFD}) {
      if (op != 0xCB) report += checkSlot({prefix}, uint8_t(op));
      report += checkSlot({prefix, 0xCB, 0x05}, uint8_t(op));
    }
  }
  EXPECT_EQ(report, "");
}

TEST(Z180Disassembler, DecodesThroughTheMmu) {
  TTestMachine big("1024KB");
  big.cpu.CBAR = 0xF1;  // bank area from 1000H, BBR = 10H: logical 1000H is physical 11000H
  big.cpu.BBR = 0x10;
  big.load(0x11000, {0xCD, 0x34, 0x12});
  big.load(0x01000, {0x00, 0x00, 0x00});
  const TZ180Instruction in = TZ180Disassembler::decodeAt(big.cpu, 0x1000);
  EXPECT_EQ(in.text, "CALL 1234H");
}

}  // namespace

namespace {

// With a symbol table: places by the nearest label below, immediates only
// near a label, everything else untouched.
TEST(Z180Disassembler, SymbolicOperands) {
  TSymbolTable symbols;
  ASSERT_TRUE(symbols.addText("puts = 0x0473\nmsg = 0x0800\nticks = 0xF102\nloop = 0x1000\n", "t").empty());
  struct TSymbolic {
    std::vector<uint8_t> bytes;
    const char* text;
  };
  const std::vector<TSymbolic> table = {
      {{0xCD, 0x73, 0x04}, "CALL puts"},
      {{0xC4, 0x76, 0x04}, "CALL NZ,puts+3"},
      {{0xC3, 0x73, 0x04}, "JP puts"},
      {{0x18, 0xFE}, "JR loop"},
      {{0x10, 0x00}, "DJNZ loop+2"},
      {{0x21, 0x02, 0x08}, "LD HL,msg+2"},
      {{0xDD, 0x21, 0x00, 0x08}, "LD IX,msg"},
      {{0x01, 0x00, 0x02}, "LD BC,0200H"},  // far above any label: a count
      {{0x11, 0x20, 0x08}, "LD DE,0820H"},  // too far above msg for an immediate
      {{0x3A, 0x02, 0xF1}, "LD A,(ticks)"},
      {{0x22, 0x05, 0xF1}, "LD (ticks+3),HL"},
      {{0xED, 0x5B, 0x02, 0xF1}, "LD DE,(ticks)"},
      {{0xCD, 0x00, 0x01}, "CALL 0100H"},  // nothing below it
      {{0x3E, 0x73}, "LD A,73H"},          // 8-bit values are never names
      {{0xD3, 0x04}, "OUT (04H),A"},
  };
  for (const TSymbolic& c : table) {
    std::array<uint8_t, TZ180Disassembler::kMaxLength> bytes;
    bytes.fill(0);
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin());
    const TZ180Instruction in = TZ180Disassembler::decode(bytes, kAt, &symbols);
    EXPECT_EQ(in.text, c.text) << bytesText(c.bytes);
    EXPECT_EQ(in.length, c.bytes.size()) << bytesText(c.bytes);
    // Without the table the same bytes read as numbers.
    EXPECT_EQ(TZ180Disassembler::decode(bytes, kAt).text.find_first_of("ptmlu"), std::string::npos)
        << bytesText(c.bytes);
  }
}

// A program that begins at 0000H and sets its stack to the top of memory:
// the stack's address is a number, not the first label.
TEST(Z180Disassembler, TheStackAtTheTopOfMemoryIsNotTheProgramsStart) {
  TSymbolTable symbols;
  ASSERT_TRUE(symbols.addText("start = 0x0000\nstack = 0x8000\n", "t").empty());
  const struct {
    std::vector<uint8_t> bytes;
    const char* text;
  } table[] = {
      {{0x31, 0x00, 0x00}, "LD SP,0000H"},
      {{0x31, 0x00, 0x80}, "LD SP,stack"},
      {{0x21, 0x00, 0x00}, "LD HL,start"},
  };
  for (const auto& c : table) {
    std::array<uint8_t, TZ180Disassembler::kMaxLength> bytes;
    bytes.fill(0);
    std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin());
    const TZ180Instruction in = TZ180Disassembler::decode(bytes, kAt, &symbols);
    EXPECT_EQ(in.text, c.text) << bytesText(c.bytes);
    EXPECT_EQ(in.length, 3u);
  }
}

}  // namespace
