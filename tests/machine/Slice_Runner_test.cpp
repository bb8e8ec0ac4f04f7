// The one loop every way of running the machine goes through: the time
// source moves on at each slice boundary however the steps are split, a
// debugging stop ends a slice early and says how far it got, and a device
// error comes out of the slice that made it, before any stop. Serial links
// are served, and real time is asked for, at the slice boundaries only.
#include "Slice_Runner.h"

#include "Machine.h"
#include "Serial_Links.h"
#include "System_InOut.h"
#include "System_Memory.h"
#include "System_Terminal.h"
#include "Temp_Dir.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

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

TEST(SliceRunner, SerialLinksAreServedAtTheSliceBoundaryAndTheirFailureEndsTheSlice) {
  TSliceRig rig;
  // Sends 'A' on channel 1, then spins.
  const uint8_t program[] = {0x3E, 0x64, 0xED, 0x39, 0x01,  // ld a,RE|TE|8N1; out0 (CNTLA1),a
                             0x3E, 0x41, 0xED, 0x39, 0x07,  // ld a,'A'; out0 (TDR1),a
                             0x18, 0xFE};                   // jr $
  for (size_t i = 0; i < sizeof program; ++i) rig.machine.memory().writeByte(uint32_t(i), program[i]);
  TTempDir dir("tess-slices");
  const std::string in = dir.write("in.bin", "");
  struct TCase {
    std::string out;
    bool fails;
  };
  const TCase cases[] = {{(dir.path() / "out.bin").string(), false}, {"/dev/full", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.out);
    if (c.fails && !std::filesystem::exists("/dev/full")) continue;
    rig.machine.cpu().reset();
    TSerialLinks links(rig.machine.inOut());
    ASSERT_FALSE(links.connect(1, *TSerialTarget::parse("file:" + in + "," + c.out)));
    TSliceRunner slices(rig.machine, TSliceRunner::advancing(rig.clock), 10000);
    slices.setLinks(&links);
    TSliceOutcome out = slices.run(9000);  // 'A' has gone out, but no boundary yet
    EXPECT_FALSE(out.ended());
    EXPECT_NE(links.link(1)->outboundSize(), 0u) << "waits for the boundary";
    out = slices.run(1000);
    EXPECT_EQ(links.link(1)->outboundSize(), 0u);
    EXPECT_EQ(out.error.has_value(), c.fails);
    if (c.fails) {
      EXPECT_EQ(out.error->path(), "/dev/full");
    } else {
      std::ifstream file(c.out, std::ios::binary);
      std::stringstream bytes;
      bytes << file.rdbuf();
      EXPECT_EQ(bytes.str().back(), 'A');
    }
  }
}

TEST(SliceRunner, InRealTimeEveryBoundarySaysHowLongToWait) {
  TSliceRig rig;  // NOPs: 3 clocks a step
  uint64_t now = 5'000'000;
  TSliceRunner slices(rig.machine, TSliceRunner::advancing(rig.clock), 1000);
  TSliceOutcome out = slices.run(1000);
  EXPECT_EQ(out.waitNs, 0u) << "warp";
  slices.pace(1'000'000.0, [&now] { return now; });  // 1 MHz: a clock is 1000 ns
  EXPECT_TRUE(slices.paced());
  const uint64_t start = rig.machine.cpu().elapsedClocks;
  out = slices.run(500);
  EXPECT_EQ(out.waitNs, 0u) << "no boundary";
  out = slices.run(500);
  EXPECT_EQ(out.waitNs, (rig.machine.cpu().elapsedClocks - start) * 1000);
  now += 10'000'000;  // the host took 10 ms for the next slice, more than its 3 ms
  out = slices.run(1000);
  EXPECT_EQ(out.waitNs, 0u) << "behind the wall clock";
  slices.warp();
  EXPECT_FALSE(slices.paced());
  EXPECT_EQ(slices.run(1000).waitNs, 0u);
}
