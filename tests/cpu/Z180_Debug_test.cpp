// Breakpoints, watches, run targets (step over, step out, run to cursor) and
// the history, on the processor's checking step loop.
#include "Symbol_Table.h"
#include "Test_Machine.h"
#include "Z180_Debug.h"
#include "Allocation_Counter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TKind = TStopReason::TKind;

constexpr uint16_t kStack = 0xF000;

// A machine with a program at logical address `at` (identity mapping).
struct TProgram : TTestMachine {
  TProgram(uint16_t at, std::initializer_list<uint8_t> code, const char* ram = "64KB") : TTestMachine(ram) {
    load(at, code);
    cpu.PC = at;
    cpu.SP = kStack;
  }
  TZ180Debug& debug() { return cpu.debug; }
  // Runs until a stop (or n steps) and hands over the reason.
  std::optional<TStopReason> run(uint32_t n = 1000) {
    cpu.step(n);
    return cpu.debug.takeStop();
  }
};

// Everything a step call leaves behind that the views and the tests see.
std::vector<uint64_t> machineState(const TZ180Cpu& c) {
  return {c.AF.w,
          c.BC.w,
          c.DE.w,
          c.HL.w,
          c.IX,
          c.IY,
          c.SP,
          c.PC,
          c.R,
          c.FRC,
          c.TMDR[0],
          c.TMDR[1],
          c.STAT[0],
          c.TCR,
          c.elapsedClocks,
          c.halted,
          c.prt0Request,
          c.SAR0,
          c.DAR0,
          c.BCR0,
          c.DSTAT,
          c.prtPrescaler,
          c.asciClockCount[0],
          c.asciTxBitCount[0]};
}

// A busy program: timer 0 running, the transmitter shifting, a loop with
// calls, block moves and stack traffic.
const std::initializer_list<uint8_t> kBusy = {
    0x3E, 0x10,        // 1000 LD A,10H
    0xED, 0x39, 0x0C,  // 1002 OUT0 (TMDR0L),A
    0x3E, 0x01,        // 1005 LD A,01H
    0xED, 0x39, 0x10,  // 1007 OUT0 (TCR),A: TDE0
    0x3E, 0x64,        // 100A LD A,64H
    0xED, 0x39, 0x00,  // 100C OUT0 (CNTLA0),A: transmitter on
    0x21, 0x00, 0x80,  // 100F LD HL,8000H
    0x11, 0x00, 0x90,  // 1012 loop: LD DE,9000H
    0x01, 0x10, 0x00,  // 1015 LD BC,0010H
    0xED, 0xB0,        // 1018 LDIR
    0xCD, 0x20, 0x10,  // 101A CALL 1020H
    0x18, 0xF3,        // 101D JR loop
    0x00,              // 101F
    0xE5,              // 1020 PUSH HL
    0x23,              // 1021 INC HL
    0xE1,              // 1022 POP HL
    0xC9,              // 1023 RET
};

TEST(Z180Debug, BreakpointStopsBeforeTheInstructionWithEverythingCaughtUp) {
  TProgram m(0x1000, kBusy);
  TProgram twin(0x1000, kBusy);
  m.debug().setBreakpoint(0x1020, true);

  const std::optional<TStopReason> r = m.run(100000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, TKind::Breakpoint);
  EXPECT_EQ(r->pc, 0x1020);
  EXPECT_EQ(r->physicalPc, 0x01020u);
  EXPECT_EQ(m.cpu.PC, 0x1020);
  EXPECT_EQ(m.cpu.SP, kStack - 2);  // the CALL ran, the PUSH did not

  // Same as the plain loop after as many instructions: 7 before the loop,
  // LD DE, LD BC, 16 LDIR repetitions, CALL.
  twin.cpu.step(7 + 2 + 16 + 1);
  EXPECT_EQ(machineState(m.cpu), machineState(twin.cpu));

  EXPECT_EQ(r->stepsNotRun, 100000u - 26u);

  // The breakpoint holds until the user resumes from it.
  const std::optional<TStopReason> held = m.run(10);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->stepsNotRun, 10u);
  EXPECT_EQ(m.cpu.PC, 0x1020);
  m.debug().resumeAt(m.cpu.PC);
  const std::optional<TStopReason> again = m.run(100000);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->pc, 0x1020);   // once round the loop
  EXPECT_EQ(m.cpu.HL.w, 0x8020);  // two LDIRs
}

