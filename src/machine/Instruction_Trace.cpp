/*
 * Writes one text line per executed instruction to a file, stepping the processor one instruction
 * at a time. open and close own the FILE handle and reset or report the write error. step decodes
 * and copies the bytes before each step, runs it, and formats the line afterwards, so the
 * registers shown are those the instruction left. A failed write is kept in error_, which makes
 * active() false until close returns and clears it.
 */
#include "Instruction_Trace.h"

#include "Hex_Text.h"
#include "Z180_CPU.h"
#include "Z180_Disassembler.h"

#include <cerrno>

namespace {

// text, filled with blanks to width (a longer text stays whole).
std::string padded(std::string text, size_t width) {
  // Example: "LD A,05H" padded to 18 gets 10 blanks, so the register column lines up.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string TInstructionTrace::registersText(const THistoryEntry& r) {
  return "AF=" + hex4(r.af) + " BC=" + hex4(r.bc) + " DE=" + hex4(r.de) + " HL=" + hex4(r.hl) + " IX=" + hex4(r.ix) +
         " IY=" + hex4(r.iy) + " SP=" + hex4(r.sp);
}

THistoryEntry TInstructionTrace::registersOf(const TZ180Cpu& cpu) {
  THistoryEntry r;
  r.pc = cpu.PC;
  r.physicalPc = cpu.translateAddress(cpu.PC);
  r.af = cpu.AF.w;
  r.bc = cpu.BC.w;
  r.de = cpu.DE.w;
  r.hl = cpu.HL.w;
  r.ix = cpu.IX;
  r.iy = cpu.IY;
  r.sp = cpu.SP;
  return r;
}

std::string TInstructionTrace::line(uint32_t physicalPc, const std::vector<uint8_t>& bytes, const std::string& text,
                                    const THistoryEntry& registers) {
  std::string hex;
  for (uint8_t b : bytes) hex += hex2(b) + " ";
  // Each byte takes three characters, so four bytes fill the 12 columns exactly and shorter
  // instructions are padded to the same width.
  return hex5(physicalPc) + "  " + padded(hex, 12) + " " + padded(text, 18) + " " + registersText(registers);
}

std::optional<TFileError> TInstructionTrace::open(const std::string& path) {
  close();
  // Cleared so the errno fromErrno reads comes from this fopen and not from an earlier call.
  errno = 0;
  file_.reset(std::fopen(path.c_str(), "w"));
  if (!file_) return TFileError::fromErrno(path, "cannot create the file");
  path_ = path;
  lines_ = 0;
  error_.reset();
  return std::nullopt;
}

std::optional<TFileError> TInstructionTrace::close() {
  if (!file_) return std::nullopt;
  // The first error wins: an earlier write failure is returned over a flush or close failure.
  std::optional<TFileError> error = error_;
  errno = 0;
  const bool flushed = std::fflush(file_.get()) == 0 && !std::ferror(file_.get());
  if (!flushed && !error) error = TFileError::fromErrno(path_, "cannot write the trace");
  errno = 0;
  // release hands the handle to fclose so the deleter cannot close it again. The file is closed
  // even when the flush failed.
  if (std::fclose(file_.release()) != 0 && !error) error = TFileError::fromErrno(path_, "cannot write the trace");
  error_.reset();
  return error;
}

uint32_t TInstructionTrace::step(TZ180Cpu& cpu, uint32_t n) {
  uint32_t done = 0;
  std::vector<uint8_t> bytes;
  // A stop already pending on entry runs no step at all.
  while (done < n && active() && !cpu.debug.pendingStop()) {
    // Sampled before the step, since halted, sleeping or DMA-held steps execute no instruction.
    // They count toward done but write no line.
    const bool idle = cpu.halted || cpu.sleeping || (cpu.dmaBurst && cpu.dmaHoldsProcessor());
    const uint16_t pc = cpu.PC;
    const uint32_t physicalPc = cpu.translateAddress(pc);
    const TZ180Instruction in = TZ180Disassembler::decodeAt(cpu, pc, names_);
    bytes.clear();  // as fetched, before the instruction can change them or the MMU
    for (unsigned i = 0; i < in.length; ++i) bytes.push_back(cpu.peekLogical(uint16_t(pc + i)));
    cpu.step(1);
    ++done;
    // A stop before the instruction (a breakpoint, the run target) left the
    // one step unrun.
    const std::optional<TStopReason>& stop = cpu.debug.pendingStop();
    if (idle || (stop && stop->stepsNotRun != 0)) continue;  // nothing executed
    const std::string text = line(physicalPc, bytes, in.text, registersOf(cpu)) + "\n";
    errno = 0;
    // On a failed write the step has already run and counts in done, but lines_ is not advanced.
    if (std::fputs(text.c_str(), file_.get()) == EOF) {
      error_ = TFileError::fromErrno(path_, "cannot write the trace");
      break;
    }
    ++lines_;
  }
  return done;
}
