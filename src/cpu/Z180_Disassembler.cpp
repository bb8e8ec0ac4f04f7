// The decoder follows the executors' structure: opcode fields x, y, z, p, q,
// the same register tables, the same defined-slot rules.
#include "Z180_Disassembler.h"

#include "Hex_Text.h"
#include "Z180_CPU.h"
#include "Z180_CPU_Opcodes.h"
#include "Symbol_Table.h"

namespace {

using TFlow = TZ180Instruction::TFlow;

// The table is indexed by a 3-bit register field. Slot 6 is the memory operand at HL, so opcode
// 0x76 (which would read LD (HL),(HL)) must be caught as HALT before the generic LD.
constexpr const char* kR[8] = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
constexpr const char* kRp[4] = {"BC", "DE", "HL", "SP"};
// This table differs from kRp only in slot 3: PUSH and POP use AF where the other register-pair
// forms use SP.
constexpr const char* kRp2[4] = {"BC", "DE", "HL", "AF"};
// The table is indexed by y for RET, JP and CALL. JR uses only the first four entries, through y -
// 4.
constexpr const char* kCc[8] = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
constexpr const char* kAlu[8] = {"ADD A,", "ADC A,", "SUB ", "SBC A,", "AND ", "XOR ", "OR ", "CP "};
// Slot 6 is empty because the x = 0, y = 6 row (CB 30-37, DDCB ... 36) is trapped in cb() and
// indexedCB() before this table is read.
constexpr const char* kRot[8] = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "", "SRL"};

// Zilog hexadecimal: H suffix, a leading 0 before a letter.
std::string zilog(const std::string& digits) { return (digits[0] >= 'A' ? "0" : "") + digits + "H"; }
// For hex2 digits "FF", zilog yields "0FFH"; for "12" it yields "12H". The leading 0 keeps a
// number from reading as a name.
std::string hex8(uint8_t v) { return zilog(hex2(v)); }
std::string hex16(uint16_t v) { return zilog(hex4(v)); }

// used is both the read cursor into bytes and the finished instruction's length. Every operand
// helper advances it, so operands must be read in the order their bytes appear.
struct TDecoder {
  const std::array<uint8_t, TZ180Disassembler::kMaxLength>& bytes;
  uint16_t pc;
  const TSymbolTable* symbols;
  uint8_t used = 0;

  // The longest form, DD/FD CB d op, reads all four bytes of the window.
  uint8_t next() { return bytes[used++]; }
  std::string n() { return hex8(next()); }
  // A place: a jump or call target or a memory operand.
  std::string nn() {
    // The low byte is read in its own statement because the order in which the two operands of |
    // are evaluated is unspecified; this keeps the little-endian order.
    const uint8_t lo = next();
    return place(uint16_t(lo | (next() << 8)));
  }
  // A 16-bit immediate: named only right at or just above a label.
  std::string immediate() {
    const uint8_t lo = next();
    const uint16_t value = uint16_t(lo | (next() << 8));
    if (symbols) {
      // For example, value 0x0202 with a label msg at 0x0200 is 2 above it, within
      // kImmediateReach, so it is shown by name. With the nearest label at 0x0100 it is 0x102
      // away, and 0202H stays a number.
      const TSymbol* s = symbols->labelAtOrBelow(value);
      if (s && value - s->address <= TZ180Disassembler::kImmediateReach) return symbols->describe(value);
    }
    return hex16(value);
  }
  std::string relative() {
    const int8_t d = int8_t(next());
    // pc + used is the address after the displacement byte, i.e. of the next instruction. JR at
    // 0100H with d = FEH gives 0x0100 + 2 - 2 = 0100H, a jump to itself.
    return place(uint16_t(pc + used + d));
  }
  std::string place(uint16_t address) const {
    if (symbols) {
      std::string name = symbols->describe(address);
      // An empty name from describe falls back to hex, so addresses without a nearby label still
      // print as numbers.
      if (!name.empty()) return name;
    }
    return hex16(address);
  }

