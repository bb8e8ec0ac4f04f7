// tessaline-run: runs the board without a window.
//
// The machine is built exactly as the program builds it at start-up, from
// "Quorvex.xml" in the working directory (defaults when it is absent; the
// runner never writes it), then the options are applied. The processor runs
// in slices of 35000 steps like the Run command; between slices the timers
// (floppy controller, terminal) are served on a virtual clock advancing 2 ms
// per slice, so the same inputs always give the same output byte for byte.
// Every byte the program sends to the terminal is copied to standard output.
//
// Debugging: --break, --watch, --watch-read and --watch-port stop the run
// with exit code 0 after printing the reason and the registers (and, with
// --history, the instructions that led there); --trace writes one line per
// executed instruction.
//
// Workbench options (Runner_Program.h): --symbols files name addresses in
// --break, --watch and --pc, in the trace, the history and the stop report,
// beside the symbol files that come by themselves with the ROM image, the
// disk in drive 0 and the --load program (Debug_Symbols.h);
// --load takes Intel HEX; --exit-port ends the run with the value written.
//
// Serial links and real time (Runner_Links.h): --asci0 and --asci1 put a
// channel on a file, a TCP port or a pseudo-terminal; --paced runs the
// processor at --clock-rate on the wall clock.
//
// main() reads the options (Runner_Config.h), runs the session
// (Runner_Session.h) and reports.
//
// Exit codes: 0 stopped as asked, 3 --steps ran out while --until-halt was
// still waiting, 2 bad arguments or a file that cannot be used; with
// --exit-port, the value the program wrote there.
#include "Hex_Text.h"
#include "Machine.h"
#include "Runner_Config.h"
#include "Runner_Debug.h"
#include "Runner_Program.h"
#include "Runner_Session.h"
#include "Serial_Links.h"
#include "System_InOut.h"
#include "System_Memory.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string registerLine(const TZ180Cpu& cpu) {
  std::string s;
  s += "AF=" + hex4(cpu.AF.w) + " BC=" + hex4(cpu.BC.w) + " DE=" + hex4(cpu.DE.w) + " HL=" + hex4(cpu.HL.w);
  s += " AF'=" + hex4(cpu.AF_.w) + " BC'=" + hex4(cpu.BC_.w) + " DE'=" + hex4(cpu.DE_.w) + " HL'=" + hex4(cpu.HL_.w);
  s += " IX=" + hex4(cpu.IX) + " IY=" + hex4(cpu.IY) + " SP=" + hex4(cpu.SP) + " PC=" + hex4(cpu.PC);
  s += " I=" + hex2(cpu.I) + " R=" + hex2(cpu.R);
  s += std::string(" IFF1=") + (cpu.IFF1 ? "1" : "0") + " IFF2=" + (cpu.IFF2 ? "1" : "0");
  return s;
}

// The end of a run: the stop and its history, the snapshot, the screen, the
// registers, the memory dumps and the figures, as the options ask.
int report(const runner::TRunnerConfig& config, TMachine& machine, const runner::TRunnerSession& session) {
  const runner::TRunnerOptions& o = config.options;
  const TSymbolTable& symbols = config.symbols;
  const TZ180Cpu& cpu = machine.cpu();
  const TSymbolTable* names = symbols.empty() ? nullptr : &symbols;
  int exitCode = session.stepsRanOut() ? runner::ExitStepsRanOut : runner::ExitOk;
  std::optional<TStopReason> stop = session.stopReason();
  if (stop && runner::isExitWrite(*stop, config.exitPort)) {
    exitCode = stop->value;
    stop.reset();
  }
  bool atLineStart = session.consoleAtLineStart();
  if (stop) {
    std::printf("%s%s\n%s\n", atLineStart ? "" : "\n", stop->describe(names).c_str(), registerLine(cpu).c_str());
    atLineStart = true;
    if (o.history)
      for (const THistoryEntry& e : cpu.debug.history())
        std::printf("%s\n", runner::historyLine(e, machine.memory(), names).c_str());
  }

  if (!o.saveState.empty()) {
    try {
      machine.saveState(o.saveState);
    } catch (const TFileError& e) {
      return runner::fail("--save-state: " + std::string(e.what()));
    }
  }

  const double seconds = session.seconds();
  const uint64_t clocks = session.clocks();
  const uint64_t executed = session.executed();

  if (o.screen)
    std::printf("%s%s\n%s", atLineStart ? "" : "\n", runner::ScreenHeader, machine.terminal().screenText().c_str());
  if (!o.screenFile.empty()) {
    std::ofstream file(o.screenFile, std::ios::binary);
    file << machine.terminal().screenText();
    file.close();
    if (!file) return runner::fail("--screen-file: " + o.screenFile + ": " + std::strerror(errno));
  }
  if (o.regs && !stop) std::printf("%s\n", registerLine(cpu).c_str());
  for (const runner::TPeek& p : config.peeks) {
    std::vector<uint8_t> bytes(p.length);
    for (uint32_t i = 0; i < p.length; ++i) bytes[i] = machine.memory().readByte(p.address + i);
    std::fputs(runner::hexDump(p.address, bytes).c_str(), stdout);
  }
  std::fflush(stdout);
  if (o.stats) {
    std::fprintf(stderr, "steps=%llu clocks=%llu seconds=%.3f steps/s=%.0f MHz=%.1f\n", (unsigned long long)executed,
                 (unsigned long long)clocks, seconds, seconds > 0 ? double(executed) / seconds : 0.0,
                 seconds > 0 ? double(clocks) / seconds / 1e6 : 0.0);
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  runner::TRunnerConfig config;
  if (const std::optional<int> done = runner::readCommandLine(argc, argv, config)) return *done;
  TVirtualClock clock;
  TMachine machine(clock);
  TSerialLinks links(machine.inOut());
  runner::TSessionPlan plan;
  if (const std::optional<int> failed = runner::setUpMachine(config, machine, links, plan)) return *failed;
  runner::TRunnerSession session(machine, clock, std::move(plan));
  if (const std::optional<std::string> error = session.openTrace()) return runner::fail(*error);
  if (const std::optional<std::string> error = session.run()) return runner::fail(*error);
  return report(config, machine, session);
}
