// Bus helpers and ALU primitives of TZ180Cpu, inlined into every executor.
// Only the processor's own source files include this header.
//
// Cycle accounting lives here and nowhere else: every memory byte the
// processor touches goes through readMem/writeMem/fetchByte, which add the
// memory wait cycles to the loop's count (TLoopRegisters); port accesses add
// ioWaitCycles. Instruction bodies only assign their base timing with
// hot.setCycles. A memory byte is found through the page table (readMap,
// writeMap): one look-up, no MMU arithmetic.
//
// Flags: S Z - H - P/V N C. Bits 5 and 3 are never computed: every primitive
// keeps them (and every flag it does not list) as they were.
#pragma once

#include "Z180_CPU.h"

#include <array>

namespace z180 {

constexpr uint8_t FS = 0x80, FZ = 0x40, FH = 0x10, FP = 0x04, FN = 0x02, FC = 0x01;
constexpr uint8_t kUnused = 0x28;  // bits 5 and 3

// S, Z and even parity of every byte value.
inline constexpr std::array<uint8_t, 256> kSZP = [] {
  std::array<uint8_t, 256> t{};
  for (int v = 0; v < 256; ++v) {
    uint8_t f = uint8_t(v & 0x80);
    if (v == 0) f |= FZ;
    if ((std::popcount(unsigned(v)) & 1) == 0) f |= FP;
    t[v] = f;
  }
  return t;
}();

}  // namespace z180

#define Z180_INLINE inline __attribute__((always_inline))

// The 256 case labels of a switch on an opcode byte: each calls the handler
// specialised for its opcode, Handler<Op>(hot), and leaves the switch.
#define Z180_CASE(Handler, n)   \
  case (n):                     \
    Handler<(n), Checked>(hot); \
    break;
#define Z180_CASE4(H, n) Z180_CASE(H, n) Z180_CASE(H, (n) + 1) Z180_CASE(H, (n) + 2) Z180_CASE(H, (n) + 3)
#define Z180_CASE16(H, n) Z180_CASE4(H, n) Z180_CASE4(H, (n) + 4) Z180_CASE4(H, (n) + 8) Z180_CASE4(H, (n) + 12)
#define Z180_CASE64(H, n) Z180_CASE16(H, n) Z180_CASE16(H, (n) + 16) Z180_CASE16(H, (n) + 32) Z180_CASE16(H, (n) + 48)
#define Z180_CASES_256(H) Z180_CASE64(H, 0x00) Z180_CASE64(H, 0x40) Z180_CASE64(H, 0x80) Z180_CASE64(H, 0xC0)

// ---- Bus ----

template <bool Checked>
Z180_INLINE uint8_t TZ180Cpu::readMem(TLoopRegisters& hot, uint16_t address) {
  hot.waitCycles += hot.memoryWaitCycles;
  const uint8_t value = uint8_t(readMap[unsigned(address) >> 12][address & 0x0FFF]);
  if constexpr (Checked)
    if (debug.watchesReads()) debug.noteMemoryRead(translateAddress(address), value, address);
  return value;
}

template <bool Checked>
Z180_INLINE void TZ180Cpu::writeMem(TLoopRegisters& hot, uint16_t address, uint8_t value) {
  hot.waitCycles += hot.memoryWaitCycles;
  writeMap[unsigned(address) >> 12][address & 0x0FFF] = char8_t(value);
  if constexpr (Checked)
    if (debug.watchesWrites()) debug.noteMemoryWrite(translateAddress(address), value, address);
}

// Instruction bytes: never a watched read.
Z180_INLINE uint8_t TZ180Cpu::fetchByte(TLoopRegisters& hot) { return readMem<false>(hot, hot.pc++); }

Z180_INLINE uint8_t TZ180Cpu::fetchOpcode(TLoopRegisters& hot) {
  hot.r = uint8_t((hot.r + 1) & 0x7F);
  return fetchByte(hot);
}

Z180_INLINE uint16_t TZ180Cpu::fetchWord(TLoopRegisters& hot) {
  const uint8_t lo = fetchByte(hot);
  return uint16_t(lo | (fetchByte(hot) << 8));
}

// A trap or an interrupt acceptance from inside the step loop: out of line,
// on the members.
template <bool Checked>
Z180_INLINE void TZ180Cpu::trapFromLoop(TLoopRegisters& hot, bool ufo) {
  storeLoopRegisters(hot);
  undefinedOpcodeTrap<Checked>(ufo);
  hot = loopRegisters();
}

// Between instructions the cycle counters are the members', so only PC and R
// go across.
template <bool Checked>
Z180_INLINE void TZ180Cpu::acceptInterruptFromLoop(TLoopRegisters& hot) {
  PC = hot.pc;
  R = hot.r;
  acceptInterrupt<Checked>();
  hot.pc = PC;
}

