/*
 * Turns tessaline-run's command line into a checked TRunnerConfig, and then into a configured
 * machine and a session plan. readCommandLine parses with CLI11 and checks every option that needs
 * no machine. It also loads symbol files, resolves breakpoints and ports, creates a --new-image
 * and decodes the typed input. setUpMachine needs the config that readCommandLine filled
 * (settings, symbols and parsed values), so it must be called after it. setUpMachine builds the
 * machine from the settings, lays the options over it, loads a snapshot, sets PC, queues input,
 * resolves watches, connects links and copies the results into the plan. Both return an exit code
 * when the runner must end, or nullopt to go on.
 */
#include "Runner_Config.h"

#include "Debug_Symbols.h"
#include "Intel_Hex.h"
#include "Machine.h"
#include "Machine_Notice.h"
#include "Program_Loader.h"
#include "Run_Pacer.h"
#include "Runner_Debug.h"
#include "Runner_Links.h"
#include "Runner_Program.h"
#include "Serial_Links.h"
#include "System_Fdc.h"
#include "System_InOut.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Z180_CPU.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string_view>

#ifndef TESSALINE_VERSION
// Shown by --version when the build defines no TESSALINE_VERSION.
#define TESSALINE_VERSION "unknown"
#endif

namespace runner {

namespace {

// Only these exact texts pass, case included; a rejected size is caught here, before setUpMachine
// hands the same text to the memory.
bool isRomSizeText(const std::string& t) { return t == "4KB" || t == "8KB" || t == "16KB" || t == "32KB"; }
bool isRamSizeText(const std::string& t) {
  return t == "64KB" || t == "128KB" || t == "256KB" || t == "512KB" || t == "1024KB";
}

}  // namespace

// Every check in this file that fails returns through here, so each one ends the runner with exit
// code 2.
int fail(const std::string& message) {
  std::fprintf(stderr, "tessaline-run: %s\n", message.c_str());
  return ExitBadInput;
}

// Parses into config.options first, then derives the rest of config from them. Symbol files are
// loaded before --break and --pc are parsed, so those two may name symbols. A nullopt return means
// the run goes on; any value is the exit code.
std::optional<int> readCommandLine(int argc, char** argv, TRunnerConfig& config) {
  TRunnerOptions& o = config.options;
  CLI::App app{
      "Runs the Tessaline Z180 board without a window. The machine is built from \"Quorvex.xml\" in "
      "the working directory (never written), then the options apply. Bytes the program sends to "
      "the console appear on standard output. Exit codes: 0 stopped as asked, 3 --steps ran out while "
      "--until-halt was waiting, 2 bad arguments or unusable files.",
      "tessaline-run"};
  // Keeps CLI11 from taking the members' starting values (empty texts, false flags) as defaults to
  // show in the help text.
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
  app.add_option("--asci0", o.asci[0],
                 "Serial channel 0 on a host link instead of the console: file:IN[,OUT], tcp:PORT[,telnet] "
                 "(127.0.0.1 only) or pty")
      ->type_name("LINK");
  app.add_option("--asci1", o.asci[1], "Serial channel 1 on a host link: file:IN[,OUT], tcp:PORT[,telnet] or pty")
      ->type_name("LINK");
  app.add_flag("--paced", o.paced,
               "Run in real time: emulated clock cycles follow the wall clock at --clock-rate (implies --realtime)");
  CLI::Option* clockRateOption =
      app.add_option("--clock-rate", o.clockRateText, "Clock rate for --paced in Hz (default 18432000)")
          ->type_name("HZ");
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

  // In CLI11, help and version requests are thrown as ParseError subclasses, so they must be
  // caught before the general ParseError. app.exit prints their text and returns CLI11's code for
  // them; any other parse error ends with ExitBadInput.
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
    // Every name in the list was registered above, so get_option finds it. count() tells a given
    // option from an absent one, so only an explicit empty value such as --rom= fails.
    const CLI::Option* option = app.get_option(name);
    if (option->count() > 0 && option->as<std::string>().empty())
      return fail(std::string(name) + ": no file name given");
  }
  // Checked only when given; otherwise o.steps stays empty and the run goes on until stopped. A
  // text like "-1" fails because '-' is not a digit.
  if (stepsOption->count() > 0) {
    o.steps = parseCount(o.stepsText);
    if (!o.steps) return fail("--steps: not a count of steps (0 to 2^64-1): '" + o.stepsText + "'");
  }
  if (traceLimitOption->count() > 0) {
    o.traceLimitGiven = parseCount(o.traceLimitText);
    if (!o.traceLimitGiven)
      return fail("--trace-limit: not a count of instructions (0 to 2^64-1): '" + o.traceLimitText + "'");
  }
  if (historyLengthOption->count() > 0) {
    // The maximum is passed to parseCount so an overlong number fails there, and the minimum is
    // checked after it: "63" and "100001" both fail. Giving a length also turns --history on.
    const std::optional<uint64_t> n = parseCount(o.historyLengthText, TZ180Debug::kMaxHistoryLength);
    if (!n || *n < TZ180Debug::kMinHistoryLength)
      return fail("--history-length: not a length from 64 to 100000: '" + o.historyLengthText + "'");
    config.historyLength = size_t(*n);
    o.history = true;
  }
  if (clockRateOption->count() > 0) {
    // The rate is parsed before the --paced check, so a malformed rate is reported even when
    // --paced is missing.
    config.pacedRate = parseClockRate(o.clockRateText);
    if (!config.pacedRate)
      return fail("--clock-rate: not a clock rate in Hz (1000 to 1000000000): '" + o.clockRateText + "'");
    if (!o.paced) return fail("--clock-rate: only goes with --paced");
  }
  // --paced implies --realtime and, without --clock-rate, uses TRunPacer::DefaultClockRate.
  if (o.paced) {
    o.realtime = true;
    if (!config.pacedRate) config.pacedRate = TRunPacer::DefaultClockRate;
  }