  TZ180Instruction done(std::string text, TFlow flow = TFlow::Next) const { return {used, flow, std::move(text)}; }
  TZ180Instruction trap() const { return done("TRAP", TFlow::Trap); }

  TZ180Instruction unprefixed();
  TZ180Instruction cb();
  TZ180Instruction indexed(const char* xy);
  TZ180Instruction indexedCB(const char* xy);
  TZ180Instruction ed();
};

TZ180Instruction TDecoder::unprefixed() {
  const uint8_t op = next();
  // For example, op 0x3E gives x = 0, y = 7, z = 6, which is LD A,n; p and q split y into a
  // register pair and a direction bit.
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  const std::string r = kR[y];
  switch (x) {
    case 1:
      if (op == 0x76) return done("HALT", TFlow::Halt);
      return done("LD " + r + "," + kR[z]);
    case 2: return done(kAlu[y] + std::string(kR[z]));
    case 0:
      switch (z) {
        case 0:
          if (y == 0) return done("NOP");
          if (y == 1) return done("EX AF,AF'");
          // DJNZ is marked Loop rather than Jump: it either branches back or falls through,
          // depending on B.
          if (y == 2) return done("DJNZ " + relative(), TFlow::Loop);
          if (y == 3) return done("JR " + relative(), TFlow::Jump);
          return done("JR " + std::string(kCc[y - 4]) + "," + relative(), TFlow::Jump);
        case 1:
          if (q == 0) {
            // LD SP,0000H puts the stack at the top of memory (the first
            // push goes to FFFFH): a number, whatever code begins at 0000H.
            if (p == 3 && bytes[used] == 0 && bytes[used + 1] == 0) {
              used += 2;
              return done("LD SP,0000H");
            }
            return done("LD " + std::string(kRp[p]) + "," + immediate());
          }
          return done("ADD HL," + std::string(kRp[p]));
        case 2: {
          // Slots 2 and 3 are unused because those forms address memory through nn: p = 2 gives LD
          // (nn),HL or LD HL,(nn), and p = 3 gives LD (nn),A or LD A,(nn).
          static constexpr const char* kIndirect[4] = {"(BC)", "(DE)", "", ""};
          const std::string target = p < 2 ? kIndirect[p] : "(" + nn() + ")";
          const char* reg = p == 2 ? "HL" : "A";
          return done(q == 0 ? "LD " + target + "," + reg : "LD " + std::string(reg) + "," + target);
        }
        case 3: return done((q == 0 ? "INC " : "DEC ") + std::string(kRp[p]));
        case 4: return done("INC " + r);
        case 5: return done("DEC " + r);
        case 6: return done("LD " + r + "," + n());
        default: {
          static constexpr const char* kAcc[8] = {"RLCA", "RRCA", "RLA", "RRA", "DAA", "CPL", "SCF", "CCF"};
          return done(kAcc[y]);
        }
      }
    default:
      switch (z) {
        case 0: return done("RET " + std::string(kCc[y]), TFlow::Return);
        case 1:
          if (q == 0) return done("POP " + std::string(kRp2[p]));
          if (p == 0) return done("RET", TFlow::Return);
          if (p == 1) return done("EXX");
          if (p == 2) return done("JP (HL)", TFlow::Jump);
          return done("LD SP,HL");
        case 2: return done("JP " + std::string(kCc[y]) + "," + nn(), TFlow::Jump);
        case 3:
          switch (y) {
            case 0: return done("JP " + nn(), TFlow::Jump);
            // The prefix byte is already counted in used, so the length cb() returns includes it.
            case 1: return cb();
            case 2: return done("OUT (" + n() + "),A");
            case 3: return done("IN A,(" + n() + ")");
            case 4: return done("EX (SP),HL");
            case 5: return done("EX DE,HL");
            case 6: return done("DI");
            default: return done("EI");
          }
        case 4: return done("CALL " + std::string(kCc[y]) + "," + nn(), TFlow::Call);
        case 5:
          if (q == 0) return done("PUSH " + std::string(kRp2[p]));
          if (p == 0) return done("CALL " + nn(), TFlow::Call);
          if (p == 1) return indexed("IX");
          if (p == 2) return ed();
          return indexed("IY");
        case 6: return done(kAlu[y] + n());
        // y * 8 gives the restart address, e.g. y = 7 gives RST 38H.
        default: return done("RST " + hex8(uint8_t(y * 8)), TFlow::Restart);
      }
  }
}

