// The runner's serial links (--asci0, --asci1) and real-time pacing
// (--paced, --clock-rate), kept apart from main so that the slice loop only
// calls afterSlice.
//
// The links are pumped and the pacer consulted once per slice of 35000
// steps, where the runner also serves the timers: with file links and
// without --paced a run stays reproducible byte for byte.
#pragma once

#include "Run_Pacer.h"
#include "Serial_Link.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TSystemInOut;

namespace runner {

class TRunnerLinks {
 public:
  ~TRunnerLinks();

  // Opens the link of --asciN TEXT (Serial_Spec.h); false with error set
  // for a malformed text or an endpoint that cannot be opened. Announces
  // the endpoint (a pseudo-terminal's device path, a TCP port) on standard
  // error.
  bool open(int channel, const std::string& text, std::string& error);
  bool linked(int channel) const { return links_[channel & 1] != nullptr; }
  TSerialLink* link(int channel) { return links_[channel & 1].get(); }

  // Connects the open links to the channels; detach happens on destruction
  // or by detach().
  void attach(TSystemInOut& inOut);
  void detach();

  // --paced: Run follows the wall clock at clockRate from now on.
  void pace(double clockRate, uint64_t clocksNow);
  bool paced() const { return paced_; }

  // Once per slice: pumps the links, then with --paced waits until the
  // wall clock has caught up with clocksNow. Returns a link's failure.
  std::optional<TFileError> afterSlice(uint64_t clocksNow);

  // At the end of the run: writes what the board sent as far as the
  // endpoints take it within timeoutMs. Returns a link's failure.
  std::optional<TFileError> drain(int timeoutMs);

 private:
  std::array<std::unique_ptr<TSerialLink>, 2> links_;
  TSystemInOut* inOut_ = nullptr;
  bool paced_ = false;
  TRunPacer pacer_;
  std::chrono::steady_clock::time_point start_;
};

// "--clock-rate HZ": a decimal count of Hz from 1000 to 1000000000.
std::optional<double> parseClockRate(const std::string& text);

}  // namespace runner
