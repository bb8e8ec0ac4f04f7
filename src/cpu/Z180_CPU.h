// TZ180Cpu: the Zilog Z180 processor of the board.
//
// One object carries the Z80-compatible register file, the instruction
// executors, the MMU, the 64-port internal I/O register file and the on-chip
// peripherals (two serial channels, two reload timers, the free-running
// counter and the two-channel DMA controller).
//
// Time exists only as clock cycles. One step:
//   1. executes one instruction, or idles one clock while halted, asleep or
//      held by a DMA burst;
//   2. gives the DMA controller its turn;
//   3. clocks the serial channels, the timers (through a divide-by-20
//      prescaler) and FRC for every clock the instruction took, wait cycles
//      included;
//   4. accepts at most one pending internal interrupt (PRT0, PRT1, DMA0, DMA1,
//      ASCI0, ASCI1 in that order), vectored through I and IL.
//
// Source files, one concern each:
//   Z180_CPU.cpp             construction, reset, interrupts, snapshots
//   Z180_CPU_Inline.h        bus helpers and the ALU primitives (inlined)
//   Z180_CPU_Main.cpp        the step loop and the unprefixed instructions
//   Z180_CPU_CB.h            CB: rotates, shifts, bit operations
//   Z180_CPU_Indexed.h       DD/FD and DDCB/FDCB: IX and IY
//   Z180_CPU_ED.h            ED: Z80 extended set and Z180 additions
//                            (these three are included by Z180_CPU_Main.cpp
//                            so that the step loops inline them)
//   Z180_CPU_IoRegisters.cpp ioRead/ioWrite and the internal register file
//   Z180_CPU_Asci.cpp        serial channels
//   Z180_CPU_Prt.cpp         reload timers and the prescaler
//   Z180_CPU_Dma.cpp         DMA controller
//   Z180_CPU_State.cpp       machine snapshots
//
// Typical use:
//   TZ180Cpu cpu(memory, inOut);
//   cpu.reset();
//   cpu.step(35000);
#pragma once

#include "System_InOut.h"
#include "System_Memory.h"
#include "Z180_Debug.h"

class TStateWriter;
class TStateReader;

#include <array>
#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "register pairs assume a little-endian host");

// A 16-bit register pair whose bytes are also addressable: h is the first
// letter of the pair's name (A, B, D, H), l the second (F, C, E, L).
union TRegisterPair {
  uint16_t w;
  struct {
    uint8_t l;
    uint8_t h;
  } b;
};

// What the core register view shows.
struct TCoreSnapshot {
  // One register set (the main one or the alternate one), with the memory
  // bytes at the translated addresses of its pairs.
  struct TSet {
    uint8_t A, F, B, C, D, E, H, L;
    uint16_t BC, DE, HL;
    uint8_t atBC, atDE, atHL;
  };
  TSet main, alternate;
  uint8_t I, R;
  uint16_t IX, IY, SP, PC;
  bool IFF1, IFF2;
  uint8_t atSP, atPC;
  uint32_t physicalPC;
};

// The 48 implemented internal I/O registers, as stored, in address order.
struct TIoSnapshot {
  static constexpr int kCount = 48;
  std::array<uint8_t, kCount> index{};  // internal address of each entry
  std::array<uint8_t, kCount> value{};
};

class TZ180Cpu {
 public:
  TZ180Cpu(TSystemMemory& memory, TSystemInOut& inOut);

  // Runs count steps (0 does nothing).
  void step(uint32_t count);
  void reset();

  uint8_t ioRead(uint8_t high, uint8_t low);
  void ioWrite(uint8_t high, uint8_t low, uint8_t value);

  // MMU: 16-bit logical to 20-bit physical. Common Area 0 below BA, the Bank
  // Area (BBR) from BA up to CA, Common Area 1 (CBR) from CA up.
  uint32_t translateAddress(uint16_t logical) const {
    const uint32_t page = logical >> 12;
    uint32_t physical = logical;
    if (page >= (CBAR & 0x0Fu)) physical += uint32_t(page < (CBAR >> 4u) ? BBR : CBR) << 12;
    return physical & 0xFFFFF;
  }

