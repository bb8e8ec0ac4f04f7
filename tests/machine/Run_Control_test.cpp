// The run control with the processor's debugging stops: Run, Slow Run and
// Single Step against breakpoints, runs towards a planned target, and the
// trace the commands write.
#include "Machine.h"
#include "Run_Control.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TKind = TStopReason::TKind;

// 0000 LD SP,0F000H; 0003 LD BC,0; 0006 loop: INC BC; 0007 LD A,B; 0008 CP 0C0H;
// 000A JR NZ,loop (49152 rounds, about 200000 steps: several slices);
// 000C CALL 0020H; 000F LD A,77H; 0011 HALT. 0020 INC D; 0021 INC E; 0022 RET.
const std::initializer_list<uint8_t> kProgram = {0x31, 0x00, 0xF0, 0x01, 0x00, 0x00, 0x03, 0x78, 0xFE,
                                                 0xC0, 0x20, 0xFA, 0xCD, 0x20, 0x00, 0x3E, 0x77, 0x76};

class RunControlDebug : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.setReadOnly(true);
    machine.configure(settings);
    load(0x0000, kProgram);
    load(0x0020, {0x14, 0x1C, 0xC9});
    control.onBreak = [this](const TStopReason& r) { breaks.push_back(r); };
    control.onRefreshViews = [this] { ++refreshes; };
  }

  TZ180Cpu& cpu() { return machine.cpu(); }
  void load(uint32_t address, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) machine.memory().writeByte(address++, b);
  }

  TSystemSettings settings;
  TVirtualClock clock;
  TMachine machine{clock};
  TRunControl control{machine, settings, clock};
  std::vector<TStopReason> breaks;
  int refreshes = 0;
};

TEST_F(RunControlDebug, RunStopsBeforeABreakpointAndResumesFromIt) {
  cpu().debug.setBreakpoint(0x000F, true);
  control.run();
  clock.advance(4);  // two slices: still counting
  EXPECT_EQ(control.state(), TRunControl::TState::Running);
  EXPECT_TRUE(breaks.empty());
  clock.advance(100);

  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(breaks[0].kind, TKind::Breakpoint);
  EXPECT_EQ(breaks[0].pc, 0x000F);
  EXPECT_EQ(control.state(), TRunControl::TState::Stopped);
  EXPECT_TRUE(control.commandsEnabled());
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(cpu().PC, 0x000F);
  EXPECT_EQ(cpu().AF.b.h, 0xC0);  // LD A,77H has not run

  control.run();  // from the breakpoint on
  clock.advance(10);
  EXPECT_EQ(breaks.size(), 1u);
  EXPECT_EQ(cpu().AF.b.h, 0x77);
  EXPECT_TRUE(cpu().halted);
  control.stop();
}

TEST_F(RunControlDebug, SlowRunStopsBeforeABreakpoint) {
  cpu().debug.setBreakpoint(0x0006, true);
  settings.writeInteger("Emulation", "SlowRunSpeed", 3);  // 100 ms a step
  control.slowRun();
  clock.advance(200);  // LD SP, LD BC
  EXPECT_EQ(control.state(), TRunControl::TState::SlowRunning);
  EXPECT_EQ(refreshes, 2);
  clock.advance(100);  // the third tick finds the breakpoint
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(breaks[0].pc, 0x0006);
  EXPECT_EQ(control.state(), TRunControl::TState::Stopped);
  EXPECT_EQ(cpu().BC.w, 0x0000);
  EXPECT_EQ(refreshes, 3);
  clock.advance(1000);
  EXPECT_EQ(cpu().PC, 0x0006);
}

TEST_F(RunControlDebug, SingleStepExecutesTheInstructionAtABreakpoint) {
  cpu().debug.setBreakpoint(0x0000, true);
  control.singleStep();
  EXPECT_EQ(cpu().PC, 0x0003);
  EXPECT_TRUE(breaks.empty());
  EXPECT_EQ(refreshes, 1);
}

TEST_F(RunControlDebug, StepOverACallWhoseRoutineHasABreakpoint) {
  cpu().PC = 0x000C;
  cpu().SP = 0xF000;
  cpu().debug.setBreakpoint(0x0021, true);
  control.runTo(*TZ180Debug::planStepOver(cpu()));
  clock.advance(10);
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(breaks[0].kind, TKind::Breakpoint);
  EXPECT_EQ(cpu().PC, 0x0021);

  // Out of the routine from there, then over nothing: the run target ends
  // the run like a breakpoint does.
  control.runTo(TZ180Debug::planStepOut(cpu()));
  clock.advance(10);
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_EQ(breaks[1].kind, TKind::Arrived);
  EXPECT_EQ(cpu().PC, 0x000F);
  EXPECT_EQ(cpu().DE.w, 0x0101);
  EXPECT_EQ(control.state(), TRunControl::TState::Stopped);
}

