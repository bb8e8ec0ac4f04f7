// The whole board with its firmware, run the way tessaline-run runs it:
// slices of 35000 steps, the floppy and terminal timers served on a virtual
// clock that advances 2 ms a slice. Keys are typed into the terminal's queue;
// what the board sends to the console is collected, and runUntil() stops as
// soon as an expected text has arrived, so a test costs only the steps its
// session needs.
#pragma once

#include "Machine.h"
#include "Slice_Runner.h"
#include "System_InOut.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

class TBoardSession {
 public:
  // The boot ROM image and, optionally, the images in drives 0 and 1; the
  // rest as a missing "Quorvex.xml" gives (8 KB ROM, 64 KB RAM,
  // 2 x 80 x 9 x 512 drives).
  explicit TBoardSession(const std::string& rom, const std::string& disk0 = "", const std::string& disk1 = "")
      : settings_("/nonexistent/Quorvex.xml"), machine_(clock_) {
    settings_.setReadOnly(true);
    settings_.writeString("Memory", "RomImageFile", rom);
    if (!disk0.empty()) settings_.writeString("Fdd0", "ImageFile", disk0);
    if (!disk1.empty()) settings_.writeString("Fdd1", "ImageFile", disk1);
    const auto errors = machine_.configure(settings_);
    if (!errors.empty()) throw std::runtime_error(errors.front().what());
    machine_.inOut().setSendTap([this](uint8_t b) { sent_.push_back(char(b)); });
  }

  void type(const std::string& keys) {
    for (char c : keys) machine_.terminal().keyQueue.push_back(uint8_t(c));
  }

  // Runs until the console output after the mark contains text; the mark
  // then moves past it. False when maxSlices slices did not bring it.
  bool runUntil(const std::string& text, int maxSlices = 3000) {
    for (int i = 0;; ++i) {
      const size_t at = sent_.find(text, mark_);
      if (at != std::string::npos) {
        mark_ = at + text.size();
        return true;
      }
      if (i == maxSlices) return false;
      slice();
    }
  }

  // Types a command line and runs until the next prompt; returns the
  // console text in between (escape sequences and carriage returns removed).
  std::string command(const std::string& line, int maxSlices = 3000) {
    const size_t from = mark_;
    type(line + "\r");
    if (!runUntil(prompt, maxSlices)) return "(no prompt after " + line + ")";
    return plain(sent_.substr(from, mark_ - std::string(prompt).size() - from));
  }

  // The monitor's prompt as sent.
  static constexpr const char* prompt = "\x1b[34m>\x1b[0m ";

  void slice() {
    slices_.run(TSliceRunner::SliceSteps);
    if (afterSlice) afterSlice();
  }
  // Runs after every slice (a test that waits on a host program there).
  std::function<void()> afterSlice;

  // Everything sent so far, escape sequences included.
  const std::string& sent() const { return sent_; }

  // A screen row, trailing spaces removed.
  std::string row(int r) {
    const auto& chars = machine_.terminal().getScreenChars();
    std::string line(chars.begin() + TSystemTerminal::cellIndex(r, 1),
                     chars.begin() + TSystemTerminal::cellIndex(r, 1) + TSystemTerminal::Cols);
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
  }

  // Console bytes as text: escape sequences (ESC [ ... letter, ESC Y row
  // column, ESC letter) and carriage returns dropped.
  static std::string plain(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '\x1b' && i + 1 < raw.size()) {
        if (raw[i + 1] == '[') {
          i += 2;
          while (i < raw.size() && !((raw[i] >= 'A' && raw[i] <= 'Z') || (raw[i] >= 'a' && raw[i] <= 'z'))) ++i;
        } else if (raw[i + 1] == 'Y') {
          i += 3;
        } else {
          ++i;
        }
        continue;
      }
      if (c != '\r') out.push_back(c);
    }
    return out;
  }

  TMachine& machine() { return machine_; }

 private:
  TVirtualClock clock_;
  TSystemSettings settings_;
  TMachine machine_;
  TSliceRunner slices_{machine_, TSliceRunner::advancing(clock_)};
  std::string sent_;
  size_t mark_ = 0;
};
