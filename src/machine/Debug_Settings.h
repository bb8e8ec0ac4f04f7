// The debugger's breakpoints, watches and history switch in the settings
// file, section "Debugger", so they survive a restart:
//   "Breakpoints"    logical addresses:        "0100 02A0"
//   "MemoryWatches"  physical ranges:          "08000-08003 0FFFE-0FFFF"
//   "PortWatches"    port ranges and access:   "0070-0074:RW 0006-0006:W"
//   "History"        the history switch
// Loading skips a malformed entry and keeps the rest.
#pragma once

class TSystemSettings;
class TZ180Debug;

void saveDebugSettings(TSystemSettings& settings, const TZ180Debug& debug);
// Replaces the breakpoints and watches in debug with the stored ones.
void loadDebugSettings(const TSystemSettings& settings, TZ180Debug& debug);