TEST(Z180Debug, ConditionalBreakpointStopsOnlyWhenItsConditionHolds) {
  // kBusy's routine at 1020H runs once per round of the loop; HL grows by
  // 10H each round (one LDIR), starting at 8000H.
  TProgram m(0x1000, kBusy);
  m.debug().setBreakpoint(0x1020, true);
  std::string error;
  m.debug().setCondition(m.cpu, 0x1020, TBreakCondition::compile("HL >= 8030 && (DE-1) == (HL-1)", nullptr, error));
  ASSERT_TRUE(m.debug().condition(0x1020)) << error;

  std::optional<TStopReason> r = m.run(100000);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, TKind::Breakpoint);
  EXPECT_EQ(m.cpu.PC, 0x1020);
  EXPECT_EQ(m.cpu.HL.w, 0x8030);  // the rounds with 8010H and 8020H passed
  EXPECT_EQ(m.debug().hits(0x1020), 1u);

  m.debug().resumeAt(m.cpu.PC);
  r = m.run(100000);
  ASSERT_TRUE(r);
  EXPECT_EQ(m.cpu.HL.w, 0x8040);
  EXPECT_EQ(m.debug().hits(0x1020), 2u);

  // A condition that never holds: the breakpoint never stops, and taking
  // the condition away makes it stop at once.
  m.debug().setCondition(m.cpu, 0x1020, TBreakCondition::compile("A == 0FF", nullptr, error));
  m.debug().resumeAt(m.cpu.PC);
  EXPECT_FALSE(m.run(20000));
  m.debug().setCondition(m.cpu, 0x1020, std::nullopt);
  EXPECT_TRUE(m.run(20000));
  EXPECT_EQ(m.debug().hits(0x1020), 3u);

  // Removing the breakpoint removes its condition and count.
  m.debug().setBreakpoint(0x1020, false);
  EXPECT_FALSE(m.debug().condition(0x1020));
  EXPECT_EQ(m.debug().hits(0x1020), 0u);
}

TEST(Z180Debug, CheckingLoopRunsTheMachineLikeThePlainLoop) {
  TProgram checked(0x1000, kBusy);
  TProgram plain(0x1000, kBusy);
  checked.debug().setHistoryEnabled(true);
  checked.debug().setBreakpoint(0x4000, true);  // never reached
  checked.debug().addMemoryWatch({0x70000, 0x7FFFF});
  for (int slice = 0; slice < 20; ++slice) {
    checked.cpu.step(3500);
    plain.cpu.step(3500);
  }
  EXPECT_FALSE(checked.debug().takeStop());
  EXPECT_EQ(machineState(checked.cpu), machineState(plain.cpu));
  for (uint32_t a = 0x9000; a < 0x9010; ++a) EXPECT_EQ(checked.peek(a), plain.peek(a));
}

