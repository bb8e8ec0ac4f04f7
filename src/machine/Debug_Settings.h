// The debugger's breakpoints, watches and history in the settings file,
// section "Debugger", so they survive a restart:
//   "Breakpoints"        logical addresses:        "0100 02A0"
//   "MemoryWatches"      physical ranges written:  "08000-08003 0FFFE-0FFFF"
//   "PortWatches"        port ranges and access:   "0070-0074:RW 0006-0006:W"
//   "History"            the history switch
// and what the workbench added beside them (each key absent until used):
//   "MemoryReadWatches"  physical ranges read:     "0F102-0F105"
//   "BreakConditions"    a breakpoint's condition, as typed, after its
//                        address; ';' between them: "0476=A == 0D;0559=ZF"
//   "HistoryLength"      how many instructions the history keeps (64 to
//                        100000; 64 when absent, clamped when outside)
// Loading skips a malformed entry and keeps the rest.
#pragma once

#include <string>
#include <vector>

class TMachine;
class TSymbolTable;
class TSystemSettings;
class TZ180Cpu;
class TZ180Debug;

void saveDebugSettings(TSystemSettings& settings, const TZ180Debug& debug);
// Replaces the breakpoints and watches in cpu.debug with the stored ones.
// A condition is compiled with symbols; one that no longer compiles (a name
// that is gone) leaves its breakpoint without a condition and is reported,
// one line each: "Bedingung bei 0476 \"A == foo\": Spalte 6: ...".
std::vector<std::string> loadDebugSettings(const TSystemSettings& settings, TZ180Cpu& cpu,
                                           const TSymbolTable* symbols = nullptr);
// The same for the machine's processor, at start-up. The symbols are read
// first (machine.debugSymbols) when a stored condition may need them; their
// problems are among the lines returned.
std::vector<std::string> loadDebugSettings(const TSystemSettings& settings, TMachine& machine);
