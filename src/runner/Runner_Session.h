// One run of the board for tessaline-run, between the options and the final
// report: the debugging set-up, the program's console output copied to
// standard output, the run in slices (with the trace when asked) and what
// the report needs afterwards.
//
//   TRunnerSession session(machine, clock, plan);
//   if (auto error = session.openTrace()) ...   // fails the runner
//   if (auto error = session.run()) ...
//   session.stopReason(), session.executed() ...
#pragma once

#include "Instruction_Trace.h"
#include "Slice_Runner.h"
#include "Z180_Debug.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TMachine;
class TSerialLinks;
class TSymbolTable;
class TVirtualClock;
class TZ180Cpu;

namespace runner {

// What the options ask of the run.
struct TSessionPlan {
  std::optional<uint64_t> steps;  // stop after so many steps
  bool untilHalt = false;         // stop once the processor stays put for good
  bool realtime = false;          // serve the timers on the wall clock
  std::vector<uint16_t> breaks;
  std::vector<TMemoryWatch> watches;
  std::vector<TMemoryWatch> readWatches;
  std::vector<uint16_t> portWatches;
  std::optional<uint16_t> exitPort;  // a write there ends the run
  bool history = false;
  size_t historyLength = TZ180Debug::kHistorySize;
  std::string traceFile;  // empty: no trace
  std::optional<uint64_t> traceLimit;
  const TSymbolTable* names = nullptr;  // names for the trace's operands, or none
  TSerialLinks* links = nullptr;        // the serial links to serve, or none
  std::optional<double> pacedRate;      // real time at this clock rate (Hz)
};

class TRunnerSession {
 public:
  TRunnerSession(TMachine& machine, TVirtualClock& clock, TSessionPlan plan);
  ~TRunnerSession();
  TRunnerSession(const TRunnerSession&) = delete;
  TRunnerSession& operator=(const TRunnerSession&) = delete;

  // Creates the trace file when one is asked for; the error text otherwise.
  std::optional<std::string> openTrace();
  // Runs as planned; the error text when a device error or the trace ended it.
  std::optional<std::string> run();

  const std::optional<TStopReason>& stopReason() const { return stopReason_; }
  // --until-halt was still waiting when --steps ran out.
  bool stepsRanOut() const { return stepsRanOut_; }
  // The program's console output ended with a line feed (or nothing was sent).
  bool consoleAtLineStart() const { return consoleAtLineStart_; }
  uint64_t executed() const { return executed_; }
  uint64_t clocks() const;
  double seconds() const;  // wall time since the run began

 private:
  void flushOutput();
  void serveTimers();
  // Runs n steps (n <= one slice); false when a device error ended the run.
  bool runSteps(uint64_t n);
  // A serial channel still has a character to shift out (channel 0 to the
  // terminal or its link, channel 1 when it is linked).
  bool sending() const;
  // At the end: what the board sent goes to the links' endpoints as far as
  // they take it within timeoutMs; false when a link failed.
  bool drainLinks(int timeoutMs);

  TMachine& machine_;
  TZ180Cpu& cpu_;
  TVirtualClock& clock_;
  TSessionPlan plan_;
  TSliceRunner slices_;
  TInstructionTrace trace_;
  std::string output_;
  bool consoleAtLineStart_ = true;
  std::optional<TStopReason> stopReason_;
  std::optional<std::string> error_;
  bool stepsRanOut_ = false;
  uint64_t executed_ = 0;
  uint64_t clocksBefore_ = 0;
  std::chrono::steady_clock::time_point wallStart_, lastServe_;
};

}  // namespace runner
