#include "Slice_Runner.h"

#include "Machine.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

TSliceRunner::TSliceRunner(TMachine& machine, std::function<void()> sliceEnded, uint32_t sliceSteps)
    : machine_(machine), sliceEnded_(std::move(sliceEnded)), sliceSteps_(sliceSteps) {}

std::function<void()> TSliceRunner::advancing(TVirtualClock& clock, uint32_t ms) {
  return [&clock, ms] { clock.advance(ms); };
}

TSliceOutcome TSliceRunner::run(uint32_t steps) {
  machine_.cpu().step(steps);
  return collect(steps);
}

TSliceOutcome TSliceRunner::collect(uint32_t steps) {
  TSliceOutcome out;
  out.stepsRun = steps;
  // The slice counts in full toward the boundary, as the time it stood for
  // has passed for the devices.
  sinceSliceEnd_ += steps;
  while (sinceSliceEnd_ >= sliceSteps_) {
    sinceSliceEnd_ -= sliceSteps_;
    if (sliceEnded_) sliceEnded_();
  }
  out.error = machine_.takePendingError();
  if (!out.error) {
    out.stop = machine_.cpu().debug.takeStop();
    if (out.stop) out.stepsRun -= out.stop->stepsNotRun;
  }
  return out;
}
