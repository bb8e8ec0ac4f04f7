// The whole machine running a random program: the input is loaded into RAM
// at physical 0 (boot ROM off) and run in slices, with typed keys and the
// timers of the floppy controller and the terminal served in between.
//
// Invariants:
//   - every step returns (a hang is reported by libFuzzer's timeout);
//   - two machines built the same way and given the same input stay
//     byte-identical: registers, internal I/O registers, peripheral state,
//     RAM, the terminal's screen and key queue, the floppy controller.
#include "Machine.h"
#include "System_Fdc.h"
#include "System_InOut.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "machine invariant broken: %s\n", what);
  std::abort();
}

class TState {
 public:
  template <typename T>
  void add(const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
  }
  std::vector<uint8_t> bytes;
};

// Everything of the machine a program can observe or change, as bytes.
std::vector<uint8_t> stateOf(TMachine& m, bool withMemory) {
  TState s;
  const TZ180Cpu& c = m.cpu();
  for (const TRegisterPair& r : {c.AF, c.BC, c.DE, c.HL, c.AF_, c.BC_, c.DE_, c.HL_}) s.add(r.w);
  for (uint16_t v : {c.IX, c.IY, c.SP, c.PC}) s.add(v);
  for (uint8_t v : {c.I, c.R, c.interruptMode}) s.add(v);
  for (bool v : {c.IFF1, c.IFF2, c.haltRequest, c.halted, c.sleepRequest, c.sleeping, c.dmaBurst, c.prt0Request,
                 c.prt1Request, c.dma0Request, c.dma1Request, c.asci0Request, c.asci1Request})
    s.add(v);
  for (uint32_t v : {c.machineCycles, c.clockCycles, c.waitCycles, c.memoryWaitCycles, c.ioWaitCycles}) s.add(v);
  s.add(c.elapsedClocks);
  s.add(c.ioSnapshot().value);
  for (int ch = 0; ch < 2; ++ch) {
    s.add(c.asciClocksPerBit[ch]);
    s.add(c.asciClockCount[ch]);
    for (uint8_t v : {c.asciFrameBits[ch], c.asciTxBitCount[ch], c.asciRxBitCount[ch], c.asciTsr[ch], c.asciRsr[ch],
                      c.tmdrHighLatch[ch]})
      s.add(v);
    for (bool v : {c.asciTsrEmpty[ch], c.asciRsrFull[ch], c.tmdrLatched[ch]}) s.add(v);
  }
  s.add(c.prtPrescaler);
  s.add(c.coreSnapshot().physicalPC);

  const TSystemTerminal& t = m.terminal();
  s.add(t.getScreenChars());
  s.add(t.getScreenStyles());
  s.add(t.getScreenTextColors());
  s.add(t.getScreenBackColors());
  for (int32_t v :
       {t.getCursorRow(), t.getCursorCol(), int32_t(t.getParserState()), t.getParam1(), t.getParam2(), t.getRowParam()})
    s.add(v);
  for (uint32_t v : {t.getCurTextColor(), t.getCurBackColor(), t.getCurStyle()}) s.add(v);
  s.add(t.keyQueue.size());
  for (uint8_t b : t.keyQueue) s.add(b);

  const TSystemFdc& f = m.fdc();
  for (uint8_t v : {f.getStatus(), f.getSignals(), f.getData(), f.getDriveControl(), f.getTargetTrack(),
                    f.readTrackRegister(), f.readSectorRegister()})
    s.add(v);
  s.add(f.getByteCount());
  for (bool v : {f.getStepIn(), f.getMultiSector(), f.getReading(), f.getWriting(), f.getCommandClearsIntrq(),
                 f.getTransferOpen(), f.currentDrive().motorOn})
    s.add(v);

  TSystemMemory& mem = m.memory();
  s.add(mem.getBootRomEnabled());
  if (withMemory) {
    const size_t from = s.bytes.size();
    s.bytes.resize(from + mem.getRamSize());
    for (uint32_t a = 0; a < mem.getRamSize(); ++a) s.bytes[from + a] = mem.readByte(a);
  }
  return s.bytes;
}

struct TRig {
  TVirtualClock clock;
  std::unique_ptr<TMachine> machine;
};

// A machine as start-up builds it without a settings file, with the RAM and
// decoding the input asks for and the program at physical 0.
void build(TRig& rig, const char* ramSize, bool fullDecode, const std::vector<uint8_t>& program) {
  TSystemSettings settings("/nonexistent/Quorvex.xml");
  settings.setReadOnly(true);
  rig.machine = std::make_unique<TMachine>(rig.clock);
  check(rig.machine->configure(settings).empty(), "start-up without a settings file failed");
  TSystemMemory& memory = rig.machine->memory();
  memory.setRamSize(ramSize);
  memory.setFullAddressDecode(fullDecode);
  memory.enableBootRom(false);
  for (size_t i = 0; i < program.size(); ++i) memory.writeByte(uint32_t(i), program[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  static const char* const ramSizes[] = {"64KB", "128KB", "256KB", "512KB", "1024KB"};
  const char* ramSize = ramSizes[in.ConsumeIntegralInRange<int>(0, 4)];
  const bool fullDecode = in.ConsumeBool();
  const bool resetFirst = in.ConsumeBool();
  const std::vector<uint8_t> program = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4096));

  TRig a, b;
  build(a, ramSize, fullDecode, program);
  build(b, ramSize, fullDecode, program);
  if (resetFirst) {
    a.machine->reset();
    b.machine->reset();
  }

  uint64_t steps = 0;
  while (in.remaining_bytes() > 0 && steps < 20000) {
    const uint32_t slice = in.ConsumeIntegralInRange<uint32_t>(1, 5000);
    const std::vector<uint8_t> keys = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 4));
    const uint64_t ms = in.ConsumeIntegralInRange<uint64_t>(0, 50);
    for (TRig* rig : {&a, &b}) {
      rig->machine->terminal().keyQueue.insert(rig->machine->terminal().keyQueue.end(), keys.begin(), keys.end());
      rig->machine->cpu().step(slice);
      rig->clock.advance(ms);
    }
    steps += slice;
    check(stateOf(*a.machine, false) == stateOf(*b.machine, false), "two identical machines drifted apart");
  }
  check(stateOf(*a.machine, true) == stateOf(*b.machine, true), "two identical machines ended differently");
  return 0;
}