  // An empty text means the option was not given, and setUpMachine then leaves the size from the
  // settings.
  if (!o.romSize.empty() && !isRomSizeText(o.romSize)) return fail("--rom-size: not a ROM size: " + o.romSize);
  if (!o.ramSize.empty() && !isRamSizeText(o.ramSize)) return fail("--ram-size: not a RAM size: " + o.ramSize);
  // Each --peek is checked here (hex address; decimal or 0x length; inside 1 MB) and kept in
  // command-line order.
  for (const std::string& p : o.peeks) {
    std::optional<TPeek> peek = parsePeek(p);
    if (!peek) return fail("--peek: expected ADDR:LEN inside the 1 MB physical space: " + p);
    config.peeks.push_back(*peek);
  }
  // The machine's settings, read here once (never written).
  config.settings = std::make_unique<TSystemSettings>();
  TSystemSettings& settings = *config.settings;
  // Read-only keeps the runner from writing the file. A load error is only a warning, and the run
  // goes on with default settings.
  settings.setReadOnly(true);
  if (settings.loadError()) std::fprintf(stderr, "tessaline-run: %s (using defaults)\n", settings.loadError()->c_str());

  {
    // As in the window (Debug_Symbols.h), read once for the whole run: the
    // --load program's own symbols, then --symbols, then the ROM's when the
    // run starts in the boot ROM, then those of the system disk in drive 0
    // (which the ROM may boot; its names that the ROM has too stay the ROM's).
    const std::string rom = !o.rom.empty() ? o.rom : settings.readString("Memory", "RomImageFile", "");
    const std::string disk = !o.fdd0.empty() ? o.fdd0 : settings.readString("Fdd0", "ImageFile", "");
    // A --load program switches the boot ROM off, so the ROM's companion symbols are read only
    // when nothing is loaded.
    const bool romOn = !rom.empty() && o.load.empty();
    std::vector<std::string> warnings;
    std::string error;
    // The companion files of the program, ROM and disk may be missing or broken without ending the
    // run, so their errors become warnings.
    if (!loadSymbols(config.symbols, TDebugSymbols::companionsOf(o.load), warnings, error)) warnings.push_back(error);
    // A file named with --symbols that fails to load ends the run.
    if (!loadSymbols(config.symbols, o.symbolFiles, warnings, error)) return fail("--symbols: " + error);
    for (const std::string& image : {romOn ? rom : std::string(), disk})
      if (!loadSymbols(config.symbols, TDebugSymbols::companionsOf(image), warnings, error)) warnings.push_back(error);
    // Warnings are printed only after all symbol sources were read.
    for (const std::string& w : warnings) std::fprintf(stderr, "tessaline-run: %s\n", w.c_str());
  }
  // Each --break is resolved against the symbols just loaded and kept as given, duplicates
  // included.
  for (const std::string& b : o.breaks) {
    const std::optional<uint16_t> pc = parseAddress(b, config.symbols);
    if (!pc) return fail("--break: expected a hexadecimal logical address 0 to FFFF or a symbol: " + b);
    config.breaks.push_back(*pc);
  }
  // The assignment inside the condition stores the parsed PC; a failed parse leaves startPc empty
  // and returns the error.
  if (!o.pc.empty() && !(config.startPc = parseAddress(o.pc, config.symbols)))
    return fail("--pc: expected a hexadecimal logical address 0 to FFFF or a symbol: " + o.pc);
  if (!o.exitPort.empty() && !(config.exitPort = parseWord(o.exitPort)))
    return fail("--exit-port: expected a hexadecimal port 0 to FFFF: " + o.exitPort);
  // Each --watch-port is parsed the same way as --exit-port.
  for (const std::string& p : o.portWatches) {
    const std::optional<uint16_t> port = parseWord(p);
    if (!port) return fail("--watch-port: expected a hexadecimal port 0 to FFFF: " + p);
    config.portWatches.push_back(*port);
  }