TEST(Z180Debug, MemoryWatchStopsRightAfterTheWritingInstruction) {
  struct TRow {
    const char* what;
    std::initializer_list<uint8_t> code;  // at 1000H; the writing instruction at 1003H
    uint32_t watch;                       // physical
    uint8_t value;
    uint16_t pcAfter;
  };
  const TRow rows[] = {
      {"LD (nn),A", {0x3E, 0x5A, 0x00, 0x32, 0x34, 0x82, 0x76}, 0x08234, 0x5A, 0x1006},
      {"CALL pushes the return address", {0x00, 0x00, 0x00, 0xCD, 0x00, 0x20}, kStack - 1, 0x10, 0x2000},
      {"LDIR, third byte", {0x00, 0x00, 0x00, 0xED, 0xB0}, 0x09002, 0xC3, 0x1003},
      // Logical F000H is physical 1F000H with CBR = 10H.
      {"LD (HL),A through the MMU", {0x21, 0x00, 0xF0, 0x77, 0x76}, 0x1F000, 0x3B, 0x1004},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    TProgram m(0x1000, row.code, "256KB");
    m.load(0x8000, {0xC1, 0xC2, 0xC3, 0xC4});
    m.cpu.HL.w = 0x8000;
    m.cpu.DE.w = 0x9000;
    m.cpu.BC.w = 0x0004;
    m.cpu.AF.w = 0x3B00;
    m.cpu.CBAR = 0xF0;
    m.cpu.CBR = 0x10;
    m.cpu.SP = kStack;  // common area 1 starts at F000H: the stack stays in plain memory
    m.debug().addMemoryWatch({row.watch, row.watch});

    const std::optional<TStopReason> r = m.run();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, TKind::MemoryWrite);
    EXPECT_EQ(r->address, row.watch);
    EXPECT_EQ(r->value, row.value);
    EXPECT_FALSE(r->byDma);
    EXPECT_EQ(m.cpu.PC, row.pcAfter);
    EXPECT_EQ(m.peek(row.watch), row.value);  // the write happened
  }
}

TEST(Z180Debug, MemoryWatchSeesDmaTransfers) {
  TProgram m(0x1000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0xF8});  // NOPs, JR back
  m.load(0x8000, {0x11, 0x22, 0x33, 0x44, 0x55});
  // Channel 0, memory +1 to memory +1, cycle steal: one byte a step.
  m.cpu.SAR0 = 0x08000;
  m.cpu.DAR0 = 0x0A000;
  m.cpu.BCR0 = 5;
  m.cpu.DMODE = 0x00;
  m.cpu.DSTAT = 0x41;  // DE0, DME
  m.debug().addMemoryWatch({0x0A002, 0x0A003});

  const std::optional<TStopReason> r = m.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, TKind::MemoryWrite);
  EXPECT_TRUE(r->byDma);
  EXPECT_EQ(r->address, 0x0A002u);
  EXPECT_EQ(r->value, 0x33);
  EXPECT_EQ(r->pc, 0x1002);  // the third step's instruction
  EXPECT_EQ(r->stepsNotRun, 1000u - 3u);
  EXPECT_EQ(m.cpu.PC, 0x1003);
  EXPECT_EQ(m.cpu.BCR0, 2u);
  EXPECT_EQ(m.peek(0x0A003), 0x00);  // not yet
}

TEST(Z180Debug, PortWatchesOnInternalAndExternalPorts) {
  struct TRow {
    const char* what;
    std::initializer_list<uint8_t> code;  // at 1000H, the access at 1002H
    TPortWatch watch;
    TKind kind;
    uint16_t port;
    uint8_t value;
  };
  const TRow rows[] = {
      {"OUT0 to TDR0",
       {0x3E, 0x41, 0xED, 0x39, 0x06, 0x76},
       {0x0006, 0x0006, false, true},
       TKind::PortWrite,
       0x0006,
       0x41},
      {"IN0 from STAT0",
       {0x00, 0x00, 0xED, 0x38, 0x04, 0x76},
       {0x0000, 0x003F, true, false},
       TKind::PortRead,
       0x0004,
       0x02},
      {"OUT (n),A to the floppy controller's track register",
       {0x3E, 0x00, 0xD3, 0x71, 0x76},
       {0x0070, 0x0074, true, true},
       TKind::PortWrite,
       0x0071,
       0x00},
      {"IN A,(n) from the board's open bus",
       {0x3E, 0x12, 0xDB, 0x34, 0x76},
       {0x1234, 0x1234, true, false},
       TKind::PortRead,
       0x1234,
       0xFF},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    TProgram m(0x1000, row.code);
    m.cpu.reset();
    m.cpu.PC = 0x1000;
    m.debug().addPortWatch(row.watch);
    const std::optional<TStopReason> r = m.run();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, row.kind);
    EXPECT_EQ(r->address, row.port);
    EXPECT_EQ(r->value, row.value);
    EXPECT_EQ(r->pc, 0x1002);
    EXPECT_NE(m.cpu.PC, 0x1002);  // after the instruction
    EXPECT_FALSE(m.cpu.halted);
  }

  // A read watch ignores writes and the other way round.
  TProgram m(0x1000, {0x3E, 0x41, 0xED, 0x39, 0x06, 0xED, 0x38, 0x06, 0x76});
  m.debug().addPortWatch({0x0006, 0x0006, true, false});
  const std::optional<TStopReason> r = m.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, TKind::PortRead);
  EXPECT_EQ(r->pc, 0x1005);
}

