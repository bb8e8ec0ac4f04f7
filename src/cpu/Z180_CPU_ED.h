// ED-prefixed instructions: the Z80 extended set and the Z180 additions.
//
// As in Z180_CPU_Main.cpp, each second byte is a specialisation of opED<Op>
// with its fields x, y, z, p, q as compile-time constants. Second bytes the
// Z180 does not define trap (UFO = 0) with the address after the second byte
// pushed.
//
// Block instructions make one repetition per call: a repeating one that is
// not finished steps PC back to its ED prefix, so the next step fetches it
// again (two more R increments and opcode wait cycles) and an interrupt can
// be taken in between with the instruction's own address pushed.
//
// Port forms: IN0/OUT0/TSTIO/OTIM* use 00:m or 00:C; IN/OUT (C) and
// INI*/OUTI* put B on the high address lines.
//
// Included by Z180_CPU_Main.cpp only: the executor is inlined into the step
// loops, so an ED instruction is one jump table after the main one, no call.
#pragma once

#include "Z180_CPU.h"
#include "Z180_CPU_Opcodes.h"

#include "Z180_CPU_Inline.h"

namespace z180 {

template <uint8_t>
constexpr bool kNoHandler = false;

}  // namespace z180

template <uint8_t Op, bool Checked>
Z180_INLINE void TZ180Cpu::opED(TLoopRegisters& hot) {
  using namespace z180;
  constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;

  if constexpr (!kDefinedED[Op]) {
    trapFromLoop<Checked>(hot, false);
  } else if constexpr (x == 0) {
    if constexpr (z == 0) {  // IN0 r,(m)
      const uint8_t m = fetchByte(hot);
      reg8(y) = inWithFlags<Checked>(hot, 0x00, m);
      hot.setCycles(4, 12);
    } else if constexpr (z == 1) {  // OUT0 (m),r
      const uint8_t m = fetchByte(hot);
      outFromLoop<Checked>(hot, 0x00, m, reg8(y));
      hot.setCycles(5, 13);
    } else if constexpr (y == 6) {  // TST (HL)
      tst8(readMem<Checked>(hot, HL.w));
      hot.setCycles(4, 10);
    } else {  // TST r
      tst8(reg8(y));
      hot.setCycles(3, 7);
    }
  } else if constexpr (x == 1) {
    if constexpr (z == 0) {  // IN r,(C)
      reg8(y) = inWithFlags<Checked>(hot, BC.b.h, BC.b.l);
      hot.setCycles(3, 9);
    } else if constexpr (z == 1) {  // OUT (C),r
      outFromLoop<Checked>(hot, BC.b.h, BC.b.l, reg8(y));
      hot.setCycles(4, 10);
    } else if constexpr (z == 2) {  // SBC HL,ss / ADC HL,ss
      if constexpr (q == 0)
        sbcHL(regPair(p));
      else
        adcHL(regPair(p));
      hot.setCycles(6, 10);
    } else if constexpr (z == 3) {
      const uint16_t nn = fetchWord(hot);
      if constexpr (q == 0) {  // LD (nn),ss
        writeWord<Checked>(hot, nn, regPair(p));
        hot.setCycles(7, 19);
      } else {  // LD ss,(nn)
        regPair(p) = readWord<Checked>(hot, nn);
        hot.setCycles(6, 18);
      }
    } else if constexpr (Op == 0x44) {  // NEG
      const uint8_t a = AF.b.h;
      const uint8_t r = uint8_t(0 - a);
      uint8_t f = uint8_t((AF.b.l & kUnused) | (kSZP[r] & (FS | FZ)) | FN);
      if (a != 0) f |= FC;
      if (a == 0x80) f |= FP;
      if (a & 0x0F) f |= FH;
      AF.b.h = r;
      AF.b.l = f;
      hot.setCycles(2, 6);
    } else if constexpr (z == 4 && q == 1) {  // MLT ss
      uint16_t& ss = regPair(p);
      ss = uint16_t((ss >> 8) * (ss & 0xFF));
      hot.setCycles(13, 17);
    } else if constexpr (Op == 0x64) {  // TST n
      tst8(fetchByte(hot));
      hot.setCycles(3, 9);
    } else if constexpr (Op == 0x74) {  // TSTIO m
      const uint8_t m = fetchByte(hot);
      const uint8_t t = uint8_t(m & inFromLoop<Checked>(hot, 0x00, BC.b.l));
      AF.b.l = uint8_t((AF.b.l & kUnused) | kSZP[t] | FH);
      hot.setCycles(4, 12);
    } else if constexpr (Op == 0x45 || Op == 0x4D) {  // RETN / RETI
      hot.pc = pop<Checked>(hot);
      if constexpr (Op == 0x45) IFF1 = IFF2;
      unsettle();
      hot.setCycles(4, 12);
    } else if constexpr (Op == 0x46 || Op == 0x56 || Op == 0x5E) {  // IM 0/1/2
      interruptMode = Op == 0x46 ? 0 : Op == 0x56 ? 1 : 2;
      hot.setCycles(2, 6);
    } else if constexpr (Op == 0x76) {  // SLP
      sleepRequest = true;
      unsettle();
      hot.setCycles(2, 8);
    } else if constexpr (Op == 0x47) {  // LD I,A
      I = AF.b.h;
      hot.setCycles(2, 6);
    } else if constexpr (Op == 0x4F) {  // LD R,A: all eight bits until the next fetch
      hot.r = AF.b.h;
      hot.setCycles(2, 6);
    } else if constexpr (Op == 0x57 || Op == 0x5F) {  // LD A,I / LD A,R
      AF.b.h = Op == 0x57 ? I : hot.r;
      AF.b.l = uint8_t((AF.b.l & (kUnused | FC)) | (kSZP[AF.b.h] & (FS | FZ)) | (IFF2 ? FP : 0));
      hot.setCycles(2, 6);
    } else if constexpr (Op == 0x67 || Op == 0x6F) {  // RRD / RLD
      const uint8_t m = readMem<Checked>(hot, HL.w);
      const uint8_t a = AF.b.h;
      uint8_t nm;
      if constexpr (Op == 0x67) {
        AF.b.h = uint8_t((a & 0xF0) | (m & 0x0F));
        nm = uint8_t(((a & 0x0F) << 4) | (m >> 4));
      } else {
        AF.b.h = uint8_t((a & 0xF0) | (m >> 4));
        nm = uint8_t((m << 4) | (a & 0x0F));
      }
      writeMem<Checked>(hot, HL.w, nm);
      AF.b.l = uint8_t((AF.b.l & (kUnused | FC)) | kSZP[AF.b.h]);
      hot.setCycles(8, 16);
    } else {
      static_assert(kNoHandler<Op>, "defined ED opcode without a handler");
    }
  } else if constexpr (z == 3 && y < 4) {  // OTIM, OTDM, OTIMR, OTDMR
    constexpr bool down = q == 1, repeat = p == 1;
    const uint8_t v = readMem<Checked>(hot, HL.w);
    outFromLoop<Checked>(hot, 0x00, BC.b.l, v);
    HL.w = uint16_t(down ? HL.w - 1 : HL.w + 1);
    BC.b.l = uint8_t(down ? BC.b.l - 1 : BC.b.l + 1);
    const uint8_t b = --BC.b.h;
    uint8_t f = uint8_t((AF.b.l & kUnused) | (kSZP[b] & (FS | FZ | FP)));
    if (b == 0xFF) f |= FC;
    if (v & 0x80) f |= FN;
    if ((b & 0x0F) == 0x0F) f |= FH;
    AF.b.l = f;
    if (repeat && b != 0) {
      hot.pc = uint16_t(hot.pc - 2);
      hot.setCycles(8, 16);
    } else {
      hot.setCycles(6, 14);
    }
  } else if constexpr (x == 2 && y >= 4) {  // block transfer, compare, input, output
    constexpr bool down = q == 1, repeat = p == 3;
    constexpr uint16_t step = down ? 0xFFFF : 0x0001;
    bool again;
    if constexpr (z == 0) {  // LDI LDD LDIR LDDR
      writeMem<Checked>(hot, DE.w, readMem<Checked>(hot, HL.w));
      DE.w = uint16_t(DE.w + step);
      HL.w = uint16_t(HL.w + step);
      --BC.w;
      const bool pv = !repeat && BC.w != 0;
      AF.b.l = uint8_t((AF.b.l & (FS | FZ | FC | kUnused)) | (pv ? FP : 0));
      again = repeat && BC.w != 0;
    } else if constexpr (z == 1) {  // CPI CPD CPIR CPDR
      const uint8_t v = readMem<Checked>(hot, HL.w);
      HL.w = uint16_t(HL.w + step);
      --BC.w;
      const uint8_t a = AF.b.h;
      const uint8_t t = uint8_t(a - v);
      uint8_t f = uint8_t((AF.b.l & (FC | kUnused)) | (kSZP[t] & (FS | FZ)) | FN);
      if ((a & 0x0F) < (v & 0x0F)) f |= FH;
      if (BC.w != 0) f |= FP;
      AF.b.l = f;
      again = repeat && BC.w != 0 && t != 0;
    } else if constexpr (z == 2) {  // INI IND INIR INDR
      const uint8_t v = inFromLoop<Checked>(hot, BC.b.h, BC.b.l);
      writeMem<Checked>(hot, HL.w, v);
      HL.w = uint16_t(HL.w + step);
      const uint8_t b = --BC.b.h;
      const bool zero = repeat || b == 0;
      AF.b.l = uint8_t((AF.b.l & ~FZ) | (zero ? FZ : 0) | FN);
      again = repeat && b != 0;
    } else {  // OUTI OUTD OTIR OTDR
      const uint8_t b = --BC.b.h;
      const uint8_t v = readMem<Checked>(hot, HL.w);
      outFromLoop<Checked>(hot, b, BC.b.l, v);
      HL.w = uint16_t(HL.w + step);
      const bool zero = repeat || b == 0;
      AF.b.l = uint8_t((AF.b.l & ~FZ) | (zero ? FZ : 0) | FN);
      again = repeat && b != 0;
    }
    if constexpr (!repeat) {
      hot.setCycles(z == 1 ? 6 : 4, 12);
    } else if (again) {
      hot.pc = uint16_t(hot.pc - 2);
      hot.setCycles(z == 1 ? 8 : 6, 14);
    } else {
      hot.setCycles(z == 1 ? 6 : 4, 12);
    }
  } else {
    static_assert(kNoHandler<Op>, "defined ED opcode without a handler");
  }
}