  TCoreSnapshot coreSnapshot() const;
  TIoSnapshot ioSnapshot() const;

  // Serial channel 0 or 1 still has a character to send: its transmitter is
  // enabled and a character waits in TDR or is shifting out.
  bool asciSending(int channel) const;

  // Machine snapshots (Z180_CPU_State.cpp), between calls of step: every
  // register, flag, counter and the deferred peripheral clocks. loadState
  // throws TStateFormatError on a value no processor state can hold.
  void saveState(TStateWriter& out) const;
  void loadState(TStateReader& in);

  // ---- Register file (open to the views, the tests and the machine) ----
  TRegisterPair AF{}, BC{}, DE{}, HL{};
  TRegisterPair AF_{}, BC_{}, DE_{}, HL_{};  // alternate set
  uint16_t IX = 0, IY = 0, SP = 0, PC = 0;
  uint8_t I = 0, R = 0;
  bool IFF1 = false, IFF2 = false;
  uint8_t interruptMode = 0;

  // Execution state.
  bool haltRequest = false, halted = false;
  bool sleepRequest = false, sleeping = false;
  bool dmaBurst = false;

  // Interrupt requests, set by the peripherals, cleared by acceptance or reset.
  bool prt0Request = false, prt1Request = false;
  bool dma0Request = false, dma1Request = false;
  bool asci0Request = false, asci1Request = false;

  // Cycle bookkeeping of the current step.
  uint32_t machineCycles = 0;
  uint32_t clockCycles = 0;
  uint32_t waitCycles = 0;
  uint32_t memoryWaitCycles = 0;
  uint32_t ioWaitCycles = 0;
  // Clock cycles clocked since construction (statistics; reset keeps it).
  // Like FRC it takes the clocks with the serial channels and timers (see
  // peripheralDeferred): current between calls of step.
  uint64_t elapsedClocks = 0;

  // ---- Internal I/O registers (index = internal address) ----
  // Serial channels, indexed by channel number.
  uint8_t CNTLA[2] = {}, CNTLB[2] = {}, STAT[2] = {}, TDR[2] = {}, RDR[2] = {};
  // Clocked serial port (stored only).
  uint8_t CNTR = 0, TRD = 0;
  // Reload timers.
  uint16_t TMDR[2] = {}, RLDR[2] = {};
  uint8_t TCR = 0;
  uint8_t FRC = 0;
  // DMA: SAR0, DAR0 and MAR1 are 20-bit physical addresses; BCR0/BCR1 hold
  // up to 65536 while a channel works (0 written means 65536).
  uint32_t SAR0 = 0, DAR0 = 0, MAR1 = 0;
  uint16_t IAR1 = 0;
  uint32_t BCR0 = 0, BCR1 = 0;
  uint8_t DSTAT = 0, DMODE = 0, DCNTL = 0;
  // Interrupt vector low, trap control, refresh, MMU, operation mode, I/O base.
  uint8_t IL = 0, ITC = 0, RCR = 0;
  uint8_t CBR = 0, BBR = 0, CBAR = 0;
  uint8_t OMCR = 0, ICR = 0;

  // ---- Peripheral working state ----
  // Serial channels.
  uint32_t asciClocksPerBit[2] = {};
  uint32_t asciClockCount[2] = {};
  uint8_t asciFrameBits[2] = {};
  uint8_t asciTxBitCount[2] = {};
  uint8_t asciRxBitCount[2] = {};
  uint8_t asciTsr[2] = {};
  bool asciTsrEmpty[2] = {true, true};
  uint8_t asciRsr[2] = {};
  bool asciRsrFull[2] = {};
  // Reload timers.
  uint8_t prtPrescaler = 0;
  uint8_t tmdrHighLatch[2] = {};
  bool tmdrLatched[2] = {};

