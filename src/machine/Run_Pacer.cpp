#include "Run_Pacer.h"

#include <cmath>

void TRunPacer::start(uint64_t nowNs, uint64_t clocks) {
  startNs_ = nowNs;
  startClocks_ = lastClocks_ = clocks;
  forgottenNs_ = 0;
}

uint64_t TRunPacer::delayAfter(uint64_t nowNs, uint64_t clocks) {
  if (rate_ <= 0 || clocks < lastClocks_) {  // no rate, or the counters went back
    start(nowNs, clocks);
    return 0;
  }
  lastClocks_ = clocks;
  // When the machine's clocks are due on the wall clock since Run started.
  const double dueNs = double(clocks - startClocks_) * 1e9 / rate_;
  const double elapsedNs = double(nowNs - startNs_);
  if (dueNs >= elapsedNs) return uint64_t(std::llround(dueNs - elapsedNs));
  // Behind: beyond the bounded catch-up, move the start so that only
  // MaxCatchUpNs remain to be made up.
  const double lagNs = elapsedNs - dueNs;
  if (lagNs > double(MaxCatchUpNs)) {
    const uint64_t forget = uint64_t(lagNs) - MaxCatchUpNs;
    startNs_ += forget;
    forgottenNs_ += forget;
  }
  return 0;
}
