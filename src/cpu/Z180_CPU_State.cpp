// The processor's part of a machine snapshot: one section, "CPU ", with the
// fields in the order written below (docs/snapshot.md).
#include "State_Stream.h"
#include "Z180_CPU.h"

namespace {

// The highest 20-bit physical address; loaded DMA addresses must lie from 0 to it.
constexpr uint32_t kPhysicalMask = 0xFFFFF;

// Writes each array element as one byte in index order, keeping only its low 8 bits; getBytes must
// read the same arrays in the same order.
template <typename T, size_t N>
void putBytes(TStateWriter& out, const T (&values)[N]) {
  for (const T& v : values) out.u8(uint8_t(v));
}

template <typename T, size_t N>
void getBytes(TStateReader& in, T (&values)[N]) {
  for (T& v : values) v = T(in.u8());
}

}  // namespace

// Every field goes out in the exact order loadState reads it back, so a field that is added,
// removed or moved must change both functions together.
void TZ180Cpu::saveState(TStateWriter& out) const {
  out.beginSection("CPU ");
  for (const TRegisterPair* p : {&AF, &BC, &DE, &HL, &AF_, &BC_, &DE_, &HL_}) out.u16(p->w);
  for (uint16_t v : {IX, IY, SP, PC}) out.u16(v);
  out.u8(I);
  out.u8(R);
  for (bool b : {IFF1, IFF2}) out.boolean(b);
  out.u8(interruptMode);
  for (bool b : {haltRequest, halted, sleepRequest, sleeping, dmaBurst}) out.boolean(b);
  for (bool b : {prt0Request, prt1Request, dma0Request, dma1Request, asci0Request, asci1Request}) out.boolean(b);
  for (uint32_t v : {machineCycles, clockCycles, waitCycles, memoryWaitCycles, ioWaitCycles}) out.u32(v);
  out.u64(elapsedClocks + peripheralDeferred);  // with the clocks not yet handed over

  // Internal I/O registers.
  putBytes(out, CNTLA);
  putBytes(out, CNTLB);
  putBytes(out, STAT);
  putBytes(out, TDR);
  putBytes(out, RDR);
  out.u8(CNTR);
  out.u8(TRD);
  for (uint16_t v : {TMDR[0], TMDR[1], RLDR[0], RLDR[1]}) out.u16(v);
  out.u8(TCR);
  // FRC is stored minus the deferred clocks and loadState adds them back, so the round trip
  // restores it under 8-bit wrap: FRC 03H with 5 deferred stores FEH and reloads 03H.
  out.u8(uint8_t(FRC - peripheralDeferred));
  for (uint32_t v : {SAR0, DAR0, MAR1}) out.u32(v);
  out.u16(IAR1);
  out.u32(BCR0);
  out.u32(BCR1);
  for (uint8_t v : {DSTAT, DMODE, DCNTL, IL, ITC, RCR, CBR, BBR, CBAR, OMCR, ICR}) out.u8(v);

  // Peripheral working state.
  for (int n = 0; n < 2; ++n) {
    out.u32(asciClocksPerBit[n]);
    out.u32(asciClockCount[n]);
    out.u8(asciFrameBits[n]);
    out.u8(asciTxBitCount[n]);
    out.u8(asciRxBitCount[n]);
    out.u8(asciTsr[n]);
    out.boolean(asciTsrEmpty[n]);
    out.u8(asciRsr[n]);
    out.boolean(asciRsrFull[n]);
  }
  out.u8(prtPrescaler);
  for (int t = 0; t < 2; ++t) {
    out.u8(tmdrHighLatch[t]);
    out.boolean(tmdrLatched[t]);
  }
  // The deferral state goes last because loadState checks it and then uses it to undo the
  // adjustments made to elapsedClocks and FRC above.
  out.u32(peripheralDeferred);
  out.u32(peripheralBudget);
  out.endSection();
}