  // Derived values, recomputed when software writes their source register.
  static uint8_t frameBitsFor(uint8_t cntla);
  static uint32_t clocksPerBitFor(uint8_t cntlb);
  static bool burstFor(uint8_t dmode);
  void recomputeWaitCycles();

  // True while DMA channel 0 holds the processor for a burst.
  bool dmaHoldsProcessor() const;

  // ---- Debugging ----
  // Breakpoints, watches, run target, history and the last stop reason; step
  // runs its checking loop only while something is set here.
  TZ180Debug debug;
  // The byte at a logical address, through the MMU, without wait cycles or
  // any other side effect.
  uint8_t peekLogical(uint16_t logical) const { return memory.readByte(translateAddress(logical)); }

 private:
  friend class TZ180CpuTestAccess;

  TSystemMemory& memory;
  TSystemInOut& inOut;

  // ---- The instruction cycle (Z180_CPU.cpp) ----
  template <bool Checked>
  void run(uint32_t count);         // the step loop, with or without the debugging checks
  void runPlain(uint32_t count);    // run<false>, everything inlined
  void runChecked(uint32_t count);  // run<true>, everything inlined
  template <bool Checked>
  void acceptInterrupt();
  template <bool Checked>
  void undefinedOpcodeTrap(bool ufo);

  // PC, R and an instruction's cycle counts while the step loop runs: the
  // loop keeps them in a local, so in host registers, instead of loading and
  // storing the members around every instruction. The members are current
  // between calls of step and at every call out of the loop that looks at
  // them (traps, port accesses, the interrupt acceptance, the out-of-line ED
  // instructions, the debugger). Between the instructions of the loop the
  // members hold the cycle counts: the local ones are only an instruction's.
  struct TLoopRegisters {
    uint16_t pc;
    uint8_t r;
    uint32_t machineCycles, clockCycles, waitCycles;
    uint32_t memoryWaitCycles;  // a copy: only a DCNTL write changes it
    void setCycles(uint32_t machine, uint32_t clock) {
      machineCycles = machine;
      clockCycles = clock;
    }
  };
  TLoopRegisters loopRegisters() const { return {PC, R, machineCycles, clockCycles, waitCycles, memoryWaitCycles}; }
  void storeLoopRegisters(const TLoopRegisters& hot) {
    PC = hot.pc;
    R = hot.r;
    storeCycles(hot);
  }
  void storeCycles(const TLoopRegisters& hot) {
    machineCycles = hot.machineCycles;
    clockCycles = hot.clockCycles;
    waitCycles = hot.waitCycles;
  }
  template <bool Checked>
  void trapFromLoop(TLoopRegisters& hot, bool ufo);
  template <bool Checked>
  void acceptInterruptFromLoop(TLoopRegisters& hot);
  template <bool Checked>
  uint8_t inFromLoop(TLoopRegisters& hot, uint8_t high, uint8_t low);
  template <bool Checked>
  void outFromLoop(TLoopRegisters& hot, uint8_t high, uint8_t low, uint8_t value);

  // ---- Memory map ----
  // The 16 logical pages of 4 KB as host memory, for reading and for
  // writing, so that a memory access of an instruction is a table look-up
  // instead of the MMU's comparisons and the memory's decoding. Built from
  // CBAR, CBR, BBR and the memory's configuration (mapGeneration); the
  // register writes and port writes that can change them rebuild it at once,
  // and step, the interrupt acceptance and the reference step look afresh
  // for changes made between calls (registers set directly, a snapshot).
  std::array<const char8_t*, 16> readMap{};
  std::array<char8_t*, 16> writeMap{};
  uint32_t mappedGeneration = 0;
  uint8_t mappedCbar = 0, mappedCbr = 0, mappedBbr = 0;
  bool mapBuilt = false;
  void rebuildMap();
  void refreshMap() {
    if (!mapBuilt || CBAR != mappedCbar || CBR != mappedCbr || BBR != mappedBbr ||
        memory.mapGeneration() != mappedGeneration)
      rebuildMap();
  }

