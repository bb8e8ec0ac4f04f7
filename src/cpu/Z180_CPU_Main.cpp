// The unprefixed instructions.
//
// Each of the 256 opcodes is a specialisation of opMain<Op>; the opcode's
// fields x, y, z, p, q are compile-time constants, so every case of the
// dispatch switch compiles to straight-line code for that one instruction.
// Timing is (machine cycles, clock cycles) from the Z180's table; where two
// values exist, the first is the taken branch. Memory wait cycles are added
// by the bus helpers for every byte actually accessed.
#include "Z180_CPU.h"

#include "Z180_CPU_Inline.h"

#include "Z180_CPU_CB.h"
#include "Z180_CPU_ED.h"
#include "Z180_CPU_Indexed.h"

#include <algorithm>

using namespace z180;

template <uint8_t Op, bool Checked>
Z180_INLINE void TZ180Cpu::opMain(TLoopRegisters& hot) {
  constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;

  if constexpr (x == 1) {
    if constexpr (Op == 0x76) {  // HALT
      haltRequest = true;
      unsettle();
      hot.setCycles(1, 3);
    } else if constexpr (z == 6) {  // LD r,(HL)
      reg8(y) = readMem<Checked>(hot, HL.w);
      hot.setCycles(2, 6);
    } else if constexpr (y == 6) {  // LD (HL),r
      writeMem<Checked>(hot, HL.w, reg8(z));
      hot.setCycles(3, 7);
    } else {  // LD r,r'
      reg8(y) = reg8(z);
      hot.setCycles(2, 4);
    }
  } else if constexpr (x == 2) {  // alu A,r
    if constexpr (z == 6) {
      alu8(y, readMem<Checked>(hot, HL.w));
      hot.setCycles(2, 6);
    } else {
      alu8(y, reg8(z));
      hot.setCycles(2, 4);
    }
  } else if constexpr (x == 0) {
    if constexpr (z == 0) {
      if constexpr (y == 0) {  // NOP
        hot.setCycles(1, 3);
      } else if constexpr (y == 1) {  // EX AF,AF'
        std::swap(AF, AF_);
        hot.setCycles(2, 4);
      } else if constexpr (y == 2) {  // DJNZ d
        const int8_t d = int8_t(fetchByte(hot));
        if (--BC.b.h != 0) {
          hot.pc = uint16_t(hot.pc + d);
          hot.setCycles(5, 9);
        } else {
          hot.setCycles(3, 7);
        }
      } else if constexpr (y == 3) {  // JR d
        const int8_t d = int8_t(fetchByte(hot));
        hot.pc = uint16_t(hot.pc + d);
        hot.setCycles(4, 8);
      } else {  // JR cc,d (NZ Z NC C)
        const int8_t d = int8_t(fetchByte(hot));
        if (condition(y - 4)) {
          hot.pc = uint16_t(hot.pc + d);
          hot.setCycles(4, 8);
        } else {
          hot.setCycles(2, 6);
        }
      }
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {  // LD rp,nn
        regPair(p) = fetchWord(hot);
        hot.setCycles(3, 9);
      } else {  // ADD HL,rp
        add16(HL.w, regPair(p));
        hot.setCycles(5, 7);
      }
    } else if constexpr (z == 2) {
      if constexpr (Op == 0x02) {  // LD (BC),A
        writeMem<Checked>(hot, BC.w, AF.b.h);
        hot.setCycles(3, 7);
      } else if constexpr (Op == 0x12) {  // LD (DE),A
        writeMem<Checked>(hot, DE.w, AF.b.h);
        hot.setCycles(3, 7);
      } else if constexpr (Op == 0x22) {  // LD (nn),HL
        writeWord<Checked>(hot, fetchWord(hot), HL.w);
        hot.setCycles(6, 16);
      } else if constexpr (Op == 0x32) {  // LD (nn),A
        writeMem<Checked>(hot, fetchWord(hot), AF.b.h);
        hot.setCycles(5, 13);
      } else if constexpr (Op == 0x0A) {  // LD A,(BC)
        AF.b.h = readMem<Checked>(hot, BC.w);
        hot.setCycles(2, 6);
      } else if constexpr (Op == 0x1A) {  // LD A,(DE)
        AF.b.h = readMem<Checked>(hot, DE.w);
        hot.setCycles(2, 6);
      } else if constexpr (Op == 0x2A) {  // LD HL,(nn)
        HL.w = readWord<Checked>(hot, fetchWord(hot));
        hot.setCycles(5, 15);
      } else {  // LD A,(nn)
        AF.b.h = readMem<Checked>(hot, fetchWord(hot));
        hot.setCycles(4, 12);
      }
    } else if constexpr (z == 3) {  // INC rp / DEC rp
      if constexpr (q == 0)
        ++regPair(p);
      else
        --regPair(p);
      hot.setCycles(2, 4);
    } else if constexpr (z == 4 || z == 5) {  // INC r / DEC r
      if constexpr (y == 6) {
        uint8_t v = readMem<Checked>(hot, HL.w);
        if constexpr (z == 4)
          inc8(v);
        else
          dec8(v);
        writeMem<Checked>(hot, HL.w, v);
        hot.setCycles(4, 10);
      } else {
        if constexpr (z == 4)
          inc8(reg8(y));
        else
          dec8(reg8(y));
        hot.setCycles(2, 4);
      }
    } else if constexpr (z == 6) {  // LD r,n
      if constexpr (y == 6) {
        const uint8_t n = fetchByte(hot);
        writeMem<Checked>(hot, HL.w, n);
        hot.setCycles(3, 9);
      } else {
        reg8(y) = fetchByte(hot);
        hot.setCycles(2, 6);
      }
    } else {  // z == 7: accumulator and flag operations
      const uint8_t a = AF.b.h;
      const uint8_t f = AF.b.l;
      if constexpr (y == 0) {  // RLCA
        AF.b.h = uint8_t((a << 1) | (a >> 7));
        AF.b.l = uint8_t((f & (FS | FZ | FP | kUnused)) | (a >> 7));
      } else if constexpr (y == 1) {  // RRCA
        AF.b.h = uint8_t((a >> 1) | (a << 7));
        AF.b.l = uint8_t((f & (FS | FZ | FP | kUnused)) | (a & 1));
      } else if constexpr (y == 2) {  // RLA
        AF.b.h = uint8_t((a << 1) | (f & FC));
        AF.b.l = uint8_t((f & (FS | FZ | FP | kUnused)) | (a >> 7));
      } else if constexpr (y == 3) {  // RRA
        AF.b.h = uint8_t((a >> 1) | ((f & FC) << 7));
        AF.b.l = uint8_t((f & (FS | FZ | FP | kUnused)) | (a & 1));
      } else if constexpr (y == 4) {  // DAA
        uint8_t correction = 0;
        uint8_t nf = f;
        if ((f & FH) || (a & 0x0F) > 9) correction |= 0x06;
        if ((f & FC) || a > 0x9F) correction |= 0x60;
        if (a > 0x8F && (a & 0x0F) > 9) correction |= 0x60;
        if (a > 0x99) nf |= FC;
        uint8_t result;
        unsigned half;
        if (f & FN) {
          half = unsigned(a & 0x0F) - unsigned(correction & 0x0F);
          result = uint8_t(a - correction);
        } else {
          half = unsigned(a & 0x0F) + unsigned(correction & 0x0F);
          result = uint8_t(a + correction);
        }
        nf = uint8_t((nf & (FN | FC | kUnused)) | (half & FH) | kSZP[result]);
        AF.b.h = result;
        AF.b.l = nf;
      } else if constexpr (y == 5) {  // CPL
        AF.b.h = uint8_t(~a);
        AF.b.l = uint8_t(f | FH | FN);
      } else if constexpr (y == 6) {  // SCF
        AF.b.l = uint8_t((f & (FS | FZ | FP | kUnused)) | FC);
      } else {  // CCF
        AF.b.l = uint8_t((f & (FS | FZ | FP | kUnused)) | ((f & FC) ? FH : FC));
      }
      if constexpr (y == 4)
        hot.setCycles(2, 4);
      else
        hot.setCycles(1, 3);
    }
  } else {                   // x == 3
    if constexpr (z == 0) {  // RET cc
      if (condition(y)) {
        hot.pc = pop<Checked>(hot);
        hot.setCycles(4, 10);
      } else {
        hot.setCycles(3, 5);
      }
    } else if constexpr (z == 1) {
      if constexpr (q == 0) {  // POP rp2
        stackPair(p) = pop<Checked>(hot);
        hot.setCycles(3, 9);
      } else if constexpr (p == 0) {  // RET
        hot.pc = pop<Checked>(hot);
        hot.setCycles(3, 9);
      } else if constexpr (p == 1) {  // EXX
        std::swap(BC, BC_);
        std::swap(DE, DE_);
        std::swap(HL, HL_);
        hot.setCycles(1, 3);
      } else if constexpr (p == 2) {  // JP (HL)
        hot.pc = HL.w;
        hot.setCycles(1, 3);
      } else {  // LD SP,HL
        SP = HL.w;
        hot.setCycles(2, 4);
      }
    } else if constexpr (z == 2) {  // JP cc,nn
      const uint8_t lo = fetchByte(hot);
      if (condition(y)) {
        hot.pc = uint16_t(lo | (fetchByte(hot) << 8));
        hot.setCycles(3, 9);
      } else {
        ++hot.pc;  // the high byte is skipped, not read
        hot.setCycles(2, 6);
      }
    } else if constexpr (z == 3) {
      if constexpr (y == 0) {  // JP nn
        hot.pc = fetchWord(hot);
        hot.setCycles(3, 9);
      } else if constexpr (y == 1) {
        executeCB<Checked>(hot);
      } else if constexpr (y == 2) {  // OUT (n),A
        const uint8_t n = fetchByte(hot);
        outFromLoop<Checked>(hot, AF.b.h, n, AF.b.h);
        hot.setCycles(4, 10);
      } else if constexpr (y == 3) {  // IN A,(n): A supplies the port's high byte
        const uint8_t n = fetchByte(hot);
        AF.b.h = inFromLoop<Checked>(hot, AF.b.h, n);
        hot.setCycles(3, 9);
      } else if constexpr (y == 4) {  // EX (SP),HL
        const uint8_t lo = readMem<Checked>(hot, SP);
        const uint8_t hi = readMem<Checked>(hot, uint16_t(SP + 1));
        writeMem<Checked>(hot, uint16_t(SP + 1), HL.b.h);
        writeMem<Checked>(hot, SP, HL.b.l);
        HL.w = uint16_t(lo | (hi << 8));
        hot.setCycles(6, 16);
      } else if constexpr (y == 5) {  // EX DE,HL
        std::swap(DE, HL);
        hot.setCycles(1, 3);
      } else if constexpr (y == 6) {  // DI
        IFF1 = IFF2 = false;
        hot.setCycles(1, 3);
      } else {  // EI: effective at once, no one-instruction delay
        IFF1 = IFF2 = true;
        unsettle();
        hot.setCycles(1, 3);
      }
    } else if constexpr (z == 4) {  // CALL cc,nn
      const uint8_t lo = fetchByte(hot);
      if (condition(y)) {
        const uint8_t hi = fetchByte(hot);
        push<Checked>(hot, hot.pc);
        hot.pc = uint16_t(lo | (hi << 8));
        hot.setCycles(6, 16);
      } else {
        ++hot.pc;
        hot.setCycles(2, 6);
      }
    } else if constexpr (z == 5) {
      if constexpr (q == 0) {  // PUSH rp2
        push<Checked>(hot, stackPair(p));
        hot.setCycles(5, 11);
      } else if constexpr (p == 0) {  // CALL nn
        const uint16_t nn = fetchWord(hot);
        push<Checked>(hot, hot.pc);
        hot.pc = nn;
        hot.setCycles(6, 16);
      } else if constexpr (p == 1) {
        executeIndexed<Checked, false>(hot);
      } else if constexpr (p == 2) {
        executeED<Checked>(hot);
      } else {
        executeIndexed<Checked, true>(hot);
      }
    } else if constexpr (z == 6) {  // alu A,n
      alu8(y, fetchByte(hot));
      hot.setCycles(2, 6);
    } else {  // RST y*8
      push<Checked>(hot, hot.pc);
      hot.pc = uint16_t(y * 8);
      hot.setCycles(5, 11);
    }
  }
}