// Reads the fields in saveState's order straight into the processor and rejects out-of-range
// values with TStateFormatError; fields read before the failing one already hold their new values.
void TZ180Cpu::loadState(TStateReader& in) {
  in.beginSection("CPU ");
  for (TRegisterPair* p : {&AF, &BC, &DE, &HL, &AF_, &BC_, &DE_, &HL_}) p->w = in.u16();
  for (uint16_t* v : {&IX, &IY, &SP, &PC}) *v = in.u16();
  I = in.u8();
  R = in.u8();
  for (bool* b : {&IFF1, &IFF2}) *b = in.boolean();
  interruptMode = in.u8();
  // Only modes 0, 1 and 2 are accepted.
  if (interruptMode > 2) throw TStateFormatError("interrupt mode " + std::to_string(interruptMode));
  for (bool* b : {&haltRequest, &halted, &sleepRequest, &sleeping, &dmaBurst}) *b = in.boolean();
  for (bool* b : {&prt0Request, &prt1Request, &dma0Request, &dma1Request, &asci0Request, &asci1Request})
    *b = in.boolean();
  for (uint32_t* v : {&machineCycles, &clockCycles, &waitCycles}) *v = in.u32();
  memoryWaitCycles = in.u32In(0, 3, "memory wait cycles");  // DCNTL's MWI bits
  ioWaitCycles = in.u32In(0, 4, "I/O wait cycles");         // DCNTL's IWI bits
  elapsedClocks = in.u64();

  getBytes(in, CNTLA);
  getBytes(in, CNTLB);
  getBytes(in, STAT);
  getBytes(in, TDR);
  getBytes(in, RDR);
  CNTR = in.u8();
  TRD = in.u8();
  for (uint16_t* v : {&TMDR[0], &TMDR[1], &RLDR[0], &RLDR[1]}) *v = in.u16();
  TCR = in.u8();
  FRC = in.u8();
  for (uint32_t* v : {&SAR0, &DAR0, &MAR1}) *v = in.u32In(0, kPhysicalMask, "DMA address");
  IAR1 = in.u16();
  BCR0 = in.u32In(0, 65536, "DMA byte count");
  BCR1 = in.u32In(0, 65536, "DMA byte count");
  for (uint8_t* v : {&DSTAT, &DMODE, &DCNTL, &IL, &ITC, &RCR, &CBR, &BBR, &CBAR, &OMCR, &ICR}) *v = in.u8();

  for (int n = 0; n < 2; ++n) {
    // The derived values are ones some CNTLA / CNTLB value gives (a reset
    // keeps them); the counters stay below the longest bit time and frame.
    asciClocksPerBit[n] = in.u32();
    // The bit time is accepted only if some CNTLB value from 0 to 255 gives it through
    // clocksPerBitFor; the loop stops at the first match.
    bool derived = false;
    for (int cntlb = 0; cntlb < 256 && !derived; ++cntlb)
      derived = clocksPerBitFor(uint8_t(cntlb)) == asciClocksPerBit[n];
    if (!derived) throw TStateFormatError("serial bit time " + std::to_string(asciClocksPerBit[n]));
    asciClockCount[n] = in.u32In(0, clocksPerBitFor(0x2E) - 1, "serial clock count");
    asciFrameBits[n] = in.u8();
    // A frame length is 0 or 9 to 12 bits; 1 to 8 and anything above 12 are rejected.
    if (asciFrameBits[n] != 0 && (asciFrameBits[n] < 9 || asciFrameBits[n] > 12))
      throw TStateFormatError("serial frame length " + std::to_string(asciFrameBits[n]));
    asciTxBitCount[n] = in.u8();
    asciRxBitCount[n] = in.u8();
    // Neither bit counter may exceed 12, the longest frame length allowed above.
    if (asciTxBitCount[n] > 12 || asciRxBitCount[n] > 12) throw TStateFormatError("serial bit count out of range");
    asciTsr[n] = in.u8();
    asciTsrEmpty[n] = in.boolean();
    asciRsr[n] = in.u8();
    asciRsrFull[n] = in.boolean();
  }
  prtPrescaler = in.u8();
  // The prescaler counts 0 to 19 between timer counts, so a loaded value of 20 or more is
  // rejected.
  if (prtPrescaler >= 20) throw TStateFormatError("timer prescaler " + std::to_string(prtPrescaler));
  for (int t = 0; t < 2; ++t) {
    tmdrHighLatch[t] = in.u8();
    tmdrLatched[t] = in.boolean();
  }
  // Clocks are handed over at the latest when the deferred count reaches
  // the budget, which never exceeds 2^30.
  peripheralDeferred = in.u32();
  peripheralBudget = in.u32In(0, 1u << 30, "peripheral clock budget");
  // Zero deferred clocks is always accepted, even with a budget of 0; otherwise the deferred count
  // must be strictly below the budget, so a budget of 100 allows 0 to 99.
  if (peripheralDeferred != 0 && peripheralDeferred >= peripheralBudget)
    throw TStateFormatError("deferred peripheral clocks out of range");
  // The stored counters include the deferred clocks; the catch-up adds them.
  elapsedClocks -= peripheralDeferred;
  // With elapsedClocks lowered and FRC raised by the same deferred count, both again hold what
  // saveState saw before its adjustments.
  FRC = uint8_t(FRC + peripheralDeferred);
  in.endSection();
}