// The block transfers and compares (LDI LDD LDIR LDDR CPI CPD CPIR CPDR)
// run inside the step loop: a repeating one comes back every step. So do the
// IN0 reads, the status polls of every wait for a serial channel. The rest
// of the ED set is a call.
template <bool Checked>
Z180_INLINE void TZ180Cpu::executeED(TLoopRegisters& hot) {
  const uint8_t op = fetchOpcode(hot);
  switch (op) {
    case 0xA0: opED<0xA0, Checked>(hot); return;
    case 0xA1: opED<0xA1, Checked>(hot); return;
    case 0xA8: opED<0xA8, Checked>(hot); return;
    case 0xA9: opED<0xA9, Checked>(hot); return;
    case 0xB0: opED<0xB0, Checked>(hot); return;
    case 0xB1: opED<0xB1, Checked>(hot); return;
    case 0xB8: opED<0xB8, Checked>(hot); return;
    case 0xB9: opED<0xB9, Checked>(hot); return;
    case 0x00: opED<0x00, Checked>(hot); return;  // IN0 B,(m)
    case 0x08: opED<0x08, Checked>(hot); return;
    case 0x10: opED<0x10, Checked>(hot); return;
    case 0x18: opED<0x18, Checked>(hot); return;
    case 0x20: opED<0x20, Checked>(hot); return;
    case 0x28: opED<0x28, Checked>(hot); return;
    case 0x38: opED<0x38, Checked>(hot); return;  // IN0 A,(m)
    default:
      storeLoopRegisters(hot);
      executeEDRest<Checked>(op);
      hot = loopRegisters();
      return;
  }
}

template <bool Checked>
__attribute__((noinline)) void TZ180Cpu::executeEDRest(uint8_t op) {
  TLoopRegisters hot = loopRegisters();
  switch (op) { Z180_CASES_256(opED) }
  storeLoopRegisters(hot);
}
