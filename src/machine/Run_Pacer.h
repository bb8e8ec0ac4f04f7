// Real-time pacing of Run: the emulated clock cycles follow the wall clock
// at the board's clock rate.
//
// The pacer is told when Run starts (the wall clock in nanoseconds and the
// processor's clock total) and, after every slice, how far both have come;
// it answers how long to wait before the next slice. The target is counted
// from the start of Run, not slice by slice, so rounding and late wake-ups
// never add up to a drift. After a host stall (a slice late by far more than
// its own length) the run catches up at most MaxCatchUpNs of lost time, at
// full speed; the rest is forgotten, so the machine does not burst through
// seconds of its time at once.
//
// The pacer reads no clock itself: the run control and the runner pass the
// time in, the tests a fake one.
#pragma once

#include <cstdint>

class TRunPacer {
 public:
  static constexpr double DefaultClockRate = 18'432'000.0;
  static constexpr uint64_t MaxCatchUpNs = 100'000'000;  // 100 ms

  explicit TRunPacer(double clockRate = DefaultClockRate) : rate_(clockRate) {}

  double clockRate() const { return rate_; }
  // A change takes effect from now on, as if Run had started again.
  void setClockRate(double hz) { rate_ = hz; }

  // Run starts (or the rate changed): the clock total at nowNs.
  void start(uint64_t nowNs, uint64_t clocks);

  // After a slice: the clock total reached at nowNs. Returns the
  // nanoseconds to wait before the next slice (0 when the machine is behind
  // the wall clock).
  uint64_t delayAfter(uint64_t nowNs, uint64_t clocks);

  // Wall time the run has forgotten after stalls, in nanoseconds.
  uint64_t forgottenNs() const { return forgottenNs_; }

 private:
  double rate_;
  uint64_t startNs_ = 0;
  uint64_t startClocks_ = 0;
  uint64_t lastClocks_ = 0;
  uint64_t forgottenNs_ = 0;
};
