/*
 * Saves the debugger's breakpoints, watches, break conditions and history settings to the
 * "Debugger" section of the settings, and loads them back. Each list is stored as space-separated
 * hex tokens, or ';'-separated entries for conditions. Loading first empties the breakpoints and
 * all three watch lists, then rebuilds them from the parsed tokens, skipping any token that does
 * not parse. Conditions are read after the breakpoints because a condition is only attached where
 * its breakpoint already exists. The machine overload reloads the debug symbols first when
 * conditions are stored, so that names in them can compile.
 */
#include "Debug_Settings.h"

#include "Break_Condition.h"
#include "Hex_Text.h"
#include "Machine.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "Z180_CPU.h"
#include "Z180_Debug.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr const char* kSection = "Debugger";

// The whole text must be hex digits: from_chars stops at the first other character, so "12G" or
// "0x10" leaves ptr short of end and is rejected. A value too large for uint32_t sets ec, and a
// value above max is also refused.
std::optional<uint32_t> hexNumber(const std::string& text, uint32_t max) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
  if (text.empty() || ec != std::errc() || ptr != end || value > max) return std::nullopt;
  return value;
}

// "FIRST-LAST" with first <= last <= max.
std::optional<std::pair<uint32_t, uint32_t>> range(const std::string& text, uint32_t max) {
  // The text is split at the first '-': "08000-08003" gives 0x8000 and 0x8003, while "08003-08000"
  // is refused because first > last.
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::optional<uint32_t> first = hexNumber(text.substr(0, dash), max);
  const std::optional<uint32_t> last = hexNumber(text.substr(dash + 1), max);
  if (!first || !last || *first > *last) return std::nullopt;
  return std::pair{*first, *last};
}

template <typename TEach>
void forEachToken(const std::string& text, TEach each) {
  // Tokens are split on whitespace, so runs of spaces or an empty value simply yield fewer calls.
  std::istringstream in(text);
  std::string token;
  while (in >> token) each(token);
}

std::string rangesText(const std::vector<TMemoryWatch>& watches) {
  std::string text;
  // hex5 is used because memory watches are physical addresses up to 0xFFFFF, which loading
  // accepts.
  for (const TMemoryWatch& w : watches) text += (text.empty() ? "" : " ") + hex5(w.first) + "-" + hex5(w.last);
  return text;
}

// "PC=condition;PC=condition": the conditions never hold a ';'.
std::string conditionsText(const TZ180Debug& debug) {
  std::string text;
  for (uint16_t pc : debug.breakpoints())
    if (const TBreakCondition* c = debug.condition(pc)) text += (text.empty() ? "" : ";") + hex4(pc) + "=" + c->text();
  return text;
}

template <typename TEach>
void forEachCondition(const std::string& text, TEach each) {
  size_t at = 0;
  // Using <= lets the last entry, which has no ';' after it, be read. For an empty text the single
  // empty entry has no '=' and is skipped. The split is at the first '=', so "0476=A == 0D" keeps
  // "A == 0D" whole.
  while (at <= text.size()) {
    const size_t end = std::min(text.find(';', at), text.size());
    const std::string entry = text.substr(at, end - at);
    const size_t equals = entry.find('=');
    if (equals != std::string::npos) each(entry.substr(0, equals), entry.substr(equals + 1));
    at = end + 1;
  }
}

}  // namespace

void saveDebugSettings(TSystemSettings& settings, const TZ180Debug& debug) {
  std::string breakpoints, ports;
  auto append = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : " ") + item; };
  // Breakpoints are logical 16-bit addresses, written as four hex digits each.
  for (uint16_t pc : debug.breakpoints()) append(breakpoints, hex4(pc));
  for (const TPortWatch& w : debug.portWatches())
    append(ports, hex4(w.first) + "-" + hex4(w.last) + ":" + (w.onRead ? "R" : "") + (w.onWrite ? "W" : ""));
  settings.writeString(kSection, "Breakpoints", breakpoints);
  settings.writeString(kSection, "MemoryWatches", rangesText(debug.memoryWatches()));
  settings.writeString(kSection, "PortWatches", ports);
  settings.writeBoolean(kSection, "History", debug.historyEnabled());
  // The additions are written once they differ from nothing set, so that a
  // file without them stays as it was.
  const std::string reads = rangesText(debug.memoryReadWatches());
  if (!reads.empty() || settings.readString(kSection, "MemoryReadWatches", "") != "")
    settings.writeString(kSection, "MemoryReadWatches", reads);
  const std::string conditions = conditionsText(debug);
  if (!conditions.empty() || settings.readString(kSection, "BreakConditions", "") != "")
    settings.writeString(kSection, "BreakConditions", conditions);
  // HistoryLength is written when it differs from kHistorySize, or when the file already holds a
  // value, so that a stored value can be reset to the default.
  if (debug.historyLength() != TZ180Debug::kHistorySize ||
      settings.readInteger(kSection, "HistoryLength", int32_t(TZ180Debug::kHistorySize)) !=
          int32_t(TZ180Debug::kHistorySize))
    settings.writeInteger(kSection, "HistoryLength", int32_t(debug.historyLength()));
}