// A port access from an instruction: portIn and portOut count the I/O wait
// cycles in the members.
template <bool Checked>
Z180_INLINE uint8_t TZ180Cpu::inFromLoop(TLoopRegisters& hot, uint8_t high, uint8_t low) {
  waitCycles = hot.waitCycles;
  const uint8_t v = portIn<Checked>(high, low);
  hot.waitCycles = waitCycles;
  return v;
}

template <bool Checked>
Z180_INLINE void TZ180Cpu::outFromLoop(TLoopRegisters& hot, uint8_t high, uint8_t low, uint8_t value) {
  waitCycles = hot.waitCycles;
  portOut<Checked>(high, low, value);
  hot.waitCycles = waitCycles;
  hot.memoryWaitCycles = memoryWaitCycles;  // DCNTL
}

template <bool Checked>
Z180_INLINE uint16_t TZ180Cpu::readWord(TLoopRegisters& hot, uint16_t address) {
  const uint8_t lo = readMem<Checked>(hot, address);
  return uint16_t(lo | (readMem<Checked>(hot, uint16_t(address + 1)) << 8));
}

template <bool Checked>
Z180_INLINE void TZ180Cpu::writeWord(TLoopRegisters& hot, uint16_t address, uint16_t value) {
  writeMem<Checked>(hot, address, uint8_t(value));
  writeMem<Checked>(hot, uint16_t(address + 1), uint8_t(value >> 8));
}

template <bool Checked>
Z180_INLINE void TZ180Cpu::push(TLoopRegisters& hot, uint16_t value) {
  writeMem<Checked>(hot, --SP, uint8_t(value >> 8));
  writeMem<Checked>(hot, --SP, uint8_t(value));
}

template <bool Checked>
Z180_INLINE uint16_t TZ180Cpu::pop(TLoopRegisters& hot) {
  const uint8_t lo = readMem<Checked>(hot, SP++);
  return uint16_t(lo | (readMem<Checked>(hot, SP++) << 8));
}

// ---- ALU ----

Z180_INLINE void TZ180Cpu::add8(uint8_t n) {
  using namespace z180;
  const uint8_t a = AF.b.h;
  const unsigned r = a + n;
  const uint8_t v = uint8_t(r);
  uint8_t f = uint8_t(AF.b.l & kUnused);
  f |= kSZP[v] & (FS | FZ);
  f |= (a ^ n ^ r) & FH;
  if (((a ^ ~n) & (a ^ r)) & 0x80) f |= FP;
  f |= uint8_t(r >> 8) & FC;
  AF.b.h = v;
  AF.b.l = f;
}

Z180_INLINE void TZ180Cpu::adc8(uint8_t n) {
  using namespace z180;
  const uint8_t a = AF.b.h;
  const unsigned r = a + n + (AF.b.l & FC);
  const uint8_t v = uint8_t(r);
  uint8_t f = uint8_t(AF.b.l & kUnused);
  f |= kSZP[v] & (FS | FZ);
  f |= (a ^ n ^ r) & FH;
  if (((a ^ ~n) & (a ^ r)) & 0x80) f |= FP;
  f |= uint8_t(r >> 8) & FC;
  AF.b.h = v;
  AF.b.l = f;
}

namespace z180 {

// a - n - carry for SUB, SBC and CP: the 8-bit result and the flags, with
// bits 5 and 3 kept from oldFlags.
struct TSubtraction {
  uint8_t result, flags;
};
Z180_INLINE TSubtraction subtractWithFlags(uint8_t a, uint8_t n, unsigned carry, uint8_t oldFlags) {
  using namespace z180;
  const unsigned r = unsigned(a) - unsigned(n) - carry;
  const uint8_t result = uint8_t(r);
  uint8_t flags = uint8_t(oldFlags & kUnused);
  flags |= kSZP[result] & (FS | FZ);
  flags |= (a ^ n ^ r) & FH;
  if (((a ^ n) & (a ^ r)) & 0x80) flags |= FP;
  flags |= FN;
  if (r & 0x100) flags |= FC;
  return {result, flags};
}

}  // namespace z180

Z180_INLINE void TZ180Cpu::sub8(uint8_t n) {
  const z180::TSubtraction d = z180::subtractWithFlags(AF.b.h, n, 0, AF.b.l);
  AF.b.h = d.result;
  AF.b.l = d.flags;
}

Z180_INLINE void TZ180Cpu::sbc8(uint8_t n) {
  const z180::TSubtraction d = z180::subtractWithFlags(AF.b.h, n, AF.b.l & z180::FC, AF.b.l);
  AF.b.h = d.result;
  AF.b.l = d.flags;
}

