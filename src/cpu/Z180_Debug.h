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
//   Read watches      physical address ranges likewise, for the bytes an
//                     instruction reads as data (operands in memory, the
//                     stack, a block instruction's source, the interrupt
//                     vector table) or the DMA controller reads; fetching an
//                     instruction's own bytes is not a read (a breakpoint
//                     catches that).
//   Port watches      16-bit port ranges, on reads, writes or both, internal
//                     registers and board ports alike (both go through the
//                     processor's I/O path); they stop like memory watches.
//   Run target        a one-shot goal armed by step over, step out and run to
//                     cursor (see the plan* functions): stop before the
//                     instruction at an address once SP has come back up to
//                     a given value, or after a return that lifts SP above it.
//   History           while enabled, the last instructions executed (PC,
//                     logical and physical, and the registers as each left
//                     them), oldest first: 64 unless set otherwise, up to
//                     100 000. The storage is allocated when the length is
//                     set, never while the processor runs.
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

#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class TSymbolTable;
class TZ180Cpu;

// Why step returned early.
struct TStopReason {
  enum class TKind : uint8_t {
    Breakpoint,   // before the instruction at pc
    MemoryWrite,  // after the instruction at pc wrote address (physical)
    PortRead,     // after the instruction at pc read port address
    PortWrite,    // after the instruction at pc wrote port address
    Arrived,      // the run target was reached (step over, step out, run to cursor)
    MemoryRead,   // after the instruction at pc read address (physical)
  };
  TKind kind = TKind::Breakpoint;
  uint16_t pc = 0;           // logical address of the instruction
  uint32_t physicalPc = 0;   // its physical address
  uint32_t address = 0;      // physical memory address or 16-bit port of a watch
  uint8_t value = 0;         // byte written or read
  bool byDma = false;        // the access was a DMA transfer, not the instruction
  uint32_t stepsNotRun = 0;  // of the steps step was asked for, those it did not run
  // A memory watch hit by an instruction: the logical address it used
  // (DMA knows physical addresses only).
  std::optional<uint16_t> logicalAddress = std::nullopt;

  // One line for people: "Breakpoint at 0123 (00123)", "Write 5A to 08000 by
  // the instruction at 0120 (00120)", "Read 01 from 0F102 by ..." ...; with
  // symbols the instruction's address is named at the end ("... (00476)
  // puts+3") and a watched byte's logical address after it ("Read 01 from
  // 0F102 (ticks) by ...").
  std::string describe(const TSymbolTable* symbols = nullptr) const;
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

// One instruction of the history: where it was and the registers as it
// (with the rest of its step: a DMA turn, an interrupt's acceptance) left
// them, as a trace line shows them. (They are taken when the next
// instruction begins: after a HALT they include what the idle steps until
// then did, an interrupt's push.)
struct THistoryEntry {
  uint16_t pc = 0;
  uint32_t physicalPc = 0;
  uint16_t af = 0, bc = 0, de = 0, hl = 0, ix = 0, iy = 0, sp = 0;
  bool operator==(const THistoryEntry&) const = default;
};

class TZ180Debug {
 public:
  // The history's length: the default, and the range setHistoryLength keeps to.
  static constexpr size_t kHistorySize = 64;
  static constexpr size_t kMinHistoryLength = kHistorySize;
  static constexpr size_t kMaxHistoryLength = 100000;

  TZ180Debug();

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
  void addMemoryReadWatch(const TMemoryWatch& watch);
  void removeMemoryReadWatch(const TMemoryWatch& watch);
  const std::vector<TMemoryWatch>& memoryReadWatches() const { return memoryReadWatches_; }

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
  // How many instructions the history keeps. A length outside 64 to
  // 100 000 is clamped into it; the history is emptied and its storage
  // allocated here. Returns the length now in use.
  size_t setHistoryLength(size_t length);
  size_t historyLength() const { return history_.size(); }
  std::vector<THistoryEntry> history() const;  // oldest first, at most historyLength()
  void clearHistory();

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
    return !breakpoints_.empty() || !memoryWatches_.empty() || !memoryReadWatches_.empty() || !portWatches_.empty() ||
           historyEnabled_ || target_.has_value();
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
      historyLast_ = historyNext_;
      history_[historyLast_].pc = pc;
      history_[historyLast_].physicalPc = physicalPc;
      if (++historyNext_ == history_.size()) historyNext_ = 0;
      ++historyCount_;
      historyOpen_ = true;
    }
  }
  // While the history is on, when the next instruction begins and when step
  // returns: the registers into the entry enter made last, once.
  void leave(uint16_t af, uint16_t bc, uint16_t de, uint16_t hl, uint16_t ix, uint16_t iy, uint16_t sp) {
    if (!historyOpen_) return;
    historyOpen_ = false;
    THistoryEntry& e = history_[historyLast_];
    e.af = af;
    e.bc = bc;
    e.de = de;
    e.hl = hl;
    e.ix = ix;
    e.iy = iy;
    e.sp = sp;
  }
  void enterIdle(uint16_t pc, uint32_t physicalPc) {
    currentPc_ = pc;
    currentPhysicalPc_ = physicalPc;
  }
  // Memory accesses: an instruction's (logical address known; the caller
  // translates it only when watchesReads or watchesWrites says so) and the
  // DMA controller's (physical).
  bool watchesReads() const { return !memoryReadWatches_.empty(); }
  bool watchesWrites() const { return !memoryWatches_.empty(); }
  void noteMemoryRead(uint32_t physical, uint8_t value, std::optional<uint16_t> logical);
  void noteMemoryWrite(uint32_t physical, uint8_t value, std::optional<uint16_t> logical);
  void onMemoryWrite(uint32_t physical, uint8_t value) {
    if (watchesWrites()) noteMemoryWrite(physical, value, std::nullopt);
  }
  void onMemoryRead(uint32_t physical, uint8_t value) {
    if (watchesReads()) noteMemoryRead(physical, value, std::nullopt);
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

  void notePort(uint16_t port, uint8_t value, bool write);
  void stopWith(TStopReason::TKind kind, uint32_t address, uint8_t value,
                std::optional<uint16_t> logical = std::nullopt);

  std::bitset<65536> breakpointMap_;
  std::vector<uint16_t> breakpoints_;
  std::map<uint16_t, TBreakCondition> conditions_;
  std::map<uint16_t, uint64_t> hits_;
  const TZ180Cpu* conditionCpu_ = nullptr;
  std::vector<TMemoryWatch> memoryWatches_;
  std::vector<TMemoryWatch> memoryReadWatches_;
  std::vector<TPortWatch> portWatches_;
  std::optional<TRunTarget> target_;
  std::optional<TStopReason> stop_;
  int32_t breakpointSkip_ = -1;  // a pc, or -1
  // The instruction being executed, for the watch reasons.
  uint16_t currentPc_ = 0;
  uint32_t currentPhysicalPc_ = 0;
  bool inDma_ = false;  // the accesses are DMA transfers
  bool historyEnabled_ = false;
  std::vector<THistoryEntry> history_;  // a ring of historyLength() entries
  size_t historyNext_ = 0;              // where the next entry goes
  size_t historyLast_ = 0;              // the entry enter made last
  bool historyOpen_ = false;            // it waits for its registers
  uint64_t historyCount_ = 0;
};