// 1000 CALL 2000H; 1003 INC A; 1004 HALT. 2000 INC B; 2001 INC C; 2002 RET.
struct TCallProgram : TProgram {
  TCallProgram() : TProgram(0x1000, {0xCD, 0x00, 0x20, 0x3C, 0x76}) { load(0x2000, {0x04, 0x0C, 0xC9}); }
};

TEST(Z180Debug, StepOverRunsToTheNextInstruction) {
  struct TRow {
    const char* what;
    std::initializer_list<uint8_t> code;  // at 1000H
    uint16_t next;
  };
  const TRow rows[] = {
      {"CALL", {0xCD, 0x00, 0x20, 0x76}, 0x1003}, {"CALL NZ taken", {0xC4, 0x00, 0x20, 0x76}, 0x1003},
      {"RST 18H", {0xDF, 0x76}, 0x1001},          {"DJNZ to itself", {0x10, 0xFE, 0x76}, 0x1002},
      {"LDIR", {0xED, 0xB0, 0x76}, 0x1002},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    TProgram m(0x1000, row.code);
    m.load(0x2000, {0x04, 0x04, 0xC9});  // INC B, INC B, RET
    m.load(0x0018, {0x0C, 0xC9});        // INC C, RET
    m.cpu.BC.w = 0x0500;
    m.cpu.HL.w = 0x8000;
    m.cpu.DE.w = 0x9000;
    const std::optional<TRunTarget> target = TZ180Debug::planStepOver(m.cpu);
    ASSERT_TRUE(target);
    m.debug().arm(*target);
    const std::optional<TStopReason> r = m.run(10000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, TKind::Arrived);
    EXPECT_EQ(r->pc, row.next);
    EXPECT_EQ(m.cpu.PC, row.next);
    EXPECT_EQ(m.cpu.SP, kStack);
    EXPECT_FALSE(m.debug().target());  // one shot
  }

  // Anything else is a single step.
  TProgram plain(0x1000, {0xC3, 0x00, 0x20});
  EXPECT_FALSE(TZ180Debug::planStepOver(plain.cpu));
}

TEST(Z180Debug, StepOverStopsAtABreakpointInsideTheRoutine) {
  TCallProgram m;
  m.debug().setBreakpoint(0x2001, true);
  m.debug().arm(*TZ180Debug::planStepOver(m.cpu));

  std::optional<TStopReason> r = m.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, TKind::Breakpoint);
  EXPECT_EQ(m.cpu.PC, 0x2001);
  EXPECT_EQ(m.cpu.BC.b.h, 1);
  EXPECT_FALSE(m.debug().target());  // the step over is given up

  m.debug().resumeAt(m.cpu.PC);
  EXPECT_FALSE(m.run());
  EXPECT_TRUE(m.cpu.halted);
}

