// Run control: turns Run, Slow Run, Single Step, Stop and Reset into calls of
// the processor's step, paced by one timer (`cpuRun`).
//
//   Run          step(35000) per tick, every 2 ms counted from the end of the
//                previous slice (the timer is off while a slice runs)
//   Slow Run     step(1) per tick at 1, 2, 5 or 10 steps per second, then the
//                views are refreshed
//   Single Step  stops the timer, step(1), refreshes the views
//   Stop         stops the timer, refreshes the views
//   Reset        processor, terminal, boot ROM per bootRomAtReset; the timer
//                keeps running
//
// While the machine runs, the four commands that must not change it under
// the processor's feet (memory settings, floppy drives, hard disk, load file
// to RAM) are disabled. An error a device recorded during a slice (log file,
// floppy image) stops the run, enables the commands again and is handed to
// the front end once.
//
// Debugging: when the processor stops early at a breakpoint, a watch or a
// run target (cpu.debug), Run and Slow Run end as after Stop and the reason
// goes to onBreak. Run, Slow Run and Single Step resume from where the
// processor stands: a breakpoint at PC does not hold them. runTo starts a
// run towards a target planned by TZ180Debug (step over, step out, run to
// cursor). Without anything set in cpu.debug none of this changes a thing.
//
// Real time (the "Echtzeit" command, off by default): Run paces its slices so
// that the processor's clocks follow the wall clock at the clock rate,
// counted from each Run; after a slice the timer waits what the run pacer
// says (at least 1 ms) instead of RunInterval. Serial links given by
// setLinks are served at every slice boundary of Run, Slow Run and Single
// Step; a link's failure ends the run like a device error.
// Trace: while started, every instruction the commands execute is written to
// a file, one line each as tessaline-run --trace writes it (the debugger's
// symbols naming the operands); the steps then run one at a time. A write
// that fails ends the trace and the run, and goes to onError.
#pragma once

#include "File_Error.h"
#include "Instruction_Trace.h"
#include "Slice_Runner.h"
#include "Timer.h"
#include "Z180_Debug.h"

#include <cstdint>
#include <functional>
#include <memory>

class TMachine;
class TSerialLinks;
class TSystemSettings;

class TRunControl {
 public:
  enum class TState { Stopped, Running, SlowRunning };

  static constexpr uint32_t SliceSteps = TSliceRunner::SliceSteps;
  static constexpr uint32_t RunInterval = TSliceRunner::RunInterval;  // ms

  TRunControl(TMachine& machine, TSystemSettings& settings, TTimerFactory& timers);
  ~TRunControl();
  TRunControl(const TRunControl&) = delete;
  TRunControl& operator=(const TRunControl&) = delete;

  // Start-up: reads "Emulation"/"SlowRunSpeed" and applies it (interval and
  // checked menu item); the timer stays off.
  void loadSlowRunSpeed();

  void run();
  void slowRun();
  void singleStep();
  void stop();
  void reset();
  // Run until the target is reached (or a breakpoint or watch stops first).
  void runTo(const TRunTarget& target);
  // The debugger's commands: step over (a run to the next instruction for
  // CALL, RST, DJNZ and repeating block instructions, else Single Step),
  // step out, run to cursor.
  void stepOver();
  void stepOut();
  void runToCursor(uint16_t pc);
  // The slow-run speed menu: stores the value and sets the timer's interval
  // at once, whichever handler runs.
  void chooseSlowRunSpeed(int value);
  // Closing the window: the timer stops before anything is destroyed.
  void shutdown();

  // Real time on or off at clockRate Hz; takes effect at once when Run is
  // active (as if Run had started again). Needs the wall clock.
  void setRealTime(bool on, double clockRate);
  bool realTime() const { return realTime_; }
  double clockRate() const { return clockRate_; }
  // The wall clock real time paces against, in nanoseconds.
  void setWallClock(std::function<uint64_t()> nowNs) { nowNs_ = std::move(nowNs); }
  // The serial links served between slices (nullptr: none).
  void setLinks(TSerialLinks* links) { slices_.setLinks(links); }
  // Starts tracing into the file (created or emptied); the error names the
  // path and says why. Tracing into another file ends the first trace.
  std::optional<TFileError> startTrace(const std::string& path);
  // Ends the trace, closing its file; the error of a write or the close.
  std::optional<TFileError> stopTrace();
  const TInstructionTrace& trace() const { return trace_; }

  TState state() const;
  bool commandsEnabled() const { return commandsEnabled_; }
  uint32_t timerInterval() const;
  bool timerActive() const;
  // Index 0 to 3 of the checked slow-run menu item ("1 Op/s" ... "10 Op/s").
  int checkedSpeedItem() const { return checkedSpeedItem_; }
  // Steps executed by Run's slices since construction (the speed readout's
  // count; a slice a debugging stop cut short counts in full).
  uint64_t runSteps() const { return runSteps_; }

  // Slow-run speed value 0 to 3 to timer interval; anything else is 1000 ms.
  static uint32_t slowRunInterval(int value);

  // Notifications for the front end.
  std::function<void()> onRefreshViews;
  std::function<void(bool enabled)> onCommandsEnabledChanged;
  std::function<void(const TFileError&)> onError;
  // The processor stopped at a breakpoint, a watch or a run target; the
  // views have been refreshed and the run has ended.
  std::function<void(const TStopReason&)> onBreak;

 private:
  void cpuRunTimer();
  void cpuSlowRunTimer();
  void stopTimer();
  void applySpeed(int value);
  void setCommandsEnabled(bool enabled);
  void refreshViews();
  // After every slice: a recorded error ends the run and goes to onError, a
  // debugging stop ends it and goes to onBreak. Returns true when the run
  // was stopped.
  bool handOver(const TSliceOutcome& slice);
  // Run, Slow Run, Single Step: forget an earlier run target, execute the
  // instruction at PC even if it has a breakpoint.
  void resume();
  // Run's pacing as real time says: from now on, or full speed.
  void applyPacing();
  // One slice (or step) through the trace when one is open.
  TSliceOutcome runSlice(uint32_t steps);

  TMachine& machine_;
  TSystemSettings& settings_;
  TSliceRunner slices_;  // real timers pace the run: no time source of its own
  TInstructionTrace trace_;
  std::unique_ptr<TTimer> cpuRun_;
  TState handler_ = TState::Stopped;  // which handler the timer calls
  bool commandsEnabled_ = true;
  int checkedSpeedItem_ = 0;
  uint64_t runSteps_ = 0;
  bool realTime_ = false;
  double clockRate_ = TRunPacer::DefaultClockRate;
  std::function<uint64_t()> nowNs_;
};