TZ180Instruction TDecoder::cb() {
  const uint8_t op = next();
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  // This is CB 30-37, the row the processor traps.
  if (x == 0 && y == 6) return trap();
  if (x == 0) return done(std::string(kRot[y]) + " " + kR[z]);
  static constexpr const char* kBitOps[4] = {"", "BIT ", "RES ", "SET "};
  // x is 1 to 3 here, so slot 0 of kBitOps is never read.
  return done(kBitOps[x] + std::to_string(y) + "," + kR[z]);
}

TZ180Instruction TDecoder::indexed(const char* xy) {
  const uint8_t op = next();
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  const std::string XY = xy;
  // The displacement is read only when operand() is called. At 0x36 the target is therefore taken
  // before n(), because d precedes the immediate. d = 0xFE prints "(IX-02H)".
  auto operand = [&] {
    const int8_t d = int8_t(next());
    return "(" + XY + (d < 0 ? "-" : "+") + hex8(uint8_t(d < 0 ? -d : d)) + ")";
  };
  // The mask 0xCF matches 09, 19, 29 and 39, the ADD XY,rr forms, where p = 2 means the index
  // register itself.
  if ((op & 0xCF) == 0x09) {
    static constexpr const char* kPp[4] = {"BC", "DE", "", "SP"};
    const unsigned p = (op >> 4) & 3;
    return done("ADD " + XY + "," + (p == 2 ? XY : kPp[p]));
  }
  switch (op) {
    case 0x21: return done("LD " + XY + "," + immediate());
    case 0x22: return done("LD (" + nn() + ")," + XY);
    case 0x23: return done("INC " + XY);
    case 0x2A: return done("LD " + XY + ",(" + nn() + ")");
    case 0x2B: return done("DEC " + XY);
    case 0x34: return done("INC " + operand());
    case 0x35: return done("DEC " + operand());
    case 0x36: {
      const std::string target = operand();
      return done("LD " + target + "," + n());
    }
    case 0xCB: return indexedCB(xy);
    case 0xE1: return done("POP " + XY);
    case 0xE3: return done("EX (SP)," + XY);
    case 0xE5: return done("PUSH " + XY);
    case 0xE9: return done("JP (" + XY + ")", TFlow::Jump);
    case 0xF9: return done("LD SP," + XY);
    default: break;
  }
  // y = 6 is excluded because DD 76 is not a load. Forms naming H or L without (XY+d) fall through
  // to the trap below.
  if (x == 1 && z == 6 && y != 6) return done("LD " + std::string(kR[y]) + "," + operand());
  if (x == 1 && y == 6 && z != 6) {
    const std::string target = operand();
    return done("LD " + target + "," + kR[z]);
  }
  if (x == 2 && z == 6) return done(kAlu[y] + operand());
  return trap();
}

TZ180Instruction TDecoder::indexedCB(const char* xy) {
  // In DDCB and FDCB forms the displacement comes before the final opcode, so it must be read
  // first.
  const int8_t d = int8_t(next());
  const uint8_t op = next();
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
  // Only z = 6 forms act on (XY+d); 0x36 is the x = 0, y = 6 row, which is also undefined here.
  if (z != 6 || op == 0x36) return trap();
  const std::string target = "(" + std::string(xy) + (d < 0 ? "-" : "+") + hex8(uint8_t(d < 0 ? -d : d)) + ")";
  if (x == 0) return done(std::string(kRot[y]) + " " + target);
  static constexpr const char* kBitOps[4] = {"", "BIT ", "RES ", "SET "};
  return done(kBitOps[x] + std::to_string(y) + "," + target);
}