TEST(Z180Debug, StepOverIsNotFooledByTheSameAddressDeeperInTheStack) {
  // 1006 DEC B; 1007 RET Z; 1008 CALL 1006H; 100B NOP; 100C RET. Stepping
  // over the recursive call at 1008H: its return address 100BH is reached
  // first by the inner calls, with SP lower.
  TProgram m(0x1006, {0x05, 0xC8, 0xCD, 0x06, 0x10, 0x00, 0xC9});
  m.cpu.PC = 0x1008;
  m.cpu.BC.w = 0x0300;
  m.debug().arm(*TZ180Debug::planStepOver(m.cpu));
  const std::optional<TStopReason> r = m.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(m.cpu.PC, 0x100B);
  EXPECT_EQ(m.cpu.SP, kStack);
  EXPECT_EQ(m.cpu.BC.b.h, 0);  // every level returned
}

TEST(Z180Debug, StepOutRunsUntilTheRoutineReturns) {
  // 1000 CALL 2000H; 1003 HALT. 2000 PUSH BC; CALL 3000H; POP BC; RET NZ; RET.
  // 3000 RET.
  TProgram m(0x1000, {0xCD, 0x00, 0x20, 0x76});
  m.load(0x2000, {0xC5, 0xCD, 0x00, 0x30, 0xC1, 0xC0, 0xC9});
  m.load(0x3000, {0xC9});
  m.cpu.AF.w = 0x0040;  // Z: RET NZ falls through
  m.cpu.step(2);        // CALL, PUSH BC
  ASSERT_EQ(m.cpu.PC, 0x2001);

  m.debug().arm(TZ180Debug::planStepOut(m.cpu));
  const std::optional<TStopReason> r = m.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, TKind::Arrived);
  EXPECT_EQ(r->pc, 0x1003);
  EXPECT_EQ(m.cpu.PC, 0x1003);
  EXPECT_EQ(m.cpu.SP, kStack);
  EXPECT_FALSE(m.cpu.halted);
}

// The stack at the top of RAM, as docs/board.md sets it up: SP = 0000H, the
// first push lands at FFFFH, and the return from a routine called from the
// top level brings SP across FFFFH back to 0000H.
TEST(Z180Debug, StepOutAndStepOverWithTheStackAtTheTopOfRam) {
  // 1000 CALL 2000H; 1003 HALT. 2000 PUSH BC; POP BC; RET.
  TProgram m(0x1000, {0xCD, 0x00, 0x20, 0x76});
  m.load(0x2000, {0xC5, 0xC1, 0xC9});
  m.cpu.SP = 0x0000;
  m.cpu.step(1);  // CALL
  ASSERT_EQ(m.cpu.SP, 0xFFFE);
  m.debug().arm(TZ180Debug::planStepOut(m.cpu));
  std::optional<TStopReason> r = m.run();
  ASSERT_TRUE(r) << "ran on past the return";
  EXPECT_EQ(r->kind, TKind::Arrived);
  EXPECT_EQ(m.cpu.PC, 0x1003);
  EXPECT_EQ(m.cpu.SP, 0x0000);
  EXPECT_FALSE(m.cpu.halted);

  // Step over a recursive call from the top: the inner levels reach the
  // return address first, with SP below 0000H, that is at FFxxH.
  // 1006 DEC B; 1007 RET Z; 1008 CALL 1006H; 100B NOP; 100C RET.
  TProgram deep(0x1006, {0x05, 0xC8, 0xCD, 0x06, 0x10, 0x00, 0xC9});
  deep.cpu.PC = 0x1008;
  deep.cpu.SP = 0x0000;
  deep.cpu.BC.w = 0x0300;
  deep.debug().arm(*TZ180Debug::planStepOver(deep.cpu));
  r = deep.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(deep.cpu.PC, 0x100B);
  EXPECT_EQ(deep.cpu.SP, 0x0000);
  EXPECT_EQ(deep.cpu.BC.b.h, 0);  // every level returned

  // Run to cursor takes no notice of SP at all.
  TProgram cursor(0x1000, {0xCD, 0x00, 0x20, 0x76});
  cursor.load(0x2000, {0xC5, 0xC1, 0xC9});
  cursor.cpu.SP = 0x8000;
  cursor.debug().arm(TZ180Debug::planRunToCursor(0x2001));
  r = cursor.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(cursor.cpu.PC, 0x2001);
}