template <bool Checked>
Z180_INLINE void TZ180Cpu::dispatchMain(TLoopRegisters& hot) {
  const uint8_t op = fetchOpcode(hot);
  switch (op) { Z180_CASES_256(opMain) }
}

template <bool Checked>
void TZ180Cpu::executeInstruction() {
  refreshMap();
  TLoopRegisters hot = loopRegisters();
  dispatchMain<Checked>(hot);
  storeLoopRegisters(hot);
}
template void TZ180Cpu::executeInstruction<false>();  // for the tests' reference step

// Phases 2 to 5 of a step, after the instruction or the idle clock.
template <bool Checked>
Z180_INLINE void TZ180Cpu::finishStep(TLoopRegisters& hot) {
  // 2. The DMA controller's turn.
  if (!sleeping && (DSTAT & 0x01)) {
    dmaTurn<Checked>();
    hot.memoryWaitCycles = memoryWaitCycles;  // an I/O transfer may have written DCNTL
  }

  // 3. Clock the serial channels, the timers and FRC.
  clockPeripherals(clockCycles);
  clockCycles = 0;

  // 4. At most one interrupt.
  if (IFF1 && (prt0Request | prt1Request | dma0Request | dma1Request | asci0Request | asci1Request))
    acceptInterruptFromLoop<Checked>(hot);

  // 5. End of step.
  halted = haltRequest;
  sleeping = sleepRequest;
}