TZ180Instruction TDecoder::ed() {
  const uint8_t op = next();
  // The branches below assume op passed kDefinedED, so each only tells apart the defined opcodes
  // that reach it.
  if (!kDefinedED[op]) return trap();
  const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, q = y & 1;
  const std::string r = kR[y];
  if (x == 0) {
    if (z == 0) return done("IN0 " + r + ",(" + n() + ")");
    if (z == 1) {
      const std::string port = n();
      return done("OUT0 (" + port + ")," + r);
    }
    return done("TST " + r);  // z = 4; y = 6 is TST (HL)
  }
  if (x == 1) {
    switch (op) {
      case 0x44: return done("NEG");
      case 0x45: return done("RETN", TFlow::Return);
      case 0x4D: return done("RETI", TFlow::Return);
      case 0x46: return done("IM 0");
      case 0x56: return done("IM 1");
      case 0x5E: return done("IM 2");
      case 0x47: return done("LD I,A");
      case 0x4F: return done("LD R,A");
      case 0x57: return done("LD A,I");
      case 0x5F: return done("LD A,R");
      case 0x67: return done("RRD");
      case 0x6F: return done("RLD");
      case 0x64: return done("TST " + n());
      case 0x74: return done("TSTIO " + n());
      case 0x76: return done("SLP", TFlow::Halt);
      default: break;
    }
    // These cover the regular rows left after the specific opcodes above; undefined ones were
    // already rejected by kDefinedED.
    switch (z) {
      case 0: return done("IN " + r + ",(C)");
      case 1: return done("OUT (C)," + r);
      case 2: return done((q == 0 ? "SBC HL," : "ADC HL,") + std::string(kRp[p]));
      case 3: {
        const std::string address = "(" + nn() + ")";
        return done(q == 0 ? "LD " + address + "," + kRp[p] : "LD " + std::string(kRp[p]) + "," + address);
      }
      default: return done("MLT " + std::string(kRp[p]));  // z = 4, q = 1
    }
  }
  if (z == 3 && y < 4) {  // OTIM OTDM OTIMR OTDMR
    static constexpr const char* kNames[4] = {"OTIM", "OTDM", "OTIMR", "OTDMR"};
    // p == 1 means y is 2 or 3, the repeating OTIMR and OTDMR.
    return done(kNames[y], p == 1 ? TFlow::Repeat : TFlow::Next);
  }
  static constexpr const char* kBlock[4][4] = {{"LDI", "LDD", "LDIR", "LDDR"},
                                               {"CPI", "CPD", "CPIR", "CPDR"},
                                               {"INI", "IND", "INIR", "INDR"},
                                               {"OUTI", "OUTD", "OTIR", "OTDR"}};
  // z selects the row and y - 4 the column. For example 0xB0 gives x = 2, y = 6, z = 0, which is
  // kBlock[0][2], "LDIR", marked Repeat.
  return done(kBlock[z][y - 4], y >= 6 ? TFlow::Repeat : TFlow::Next);
}

}  // namespace

TZ180Instruction TZ180Disassembler::decode(const std::array<uint8_t, kMaxLength>& bytes, uint16_t pc,
                                           const TSymbolTable* symbols) {
  // The decoder holds a reference to bytes, so it must not outlive this call.
  TDecoder decoder{bytes, pc, symbols};
  return decoder.unprefixed();
}

TZ180Instruction TZ180Disassembler::decodeAt(const TZ180Cpu& cpu, uint16_t pc, const TSymbolTable* symbols) {
  std::array<uint8_t, kMaxLength> bytes{};
  // The uint16_t cast wraps the address: at pc FFFEH the bytes come from FFFEH, FFFFH, 0000H and
  // 0001H.
  for (int i = 0; i < kMaxLength; ++i) bytes[i] = cpu.peekLogical(uint16_t(pc + i));
  return decode(bytes, pc, symbols);
}