Z180_INLINE void TZ180Cpu::cp8(uint8_t n) { AF.b.l = z180::subtractWithFlags(AF.b.h, n, 0, AF.b.l).flags; }

Z180_INLINE void TZ180Cpu::and8(uint8_t n) {
  AF.b.h &= n;
  AF.b.l = uint8_t((AF.b.l & z180::kUnused) | z180::kSZP[AF.b.h] | z180::FH);
}

Z180_INLINE void TZ180Cpu::xor8(uint8_t n) {
  AF.b.h ^= n;
  AF.b.l = uint8_t((AF.b.l & z180::kUnused) | z180::kSZP[AF.b.h]);
}

Z180_INLINE void TZ180Cpu::or8(uint8_t n) {
  AF.b.h |= n;
  AF.b.l = uint8_t((AF.b.l & z180::kUnused) | z180::kSZP[AF.b.h]);
}

Z180_INLINE void TZ180Cpu::tst8(uint8_t n) {
  const uint8_t t = AF.b.h & n;
  AF.b.l = uint8_t((AF.b.l & z180::kUnused) | z180::kSZP[t] | z180::FH);
}

Z180_INLINE void TZ180Cpu::alu8(unsigned operation, uint8_t n) {
  switch (operation & 7) {
    case 0: add8(n); break;
    case 1: adc8(n); break;
    case 2: sub8(n); break;
    case 3: sbc8(n); break;
    case 4: and8(n); break;
    case 5: xor8(n); break;
    case 6: or8(n); break;
    default: cp8(n); break;
  }
}

Z180_INLINE void TZ180Cpu::inc8(uint8_t& x) {
  using namespace z180;
  const uint8_t y = uint8_t(x + 1);
  uint8_t f = uint8_t(AF.b.l & (kUnused | FC));
  f |= kSZP[y] & (FS | FZ);
  if ((y & 0x0F) == 0) f |= FH;
  if (y == 0x80) f |= FP;
  x = y;
  AF.b.l = f;
}

Z180_INLINE void TZ180Cpu::dec8(uint8_t& x) {
  using namespace z180;
  const uint8_t y = uint8_t(x - 1);
  uint8_t f = uint8_t(AF.b.l & (kUnused | FC));
  f |= kSZP[y] & (FS | FZ);
  if ((y & 0x0F) == 0x0F) f |= FH;
  if (y == 0x7F) f |= FP;
  f |= FN;
  x = y;
  AF.b.l = f;
}

// Rotates and shifts: S, Z, P/V from the result, H = N = 0, C as given.
Z180_INLINE void TZ180Cpu::shiftResult(uint8_t& x, unsigned value, unsigned carry) {
  x = uint8_t(value);
  AF.b.l = uint8_t((AF.b.l & z180::kUnused) | z180::kSZP[x] | (carry ? z180::FC : 0));
}

Z180_INLINE void TZ180Cpu::rlc8(uint8_t& x) {
  const unsigned c = x >> 7;
  shiftResult(x, (x << 1) | c, c);
}
Z180_INLINE void TZ180Cpu::rrc8(uint8_t& x) {
  const unsigned c = x & 1;
  shiftResult(x, (x >> 1) | (c << 7), c);
}
Z180_INLINE void TZ180Cpu::rl8(uint8_t& x) {
  const unsigned c = x >> 7;
  shiftResult(x, (x << 1) | (AF.b.l & z180::FC), c);
}
Z180_INLINE void TZ180Cpu::rr8(uint8_t& x) {
  const unsigned c = x & 1;
  shiftResult(x, (x >> 1) | ((AF.b.l & z180::FC) << 7), c);
}
Z180_INLINE void TZ180Cpu::sla8(uint8_t& x) {
  const unsigned c = x >> 7;
  shiftResult(x, x << 1, c);
}
Z180_INLINE void TZ180Cpu::sra8(uint8_t& x) {
  const unsigned c = x & 1;
  shiftResult(x, (x >> 1) | (x & 0x80), c);
}
Z180_INLINE void TZ180Cpu::srl8(uint8_t& x) {
  const unsigned c = x & 1;
  shiftResult(x, x >> 1, c);
}

Z180_INLINE void TZ180Cpu::shift8(unsigned operation, uint8_t& x) {
  switch (operation & 7) {
    case 0: rlc8(x); break;
    case 1: rrc8(x); break;
    case 2: rl8(x); break;
    case 3: rr8(x); break;
    case 4: sla8(x); break;
    case 5: sra8(x); break;
    case 7: srl8(x); break;
    default: break;  // 6 is an undefined opcode, trapped by the executor
  }
}