TEST_F(RunControlDebug, StepOverIsASingleStepUnlessItCalls) {
  control.stepOver();  // LD SP,0F000H
  EXPECT_EQ(cpu().PC, 0x0003);
  EXPECT_EQ(control.state(), TRunControl::TState::Stopped);
  EXPECT_TRUE(breaks.empty());

  cpu().PC = 0x000C;  // CALL 0020H
  control.stepOver();
  EXPECT_EQ(control.state(), TRunControl::TState::Running);
  clock.advance(10);
  ASSERT_EQ(breaks.size(), 1u);
  EXPECT_EQ(breaks[0].kind, TKind::Arrived);
  EXPECT_EQ(cpu().PC, 0x000F);

  control.runToCursor(0x0011);
  clock.advance(10);
  ASSERT_EQ(breaks.size(), 2u);
  EXPECT_EQ(cpu().PC, 0x0011);
  EXPECT_EQ(cpu().AF.b.h, 0x77);
}

TEST_F(RunControlDebug, RunForgetsAnEarlierRunTarget) {
  control.runTo(TZ180Debug::planRunToCursor(0x000C));
  control.stop();
  control.run();
  clock.advance(100);
  EXPECT_TRUE(breaks.empty());
  EXPECT_TRUE(cpu().halted);
  control.stop();
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The runner's trace test program (tests/runner/Tessaline_Run_Debug_test.cpp),
// stepped through with the debugger's commands instead: the file is the
// runner's --trace file line for line.
TEST_F(RunControlDebug, TraceOfTheCommandsIsTheRunnersTrace) {
  load(0x0000, {0x31, 0x00, 0x01, 0x06, 0x02, 0xCD, 0x18, 0x00, 0x10, 0xFB, 0xDD, 0x21, 0x20,
                0x00, 0xDD, 0x77, 0x05, 0xED, 0x70, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3C, 0xC9});
  TTempDir dir{"tess-run-control-trace"};
  const std::string path = (dir / "trace.txt").string();
  ASSERT_FALSE(control.startTrace(path));
  EXPECT_TRUE(control.trace().isOpen());
  control.singleStep();  // LD SP,0100H
  control.singleStep();  // LD B,02H
  control.singleStep();  // CALL 0018H
  control.stepOut();     // INC A, RET
  clock.advance(10);
  control.stepOver();  // DJNZ: CALL, INC A, RET, DJNZ; arrives before 000AH (no line for that)
  clock.advance(10);
  cpu().debug.setBreakpoint(0x0003, true);
  control.run();  // LD IX, LD (IX+05H),A, the trap, LD SP; held before 0003H (no line)
  clock.advance(10);
  ASSERT_EQ(breaks.size(), 3u);
  EXPECT_EQ(breaks[2].kind, TKind::Breakpoint);
  EXPECT_EQ(control.trace().lines(), 14u);
  ASSERT_FALSE(control.stopTrace());
  EXPECT_FALSE(control.trace().isOpen());
  EXPECT_EQ(slurp(path), slurp(std::filesystem::path(TESS_TESTS_DIR) / "runner" / "Tessaline_Run_trace.txt"));

  // Stopped, nothing more is written.
  control.singleStep();
  EXPECT_EQ(slurp(path).size(),
            slurp(std::filesystem::path(TESS_TESTS_DIR) / "runner" / "Tessaline_Run_trace.txt").size());
}

TEST_F(RunControlDebug, TraceFileErrorsNameThePathAndEndTheRun) {
  const std::optional<TFileError> refused = control.startTrace("/nonexistent/trace.txt");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->path(), "/nonexistent/trace.txt");
  EXPECT_EQ(refused->message(), "No such file or directory");
  EXPECT_FALSE(control.trace().isOpen());

  // A device that takes no data: the first write that reaches it fails.
  std::vector<TFileError> errors;
  control.onError = [&errors](const TFileError& e) { errors.push_back(e); };
  ASSERT_FALSE(control.startTrace("/dev/full"));
  control.run();
  clock.advance(10);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].path(), "/dev/full");
  EXPECT_EQ(errors[0].message(), "No space left on device");
  EXPECT_EQ(control.state(), TRunControl::TState::Stopped);
  EXPECT_FALSE(control.trace().isOpen());
  EXPECT_FALSE(control.stopTrace());  // already ended and reported
}

}  // namespace

namespace {

TEST_F(RunControlDebug, InRealTimeRunWaitsWhatThePacerSaysAndWarpGoesBackToFullSpeed) {
  uint64_t nowNs = 0;
  control.setWallClock([&nowNs] { return nowNs; });
  control.setRealTime(true, 1'000'000.0);  // 1 MHz: a clock is a microsecond
  const uint64_t start = cpu().elapsedClocks;
  control.run();
  EXPECT_EQ(control.timerInterval(), TRunControl::RunInterval) << "the first slice comes as ever";
  clock.advance(TRunControl::RunInterval);
  const uint64_t dueMs = (cpu().elapsedClocks - start + 500) / 1000;
  EXPECT_GT(dueMs, 100u);
  EXPECT_EQ(control.timerInterval(), dueMs) << "the wall clock has not moved since Run";
  nowNs += (dueMs + 30) * 1'000'000;  // the host was 30 ms late
  clock.advance(dueMs);
  EXPECT_EQ(control.timerInterval(), (cpu().elapsedClocks - start + 500) / 1000 - dueMs - 30);

  control.setRealTime(false, 1'000'000.0);
  EXPECT_EQ(control.timerInterval(), TRunControl::RunInterval);
  EXPECT_EQ(control.state(), TRunControl::TState::Running);
  clock.advance(TRunControl::RunInterval);
  EXPECT_EQ(control.timerInterval(), TRunControl::RunInterval);
}

}  // namespace
