/*
 * Wraps a timer factory so that each timer it makes reports timing into its own TCounts, held by a
 * shared pointer in the meter. Each handler call is timed on the meter's clock, along with the gap
 * since the previous call ended. allTimers returns copies in creation order, and resetCounts
 * clears the counts in place.
 */
#include "Run_Meter.h"

#include <algorithm>

namespace {

// Passes every call straight to the inner timer; only the handler is wrapped.
class TMeteredTimer : public TTimer {
 public:
  TMeteredTimer(std::unique_ptr<TTimer> inner, std::shared_ptr<TRunMeter::TCounts> counts, const QElapsedTimer& clock)
      : inner_(std::move(inner)), counts_(std::move(counts)), clock_(clock) {}

  void start() override { inner_->start(); }
  void stop() override { inner_->stop(); }
  bool active() const override { return inner_->active(); }
  void setInterval(uint32_t milliseconds) override { inner_->setInterval(milliseconds); }
  uint32_t interval() const override { return inner_->interval(); }
  void setHandler(THandler handler) override {
    // An empty handler is passed on as empty, so the inner timer does not call a wrapper around
    // nothing.
    if (!handler) {
      inner_->setHandler(nullptr);
      return;
    }
    // The lambda shares ownership of the counts but holds the meter's clock by reference.
    inner_->setHandler([counts = counts_, &clock = clock_, handler = std::move(handler)] {
      const int64_t begin = clock.nsecsElapsed();
      // A negative lastEndNs means no tick has ended yet, so no gap is counted. A tick that ends
      // at 10 ms followed by one starting at 12 ms adds a 2 ms gap, which counts as long only
      // above LongGap.
      if (counts->lastEndNs >= 0) {
        const int64_t gap = begin - counts->lastEndNs;
        counts->totalGapNs += gap;
        counts->longestGapNs = std::max(counts->longestGapNs, gap);
        if (gap > TRunMeter::LongGap) {
          ++counts->longGaps;
          counts->longGapNs += gap;
        }
      }
      handler();
      const int64_t end = clock.nsecsElapsed();
      const int64_t took = end - begin;
      // The end is stored after the handler has run, so its running time goes into totalNs and
      // never into a gap.
      counts->lastEndNs = end;
      ++counts->ticks;
      counts->totalNs += took;
      counts->longestNs = std::max(counts->longestNs, took);
    });
  }

 private:
  std::unique_ptr<TTimer> inner_;
  std::shared_ptr<TRunMeter::TCounts> counts_;
  const QElapsedTimer& clock_;
};

}  // namespace

// The clock starts with the first timer. Each timer adds one counts entry, which stays after the
// timer is gone.
std::unique_ptr<TTimer> TRunMeter::createTimer() {
  if (!clock_.isValid()) clock_.start();
  counts_.push_back(std::make_shared<TCounts>());
  return std::make_unique<TMeteredTimer>(inner_.createTimer(), counts_.back(), clock_);
}

// Assigning through the shared pointers resets the very counts the wrapped handlers update.
void TRunMeter::resetCounts() {
  for (auto& c : counts_) *c = TCounts();
}

// Returns copies, so later ticks do not change what the caller holds.
std::vector<TRunMeter::TCounts> TRunMeter::allTimers() const {
  std::vector<TCounts> all;
  for (const auto& c : counts_) all.push_back(*c);
  return all;
}
