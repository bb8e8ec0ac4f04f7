// tessaline-run's options: read from the command line by CLI11 and checked
// (readCommandLine), then applied to the machine built as at start-up, with
// the serial links connected and the session's plan made (setUpMachine).
// Every error is reported as "tessaline-run: OPTION: what is wrong" on
// standard error and ends the runner with ExitBadInput.
#pragma once

#include "Runner_Options.h"
#include "Runner_Session.h"
#include "Symbol_Table.h"
#include "System_Settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TMachine;
class TSerialLinks;

namespace runner {

constexpr int ExitOk = 0;
constexpr int ExitBadInput = 2;
constexpr int ExitStepsRanOut = 3;

// Prints "tessaline-run: message" on standard error; returns ExitBadInput.
int fail(const std::string& message);

// The options as given.
struct TRunnerOptions {
  std::string rom, romSize, ramSize, load, fdd0, fdd1;
  std::vector<std::string> inputs;
  std::string inputFile;
  std::string stepsText;
  std::optional<uint64_t> steps;  // set when --steps was given
  bool untilHalt = false;
  bool realtime = false;
  // Serial links and real time (Runner_Links.h).
  std::string asci[2];
  bool paced = false;
  std::string clockRateText;
  bool screen = false;
  bool regs = false;
  std::vector<std::string> peeks;
  bool stats = false;
  std::string saveState, loadState, newImage, geometry;
  // Debugging.
  std::vector<std::string> breaks, watches, readWatches, portWatches;
  bool history = false;
  std::string historyLengthText;
  std::string traceFile;
  std::string traceLimitText;
  std::optional<uint64_t> traceLimitGiven;
  // Workbench.
  std::vector<std::string> symbolFiles;
  std::string pc, screenFile, exitPort;
};

// The options read and checked: what they name, parsed.
struct TRunnerConfig {
  TRunnerOptions options;
  std::unique_ptr<TSystemSettings> settings;  // "Quorvex.xml", read once (never written)
  std::vector<TPeek> peeks;
  TSymbolTable symbols;
  std::vector<uint16_t> breaks, portWatches;
  std::optional<uint16_t> startPc, exitPort;
  std::vector<uint8_t> typed;       // --input and --input-file, decoded
  std::optional<double> pacedRate;  // --paced at this clock rate
  size_t historyLength = TZ180Debug::kHistorySize;
};

// Reads the command line and checks every option that can be checked
// without the machine; --new-image creates its image here. Returns the exit
// code when the runner is done already (help, version, a bad option,
// --new-image without a run).
std::optional<int> readCommandLine(int argc, char** argv, TRunnerConfig& config);

// The machine as the program builds it at start-up from "Quorvex.xml" (never
// written), then the options on top, the serial links connected and the
// typed input queued; plan receives what the run needs (its names point into
// config). Returns the exit code of a failure.
std::optional<int> setUpMachine(const TRunnerConfig& config, TMachine& machine, TSerialLinks& links,
                                TSessionPlan& plan);

}  // namespace runner