TEST(Z180Debug, RunToCursorUnlessABreakpointComesFirst) {
  TCallProgram m;
  m.debug().arm(TZ180Debug::planRunToCursor(0x1003));
  std::optional<TStopReason> r = m.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, TKind::Arrived);
  EXPECT_EQ(m.cpu.PC, 0x1003);
  EXPECT_EQ(m.cpu.AF.b.h, 0);  // INC A not run

  TCallProgram n;
  n.debug().setBreakpoint(0x2002, true);
  n.debug().arm(TZ180Debug::planRunToCursor(0x1003));
  r = n.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, TKind::Breakpoint);
  EXPECT_EQ(n.cpu.PC, 0x2002);
}

TEST(Z180Debug, HistoryShowsTheWayIntoATrap) {
  // 1000 LD A,5; 1002 CALL 1008H; 1008 DD 44 (no LD B,IXH on the Z180): the
  // trap goes to 0000H, where the program halts.
  TProgram m(0x1000, {}, "256KB");
  m.load(0x0000, {0x76});
  m.cpu.CBAR = 0xF1;  // bank area 1000H-EFFFH, BBR = 20H: logical 1000H is physical 21000H
  m.cpu.BBR = 0x20;
  m.load(0x21000, {0x3E, 0x05, 0xCD, 0x08, 0x10, 0x00, 0x00, 0x00, 0xDD, 0x44});
  m.debug().setHistoryEnabled(true);
  m.run(20);

  const std::vector<std::pair<uint16_t, uint32_t>> expected = {
      {0x1000, 0x21000}, {0x1002, 0x21002}, {0x1008, 0x21008}, {0x0000, 0x00000}};
  std::vector<std::pair<uint16_t, uint32_t>> where;
  for (const THistoryEntry& e : m.debug().history()) where.emplace_back(e.pc, e.physicalPc);
  EXPECT_EQ(where, expected);
  EXPECT_TRUE(m.cpu.ITC & 0x80);
  EXPECT_TRUE(m.cpu.halted);
}

TEST(Z180Debug, HistoryKeepsTheLast64) {
  TProgram m(0x0000, {});  // NOPs all the way
  m.debug().setHistoryEnabled(true);
  m.run(100);
  const std::vector<THistoryEntry> h = m.debug().history();
  ASSERT_EQ(h.size(), TZ180Debug::kHistorySize);
  EXPECT_EQ(h.front().pc, 36);
  EXPECT_EQ(h.back().pc, 99);
  m.debug().setHistoryEnabled(false);
  EXPECT_TRUE(m.debug().history().empty());
  EXPECT_FALSE(m.debug().active());
}

