// The emulated speed over the last second, sampled on a made-up clock.
#include "Speed_Meter.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct TSampleRow {
  uint64_t ms, clocks, steps;
};

std::optional<TSpeedMeter::TRate> rateAfter(std::initializer_list<TSampleRow> samples) {
  TSpeedMeter meter;
  for (const TSampleRow& s : samples) meter.sample(s.ms, s.clocks, s.steps);
  return meter.rate();
}

}  // namespace

TEST(SpeedMeter, RateNeedsTwoSamplesApart) {
  EXPECT_FALSE(rateAfter({}));
  EXPECT_FALSE(rateAfter({{100, 5, 1}}));
  EXPECT_FALSE(rateAfter({{100, 5, 1}, {100, 900, 90}}));
}

TEST(SpeedMeter, RateCoversTheLastSecond) {
  struct TCase {
    const char* what;
    std::initializer_list<TSampleRow> samples;
    double clocksPerSecond, stepsPerSecond;
  };
  const TCase cases[] = {
      {"half a second", {{0, 0, 0}, {500, 3000000, 400000}}, 6e6, 0.8e6},
      {"one second, three samples", {{0, 0, 0}, {500, 1000000, 100}, {1000, 3000000, 300}}, 3e6, 300},
      // The first second ran at 1 MHz, the next at 5 MHz: only the latter counts.
      {"older samples dropped",
       {{0, 0, 0}, {500, 500000, 50}, {1000, 1000000, 100}, {1500, 3500000, 350}, {2000, 6000000, 600}},
       5e6,
       500},
      // A late sample: the window reaches back to the newest sample at least a second old.
      {"late sample", {{0, 0, 0}, {500, 1000000, 10}, {1700, 3400000, 34}}, 2e6, 20},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto rate = rateAfter(c.samples);
    ASSERT_TRUE(rate);
    EXPECT_DOUBLE_EQ(rate->clocksPerSecond, c.clocksPerSecond);
    EXPECT_DOUBLE_EQ(rate->stepsPerSecond, c.stepsPerSecond);
  }
}

TEST(SpeedMeter, RestartAndCountersGoingBackForgetTheOldSamples) {
  TSpeedMeter meter;
  meter.sample(0, 0, 0);
  meter.sample(500, 1000000, 1000);
  meter.restart();
  EXPECT_FALSE(meter.rate());
  meter.sample(600, 2000000, 2000);
  meter.sample(1100, 2500000, 2500);
  ASSERT_TRUE(meter.rate());
  EXPECT_DOUBLE_EQ(meter.rate()->clocksPerSecond, 1e6);
  // A processor reset set the clock count back: no negative or huge rate.
  meter.sample(1600, 100, 10);
  EXPECT_FALSE(meter.rate());
  meter.sample(2100, 1000100, 1010);
  ASSERT_TRUE(meter.rate());
  EXPECT_DOUBLE_EQ(meter.rate()->clocksPerSecond, 2e6);
  EXPECT_DOUBLE_EQ(meter.rate()->stepsPerSecond, 2000);
}

TEST(SpeedMeter, FormatHasOneDecimalAndUnits) {
  EXPECT_EQ(TSpeedMeter::format({312.44e6, 41.25e6 - 1}), "312.4 MHz \xC2\xB7 41.2 M Op/s");
  EXPECT_EQ(TSpeedMeter::format({6.0e6, 0.05e6}), "6.0 MHz \xC2\xB7 0.1 M Op/s");
  EXPECT_EQ(TSpeedMeter::format({0, 0}), "0.0 MHz \xC2\xB7 0.0 M Op/s");
}
