// CB-prefixed instructions: rotates, shifts, BIT, RES, SET.
//
// Second byte: x = 0 rotate/shift (y selects RLC RRC RL RR SLA SRA - SRL),
// x = 1 BIT y, x = 2 RES y, x = 3 SET y; z selects the operand (B C D E H L
// (HL) A). The Z180 has no SLL: 0x30 to 0x37 are undefined and trap before
// any operand is touched. A memory operand is always written back, changed
// or not; BIT (HL) only reads it.
//
// Included by Z180_CPU_Main.cpp only: the executor is inlined into the step
// loops, so a CB instruction is one jump table after the main one, no call.
#pragma once

#include "Z180_CPU.h"

#include "Z180_CPU_Inline.h"

template <uint8_t Op, bool Checked>
Z180_INLINE void TZ180Cpu::opCB(TLoopRegisters& hot) {
  constexpr unsigned x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;

  if constexpr (x == 0 && y == 6) {
    trapFromLoop<Checked>(hot, false);
  } else if constexpr (x == 1) {  // BIT y,r
    if constexpr (z == 6) {
      bitTest(y, readMem<Checked>(hot, HL.w));
      hot.setCycles(3, 9);
    } else {
      bitTest(y, reg8(z));
      hot.setCycles(2, 6);
    }
  } else {
    auto apply = [this](uint8_t& v) { cbModify<x, y>(v); };
    if constexpr (z == 6) {
      uint8_t v = readMem<Checked>(hot, HL.w);
      apply(v);
      writeMem<Checked>(hot, HL.w, v);
      hot.setCycles(5, 13);
    } else {
      apply(reg8(z));
      hot.setCycles(3, 7);
    }
  }
}

template <bool Checked>
Z180_INLINE void TZ180Cpu::executeCB(TLoopRegisters& hot) {
  const uint8_t op = fetchOpcode(hot);
  switch (op) { Z180_CASES_256(opCB) }
}
