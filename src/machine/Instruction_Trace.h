// The trace: one line per instruction the processor executes, written to a
// file as it runs. tessaline-run's --trace and the debugger window's
// "Trace" write it, with the same lines:
//
//   00102  3E 05        LD A,05H           AF=0500 BC=0000 DE=0000 HL=0000 IX=0000 IY=0000 SP=F000
//
// physical PC, the instruction's bytes as fetched, the instruction (with
// symbols, by name), then the registers as its step left them. Idle steps
// (HALT, SLP, a DMA burst holding the processor) and a step a breakpoint
// held write nothing.
//
// Tracing runs the processor one step at a time (step(1)) so that each line
// is made between steps, never inside the step loop.
//
//   TInstructionTrace trace;
//   if (auto e = trace.open("boot.txt")) report(*e);
//   trace.step(cpu, 35000);            // or through TSliceRunner::setTrace
//   if (auto e = trace.close()) report(*e);
#pragma once

#include "File_Error.h"
#include "Z180_Debug.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TSymbolTable;
class TZ180Cpu;

class TInstructionTrace {
 public:
  // The registers of a line: "AF=0500 BC=0000 DE=0000 HL=0000 IX=0000 IY=0000 SP=F000".
  static std::string registersText(const THistoryEntry& registers);
  static THistoryEntry registersOf(const TZ180Cpu& cpu);
  // A whole line (without the line feed).
  static std::string line(uint32_t physicalPc, const std::vector<uint8_t>& bytes, const std::string& text,
                          const THistoryEntry& registers);

  // Creates (or empties) the file and starts tracing into it, counting the
  // lines from 0; a file open before is closed first. The error names the
  // path and says why.
  std::optional<TFileError> open(const std::string& path);
  // Stops tracing: writes out what is buffered and closes the file. The
  // error of a write that failed on the way, or of the close.
  std::optional<TFileError> close();
  bool isOpen() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  // Trace only so many lines (the runner's --trace-limit); none: no limit.
  void setLimit(std::optional<uint64_t> limit) { limit_ = limit; }
  // Open, no write failed, and below the limit.
  bool active() const { return file_ && !error_ && (!limit_ || lines_ < *limit_); }
  uint64_t lines() const { return lines_; }
  // The names for the instructions' operands, or none.
  void setNames(const TSymbolTable* names) { names_ = names; }

  // Steps the processor up to n times, one step at a time with a line for
  // each instruction executed, while active() and until a debugging stop is
  // pending. Returns the steps run.
  uint32_t step(TZ180Cpu& cpu, uint32_t n);
  // A write that failed (the trace is no longer active then).
  const std::optional<TFileError>& error() const { return error_; }

 private:
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
  std::string path_;
  std::optional<uint64_t> limit_;
  uint64_t lines_ = 0;
  const TSymbolTable* names_ = nullptr;
  std::optional<TFileError> error_;
};