  // Set by whatever may end the calm in which the plain loop runs
  // instructions without the per-step checks: a port write or a port read
  // that catches up the serial channels and timers (DMA, the channels,
  // timers and interrupt requests are all behind ports), EI, RETN/RETI,
  // HALT, SLP and the acceptance of an interrupt.
  bool unsettled = false;
  // Ends the calm: also asks for a catch-up, so that the calm loop finds
  // the end at its one test per instruction, the one for the next event.
  void unsettle() {
    unsettled = true;
    peripheralBudget = 0;
  }

  // ---- Bus helpers and ALU primitives (Z180_CPU_Inline.h) ----
  // A data read (Checked: with the read watch hook); fetches use fetchByte.
  template <bool Checked>
  uint8_t readMem(TLoopRegisters& hot, uint16_t address);
  template <bool Checked>
  void writeMem(TLoopRegisters& hot, uint16_t address, uint8_t value);
  uint8_t fetchByte(TLoopRegisters& hot);
  uint8_t fetchOpcode(TLoopRegisters& hot);
  uint16_t fetchWord(TLoopRegisters& hot);
  template <bool Checked>
  uint16_t readWord(TLoopRegisters& hot, uint16_t address);
  template <bool Checked>
  void writeWord(TLoopRegisters& hot, uint16_t address, uint16_t value);
  template <bool Checked>
  void push(TLoopRegisters& hot, uint16_t value);
  template <bool Checked>
  uint16_t pop(TLoopRegisters& hot);

  void add8(uint8_t n);
  void adc8(uint8_t n);
  void sub8(uint8_t n);
  void sbc8(uint8_t n);
  void and8(uint8_t n);
  void xor8(uint8_t n);
  void or8(uint8_t n);
  void cp8(uint8_t n);
  void tst8(uint8_t n);
  void alu8(unsigned operation, uint8_t n);  // the alu[y] table: ADD ADC SUB SBC AND XOR OR CP
  void inc8(uint8_t& x);
  void dec8(uint8_t& x);
  void rlc8(uint8_t& x);
  void rrc8(uint8_t& x);
  void rl8(uint8_t& x);
  void rr8(uint8_t& x);
  void sla8(uint8_t& x);
  void sra8(uint8_t& x);
  void srl8(uint8_t& x);
  void shift8(unsigned operation, uint8_t& x);                   // the CB x = 0 table (y = 6 is not a shift)
  void shiftResult(uint8_t& x, unsigned value, unsigned carry);  // x = value; flags of a rotate/shift
  void bitTest(unsigned bit, uint8_t v);
  static void bitReset(unsigned bit, uint8_t& x) { x = uint8_t(x & ~(1u << bit)); }
  static void bitSet(unsigned bit, uint8_t& x) { x = uint8_t(x | (1u << bit)); }
  template <bool Checked>
  uint8_t inWithFlags(TLoopRegisters& hot, uint8_t high, uint8_t low);
  void add16(uint16_t& x, uint16_t v);
  void adcHL(uint16_t v);
  void sbcHL(uint16_t v);
  bool condition(unsigned cc) const;   // NZ Z NC C PO PE P M
  uint8_t& reg8(unsigned code);        // B C D E H L - A (code 6 is not a register)
  uint16_t& regPair(unsigned code);    // rp:  BC DE HL SP
  uint16_t& stackPair(unsigned code);  // rp2: BC DE HL AF

  // ---- Executors ----
  // Checked: compiled for the checking step loop, with the watch hooks on
  // every memory read and write and port access.
  template <bool Checked>
  void executeInstruction();  // Z180_CPU_Main.cpp: the map made current, then dispatchMain
  template <bool Checked>
  void dispatchMain(TLoopRegisters& hot);  // fetch and execute one instruction (inlined into the loops)
  template <bool Checked>
  void finishStep(TLoopRegisters& hot);  // phases 2 to 5 of a step
  // The prefixed executors are inlined into the step loops (their files are
  // headers that only Z180_CPU_Main.cpp includes).
  template <bool Checked>
  void executeCB(TLoopRegisters& hot);  // Z180_CPU_CB.h
  template <bool Checked, bool UseIY>
  void executeIndexed(TLoopRegisters& hot);  // Z180_CPU_Indexed.h
  template <bool Checked>
  void executeIndexedCB(uint16_t& xy, TLoopRegisters& hot);  // Z180_CPU_Indexed.h
  template <bool Checked>
  void executeED(TLoopRegisters& hot);  // Z180_CPU_ED.h
  template <bool Checked>
  void executeEDRest(uint8_t op);  // the ED opcodes other than LDxx/CPxx
  template <uint8_t Op, bool Checked>
  void opMain(TLoopRegisters& hot);  // one unprefixed opcode, specialised at compile time