TEST(Z180Debug, ReadWatchStopsRightAfterTheReadingInstruction) {
  struct TRow {
    const char* what;
    std::initializer_list<uint8_t> code;  // at 1000H: three NOPs, the reading instruction at 1003H
    uint32_t watch;                       // physical
    uint8_t value;
    uint16_t pcAfter;
    uint16_t logical;  // the address the instruction used
    uint32_t steps = 4;
  };
  const TRow rows[] = {
      {"LD A,(nn)", {0, 0, 0, 0x3A, 0x02, 0x80, 0x76}, 0x08002, 0xC3, 0x1006, 0x8002},
      {"LD HL,(nn), its second byte", {0, 0, 0, 0x2A, 0x00, 0x80, 0x76}, 0x08001, 0xC2, 0x1006, 0x8001},
      {"CP (IX+2)", {0, 0, 0, 0xDD, 0xBE, 0x02, 0x76}, 0x08002, 0xC3, 0x1006, 0x8002},
      {"BIT 0,(HL)", {0, 0, 0, 0xCB, 0x46, 0x76}, 0x08000, 0xC1, 0x1005, 0x8000},
      {"LDIR, its third source byte (one byte a step)", {0, 0, 0, 0xED, 0xB0}, 0x08002, 0xC3, 0x1003, 0x8002, 6},
      {"POP DE", {0, 0, 0, 0xD1, 0x76}, 0x0E001, 0x12, 0x1004, 0xE001},
      {"RET", {0, 0, 0, 0xC9}, 0x0E000, 0x34, 0x1234, 0xE000},
      {"EX (SP),HL", {0, 0, 0, 0xE3, 0x76}, 0x0E001, 0x12, 0x1004, 0xE001},
      // Logical F000H is physical 1F000H with CBR = 10H.
      {"LD A,(DE) through the MMU", {0, 0, 0, 0x1A, 0x76}, 0x1F000, 0x5D, 0x1004, 0xF000},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.what);
    TProgram m(0x1000, row.code, "256KB");
    m.load(0x8000, {0xC1, 0xC2, 0xC3, 0xC4});
    m.load(0xE000, {0x34, 0x12});
    m.load(0x1F000, {0x5D});
    m.cpu.HL.w = 0x8000;
    m.cpu.IX = 0x8000;
    m.cpu.DE.w = 0xF000;
    m.cpu.BC.w = 0x0004;
    m.cpu.SP = 0xE000;
    m.cpu.CBAR = 0xF0;
    m.cpu.CBR = 0x10;
    m.debug().addMemoryReadWatch({row.watch, row.watch});

    const std::optional<TStopReason> r = m.run();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, TKind::MemoryRead);
    EXPECT_EQ(r->pc, 0x1003);
    EXPECT_EQ(r->address, row.watch);
    EXPECT_EQ(r->value, row.value);
    EXPECT_EQ(r->logicalAddress, row.logical);
    EXPECT_FALSE(r->byDma);
    EXPECT_EQ(m.cpu.PC, row.pcAfter);
    EXPECT_EQ(r->stepsNotRun, 1000u - row.steps);
  }
}

TEST(Z180Debug, ReadWatchIgnoresFetchesAndWrites) {
  // The watch covers the program's own bytes (opcodes and the immediate
  // operands of LD A,n and LD HL,nn) and a byte that is only written.
  TProgram m(0x1000, {0x3E, 0x99, 0x21, 0x00, 0x80, 0x77, 0x32, 0x01, 0x80, 0x76});
  m.debug().addMemoryReadWatch({0x01000, 0x0100F});
  m.debug().addMemoryReadWatch({0x08000, 0x08001});
  EXPECT_FALSE(m.run());
  EXPECT_TRUE(m.cpu.halted);
  EXPECT_EQ(m.peek(0x8001), 0x99);

  // Taken away, nothing is set any more: the plain loop runs.
  m.debug().removeMemoryReadWatch({0x01000, 0x0100F});
  m.debug().removeMemoryReadWatch({0x08000, 0x08001});
  EXPECT_TRUE(m.debug().memoryReadWatches().empty());
  EXPECT_FALSE(m.debug().active());
}

TEST(Z180Debug, ReadWatchSeesTheDmaSource) {
  TProgram m(0x1000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0xF8});
  m.load(0x8000, {0x11, 0x22, 0x33, 0x44, 0x55});
  m.cpu.SAR0 = 0x08000;
  m.cpu.DAR0 = 0x0A000;
  m.cpu.BCR0 = 5;
  m.cpu.DMODE = 0x00;
  m.cpu.DSTAT = 0x41;
  m.debug().addMemoryReadWatch({0x08002, 0x08002});

  const std::optional<TStopReason> r = m.run();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, TKind::MemoryRead);
  EXPECT_TRUE(r->byDma);
  EXPECT_EQ(r->address, 0x08002u);
  EXPECT_EQ(r->value, 0x33);
  EXPECT_FALSE(r->logicalAddress);
  EXPECT_EQ(r->pc, 0x1002);
  EXPECT_EQ(m.peek(0x0A002), 0x33);  // the transfer happened
}

