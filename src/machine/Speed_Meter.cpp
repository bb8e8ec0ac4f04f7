/*
 * Measures clock and step rates across a sliding window of timestamped counter samples, and
 * formats them as text with one decimal. The real-time text shows the measured clock rate as a
 * percentage of the configured one.
 */
#include "Speed_Meter.h"

#include <charconv>

void TSpeedMeter::sample(uint64_t nowMs, uint64_t clocks, uint64_t steps) {
  if (!samples_.empty()) {
    const TSample& last = samples_.back();
    // Any counter going backwards discards the history, so the rate starts again from this sample.
    if (nowMs < last.ms || clocks < last.clocks || steps < last.steps) samples_.clear();
  }
  samples_.push_back({nowMs, clocks, steps});
  // Keep one sample at or before the window's start, none older.
  while (samples_.size() > 2 && samples_[1].ms + WindowMs <= nowMs) samples_.pop_front();
}

std::optional<TSpeedMeter::TRate> TSpeedMeter::rate() const {
  if (samples_.size() < 2) return std::nullopt;
  const TSample& first = samples_.front();
  const TSample& last = samples_.back();
  // Equal timestamps would mean dividing by zero seconds.
  if (last.ms <= first.ms) return std::nullopt;
  const double seconds = double(last.ms - first.ms) / 1000.0;
  return TRate{double(last.clocks - first.clocks) / seconds, double(last.steps - first.steps) / seconds};
}

namespace {

// to_chars: the same point whatever locale the program runs in.
std::string oneDecimal(double value) {
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr;
  return std::string(digits, end);
}

}  // namespace

std::string TSpeedMeter::formatRealTime(const TRate& rate, double clockRate) {
  // For example, 9'216'000 clocks per second at a clock rate of 18'432'000 gives "50.0"; a clock
  // rate of 0 or less shows 0.
  return oneDecimal(clockRate > 0 ? rate.clocksPerSecond / clockRate * 100 : 0) + " % Echtzeit \xC2\xB7 " +
         oneDecimal(rate.clocksPerSecond / 1e6) + " MHz";
}

std::string TSpeedMeter::format(const TRate& rate) {
  return oneDecimal(rate.clocksPerSecond / 1e6) + " MHz \xC2\xB7 " + oneDecimal(rate.stepsPerSecond / 1e6) + " M Op/s";
}
