// The one place the machine runs: step the processor a number of times, let
// the time source move on at every slice boundary, then collect what the
// slice left behind (a device error, a debugging stop). The program's Run
// command, tessaline-run, the firmware test sessions and the snapshot tests
// all run through it.
//
//   TSliceRunner slices(machine, TSliceRunner::advancing(clock));
//   const TSliceOutcome out = slices.run(TSliceRunner::SliceSteps);
//   if (out.error) ...  else if (out.stop) ...
//
// The program paces Run with real timers and passes no time source; the
// runner and the tests advance a virtual clock RunInterval ms a slice.
//
// Serial links to the host (Serial_Links.h) are pumped at every slice
// boundary, after the time source. In real time (pace) the run pacer says
// at every boundary how long the caller should wait before the next slice;
// the slice runner itself never waits.
// runner and the tests advance a virtual clock RunInterval ms a slice. With a
// trace set (TInstructionTrace) the slices write it.
#pragma once

#include "File_Error.h"
#include "Run_Pacer.h"
#include "Z180_Debug.h"

#include <cstdint>
#include <functional>
#include <optional>

class TInstructionTrace;
class TMachine;
class TSerialLinks;
class TVirtualClock;

struct TSliceOutcome {
  uint32_t stepsRun = 0;  // the steps asked for less those a debugging stop left
  // A device's or a serial link's failure.
  std::optional<TFileError> error;
  std::optional<TStopReason> stop;  // taken only when there was no error
  // In real time: nanoseconds to wait before the next slice (0 when the
  // machine is behind the wall clock or the slice crossed no boundary).
  uint64_t waitNs = 0;
  bool ended() const { return error.has_value() || stop.has_value(); }
};

class TSliceRunner {
 public:
  static constexpr uint32_t SliceSteps = 35000;
  static constexpr uint32_t RunInterval = 2;  // ms of machine time per slice

  // sliceEnded: called every sliceSteps steps asked for (the time source);
  // may be empty when real timers serve the devices.
  explicit TSliceRunner(TMachine& machine, std::function<void()> sliceEnded = {}, uint32_t sliceSteps = SliceSteps);

  // A time source that advances the clock by ms at every slice boundary.
  static std::function<void()> advancing(TVirtualClock& clock, uint32_t ms = RunInterval);

  // Steps the processor `steps` times (or until a debugging stop) and collects.
  // While a trace is set and active, the steps go through it one at a time;
  // a write to the trace file that failed ends the trace and the slice with
  // its error.
  TSliceOutcome run(uint32_t steps);
  // The trace the slices go through, or none; not owned.
  void setTrace(TInstructionTrace* trace) { trace_ = trace; }
  // For a caller that stepped the processor itself (one step at a time with a
  // trace): counts the steps, serves the slice boundary and collects.
  TSliceOutcome collect(uint32_t steps);

  // Steps left until the next slice boundary.
  uint32_t stepsToSliceEnd() const { return uint32_t(sliceSteps_ - sinceSliceEnd_); }

  // The time source, replaceable (the runner's --realtime).
  void setSliceEnded(std::function<void()> sliceEnded) { sliceEnded_ = std::move(sliceEnded); }

  // The serial links pumped at every slice boundary (nullptr: none).
  void setLinks(TSerialLinks* links) { links_ = links; }

  // Real time from now on: the processor's clocks are to follow the wall
  // clock (nowNs, in nanoseconds) at clockRate Hz, counted from this call.
  void pace(double clockRate, std::function<uint64_t()> nowNs);
  // Back to full speed (warp).
  void warp() { nowNs_ = nullptr; }
  bool paced() const { return nowNs_ != nullptr; }
  const TRunPacer& pacer() const { return pacer_; }

 private:
  TMachine& machine_;
  std::function<void()> sliceEnded_;
  TSerialLinks* links_ = nullptr;
  TRunPacer pacer_;
  std::function<uint64_t()> nowNs_;
  uint32_t sliceSteps_;
  uint64_t sinceSliceEnd_ = 0;
  TInstructionTrace* trace_ = nullptr;
};
