// TZ180Debug: what a firmware developer sets on the processor to stop it,
// and what it keeps for them while it runs.
//
//   Breakpoints       logical PC addresses; step stops before the instruction
//                     at such an address is fetched. A breakpoint may carry
//                     a condition (TBreakCondition), checked only when the
//                     breakpoint is reached; it stops only when that holds.
//                     Each breakpoint counts the times it stopped.
//   Memory watches    physical address ranges; any write by an instruction, an
//                     interrupt's push or the DMA controller stops step at the
//                     end of that step, right after the writing instruction.
//   Port watches      16-bit port ranges, on reads, writes or both, internal
//                     registers and board ports alike (both go through the
//                     processor's I/O path); they stop like memory watches.
//   Run target        a one-shot goal armed by step over, step out and run to
//                     cursor (see the plan* functions): stop before the
//                     instruction at an address once SP has come back up to
//                     a given value, or after a return that lifts SP above it.
//   History           while enabled, the last 64 instructions executed (PC,
//                     logical and physical), oldest first.
//
// The processor selects its step loop once per call of step: while nothing
// here is set (active() false) it runs the loop without any of these checks,
// so an unused debugger costs nothing.
//
// Typical use:
//   cpu.debug.setBreakpoint(0x0123, true);
//   cpu.step(35000);
//   if (std::optional<TStopReason> r = cpu.debug.takeStop()) show(*r);
#pragma once

#include "Break_Condition.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TZ180Cpu;

// Why step returned early.
struct TStopReason {
  enum class TKind : uint8_t {
    Breakpoint,   // before the instruction at pc
    MemoryWrite,  // after the instruction at pc wrote address (physical)
    PortRead,     // after the instruction at pc read port address
    PortWrite,    // after the instruction at pc wrote port address
    Arrived,      // the run target was reached (step over, step out, run to cursor)
  };
  TKind kind = TKind::Breakpoint;
  uint16_t pc = 0;           // logical address of the instruction
  uint32_t physicalPc = 0;   // its physical address
  uint32_t address = 0;      // physical memory address or 16-bit port of a watch
  uint8_t value = 0;         // byte written or read
  bool byDma = false;        // the access was a DMA transfer, not the instruction
  uint32_t stepsNotRun = 0;  // of the steps step was asked for, those it did not run

  // One line for people: "Breakpoint at 0123 (00123)", "Write 5A to 08000 by
  // the instruction at 0120 (00120)" ...
  std::string describe() const;
};

struct TMemoryWatch {
  uint32_t first = 0, last = 0;  // physical, inclusive
  bool operator==(const TMemoryWatch&) const = default;
};

struct TPortWatch {
  uint16_t first = 0, last = 0;  // 16-bit port numbers, inclusive
  bool onRead = false, onWrite = true;
  bool operator==(const TPortWatch&) const = default;
};

// A one-shot goal for the next run (see TZ180Debug::plan*).
// SP is compared as the stack grows: "above" means fewer bytes pushed, also
// across FFFFH to 0000H (a stack at the top of RAM starts with SP = 0000H),
// so a distance of less than 8000H counts, wrapped round 64 KB.
struct TRunTarget {
  enum class TKind : uint8_t {
    Address,      // stop before the instruction at pc once SP is not below minSp
    ReturnAbove,  // stop after a RET, RETI or RETN that leaves SP above minSp
  };
  TKind kind = TKind::Address;
  uint16_t pc = 0;
  uint16_t minSp = 0;
  bool anySp = false;  // Address: stop at pc whatever SP is (run to cursor)

  // sp lies at or above minSp on the stack, wrap-around included.
  bool notBelow(uint16_t sp) const { return uint16_t(sp - minSp) < 0x8000; }
};

struct THistoryEntry {
  uint16_t pc = 0;
  uint32_t physicalPc = 0;
  bool operator==(const THistoryEntry&) const = default;
};

class TZ180Debug {
 public:
  static constexpr size_t kHistorySize = 64;

  // ---- Breakpoints ----
  void setBreakpoint(uint16_t pc, bool on);
  bool hasBreakpoint(uint16_t pc) const { return breakpointMap_[pc]; }
  const std::vector<uint16_t>& breakpoints() const { return breakpoints_; }  // ascending
  void clearBreakpoints();
  // A condition for the breakpoint at pc (set or not yet set), or none to
  // make it stop always. Removing the breakpoint removes its condition.
  // cpu is the processor this debug state belongs to: the condition reads it.
  void setCondition(const TZ180Cpu& cpu, uint16_t pc, std::optional<TBreakCondition> condition);
  const TBreakCondition* condition(uint16_t pc) const;
  // How often the breakpoint at pc stopped the processor.
  uint64_t hits(uint16_t pc) const;
  void clearHits() { hits_.clear(); }

  // ---- Watches ----
  void addMemoryWatch(const TMemoryWatch& watch);
  void removeMemoryWatch(const TMemoryWatch& watch);
  const std::vector<TMemoryWatch>& memoryWatches() const { return memoryWatches_; }
  void addPortWatch(const TPortWatch& watch);
  void removePortWatch(const TPortWatch& watch);
  const std::vector<TPortWatch>& portWatches() const { return portWatches_; }