  // A new disk image comes first, so the run can use it.
  if (!o.geometry.empty() && o.newImage.empty()) return fail("--geometry: only goes with --new-image");
  if (!o.newImage.empty()) {
    if (o.geometry.empty()) return fail("--new-image: needs --geometry SIDES,TRACKS,SECTORS,BYTES");
    const std::optional<TGeometry> g = parseGeometry(o.geometry);
    // A malformed text becomes a geometry of zeros, so it goes through the same offered() check
    // and the same message as a well-formed but unsupported geometry.
    const TFloppyGeometry geometry{g ? g->sides : 0, g ? g->tracks : 0, g ? g->sectors : 0, g ? g->sectorBytes : 0};
    if (!geometry.offered())
      return fail(
          "--geometry: not a drive geometry (sides 1,2; tracks 40,80; sectors 8,9,15,18; bytes "
          "128,256,512): " +
          o.geometry);
    try {
      // createBlankImage reports its failures, such as an existing file, as TFileError, which
      // becomes a --new-image error.
      TSystemFdc::createBlankImage(o.newImage, geometry);
    } catch (const TFileError& e) {
      return fail("--new-image: " + std::string(e.what()));
    }
    // With neither --steps nor --until-halt, creating the image is the whole job: the runner ends
    // with ExitOk before any input is decoded or any machine is built.
    if (!stepsOption->count() && !o.untilHalt) return ExitOk;
  }

  // All --input texts are decoded in command-line order and joined; the --input-file bytes always
  // come after them, wherever that option stands on the command line.
  for (const std::string& text : o.inputs) {
    std::optional<std::vector<uint8_t>> bytes = decodeEscapes(text);
    if (!bytes) return fail("--input: malformed escape in: " + text);
    config.typed.insert(config.typed.end(), bytes->begin(), bytes->end());
  }
  if (!o.inputFile.empty()) {
    std::string error;
    // InputFileLimit caps the file; a longer one is an error rather than being cut short.
    std::optional<std::vector<uint8_t>> bytes = readInputFile(o.inputFile, InputFileLimit, error);
    if (!bytes) return fail("--input-file: " + error);
    config.typed.insert(config.typed.end(), bytes->begin(), bytes->end());
  }
  return std::nullopt;
}