// The instruction cycle lives beside the unprefixed executor so that the
// executor and the clock phase are inlined into the step loop (flatten on
// runPlain and runChecked): no call and no register saving per instruction.
// With Checked the loop stops before an instruction at a breakpoint or the
// run target (nothing of that step happens), and at the end of a step in
// which a watch was hit or a return reached the step-out target.
template <bool Checked>
Z180_INLINE void TZ180Cpu::run(uint32_t count) {
  // Registers may have been set directly since the last call: look afresh
  // for the next peripheral event at the first clock phase.
  peripheralBudget = 0;
  TLoopRegisters hot = loopRegisters();
  while (count-- != 0) {
    // 1. Execute one instruction, or idle one clock.
    if (halted || sleeping || (dmaBurst && dmaHoldsProcessor())) {
      if constexpr (Checked) debug.enterIdle(hot.pc, translateAddress(hot.pc));
      machineCycles = 1;
      clockCycles = 1;
    } else {
      int32_t notReturned = -1;  // PC after a return instruction that was not taken
      if constexpr (Checked) {
        const uint32_t physicalPc = translateAddress(hot.pc);
        if (debug.stopBefore(hot.pc, physicalPc, SP)) {
          debug.setStepsNotRun(count + 1);  // this one included
          break;
        }
        // The registers the previous instruction left, then this one.
        if (debug.historyEnabled()) debug.leave(AF.w, BC.w, DE.w, HL.w, IX, IY, SP);
        debug.enter(hot.pc, physicalPc);
        if (debug.watchesReturns())
          if (const unsigned n = TZ180Debug::returnLength(peekLogical(hot.pc), peekLogical(uint16_t(hot.pc + 1))))
            notReturned = uint16_t(hot.pc + n);
      }
      hot.waitCycles = 0;
      dispatchMain<Checked>(hot);
      hot.clockCycles += hot.waitCycles;
      storeCycles(hot);
      if constexpr (Checked)
        if (notReturned >= 0 && hot.pc != notReturned) debug.noteReturn(SP, hot.pc, translateAddress(hot.pc));
    }

    finishStep<Checked>(hot);

    if constexpr (Checked)
      if (debug.stopping()) {
        debug.setStepsNotRun(count);
        break;
      }

    if constexpr (!Checked) {
      // Calm: not halted or asleep, no DMA, no interrupt to accept, no halt
      // or sleep requested. Until an instruction ends the calm (unsettled)
      // or the next peripheral event is due, a step is only its instruction
      // and its clocks: run those without the checks of the phases above.
      const bool dmaOn = DSTAT & 0x01;
      if (IFF1 && (prt0Request | prt1Request | dma0Request | dma1Request | asci0Request | asci1Request)) continue;
      if (halted | sleeping) {
        // Idle steps without DMA (asleep, the DMA controller rests too) are
        // one clock each that only counts, up to the one that reaches the
        // next peripheral event: count them at once.
        if (sleeping || !dmaOn) {
          const uint32_t quiet = std::min(count, peripheralBudget - peripheralDeferred - 1);
          if (quiet != 0) machineCycles = 1;
          count -= quiet;
          peripheralDeferred += quiet;
        }
        continue;
      }
      if (haltRequest | sleepRequest | dmaOn) continue;
      unsettled = false;
      while (count != 0) {
        --count;
        hot.waitCycles = 0;
        dispatchMain<false>(hot);
        const uint32_t clocks = hot.clockCycles + hot.waitCycles;
        const uint32_t deferred = peripheralDeferred + clocks;
        if (deferred >= peripheralBudget) {  // an event is due, or the calm ended (unsettle)
          if (unsettled) {
            hot.clockCycles = clocks;
            storeCycles(hot);
            finishStep<false>(hot);
            break;
          }
          peripheralDeferred = deferred;
          storeCycles(hot);
          syncPeripherals();
          if (IFF1 && (prt0Request | prt1Request | dma0Request | dma1Request | asci0Request | asci1Request))
            acceptInterruptFromLoop<false>(hot);
          break;
        }
        peripheralDeferred = deferred;
        if (count == 0) storeCycles(hot);
      }
      clockCycles = 0;
    }
  }
  PC = hot.pc;  // the cycle counts are the members' between instructions
  R = hot.r;
  // Bring the channels and timers up to date for whoever looks next; no
  // event is due within the deferred clocks, so this only counts.
  syncPeripherals();
  if constexpr (Checked)
    if (debug.historyEnabled()) debug.leave(AF.w, BC.w, DE.w, HL.w, IX, IY, SP);
}

__attribute__((noinline, flatten)) void TZ180Cpu::runPlain(uint32_t count) { run<false>(count); }
__attribute__((noinline, flatten)) void TZ180Cpu::runChecked(uint32_t count) { run<true>(count); }

// step picks its loop once per call: the checking loop only while something
// is set in debug (breakpoints, watches, history, a run target).
void TZ180Cpu::step(uint32_t count) {
  refreshMap();
#ifdef TESS_NO_DEBUG_HOOKS
  // Only for scripts/bench --no-hooks: the loop as it would be without the
  // debugger, to show that the debugger costs nothing while nothing is set.
  runPlain(count);
#else
  if (debug.active())
    runChecked(count);
  else
    runPlain(count);
#endif
}
