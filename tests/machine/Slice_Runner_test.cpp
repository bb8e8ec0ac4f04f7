// The one loop every way of running the machine goes through: the time
// source moves on at each slice boundary however the steps are split, a
// debugging stop ends a slice early and says how far it got, and a device
// error comes out of the slice that made it, before any stop.
#include "Slice_Runner.h"

#include "Machine.h"
#include "System_Memory.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct TSliceRig {
  TSliceRig() {
    machine.memory().setRomSize("8KB");
    machine.memory().setRamSize("64KB");
  }
  TVirtualClock clock;
  TMachine machine{clock};
};

}  // namespace

TEST(SliceRunner, TheClockMovesOnAtEverySliceBoundaryHoweverTheStepsAreSplit) {
  TSliceRig rig;
  TSliceRunner slices(rig.machine, TSliceRunner::advancing(rig.clock), 1000);
  const struct {
    uint32_t steps;
    uint64_t now;
    uint32_t left;
  } calls[] = {{400, 0, 600}, {400, 0, 200}, {200, 2, 1000}, {1000, 4, 1000}, {2500, 8, 500}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c.steps);
    const TSliceOutcome out = slices.run(c.steps);
    EXPECT_EQ(out.stepsRun, c.steps);
    EXPECT_FALSE(out.ended());
    EXPECT_EQ(rig.clock.now(), c.now);
    EXPECT_EQ(slices.stepsToSliceEnd(), c.left);
  }
  EXPECT_EQ(rig.machine.cpu().PC, 4500u);
}

TEST(SliceRunner, ADebuggingStopEndsTheSliceAndSaysHowFarItGot) {
  TSliceRig rig;
  rig.machine.cpu().debug.setBreakpoint(0x0010, true);
  TSliceRunner slices(rig.machine);  // paced by real timers: no time source
  const TSliceOutcome out = slices.run(100);
  ASSERT_TRUE(out.stop.has_value());
  EXPECT_EQ(out.stop->kind, TStopReason::TKind::Breakpoint);
  EXPECT_EQ(out.stepsRun, 16u) << "sixteen NOPs before the breakpoint";
  EXPECT_EQ(rig.machine.cpu().PC, 0x0010);
  EXPECT_FALSE(rig.machine.cpu().debug.pendingStop().has_value()) << "the stop was taken";
}

TEST(SliceRunner, ADeviceErrorComesOutBeforeAStop) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TSliceRig rig;
  TSystemTerminal& terminal = rig.machine.terminal();
  terminal.setLogPath("/dev/full");
  terminal.setLogging(true);
  for (int i = 0; i < 70000; ++i) terminal.writeChar(uint8_t(i % 2 == 0 ? 'x' : '\n'));  // past any buffer
  rig.machine.cpu().debug.setBreakpoint(0x0004, true);
  TSliceRunner slices(rig.machine);
  TSliceOutcome out = slices.run(10);
  ASSERT_TRUE(out.error.has_value());
  EXPECT_EQ(out.error->path(), "/dev/full");
  EXPECT_FALSE(out.stop.has_value());
  EXPECT_TRUE(rig.machine.cpu().debug.pendingStop().has_value()) << "left for the next slice";
  out = slices.run(10);
  EXPECT_FALSE(out.error.has_value()) << "reported once";
  EXPECT_TRUE(out.stop.has_value());
}