TEST(Z180Debug, DescribedReasons) {
  using K = TKind;
  TSymbolTable symbols;
  symbols.add("puts", 0x0473);
  symbols.add("ticks", 0xF102);
  struct TCase {
    TStopReason reason;
    bool named;
    const char* text;
  };
  const TCase cases[] = {
      {{K::Breakpoint, 0x0559, 0x00559}, false, "Breakpoint at 0559 (00559)"},
      {{K::Breakpoint, 0x0476, 0x00476}, true, "Breakpoint at 0476 (00476) puts+3"},
      {{K::MemoryWrite, 0x0148, 0x00148, 0xF102, 0x00}, false, "Write 00 to 0F102 by the instruction at 0148 (00148)"},
      {{K::MemoryRead, 0x0476, 0x00476, 0x1F102, 0x3F, false, 0, 0xF102},
       true,
       "Read 3F from 1F102 (ticks) by the instruction at 0476 (00476) puts+3"},
      {{K::MemoryRead, 0x1002, 0x01002, 0x08002, 0x33, true}, true, "Read 33 from 08002 by DMA during 1002 (01002)"},
      {{K::PortRead, 0x054A, 0x0054A, 0x0008, 0x3F},
       false,
       "Read 3F from port 0008 by the instruction at 054A (0054A)"},
      {{K::PortWrite, 0xF000, 0x1F000, 0x00FF, 0x01},
       false,
       "Write 01 to port 00FF by the instruction at F000 (1F000)"},
      {{K::Arrived, 0x0475, 0x00475}, true, "Arrived at 0475 (00475) puts+2"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.reason.describe(c.named ? &symbols : nullptr), c.text);
}

TEST(Z180Debug, HistoryKeepsTheRegistersEachInstructionLeft) {
  TProgram checked(0x1000, kBusy);
  TProgram plain(0x1000, kBusy);
  checked.debug().setHistoryEnabled(true);
  checked.run(200);
  // The plain loop one step at a time, the registers after each step.
  std::vector<THistoryEntry> expected;
  for (int i = 0; i < 200; ++i) {
    THistoryEntry e{plain.cpu.PC, plain.cpu.translateAddress(plain.cpu.PC)};
    plain.cpu.step(1);
    e.af = plain.cpu.AF.w;
    e.bc = plain.cpu.BC.w;
    e.de = plain.cpu.DE.w;
    e.hl = plain.cpu.HL.w;
    e.ix = plain.cpu.IX;
    e.iy = plain.cpu.IY;
    e.sp = plain.cpu.SP;
    expected.push_back(e);
  }
  expected.erase(expected.begin(), expected.end() - TZ180Debug::kHistorySize);
  EXPECT_EQ(checked.debug().history(), expected);
}

TEST(Z180Debug, HistoryLengthIsClampedAndAllocatedWhenSet) {
  struct TRow {
    size_t asked, used;
  };
  // Below 64 and above 100000 are clamped, not refused: the settings file
  // and the window give the length, and either may hold anything.
  const TRow rows[] = {{0, 64}, {63, 64}, {64, 64}, {65, 65}, {100000, 100000}, {100001, 100000}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.asked);
    TProgram m(0x0000, {});  // NOPs all the way
    EXPECT_EQ(m.debug().setHistoryLength(row.asked), row.used);
    EXPECT_EQ(m.debug().historyLength(), row.used);
    m.debug().setHistoryEnabled(true);
    const uint32_t steps = uint32_t(row.used) + 100;
    const long before = testsupport::allocations;
    m.cpu.step(steps);
    EXPECT_EQ(testsupport::allocations, before);  // the step loop allocates nothing
    const std::vector<THistoryEntry> h = m.debug().history();
    ASSERT_EQ(h.size(), row.used);
    EXPECT_EQ(h.front().pc, uint16_t(steps - row.used));
    EXPECT_EQ(h.back().pc, uint16_t(steps - 1));
    // A new length starts afresh.
    m.debug().setHistoryLength(row.used + 1);
    EXPECT_TRUE(m.debug().history().empty());
  }
}

}  // namespace
