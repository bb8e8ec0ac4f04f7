// The emulated speed while Run is active: processor clocks and steps per
// second of real time over the last second.
//
// The front end samples the processor's clock count and the run control's
// step count every half second (sample) and shows rate() when there is one.
// A rate needs two samples at least 1 ms apart; samples older than the
// window (1000 ms before the newest) are dropped except the newest of them,
// so the rate covers at least the last second once the run has lasted that
// long. restart() forgets everything (at Run and at Stop).
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

class TSpeedMeter {
 public:
  static constexpr uint64_t WindowMs = 1000;

  struct TRate {
    double clocksPerSecond = 0;
    double stepsPerSecond = 0;
  };

  void restart() { samples_.clear(); }
  // nowMs: a real-time clock in milliseconds; clocks, steps: running totals.
  // A total that went backwards (a reset of the counters) restarts the meter.
  void sample(uint64_t nowMs, uint64_t clocks, uint64_t steps);
  std::optional<TRate> rate() const;

  // "312.4 MHz · 41.2 M Op/s" (UTF-8; one decimal, a point as separator).
  static std::string format(const TRate& rate);
  // In real time: the share of the clock rate reached, "99.8 % Echtzeit ·
  // 18.4 MHz".
  static std::string formatRealTime(const TRate& rate, double clockRate);

 private:
  struct TSample {
    uint64_t ms, clocks, steps;
  };
  std::deque<TSample> samples_;
};