// The CB operation groups that change their operand: x = 0 rotate/shift
// (y selects which), x = 2 RES y, x = 3 SET y. Shared by CB and DDCB/FDCB.
template <unsigned X, unsigned Y>
Z180_INLINE void TZ180Cpu::cbModify(uint8_t& v) {
  static_assert(X != 1, "BIT does not modify its operand");
  if constexpr (X == 0)
    shift8(Y, v);
  else if constexpr (X == 2)
    bitReset(Y, v);
  else
    bitSet(Y, v);
}

Z180_INLINE void TZ180Cpu::bitTest(unsigned bit, uint8_t v) {
  using namespace z180;
  uint8_t f = uint8_t((AF.b.l & ~(FZ | FH | FN)) | FH);
  if ((v & (1u << bit)) == 0) f |= FZ;
  AF.b.l = f;
}

template <bool Checked>
Z180_INLINE uint8_t TZ180Cpu::inWithFlags(TLoopRegisters& hot, uint8_t high, uint8_t low) {
  const uint8_t v = inFromLoop<Checked>(hot, high, low);
  AF.b.l = uint8_t((AF.b.l & (z180::kUnused | z180::FC)) | z180::kSZP[v]);
  return v;
}

Z180_INLINE void TZ180Cpu::add16(uint16_t& x, uint16_t v) {
  using namespace z180;
  const uint32_t r = uint32_t(x) + v;
  uint8_t f = uint8_t(AF.b.l & (FS | FZ | FP | kUnused));
  if ((x & 0x0FFF) + (v & 0x0FFF) > 0x0FFF) f |= FH;
  if (r > 0xFFFF) f |= FC;
  x = uint16_t(r);
  AF.b.l = f;
}

Z180_INLINE void TZ180Cpu::adcHL(uint16_t v) {
  using namespace z180;
  const uint16_t hl = HL.w;
  const uint32_t c = AF.b.l & FC;
  const uint32_t r = uint32_t(hl) + v + c;
  uint8_t f = uint8_t(AF.b.l & kUnused);
  if (r & 0x8000) f |= FS;
  if ((r & 0xFFFF) == 0) f |= FZ;
  if (((hl & 0x0FFF) + (v & 0x0FFF) + c) & 0x1000) f |= FH;
  if (((hl ^ ~v) & (hl ^ r)) & 0x8000) f |= FP;
  if (r & 0x10000) f |= FC;
  HL.w = uint16_t(r);
  AF.b.l = f;
}

Z180_INLINE void TZ180Cpu::sbcHL(uint16_t v) {
  using namespace z180;
  const uint16_t hl = HL.w;
  const uint32_t c = AF.b.l & FC;
  const uint32_t r = uint32_t(hl) - v - c;
  uint8_t f = uint8_t((AF.b.l & kUnused) | FN);
  if (r & 0x8000) f |= FS;
  if ((r & 0xFFFF) == 0) f |= FZ;
  if (((hl & 0x0FFF) - (v & 0x0FFF) - c) & 0x1000) f |= FH;
  if (((hl ^ v) & (hl ^ r)) & 0x8000) f |= FP;
  if (r & 0x10000) f |= FC;
  HL.w = uint16_t(r);
  AF.b.l = f;
}

Z180_INLINE bool TZ180Cpu::condition(unsigned cc) const {
  using namespace z180;
  const uint8_t f = AF.b.l;
  switch (cc & 7) {
    case 0: return !(f & FZ);
    case 1: return f & FZ;
    case 2: return !(f & FC);
    case 3: return f & FC;
    case 4: return !(f & FP);
    case 5: return f & FP;
    case 6: return !(f & FS);
    default: return f & FS;
  }
}

Z180_INLINE uint8_t& TZ180Cpu::reg8(unsigned code) {
  switch (code & 7) {
    case 0: return BC.b.h;
    case 1: return BC.b.l;
    case 2: return DE.b.h;
    case 3: return DE.b.l;
    case 4: return HL.b.h;
    case 5: return HL.b.l;
    default: return AF.b.h;  // 7; code 6 is memory and never reaches here
  }
}

Z180_INLINE uint16_t& TZ180Cpu::regPair(unsigned code) {
  switch (code & 3) {
    case 0: return BC.w;
    case 1: return DE.w;
    case 2: return HL.w;
    default: return SP;
  }
}

Z180_INLINE uint16_t& TZ180Cpu::stackPair(unsigned code) {
  switch (code & 3) {
    case 0: return BC.w;
    case 1: return DE.w;
    case 2: return HL.w;
    default: return AF.w;
  }
}

// Inlined into step: this is the hot path of every step. The clocks only
// count; the serial channels, the timers, FRC and elapsedClocks take them
// when the next event is due.
Z180_INLINE void TZ180Cpu::clockPeripherals(uint32_t cycles) {
  peripheralDeferred += cycles;
  if (peripheralDeferred >= peripheralBudget) syncPeripherals();
}
