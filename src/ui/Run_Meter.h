// Measures how the machine's timers are served: wraps a timer factory and
// counts, per timer, the handler calls and the time they take. Used by the
// program's pacing measurement (TESSALINE_MEASURE_RUN): the run control's
// timer is the last one the machine asks for, and its handler time is the
// run slice.
#pragma once

#include "Timer.h"

#include <QElapsedTimer>

#include <cstdint>
#include <memory>
#include <vector>

class TRunMeter : public TTimerFactory {
 public:
  struct TCounts {
    uint64_t ticks = 0;
    int64_t totalNs = 0;
    int64_t longestNs = 0;
    // From the end of one handler call to the start of the next.
    int64_t totalGapNs = 0;
    int64_t longestGapNs = 0;
    // Gaps of more than LongGap: how many, and their time in all.
    uint64_t longGaps = 0;
    int64_t longGapNs = 0;
    int64_t lastEndNs = -1;
  };

  static constexpr int64_t LongGap = 5000000;  // ns

  explicit TRunMeter(TTimerFactory& inner) : inner_(inner) {}

  std::unique_ptr<TTimer> createTimer() override;

  // The counts of the most recently created timer.
  TCounts lastTimer() const { return counts_.empty() ? TCounts() : *counts_.back(); }
  void resetCounts();
  // The counts of every timer, in the order they were created.
  std::vector<TCounts> allTimers() const;

 private:
  TTimerFactory& inner_;
  QElapsedTimer clock_;
  std::vector<std::shared_ptr<TCounts>> counts_;
};
