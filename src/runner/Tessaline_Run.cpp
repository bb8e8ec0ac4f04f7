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
// Exit codes: 0 stopped as asked, 3 --steps ran out while --until-halt was
// still waiting, 2 bad arguments or a file that cannot be used; with
// --exit-port, the value the program wrote there.
#include "Debug_Symbols.h"
#include "Hex_Text.h"
#include "Intel_Hex.h"
#include "Machine.h"
#include "Machine_Notice.h"
#include "Program_Loader.h"
#include "Run_Control.h"
#include "Runner_Debug.h"
#include "Runner_Options.h"
#include "Runner_Program.h"
#include "Runner_Session.h"
#include "System_Fdc.h"
#include "System_InOut.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"
#include "Z180_Disassembler.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifndef TESSALINE_VERSION
#define TESSALINE_VERSION "unknown"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 2;
constexpr int kExitStepsRanOut = 3;

struct TOptions {
  std::string rom, romSize, ramSize, load, fdd0, fdd1;
  std::vector<std::string> inputs;
  std::string inputFile;
  std::string stepsText;
  std::optional<uint64_t> steps;  // set when --steps was given
  bool untilHalt = false;
  bool realtime = false;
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

int fail(const std::string& message) {
  std::fprintf(stderr, "tessaline-run: %s\n", message.c_str());
  return kExitBadInput;
}

bool isRomSizeText(const std::string& t) { return t == "4KB" || t == "8KB" || t == "16KB" || t == "32KB"; }
bool isRamSizeText(const std::string& t) {
  return t == "64KB" || t == "128KB" || t == "256KB" || t == "512KB" || t == "1024KB";
}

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
int report(const TOptions& o, const std::vector<runner::TPeek>& peeks, TMachine& machine,
           const runner::TRunnerSession& session, const TSymbolTable& symbols, std::optional<uint16_t> exitPort) {
  const TZ180Cpu& cpu = machine.cpu();
  const TSymbolTable* names = symbols.empty() ? nullptr : &symbols;
  int exitCode = session.stepsRanOut() ? kExitStepsRanOut : kExitOk;
  std::optional<TStopReason> stop = session.stopReason();
  if (stop && runner::isExitWrite(*stop, exitPort)) {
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
      return fail("--save-state: " + std::string(e.what()));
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
    if (!file) return fail("--screen-file: " + o.screenFile + ": " + std::strerror(errno));
  }
  if (o.regs && !stop) std::printf("%s\n", registerLine(cpu).c_str());
  for (const runner::TPeek& p : peeks) {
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
  TOptions o;
  CLI::App app{
      "Runs the Tessaline Z180 board without a window. The machine is built from \"Quorvex.xml\" in "
      "the working directory (never written), then the options apply. Bytes the program sends to "
      "the console appear on standard output. Exit codes: 0 stopped as asked, 3 --steps ran out while "
      "--until-halt was waiting, 2 bad arguments or unusable files.",
      "tessaline-run"};
  app.option_defaults()->always_capture_default(false);
  app.add_option("--rom", o.rom, "Boot ROM image (raw bytes); loads it and switches the boot ROM on")
      ->type_name("FILE");
  app.add_option("--rom-size", o.romSize, "ROM size: 4KB, 8KB, 16KB or 32KB")->type_name("TEXT");
  app.add_option("--ram-size", o.ramSize, "RAM size: 64KB, 128KB, 256KB, 512KB or 1024KB")->type_name("TEXT");
  app.add_option("--load", o.load,
                 "Raw binary loaded into RAM at physical 0, or Intel HEX (.ihx, .hex) at its own addresses; switches "
                 "the boot ROM off")
      ->type_name("FILE");
  app.add_option("--fdd0", o.fdd0, "Disk image for drive 0")->type_name("IMG");
  app.add_option("--fdd1", o.fdd1, "Disk image for drive 1")->type_name("IMG");
  app.add_option("--input", o.inputs,
                 "Bytes fed to the console like pasted text (one at a time, each once the program took the previous), "
                 "with C escapes (\\r \\n \\e \\xNN ...)")
      ->type_name("TEXT");
  app.add_option("--input-file", o.inputFile, "File whose bytes are fed like --input")->type_name("FILE");
  // Taken as text and checked here: a number type would take "-1" as the
  // largest count and an empty text as 0.
  CLI::Option* stepsOption =
      app.add_option("--steps", o.stepsText, "Stop after N steps (without it, run until stopped)")->type_name("N");
  app.add_flag("--until-halt", o.untilHalt,
               "Stop once the processor is halted or asleep with interrupts disabled (after the console has "
               "shifted out its last character)");
  app.add_flag("--realtime", o.realtime, "Serve the timers on the wall clock instead of 2 ms per slice");
  app.add_flag("--screen", o.screen, "Print a header line and the 24 screen rows at the end");
  app.add_option("--screen-file", o.screenFile, "Write the 24 screen rows at the end into FILE")->type_name("FILE");
  app.add_flag("--regs", o.regs, "Print the core registers at the end");
  app.add_option("--peek", o.peeks, "Hex dump of physical memory at the end (hex address, length)")
      ->type_name("ADDR:LEN");
  app.add_flag("--stats", o.stats, "Print steps, clock cycles, time and speed to standard error");
  app.add_option("--break", o.breaks,
                 "Stop before the instruction at this logical address (hex or a symbol; repeatable)")
      ->type_name("ADDR");
  app.add_option("--symbols", o.symbolFiles,
                 "Symbol file (SDCC .map or .noi, NAME = VALUE lines; repeatable): names for addresses")
      ->type_name("FILE");
  app.add_option("--pc", o.pc, "Start at this logical address (hex or a symbol) instead of where reset left PC")
      ->type_name("ADDR");
  app.add_option("--exit-port", o.exitPort,
                 "A write to this 16-bit I/O port (hex) ends the run with the value written as exit status")
      ->type_name("PORT");
  app.add_option("--watch", o.watches,
                 "Stop after a write to physical memory in this range (hex address or a symbol, length)")
      ->type_name("ADDR[:LEN]");
  app.add_option("--watch-read", o.readWatches,
                 "Stop after an instruction or DMA read data from physical memory in this range (as --watch)")
      ->type_name("ADDR[:LEN]");
  app.add_option("--watch-port", o.portWatches, "Stop after a read or write of this 16-bit I/O port (hex)")
      ->type_name("PORT");
  app.add_flag("--history", o.history,
               "At a stop, also print the last instructions executed (64, or --history-length) with their registers");
  CLI::Option* historyLengthOption =
      app.add_option("--history-length", o.historyLengthText,
                     "How many instructions --history keeps, 64 to 100000 (implies --history)")
          ->type_name("N");
  app.add_option("--trace", o.traceFile,
                 "Write one line per executed instruction: physical PC, bytes, mnemonic, registers after it")
      ->type_name("FILE");
  CLI::Option* traceLimitOption =
      app.add_option("--trace-limit", o.traceLimitText, "Trace only the first N instructions")->type_name("N");
  app.add_option("--load-state", o.loadState,
                 "Machine snapshot to continue from, loaded after the machine options and before the input")
      ->type_name("FILE");
  app.add_option("--save-state", o.saveState, "Write a machine snapshot at the end of the run")->type_name("FILE");
  app.add_option("--new-image", o.newImage,
                 "Create a blank disk image, every byte 0xE5 (never over an existing file); without --steps or "
                 "--until-halt nothing runs")
      ->type_name("FILE");
  app.add_option("--geometry", o.geometry,
                 "Geometry of --new-image: sides (1,2), tracks (40,80), sectors (8,9,15,18), bytes (128,256,512)")
      ->type_name("S,T,N,B");
  app.set_version_flag("--version", std::string("tessaline-run ") + TESSALINE_VERSION);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return fail(e.what());
  }
  // A file option given an empty name is a mistake, not "no file".
  for (const char* name : {"--rom", "--load", "--fdd0", "--fdd1", "--input-file", "--trace", "--load-state",
                           "--save-state", "--new-image"}) {
    const CLI::Option* option = app.get_option(name);
    if (option->count() > 0 && option->as<std::string>().empty())
      return fail(std::string(name) + ": no file name given");
  }
  if (stepsOption->count() > 0) {
    o.steps = runner::parseCount(o.stepsText);
    if (!o.steps) return fail("--steps: not a count of steps (0 to 2^64-1): '" + o.stepsText + "'");
  }
  if (traceLimitOption->count() > 0) {
    o.traceLimitGiven = runner::parseCount(o.traceLimitText);
    if (!o.traceLimitGiven)
      return fail("--trace-limit: not a count of instructions (0 to 2^64-1): '" + o.traceLimitText + "'");
  }

  size_t historyLength = TZ180Debug::kHistorySize;
  if (historyLengthOption->count() > 0) {
    const std::optional<uint64_t> n = runner::parseCount(o.historyLengthText, TZ180Debug::kMaxHistoryLength);
    if (!n || *n < TZ180Debug::kMinHistoryLength)
      return fail("--history-length: not a length from 64 to 100000: '" + o.historyLengthText + "'");
    historyLength = size_t(*n);
    o.history = true;
  }

  if (!o.romSize.empty() && !isRomSizeText(o.romSize)) return fail("--rom-size: not a ROM size: " + o.romSize);
  if (!o.ramSize.empty() && !isRamSizeText(o.ramSize)) return fail("--ram-size: not a RAM size: " + o.ramSize);
  std::vector<runner::TPeek> peeks;
  for (const std::string& p : o.peeks) {
    std::optional<runner::TPeek> peek = runner::parsePeek(p);
    if (!peek) return fail("--peek: expected ADDR:LEN inside the 1 MB physical space: " + p);
    peeks.push_back(*peek);
  }
  // The machine's settings, read here once (never written).
  TSystemSettings settings;
  settings.setReadOnly(true);
  if (settings.loadError()) std::fprintf(stderr, "tessaline-run: %s (using defaults)\n", settings.loadError()->c_str());

  TSymbolTable symbols;
  {
    // As in the window (Debug_Symbols.h), read once for the whole run: the
    // --load program's own symbols, then --symbols, then the ROM's when the
    // run starts in the boot ROM, then those of the system disk in drive 0
    // (which the ROM may boot; its names that the ROM has too stay the ROM's).
    const std::string rom = !o.rom.empty() ? o.rom : settings.readString("Memory", "RomImageFile", "");
    const std::string disk = !o.fdd0.empty() ? o.fdd0 : settings.readString("Fdd0", "ImageFile", "");
    const bool romOn = !rom.empty() && o.load.empty();
    std::vector<std::string> warnings;
    std::string error;
    if (!runner::loadSymbols(symbols, TDebugSymbols::companionsOf(o.load), warnings, error)) warnings.push_back(error);
    if (!runner::loadSymbols(symbols, o.symbolFiles, warnings, error)) return fail("--symbols: " + error);
    for (const std::string& image : {romOn ? rom : std::string(), disk})
      if (!runner::loadSymbols(symbols, TDebugSymbols::companionsOf(image), warnings, error)) warnings.push_back(error);
    for (const std::string& w : warnings) std::fprintf(stderr, "tessaline-run: %s\n", w.c_str());
  }
  const TSymbolTable* names = symbols.empty() ? nullptr : &symbols;
  std::vector<uint16_t> breaks;
  for (const std::string& b : o.breaks) {
    const std::optional<uint16_t> pc = runner::parseAddress(b, symbols);
    if (!pc) return fail("--break: expected a hexadecimal logical address 0 to FFFF or a symbol: " + b);
    breaks.push_back(*pc);
  }
  std::optional<uint16_t> startPc, exitPort;
  if (!o.pc.empty() && !(startPc = runner::parseAddress(o.pc, symbols)))
    return fail("--pc: expected a hexadecimal logical address 0 to FFFF or a symbol: " + o.pc);
  if (!o.exitPort.empty() && !(exitPort = runner::parseWord(o.exitPort)))
    return fail("--exit-port: expected a hexadecimal port 0 to FFFF: " + o.exitPort);
  std::vector<uint16_t> portWatches;
  for (const std::string& p : o.portWatches) {
    const std::optional<uint16_t> port = runner::parseWord(p);
    if (!port) return fail("--watch-port: expected a hexadecimal port 0 to FFFF: " + p);
    portWatches.push_back(*port);
  }

  // A new disk image comes first, so the run can use it.
  if (!o.geometry.empty() && o.newImage.empty()) return fail("--geometry: only goes with --new-image");
  if (!o.newImage.empty()) {
    if (o.geometry.empty()) return fail("--new-image: needs --geometry SIDES,TRACKS,SECTORS,BYTES");
    const std::optional<runner::TGeometry> g = runner::parseGeometry(o.geometry);
    const TFloppyGeometry geometry{g ? g->sides : 0, g ? g->tracks : 0, g ? g->sectors : 0, g ? g->sectorBytes : 0};
    if (!geometry.offered())
      return fail(
          "--geometry: not a drive geometry (sides 1,2; tracks 40,80; sectors 8,9,15,18; bytes "
          "128,256,512): " +
          o.geometry);
    try {
      TSystemFdc::createBlankImage(o.newImage, geometry);
    } catch (const TFileError& e) {
      return fail("--new-image: " + std::string(e.what()));
    }
    if (!stepsOption->count() && !o.untilHalt) return kExitOk;
  }

  std::vector<uint8_t> typed;
  for (const std::string& text : o.inputs) {
    std::optional<std::vector<uint8_t>> bytes = runner::decodeEscapes(text);
    if (!bytes) return fail("--input: malformed escape in: " + text);
    typed.insert(typed.end(), bytes->begin(), bytes->end());
  }
  if (!o.inputFile.empty()) {
    std::string error;
    std::optional<std::vector<uint8_t>> bytes = runner::readInputFile(o.inputFile, runner::InputFileLimit, error);
    if (!bytes) return fail("--input-file: " + error);
    typed.insert(typed.end(), bytes->begin(), bytes->end());
  }

  // The machine, as at start-up.
  TVirtualClock clock;
  TMachine machine(clock);
  const std::vector<TFileError> configErrors = machine.configure(settings);
  if (!configErrors.empty()) return fail(configErrors.front().what());
  for (const std::string& w : machine.warnings()) std::fprintf(stderr, "tessaline-run: %s\n", w.c_str());
  for (const std::string& n : machine.notices()) std::fprintf(stderr, "tessaline-run: %s\n", n.c_str());

  // The options, on top.
  try {
    if (!o.romSize.empty()) machine.memory().setRomSize(o.romSize);
    if (!o.ramSize.empty()) machine.memory().setRamSize(o.ramSize);
    if (!o.rom.empty()) machine.bootRomAtReset = machine.memory().setRomImageFile(o.rom);
    if (!o.load.empty()) runner::loadProgramFile(machine, o.load);
  } catch (const TFileError& e) {
    return fail(e.what());
  } catch (const THexError& e) {
    return fail(e.what());
  }
  const std::string* images[2] = {&o.fdd0, &o.fdd1};
  for (int drive = 0; drive < 2; ++drive) {
    if (images[drive]->empty()) continue;
    if (!machine.fdc().setImageFile(drive, *images[drive]))
      return fail(*images[drive] + ": cannot open the disk image for reading and writing");
    // Used all the same, as one from the settings.
    const TFloppyDriveData& d = machine.fdc().drive(drive);
    if (auto w = notice::imageSize(drive, d.imageFile, d.imageSize, {d.sides, d.tracks, d.sectors, d.sectorBytes}))
      std::fprintf(stderr, "tessaline-run: %s\n", w->c_str());
  }
  if (!o.loadState.empty()) {
    try {
      const std::vector<TFileError> problems = machine.loadState(o.loadState);
      if (!problems.empty()) return fail("--load-state: " + std::string(problems.front().what()));
    } catch (const TFileError& e) {
      return fail("--load-state: " + std::string(e.what()));
    }
  }
  if (startPc) startAt(machine.cpu(), *startPc);
  // Typed input is fed like pasted text: a byte at a time, each once the
  // program has taken the previous one from RDR0.
  machine.terminal().pasteBytes(std::string_view(reinterpret_cast<const char*>(typed.data()), typed.size()));

  // Watches by name map through the MMU as it stands now.
  std::vector<TMemoryWatch> watches;
  for (const std::string& w : o.watches) {
    const std::optional<TMemoryWatch> watch = runner::parseMemoryWatch(w, symbols, machine.cpu());
    if (!watch) return fail("--watch: expected ADDR or ADDR:LEN inside the 1 MB physical space, or a symbol: " + w);
    watches.push_back(*watch);
  }
  std::vector<TMemoryWatch> readWatches;
  for (const std::string& w : o.readWatches) {
    const std::optional<TMemoryWatch> watch = runner::parseMemoryWatch(w, symbols, machine.cpu());
    if (!watch)
      return fail("--watch-read: expected ADDR or ADDR:LEN inside the 1 MB physical space, or a symbol: " + w);
    readWatches.push_back(*watch);
  }

  runner::TSessionPlan plan;
  plan.steps = o.steps;
  plan.untilHalt = o.untilHalt;
  plan.realtime = o.realtime;
  plan.breaks = breaks;
  plan.watches = watches;
  plan.readWatches = readWatches;
  plan.portWatches = portWatches;
  plan.exitPort = exitPort;
  plan.history = o.history;
  plan.historyLength = historyLength;
  plan.traceFile = o.traceFile;
  plan.traceLimit = o.traceLimitGiven;
  plan.names = names;
  runner::TRunnerSession session(machine, clock, std::move(plan));
  if (const std::optional<std::string> error = session.openTrace()) return fail(*error);
  if (const std::optional<std::string> error = session.run()) return fail(*error);
  return report(o, peeks, machine, session, symbols, exitPort);
}