// Steps in order: settings, size and file options, disks, snapshot, start PC, typed input,
// watches, links, then the plan. The first failure returns ExitBadInput through fail, leaving the
// machine partly set up.
std::optional<int> setUpMachine(const TRunnerConfig& config, TMachine& machine, TSerialLinks& links,
                                TSessionPlan& plan) {
  const TRunnerOptions& o = config.options;
  // The machine, as at start-up.
  const std::vector<TFileError> configErrors = machine.configure(*config.settings);
  // Only the first configuration error is reported, and it ends the run; warnings and notices are
  // printed and the run goes on.
  if (!configErrors.empty()) return fail(configErrors.front().what());
  for (const std::string& w : machine.warnings()) std::fprintf(stderr, "tessaline-run: %s\n", w.c_str());
  for (const std::string& n : machine.notices()) std::fprintf(stderr, "tessaline-run: %s\n", n.c_str());

  // The options, on top.
  try {
    // The sizes are set before the ROM image and the program, so those load into memory that
    // already has the requested sizes.
    if (!o.romSize.empty()) machine.memory().setRomSize(o.romSize);
    if (!o.ramSize.empty()) machine.memory().setRamSize(o.ramSize);
    // setRomImageFile's result decides whether the boot ROM is switched on at reset.
    if (!o.rom.empty()) machine.bootRomAtReset = machine.memory().setRomImageFile(o.rom);
    if (!o.load.empty()) loadProgramFile(machine, o.load);
  } catch (const TFileError& e) {
    return fail(e.what());
  } catch (const THexError& e) {
    return fail(e.what());
  }
  // A drive with no option keeps the image it got from the settings.
  const std::string* images[2] = {&o.fdd0, &o.fdd1};
  for (int drive = 0; drive < 2; ++drive) {
    if (images[drive]->empty()) continue;
    if (!machine.fdc().setImageFile(drive, *images[drive]))
      return fail(*images[drive] + ": cannot open the disk image for reading and writing");
    // Used all the same, as one from the settings.
    const TFloppyDriveData& d = machine.fdc().drive(drive);
    // A notice about the image's size compared with the drive's geometry is printed, and the image
    // stays in use.
    if (auto w = notice::imageSize(drive, d.imageFile, d.imageSize, {d.sides, d.tracks, d.sectors, d.sectorBytes}))
      std::fprintf(stderr, "tessaline-run: %s\n", w->c_str());
  }
  // The snapshot is loaded after the options and disks but before --pc, so a given --pc replaces
  // the snapshot's PC. The first problem reported by loadState ends the run.
  if (!o.loadState.empty()) {
    try {
      const std::vector<TFileError> problems = machine.loadState(o.loadState);
      if (!problems.empty()) return fail("--load-state: " + std::string(problems.front().what()));
    } catch (const TFileError& e) {
      return fail("--load-state: " + std::string(e.what()));
    }
  }
  if (config.startPc) startAt(machine.cpu(), *config.startPc);
  // Typed input is fed like pasted text: a byte at a time, each once the
  // program has taken the previous one from RDR0.
  machine.terminal().pasteBytes(
      std::string_view(reinterpret_cast<const char*>(config.typed.data()), config.typed.size()));

  // Watches by name map through the MMU as it stands now.
  std::vector<TMemoryWatch> watches;
  // Resolved only after the snapshot and --pc, so symbols map through the MMU state those left
  // behind.
  for (const std::string& w : o.watches) {
    const std::optional<TMemoryWatch> watch = parseMemoryWatch(w, config.symbols, machine.cpu());
    if (!watch) return fail("--watch: expected ADDR or ADDR:LEN inside the 1 MB physical space, or a symbol: " + w);
    watches.push_back(*watch);
  }
  std::vector<TMemoryWatch> readWatches;
  for (const std::string& w : o.readWatches) {
    const std::optional<TMemoryWatch> watch = parseMemoryWatch(w, config.symbols, machine.cpu());
    if (!watch)
      return fail("--watch-read: expected ADDR or ADDR:LEN inside the 1 MB physical space, or a symbol: " + w);
    readWatches.push_back(*watch);
  }

  // Links are connected last, so an earlier failure never leaves a listening port or
  // pseudo-terminal open. Any connection error is fatal.
  for (int channel = 0; channel < 2; ++channel) {
    if (o.asci[channel].empty()) continue;
    if (const std::optional<std::string> error = connectLink(links, channel, o.asci[channel]))
      return fail("--asci" + std::to_string(channel) + ": " + *error);
  }

  // The plan's names point into config.symbols, so config must outlive the plan. names is null
  // when no symbols were loaded, and links is null when no link is connected.
  plan.steps = o.steps;
  plan.untilHalt = o.untilHalt;
  plan.realtime = o.realtime;
  plan.breaks = config.breaks;
  plan.watches = watches;
  plan.readWatches = readWatches;
  plan.portWatches = config.portWatches;
  plan.exitPort = config.exitPort;
  plan.history = o.history;
  plan.historyLength = config.historyLength;
  plan.traceFile = o.traceFile;
  plan.traceLimit = o.traceLimitGiven;
  plan.names = config.symbols.empty() ? nullptr : &config.symbols;
  plan.links = links.any() ? &links : nullptr;
  plan.pacedRate = config.pacedRate;
  return std::nullopt;
}

}  // namespace runner