  // ---- Run target ----
  void arm(const TRunTarget& target) { target_ = target; }
  void disarm() { target_.reset(); }
  const std::optional<TRunTarget>& target() const { return target_; }

  // Where step over, step out and run to cursor stop, seen from the
  // processor's current state. Step over runs a CALL, CALL cc, RST, DJNZ or
  // repeating block instruction until the instruction after it (with SP back
  // where it was); for any other instruction it gives nothing: a single step
  // does. Step out runs until a return takes SP above its present value.
  static std::optional<TRunTarget> planStepOver(const TZ180Cpu& cpu);
  static TRunTarget planStepOut(const TZ180Cpu& cpu);
  static TRunTarget planRunToCursor(uint16_t pc) { return {TRunTarget::TKind::Address, pc, 0, true}; }

  // ---- History ----
  void setHistoryEnabled(bool on);
  bool historyEnabled() const { return historyEnabled_; }
  std::vector<THistoryEntry> history() const;  // oldest first, at most 64
  void clearHistory() { historyCount_ = 0; }

  // ---- Stopping ----
  // The reason of the last early return of step, handed over once.
  std::optional<TStopReason> takeStop();
  const std::optional<TStopReason>& pendingStop() const { return stop_; }
  // The next instruction executes even if a breakpoint (or the run target)
  // is set at pc: the front end calls this when the user resumes (Run, Slow
  // Run, Single Step, a run to a target) from where the processor stands.
  void resumeAt(uint16_t pc) { breakpointSkip_ = pc; }

  // Whether step must run its checking loop.
  bool active() const {
    return !breakpoints_.empty() || !memoryWatches_.empty() || !portWatches_.empty() || historyEnabled_ ||
           target_.has_value();
  }

 private:
  friend class TZ180Cpu;

  // ---- Called by the processor's checking loop only ----
  // Before an instruction: true when it must not execute (a breakpoint or
  // the run target); nothing of the step happens then.
  bool stopBefore(uint16_t pc, uint32_t physicalPc, uint16_t sp) {
    currentPc_ = pc;
    currentPhysicalPc_ = physicalPc;
    if (!breakpointMap_[pc] && !target_) {  // the usual case, inlined
      breakpointSkip_ = -1;
      return false;
    }
    return checkBefore(pc, sp);
  }
  bool checkBefore(uint16_t pc, uint16_t sp);
  // The instruction about to execute (or the idle step), for the reasons of
  // the watches and the history.
  void enter(uint16_t pc, uint32_t physicalPc) {
    currentPc_ = pc;
    currentPhysicalPc_ = physicalPc;
    if (historyEnabled_) {
      history_[historyCount_ % kHistorySize] = {pc, physicalPc};
      ++historyCount_;
    }
  }
  void enterIdle(uint16_t pc, uint32_t physicalPc) {
    currentPc_ = pc;
    currentPhysicalPc_ = physicalPc;
  }
  void onMemoryWrite(uint32_t physical, uint8_t value) {
    if (!memoryWatches_.empty()) noteMemoryWrite(physical, value);
  }
  void onPort(uint16_t port, uint8_t value, bool write) {
    if (!portWatches_.empty()) notePort(port, value, write);
  }
  void setInDma(bool on) { inDma_ = on; }
  bool watchesReturns() const { return target_ && target_->kind == TRunTarget::TKind::ReturnAbove; }
  // The length of RET, RET cc, RETI or RETN from its first two bytes; 0 for
  // any other instruction.
  static unsigned returnLength(uint8_t op, uint8_t next) {
    if (op == 0xC9 || (op & 0xC7) == 0xC0) return 1;
    return op == 0xED && (next == 0x45 || next == 0x4D) ? 2 : 0;
  }
  // After a return instruction that was taken: SP and where it went.
  void noteReturn(uint16_t sp, uint16_t pc, uint32_t physicalPc);
  bool stopping() const { return stop_.has_value(); }
  void setStepsNotRun(uint32_t steps) { stop_->stepsNotRun = steps; }

  void noteMemoryWrite(uint32_t physical, uint8_t value);
  void notePort(uint16_t port, uint8_t value, bool write);
  void stopWith(TStopReason::TKind kind, uint32_t address, uint8_t value);

  std::bitset<65536> breakpointMap_;
  std::vector<uint16_t> breakpoints_;
  std::map<uint16_t, TBreakCondition> conditions_;
  std::map<uint16_t, uint64_t> hits_;
  const TZ180Cpu* conditionCpu_ = nullptr;
  std::vector<TMemoryWatch> memoryWatches_;
  std::vector<TPortWatch> portWatches_;
  std::optional<TRunTarget> target_;
  std::optional<TStopReason> stop_;
  int32_t breakpointSkip_ = -1;  // a pc, or -1
  // The instruction being executed, for the watch reasons.
  uint16_t currentPc_ = 0;
  uint32_t currentPhysicalPc_ = 0;
  bool inDma_ = false;  // the accesses are DMA transfers
  bool historyEnabled_ = false;
  std::array<THistoryEntry, kHistorySize> history_{};
  uint64_t historyCount_ = 0;
};
