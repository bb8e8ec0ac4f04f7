/*
 * Drives one headless run. The constructor installs breakpoints, watches, history and the trace on
 * the processor's debugger and taps the terminal's send path into a buffer. run() loops over
 * slices until a stop, a lasting halt, the step budget or an error. Between slices the slice
 * runner calls back to flush the buffered console output and advance the virtual clock, by
 * wall-clock milliseconds in realtime mode and by a fixed interval otherwise. After a halt, extra
 * steps let serial output finish, the links get up to two seconds to drain and the trace is
 * closed, so openTrace belongs before run().
 */
#include "Runner_Session.h"

#include "Machine.h"
#include "Runner_Debug.h"
#include "Serial_Links.h"
#include "System_InOut.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace runner {

namespace {

// The processor stays put for good: halted or asleep with interrupts off.
bool stoppedForGood(const TZ180Cpu& cpu) { return (cpu.halted || cpu.sleeping) && !cpu.IFF1; }

uint64_t wallNs() {
  return uint64_t(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

TRunnerSession::TRunnerSession(TMachine& machine, TVirtualClock& clock, TSessionPlan plan)
    : machine_(machine), cpu_(machine.cpu()), clock_(clock), plan_(std::move(plan)), slices_(machine, [this] {
        // The slice runner calls this back between slices, so console output reaches stdout and
        // the timers advance at each slice end.
        flushOutput();
        serveTimers();
      }) {
  machine_.inOut().setSendTap([this](uint8_t b) {
    output_.push_back(char(b));
    // The flag starts true, so a program that sends nothing also counts as ending at a line start.
    consoleAtLineStart_ = b == '\n';
  });
  for (uint16_t pc : plan_.breaks) cpu_.debug.setBreakpoint(pc, true);
  for (const TMemoryWatch& w : plan_.watches) cpu_.debug.addMemoryWatch(w);
  for (const TMemoryWatch& w : plan_.readWatches) cpu_.debug.addMemoryReadWatch(w);
  for (uint16_t port : plan_.portWatches) cpu_.debug.addPortWatch({port, port, true, true});
  if (plan_.exitPort) cpu_.debug.addPortWatch({*plan_.exitPort, *plan_.exitPort, false, true});
  cpu_.debug.setHistoryLength(plan_.historyLength);
  cpu_.debug.setHistoryEnabled(plan_.history);
  slices_.setLinks(plan_.links);
  trace_.setLimit(plan_.traceLimit);
  trace_.setNames(plan_.names);
  slices_.setTrace(&trace_);
}

// The tap captures this, so it is cleared before the session goes away.
TRunnerSession::~TRunnerSession() { machine_.inOut().setSendTap({}); }

std::optional<std::string> TRunnerSession::openTrace() {
  if (plan_.traceFile.empty()) return std::nullopt;
  if (const std::optional<TFileError> error = trace_.open(plan_.traceFile)) return error->what();
  return std::nullopt;
}

void TRunnerSession::flushOutput() {
  if (output_.empty()) return;
  std::fwrite(output_.data(), 1, output_.size(), stdout);
  std::fflush(stdout);
  output_.clear();
}

void TRunnerSession::serveTimers() {
  if (plan_.realtime) {
    const auto now = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastServe_).count();
    if (ms > 0) {
      // Only whole milliseconds go to the clock, and lastServe_ moves by exactly those, so the
      // remainder carries: 2.7 ms since the last serve advances 2 ms and leaves 0.7 ms for the
      // next.
      clock_.advance(uint64_t(ms));
      lastServe_ += std::chrono::milliseconds(ms);
    }
  } else {
    clock_.advance(TSliceRunner::RunInterval);
  }
}

bool TRunnerSession::runSteps(uint64_t n) {
  const TSliceOutcome slice = slices_.run(uint32_t(n));
  if (slice.error) {
    flushOutput();
    error_ = slice.error->what();
    return false;
  }
  executed_ += slice.stepsRun;
  if (slice.stop) stopReason_ = slice.stop;
  if (slice.waitNs != 0) std::this_thread::sleep_for(std::chrono::nanoseconds(slice.waitNs));
  return true;
}

bool TRunnerSession::sending() const {
  return cpu_.asciSending(0) || (plan_.links && plan_.links->linked(1) && cpu_.asciSending(1));
}

bool TRunnerSession::drainLinks(int timeoutMs) {
  if (!plan_.links) return true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (std::optional<TFileError> e = plan_.links->pump()) {
      error_ = e->what();
      return false;
    }
    // Running out of time is not a failure; only a pump error is.
    if (!plan_.links->sending() || std::chrono::steady_clock::now() >= end) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::optional<std::string> TRunnerSession::run() {
  wallStart_ = lastServe_ = std::chrono::steady_clock::now();
  clocksBefore_ = cpu_.elapsedClocks;
  if (plan_.pacedRate) slices_.pace(*plan_.pacedRate, wallNs);
  const std::optional<uint64_t>& steps = plan_.steps;
  // With --until-halt, run in small chunks so the stop comes promptly.
  const uint64_t chunk = plan_.untilHalt ? 1000 : TSliceRunner::SliceSteps;
  bool halted = false;
  for (;;) {
    if (stopReason_) break;
    if (plan_.untilHalt && stoppedForGood(cpu_)) {
      halted = true;
      break;
    }
    if (steps && executed_ >= *steps) break;
    // No call crosses a slice end or the step budget: with --steps 5000 and 4200 executed, n is at
    // most 800.
    uint64_t n = std::min<uint64_t>(chunk, slices_.stepsToSliceEnd());
    if (steps) n = std::min<uint64_t>(n, *steps - executed_);
    if (!runSteps(n)) return error_;
  }
  if (halted) {
    // Let the console shift out what the program handed it before halting.
    for (int i = 0; i < 10000 && sending() && !stopReason_; ++i) {
      // At most 10000 rounds of 100 steps, ending early when nothing is left to send, a stop
      // arrives or the budget is spent.
      uint64_t n = 100;
      if (steps) n = std::min<uint64_t>(n, *steps - executed_);
      if (n == 0) break;
      if (!runSteps(n)) return error_;
    }
  } else if (plan_.untilHalt && !stopReason_) {
    // Without a halt or a stop, the loop can only have ended on the step budget.
    stepsRanOut_ = true;
  }
  // Output is flushed before the links are drained, and the trace is closed last.
  flushOutput();
  if (!drainLinks(2000)) return error_;
  if (const std::optional<TFileError> error = trace_.close()) return error->what();
  return std::nullopt;
}

uint64_t TRunnerSession::clocks() const { return cpu_.elapsedClocks - clocksBefore_; }

double TRunnerSession::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
}

}  // namespace runner
