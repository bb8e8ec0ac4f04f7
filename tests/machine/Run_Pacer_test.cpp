// Real-time pacing against a fake wall clock: a simulated minute of slices
// that cost the host little time, with a stall of 300 ms in the middle, must
// reach the board's clock rate within 1 % and never burst after the stall.
#include "Run_Pacer.h"

#include <gtest/gtest.h>

#include <random>

namespace {

constexpr uint64_t kMs = 1'000'000, kSecond = 1000 * kMs;

struct TSimulatedRun {
  explicit TSimulatedRun(double rate) : pacer(rate) { pacer.start(now, clocks); }

  // One slice of `sliceClocks` that takes the host `hostNs`, then the wait
  // the pacer asks for (as a timer would: late by up to `lateNs`).
  void slice(uint64_t sliceClocks, uint64_t hostNs, uint64_t lateNs) {
    clocks += sliceClocks;
    now += hostNs;
    const uint64_t wait = pacer.delayAfter(now, clocks);
    if (wait != 0) now += wait + lateNs;
  }

  TRunPacer pacer;
  uint64_t now = 5 * kSecond;  // the wall clock does not start at 0
  uint64_t clocks = 123456;
};

TEST(RunPacer, FollowsTheWallClockOverAMinuteWithAStall) {
  for (const double rate : {18'432'000.0, 6'144'000.0, 33'333'000.0}) {
    TSimulatedRun run(rate);
    const uint64_t startNs = run.now, startClocks = run.clocks;
    std::mt19937 random(7);
    bool stalled = false;
    uint64_t clocksAtStall = 0, nowAtStall = 0;
    while (run.now - startNs < 60 * kSecond) {
      // Slices of 100k to 200k clocks that take the host 1 to 3 ms, timers
      // that wake up to 1 ms late.
      run.slice(100'000 + random() % 100'000, kMs + random() % (2 * kMs), random() % kMs);
      if (!stalled && run.now - startNs >= 30 * kSecond) {
        stalled = true;
        run.now += 300 * kMs;  // the host stops the program for 300 ms
        clocksAtStall = run.clocks;
        nowAtStall = run.now;
      }
      // Right after the stall the machine catches up at most MaxCatchUpNs.
      if (stalled && run.now - nowAtStall <= kSecond / 2 && run.now > nowAtStall) {
        const double ahead =
            double(run.clocks - clocksAtStall) - rate * double(run.now - nowAtStall + TRunPacer::MaxCatchUpNs) / 1e9;
        ASSERT_LE(ahead, 200'000.0) << "burst after the stall at rate " << rate;
      }
    }
    const double achieved = double(run.clocks - startClocks) / (double(run.now - startNs) / 1e9);
    EXPECT_NEAR(achieved / rate, 1.0, 0.01) << rate;
    // Ahead by up to a slice before the stall, so a few ms less than 200.
    EXPECT_NEAR(double(run.pacer.forgottenNs()), double(300 * kMs - TRunPacer::MaxCatchUpNs), 40.0 * kMs) << rate;
  }
}

TEST(RunPacer, LateWakeUpsDoNotAddUpToADrift) {
  // Every wait ends 1.5 ms late; since the target counts from the start of
  // Run, the next wait is shorter and the rate stays exact.
  TSimulatedRun run(18'432'000.0);
  const uint64_t startNs = run.now, startClocks = run.clocks;
  for (int i = 0; i < 20000; ++i) run.slice(150'000, kMs / 2, 3 * kMs / 2);
  const double achieved = double(run.clocks - startClocks) / (double(run.now - startNs) / 1e9);
  EXPECT_NEAR(achieved / 18'432'000.0, 1.0, 0.001);
  EXPECT_EQ(run.pacer.forgottenNs(), 0u);
}

TEST(RunPacer, AsksToWaitExactlyTheTimeTheClocksAreAhead) {
  TRunPacer pacer(10'000'000.0);  // 100 ns a clock
  pacer.start(1000, 0);
  EXPECT_EQ(pacer.delayAfter(1000 + 2 * kMs, 100'000), 8 * kMs);  // 10 ms of clocks after 2 ms
  EXPECT_EQ(pacer.delayAfter(1000 + 20 * kMs, 150'000), 0u);      // behind by 5 ms: no wait
  EXPECT_EQ(pacer.forgottenNs(), 0u);
  // Counters that went back (a reset) start the pacing afresh.
  EXPECT_EQ(pacer.delayAfter(1000 + 30 * kMs, 10), 0u);
  EXPECT_EQ(pacer.delayAfter(1000 + 30 * kMs, 10'010), kMs);
}

}  // namespace