std::vector<std::string> loadDebugSettings(const TSystemSettings& settings, TZ180Cpu& cpu,
                                           const TSymbolTable* symbols) {
  TZ180Debug& debug = cpu.debug;
  debug.clearBreakpoints();
  // Each list is copied before the loop, because removing a watch changes the list returned by the
  // debugger.
  for (const TMemoryWatch w : std::vector<TMemoryWatch>(debug.memoryWatches())) debug.removeMemoryWatch(w);
  for (const TMemoryWatch w : std::vector<TMemoryWatch>(debug.memoryReadWatches())) debug.removeMemoryReadWatch(w);
  for (const TPortWatch w : std::vector<TPortWatch>(debug.portWatches())) debug.removePortWatch(w);

  forEachToken(settings.readString(kSection, "Breakpoints", ""), [&](const std::string& t) {
    if (const std::optional<uint32_t> pc = hexNumber(t, 0xFFFF)) debug.setBreakpoint(uint16_t(*pc), true);
  });
  forEachToken(settings.readString(kSection, "MemoryWatches", ""), [&](const std::string& t) {
    if (const auto r = range(t, 0xFFFFF)) debug.addMemoryWatch({r->first, r->second});
  });
  forEachToken(settings.readString(kSection, "MemoryReadWatches", ""), [&](const std::string& t) {
    if (const auto r = range(t, 0xFFFFF)) debug.addMemoryReadWatch({r->first, r->second});
  });
  forEachToken(settings.readString(kSection, "PortWatches", ""), [&](const std::string& t) {
    const size_t colon = t.find(':');
    if (colon == std::string::npos) return;
    const std::string access = t.substr(colon + 1);
    // The access text must be exactly "R", "W" or "RW"; "WR" or an empty suffix leaves both flags
    // false, and the token is dropped.
    const bool read = access == "R" || access == "RW", write = access == "W" || access == "RW";
    const auto r = range(t.substr(0, colon), 0xFFFF);
    // Port ranges are limited to 0xFFFF, unlike the 20-bit memory ranges.
    if (r && (read || write)) debug.addPortWatch({uint16_t(r->first), uint16_t(r->second), read, write});
  });
  std::vector<std::string> problems;
  forEachCondition(settings.readString(kSection, "BreakConditions", ""),
                   [&](const std::string& at, const std::string& text) {
                     const std::optional<uint32_t> pc = hexNumber(at, 0xFFFF);
                     // This check depends on the breakpoints having been loaded above; a condition
                     // stored for an address without a breakpoint is dropped silently.
                     if (!pc || !debug.hasBreakpoint(uint16_t(*pc))) return;  // only with its breakpoint
                     std::string error;
                     if (std::optional<TBreakCondition> c = TBreakCondition::compile(text, symbols, error))
                       debug.setCondition(cpu, uint16_t(*pc), std::move(c));
                     else
                       problems.push_back("Bedingung bei " + hex4(uint16_t(*pc)) + " \"" + text + "\": " + error);
                   });
  // A negative stored length becomes 0 before it is handed to setHistoryLength.
  const int32_t length = settings.readInteger(kSection, "HistoryLength", int32_t(TZ180Debug::kHistorySize));
  debug.setHistoryLength(length < 0 ? 0 : size_t(length));
  debug.setHistoryEnabled(settings.readBoolean(kSection, "History", false));
  return problems;
}

std::vector<std::string> loadDebugSettings(const TSystemSettings& settings, TMachine& machine) {
  std::vector<std::string> problems;
  // The symbols are reloaded only when conditions are stored, since nothing else here resolves
  // names. Their problems come first in the returned list.
  if (!settings.readString(kSection, "BreakConditions", "").empty())
    problems = machine.debugSymbols.reload(settings, machine.memory().getRomImageFile());
  const std::vector<std::string> more = loadDebugSettings(settings, machine.cpu(), machine.debugSymbols.active());
  problems.insert(problems.end(), more.begin(), more.end());
  return problems;
}
