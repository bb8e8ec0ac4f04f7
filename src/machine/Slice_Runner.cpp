/*
 * Runs a number of processor steps, through the trace when one is active. It then counts them
 * toward slice boundaries, calling the time source and pumping the links once per boundary
 * crossed. In real time it asks the pacer how long to wait, and it reports one outcome: a device
 * error first, then a link or trace error, otherwise a debugging stop.
 */
#include "Slice_Runner.h"

#include "Instruction_Trace.h"
#include "Machine.h"
#include "Serial_Links.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

TSliceRunner::TSliceRunner(TMachine& machine, std::function<void()> sliceEnded, uint32_t sliceSteps)
    : machine_(machine), sliceEnded_(std::move(sliceEnded)), sliceSteps_(sliceSteps) {}

std::function<void()> TSliceRunner::advancing(TVirtualClock& clock, uint32_t ms) {
  // The clock is captured by reference and must outlive the returned function.
  return [&clock, ms] { clock.advance(ms); };
}

void TSliceRunner::pace(double clockRate, std::function<uint64_t()> nowNs) {
  nowNs_ = std::move(nowNs);
  pacer_.setClockRate(clockRate);
  // The pacer starts from the current clock total, so real time counts from this call.
  pacer_.start(nowNs_(), machine_.cpu().elapsedClocks);
}

TSliceOutcome TSliceRunner::run(uint32_t steps) {
  TZ180Cpu& cpu = machine_.cpu();
  if (trace_ && trace_->active()) {
    const uint32_t done = trace_->step(cpu, steps);
    // Steps the trace did not run are run without it, unless a debugging stop is already pending.
    if (done < steps && !cpu.debug.pendingStop()) cpu.step(steps - done);
  } else {
    cpu.step(steps);
  }
  TSliceOutcome out = collect(steps);
  if (trace_ && trace_->error()) {
    const std::optional<TFileError> error = trace_->close();
    // A device or link error takes priority over the trace's close error.
    if (!out.error) out.error = error;
  }
  return out;
}

TSliceOutcome TSliceRunner::collect(uint32_t steps) {
  TSliceOutcome out;
  out.stepsRun = steps;
  // The slice counts in full toward the boundary, as the time it stood for
  // has passed for the devices.
  sinceSliceEnd_ += steps;
  bool boundary = false;
  std::optional<TFileError> linkError;
  // A slice can cross several boundaries. With sliceSteps 35000, a slice of 70000 from 0 calls the
  // time source twice, and one of 40000 leaves 5000 toward the next boundary.
  while (sinceSliceEnd_ >= sliceSteps_) {
    sinceSliceEnd_ -= sliceSteps_;
    boundary = true;
    if (sliceEnded_) sliceEnded_();
    if (links_)
      if (std::optional<TFileError> e = links_->pump(); e && !linkError) linkError = std::move(e);
  }
  // The pacer is asked only when pacing is on and a boundary was crossed; otherwise waitNs stays
  // 0.
  if (boundary && nowNs_) out.waitNs = pacer_.delayAfter(nowNs_(), machine_.cpu().elapsedClocks);
  out.error = machine_.takePendingError();
  if (!out.error) out.error = std::move(linkError);
  if (!out.error) {
    // No stop is taken when an error is reported.
    out.stop = machine_.cpu().debug.takeStop();
    if (out.stop) out.stepsRun -= out.stop->stepsNotRun;
  }
  return out;
}
