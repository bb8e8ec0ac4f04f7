/*
 * Drives the emulated processor from a timer: run, slow run, single step, stepping to a target,
 * stop, reset and the instruction trace. Each run mode stops the timer, clears old debug stops
 * with resume, installs a timer handler that runs a slice of instructions through slices_, and
 * disables the commands. handOver ends a run when a slice reports a stop or an error and passes it
 * on to onBreak or onError. The slow-run speed comes from the settings store, and pacing switches
 * slices_ between real time and full speed.
 */
#include "Run_Control.h"

#include "Machine_Settings.h"
#include "Machine.h"
#include "System_Settings.h"
#include "Z180_CPU.h"

#include <algorithm>

TRunControl::TRunControl(TMachine& machine, TSystemSettings& settings, TTimerFactory& timers)
    : machine_(machine), settings_(settings), slices_(machine), cpuRun_(timers.createTimer()) {
  // slices_ writes into trace_; runSlice gives trace_ the active symbol names before every slice.
  slices_.setTrace(&trace_);
}

TRunControl::~TRunControl() { shutdown(); }

uint32_t TRunControl::slowRunInterval(int value) {
  switch (value) {
    case 1: return 500;
    case 2: return 200;
    case 3: return 100;
    // Value 0 and anything outside 1..3 give one second between steps.
    default: return 1000;
  }
}

void TRunControl::applySpeed(int value) {
  cpuRun_->setInterval(slowRunInterval(value));
  // An out-of-range value checks the first speed item but still uses the one-second interval.
  checkedSpeedItem_ = (value >= 0 && value <= 3) ? value : 0;
}

void TRunControl::loadSlowRunSpeed() { applySpeed(TMachineSettings::read(settings_, TMachineSettings::SlowRunSpeed)); }

void TRunControl::chooseSlowRunSpeed(int value) {
  TMachineSettings::write(settings_, TMachineSettings::SlowRunSpeed, value);
  applySpeed(value);
}

// handler_ counts only while the timer runs; a stopped timer always means Stopped.
TRunControl::TState TRunControl::state() const { return cpuRun_->active() ? handler_ : TState::Stopped; }

uint32_t TRunControl::timerInterval() const { return cpuRun_->interval(); }

bool TRunControl::timerActive() const { return cpuRun_->active(); }

void TRunControl::stopTimer() {
  if (!cpuRun_->active()) return;
  cpuRun_->stop();
  // Removing the handler leaves the timer with no lambda that captures this.
  cpuRun_->setHandler(nullptr);
  handler_ = TState::Stopped;
}

void TRunControl::setCommandsEnabled(bool enabled) {
  // The callback fires only when the state actually changes.
  if (commandsEnabled_ == enabled) return;
  commandsEnabled_ = enabled;
  if (onCommandsEnabledChanged) onCommandsEnabledChanged(enabled);
}

void TRunControl::refreshViews() {
  if (onRefreshViews) onRefreshViews();
}

void TRunControl::resume() {
  TZ180Debug& debug = machine_.cpu().debug;
  // disarm drops any run-to target, so a run starts free until runTo arms a new one.
  debug.disarm();
  debug.takeStop();  // a reason left behind by a run an error ended
  debug.resumeAt(machine_.cpu().PC);
}

TSliceOutcome TRunControl::runSlice(uint32_t steps) {
  trace_.setNames(machine_.debugSymbols.active());
  return slices_.run(steps);
}

std::optional<TFileError> TRunControl::startTrace(const std::string& path) { return trace_.open(path); }

std::optional<TFileError> TRunControl::stopTrace() { return trace_.close(); }

void TRunControl::run() {
  stopTimer();
  resume();
  handler_ = TState::Running;
  // The handler captures this; shutdown, also called from the destructor, removes it.
  cpuRun_->setHandler([this] { cpuRunTimer(); });
  cpuRun_->setInterval(RunInterval);
  applyPacing();
  cpuRun_->start();
  setCommandsEnabled(false);
}

void TRunControl::cpuRunTimer() {
  // The timer is stopped while the slice runs and restarted afterwards, so ticks cannot pile up
  // behind a slow slice.
  cpuRun_->stop();
  const TSliceOutcome slice = runSlice(SliceSteps);
  runSteps_ += SliceSteps;
  if (handOver(slice)) return;
  // waitNs is rounded to the nearest millisecond with a floor of 1: 2.4 ms gives 2 and 0.3 ms
  // gives 1.
  if (slices_.paced()) cpuRun_->setInterval(uint32_t(std::max<uint64_t>(1, (slice.waitNs + 500'000) / 1'000'000)));
  cpuRun_->start();  // the next tick counts from the end of this slice
}

void TRunControl::setRealTime(bool on, double clockRate) {
  realTime_ = on;
  clockRate_ = clockRate;
  if (state() == TState::Running) {
    applyPacing();
    // Leaving real time restores the fixed run interval; in real time, the next slice sets the
    // interval itself.
    if (!realTime_) cpuRun_->setInterval(RunInterval);
  }
}

void TRunControl::applyPacing() {
  // Real-time pacing needs both realTime_ and nowNs_; without either, the slices run at full
  // speed.
  if (realTime_ && nowNs_)
    slices_.pace(clockRate_, nowNs_);
  else
    slices_.warp();
}

void TRunControl::runTo(const TRunTarget& target) {
  run();
  // The target is armed after run, because run's resume disarms.
  machine_.cpu().debug.arm(target);
}

void TRunControl::stepOver() {
  // With no target planned, stepping over falls back to a single step.
  if (const std::optional<TRunTarget> target = TZ180Debug::planStepOver(machine_.cpu()))
    runTo(*target);
  else
    singleStep();
}

void TRunControl::stepOut() { runTo(TZ180Debug::planStepOut(machine_.cpu())); }

void TRunControl::runToCursor(uint16_t pc) { runTo(TZ180Debug::planRunToCursor(pc)); }

void TRunControl::slowRun() {
  stopTimer();
  resume();
  handler_ = TState::SlowRunning;
  cpuRun_->setHandler([this] { cpuSlowRunTimer(); });
  applySpeed(TMachineSettings::read(settings_, TMachineSettings::SlowRunSpeed));
  cpuRun_->start();
  setCommandsEnabled(false);
}

void TRunControl::cpuSlowRunTimer() {
  // A slow run executes one instruction per tick and refreshes the views after each one.
  if (handOver(runSlice(1))) return;
  refreshViews();
}

void TRunControl::singleStep() {
  stopTimer();
  resume();
  if (handOver(runSlice(1))) return;
  refreshViews();
  setCommandsEnabled(true);
}

void TRunControl::stop() {
  stopTimer();
  refreshViews();
  setCommandsEnabled(true);
}

void TRunControl::reset() {
  try {
    // The processor and terminal are reset even when the ROM reload throws, so the views are
    // refreshed in both paths.
    machine_.reset();
  } catch (const TFileError& e) {
    // The ROM reload failed; the processor and terminal were reset anyway.
    refreshViews();
    if (onError) onError(e);
    return;
  }
  refreshViews();
}

void TRunControl::shutdown() {
  stopTimer();
  cpuRun_->setHandler(nullptr);
}

bool TRunControl::handOver(const TSliceOutcome& slice) {
  if (!slice.ended()) return false;
  // stop comes before the callbacks, so the views are refreshed and the commands enabled when
  // onError or onBreak runs. A slice that ended without an error is taken to carry a stop reason.
  stop();
  if (slice.error) {
    if (onError) onError(*slice.error);
  } else if (onBreak) {
    onBreak(*slice.stop);
  }
  return true;
}