  // ---- Internal I/O register file (Z180_CPU_IoRegisters.cpp) ----
  template <bool Checked>
  uint8_t portIn(uint8_t high, uint8_t low);  // ioRead, with the watch hook when Checked
  template <bool Checked>
  void portOut(uint8_t high, uint8_t low, uint8_t value);  // ioWrite, likewise
  uint8_t readInternal(uint8_t index, uint8_t external);
  void writeInternal(uint8_t index, uint8_t value);

  // ---- Peripherals (Z180_CPU_Asci.cpp, Z180_CPU_Prt.cpp, Z180_CPU_Dma.cpp) ----
  void clockPeripherals(uint32_t cycles);     // step phase 3 for `cycles` clocks
  void asciService(int channel);              // one bit time
  void prtClock(uint32_t cycles);             // prescaler and timers, `cycles` clocks
  void prtService(int timer);                 // one count
  void prtCount(int timer, uint32_t counts);  // that many counts at once
  template <bool Checked>
  void dmaTurn();  // step phase 2
  template <bool Checked>
  void dmaService(int channel);

  // ---- Helpers of the register file and the ED executor ----
  // Stored byte of an internal register (no mask, no side effect), or -1
  // for an index the Z180 does not implement.
  int storedInternal(uint8_t index) const;
  template <uint8_t Op, bool Checked>
  void opED(TLoopRegisters& hot);  // one ED-prefixed opcode, specialised at compile time

  // ---- Helpers of the CB and index executors ----
  template <unsigned X, unsigned Y>
  void cbModify(uint8_t& v);  // rotate/shift, RES or SET of one operand
  template <uint8_t Op, bool Checked>
  void opCB(TLoopRegisters& hot);  // one CB second byte, specialised at compile time
  template <uint8_t Op, bool Checked>
  void opIndexed(uint16_t& xy, TLoopRegisters& hot);  // one defined DD/FD second byte on IX or IY
  template <uint8_t Op, bool Checked>
  void opIndexedCB(uint16_t address, TLoopRegisters& hot);    // one defined DDCB/FDCB final byte at XY+d
  uint16_t indexedAddress(uint16_t xy, TLoopRegisters& hot);  // fetches d; XY + d, wrapping at 16 bits

  // ---- Helpers of the serial channels, timers and DMA ----
  // The serial channels and the timers are clocked lazily: clocks that bring
  // no event (a bit time, a register move, a timer reaching zero) are only
  // counted in peripheralDeferred, and handed to the channels, the timers,
  // FRC and elapsedClocks when the next event is due (peripheralBudget
  // clocks after the last catch-up), when software touches their registers,
  // at reset, and at the end of every call of step, so that between calls
  // everything is current. A budget of 0 asks for a catch-up at the end of
  // the current step (unsettle).
  uint32_t peripheralDeferred = 0;
  uint32_t peripheralBudget = 0;
  void syncPeripherals();                      // apply the deferred clocks, then recompute the budget
  bool asciMovePending(int channel) const;     // TDR->TSR or RSR->RDR due
  bool asciIdle(int channel) const;            // bit times would change nothing but the counter
  void asciRun(int channel, uint32_t cycles);  // one channel, event to event
  void asciTick(int channel);                  // one clock of one channel
  template <bool Checked>
  void dmaService0();
  template <bool Checked>
  void dmaService1();
};
