/*
 * Keeps the breakpoints, watches, run target, history ring and pending stop reason, and turns the
 * processor's checks into at most one stop reason per step. Breakpoints live both in a 65536-bit
 * map for the per-instruction test and in an ascending vector for listing, and setBreakpoint keeps
 * the two in step. Every check ends in stopWith, where the first reason wins and the run target is
 * dropped; takeStop then hands the reason over once.
 */
#include "Z180_Debug.h"

#include "Hex_Text.h"
#include "Symbol_Table.h"
#include "Z180_CPU.h"
#include "Z180_Disassembler.h"

#include <algorithm>

namespace {

// A linear search runs first, so adding a watch equal to one already listed leaves a single entry.
template <typename T>
void addOnce(std::vector<T>& list, const T& item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// Erases every equal entry; removing a watch that is not listed does nothing.
template <typename T>
void removeAll(std::vector<T>& list, const T& item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

std::string TStopReason::describe(const TSymbolTable* symbols) const {
  const std::string name = symbols ? symbols->describe(pc) : std::string();
  const std::string where = hex4(pc) + " (" + hex5(physicalPc) + ")" + (name.empty() ? "" : " " + name);
  const std::string by = (byDma ? "DMA during " : "the instruction at ") + where;
  std::string watched = hex5(address);
  if (symbols && logicalAddress)
    if (const std::string data = symbols->describe(*logicalAddress); !data.empty()) watched += " (" + data + ")";
  switch (kind) {
    case TKind::Breakpoint: return "Breakpoint at " + where;
    case TKind::MemoryWrite: return "Write " + hex2(value) + " to " + watched + " by " + by;
    case TKind::MemoryRead: return "Read " + hex2(value) + " from " + watched + " by " + by;
    case TKind::PortRead: return "Read " + hex2(value) + " from port " + hex4(uint16_t(address)) + " by " + by;
    case TKind::PortWrite: return "Write " + hex2(value) + " to port " + hex4(uint16_t(address)) + " by " + by;
    case TKind::Arrived: return "Arrived at " + where;
  }
  // Reached only for a kind outside the listed enumerators.
  return where;
}

TZ180Debug::TZ180Debug() { setHistoryLength(kHistorySize); }

void TZ180Debug::setBreakpoint(uint16_t pc, bool on) {
  // Returning when nothing changes keeps the vector free of duplicates and ensures that
  // lower_bound lands on pc itself when it is erased.
  if (breakpointMap_[pc] == on) return;
  breakpointMap_[pc] = on;
  const auto at = std::lower_bound(breakpoints_.begin(), breakpoints_.end(), pc);
  if (on) {
    breakpoints_.insert(at, pc);
  } else {
    breakpoints_.erase(at);
    conditions_.erase(pc);
    hits_.erase(pc);
  }
}

void TZ180Debug::clearBreakpoints() {
  breakpointMap_.reset();
  breakpoints_.clear();
  conditions_.clear();
  hits_.clear();
}

void TZ180Debug::setCondition(const TZ180Cpu& cpu, uint16_t pc, std::optional<TBreakCondition> condition) {
  // Remembered for checkBefore, which reads through it; conditions_ holds entries only after a
  // call here, so the pointer is set whenever a condition is checked.
  conditionCpu_ = &cpu;
  if (condition)
    conditions_.insert_or_assign(pc, std::move(*condition));
  else
    conditions_.erase(pc);
}

const TBreakCondition* TZ180Debug::condition(uint16_t pc) const {
  const auto it = conditions_.find(pc);
  return it == conditions_.end() ? nullptr : &it->second;
}

uint64_t TZ180Debug::hits(uint16_t pc) const {
  const auto it = hits_.find(pc);
  return it == hits_.end() ? 0 : it->second;
}

void TZ180Debug::addMemoryWatch(const TMemoryWatch& watch) { addOnce(memoryWatches_, watch); }
void TZ180Debug::removeMemoryWatch(const TMemoryWatch& watch) { removeAll(memoryWatches_, watch); }
void TZ180Debug::addPortWatch(const TPortWatch& watch) { addOnce(portWatches_, watch); }
void TZ180Debug::removePortWatch(const TPortWatch& watch) { removeAll(portWatches_, watch); }
void TZ180Debug::addMemoryReadWatch(const TMemoryWatch& watch) { addOnce(memoryReadWatches_, watch); }
void TZ180Debug::removeMemoryReadWatch(const TMemoryWatch& watch) { removeAll(memoryReadWatches_, watch); }

void TZ180Debug::setHistoryEnabled(bool on) {
  historyEnabled_ = on;
  if (!on) clearHistory();
}

size_t TZ180Debug::setHistoryLength(size_t length) {
  // The length is clamped first: 10 becomes 64 and 200 000 becomes 100 000. Storage is reallocated
  // only when the size changes, but the history is emptied either way.
  length = std::clamp(length, kMinHistoryLength, kMaxHistoryLength);
  if (length != history_.size()) {
    history_.assign(length, THistoryEntry{});
    history_.shrink_to_fit();
  }
  clearHistory();
  return length;
}

void TZ180Debug::clearHistory() {
  historyCount_ = 0;
  historyNext_ = 0;
  historyLast_ = 0;
  historyOpen_ = false;
}

std::vector<THistoryEntry> TZ180Debug::history() const {
  const size_t length = history_.size();
  // With length 64, 70 entries made and next 6, n = 64 and reading starts at (6 + 64 - 64) % 64 =
  // 6; with 3 entries made and next 3, it starts at 0.
  const size_t n = size_t(std::min<uint64_t>(historyCount_, length));
  std::vector<THistoryEntry> out;
  out.reserve(n);
  // The oldest kept entry is n places before the next free one.
  size_t at = (historyNext_ + length - n) % length;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(history_[at]);
    if (++at == length) at = 0;
  }
  return out;
}

std::optional<TStopReason> TZ180Debug::takeStop() {
  std::optional<TStopReason> r = stop_;
  stop_.reset();
  return r;
}

void TZ180Debug::stopWith(TStopReason::TKind kind, uint32_t address, uint8_t value, std::optional<uint16_t> logical) {
  if (stop_) return;  // the first reason of a step wins
  // stepsNotRun starts at 0; the processor fills it in later through setStepsNotRun.
  stop_ = TStopReason{kind, currentPc_, currentPhysicalPc_, address, value, inDma_, 0, logical};
  target_.reset();  // any stop ends step over, step out and run to cursor
}

bool TZ180Debug::checkBefore(uint16_t pc, uint16_t sp) {
  // The skip set by resumeAt is used up by this one instruction, whether it stops or not, and it
  // suppresses both the run target and the breakpoint here.
  const bool skip = breakpointSkip_ == int32_t(pc);
  breakpointSkip_ = -1;
  // The run target is tested before the breakpoint, so at a shared pc the reason is Arrived and no
  // hit is counted.
  if (target_ && target_->kind == TRunTarget::TKind::Address && target_->pc == pc &&
      (target_->anySp || target_->notBelow(sp)) && !skip) {
    stopWith(TStopReason::TKind::Arrived, 0, 0);
    return true;
  }
  if (breakpointMap_[pc] && !skip) {
    if (!conditions_.empty()) {
      const auto it = conditions_.find(pc);
      // A false condition lets the instruction run without counting a hit.
      if (it != conditions_.end() && !it->second.holds(*conditionCpu_)) return false;
    }
    ++hits_[pc];
    stopWith(TStopReason::TKind::Breakpoint, 0, 0);
    return true;
  }
  return false;
}

void TZ180Debug::noteMemoryWrite(uint32_t physical, uint8_t value, std::optional<uint16_t> logical) {
  // The first range that contains the address stops the step; overlapping ranges still give a
  // single reason.
  for (const TMemoryWatch& w : memoryWatches_)
    if (physical >= w.first && physical <= w.last)
      return stopWith(TStopReason::TKind::MemoryWrite, physical, value, logical);
}

void TZ180Debug::noteMemoryRead(uint32_t physical, uint8_t value, std::optional<uint16_t> logical) {
  for (const TMemoryWatch& w : memoryReadWatches_)
    if (physical >= w.first && physical <= w.last)
      return stopWith(TStopReason::TKind::MemoryRead, physical, value, logical);
}

void TZ180Debug::notePort(uint16_t port, uint8_t value, bool write) {
  for (const TPortWatch& w : portWatches_) {
    // Skips ranges that miss the port or are not set for this direction; a watch with neither
    // onRead nor onWrite never fires.
    if (port < w.first || port > w.last || !(write ? w.onWrite : w.onRead)) continue;
    return stopWith(write ? TStopReason::TKind::PortWrite : TStopReason::TKind::PortRead, port, value);
  }
}

void TZ180Debug::noteReturn(uint16_t sp, uint16_t pc, uint32_t physicalPc) {
  // An equal SP does not count: with minSp FFF0H, a return that leaves SP at FFF2H stops and one
  // that leaves FFF0H does not. watchesReturns is tested first, so target_ is present when it is
  // read.
  if (!watchesReturns() || sp == target_->minSp || !target_->notBelow(sp) || stop_) return;
  // The reason names where the return went, the next instruction to run.
  currentPc_ = pc;
  currentPhysicalPc_ = physicalPc;
  stopWith(TStopReason::TKind::Arrived, 0, 0);
}

std::optional<TRunTarget> TZ180Debug::planStepOver(const TZ180Cpu& cpu) {
  const TZ180Instruction in = TZ180Disassembler::decodeAt(cpu, cpu.PC);
  using TFlow = TZ180Instruction::TFlow;
  // Only calls, restarts, loops and repeating block instructions get a target.
  if (in.flow != TFlow::Call && in.flow != TFlow::Restart && in.flow != TFlow::Loop && in.flow != TFlow::Repeat)
    return std::nullopt;
  // A 3-byte CALL at 0100H targets 0103H with the current SP as minSp, so passing 0103H deeper in
  // the stack does not stop; the address wraps at FFFFH.
  return TRunTarget{TRunTarget::TKind::Address, uint16_t(cpu.PC + in.length), cpu.SP};
}

// Any taken return that leaves SP above its current value stops, including the return to the
// caller.
TRunTarget TZ180Debug::planStepOut(const TZ180Cpu& cpu) { return {TRunTarget::TKind::ReturnAbove, 0, cpu.SP}; }
