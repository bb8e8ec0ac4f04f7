#include "Debug_Settings.h"

#include "Hex_Text.h"
#include "System_Settings.h"
#include "Z180_Debug.h"

#include <charconv>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr const char* kSection = "Debugger";

std::optional<uint32_t> hexNumber(const std::string& text, uint32_t max) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 16);
  if (text.empty() || ec != std::errc() || ptr != end || value > max) return std::nullopt;
  return value;
}

// "FIRST-LAST" with first <= last <= max.
std::optional<std::pair<uint32_t, uint32_t>> range(const std::string& text, uint32_t max) {
  const size_t dash = text.find('-');
  if (dash == std::string::npos) return std::nullopt;
  const std::optional<uint32_t> first = hexNumber(text.substr(0, dash), max);
  const std::optional<uint32_t> last = hexNumber(text.substr(dash + 1), max);
  if (!first || !last || *first > *last) return std::nullopt;
  return std::pair{*first, *last};
}

template <typename TEach>
void forEachToken(const std::string& text, TEach each) {
  std::istringstream in(text);
  std::string token;
  while (in >> token) each(token);
}

}  // namespace

void saveDebugSettings(TSystemSettings& settings, const TZ180Debug& debug) {
  std::string breakpoints, memory, ports;
  auto append = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : " ") + item; };
  for (uint16_t pc : debug.breakpoints()) append(breakpoints, hex4(pc));
  for (const TMemoryWatch& w : debug.memoryWatches()) append(memory, hex5(w.first) + "-" + hex5(w.last));
  for (const TPortWatch& w : debug.portWatches())
    append(ports, hex4(w.first) + "-" + hex4(w.last) + ":" + (w.onRead ? "R" : "") + (w.onWrite ? "W" : ""));
  settings.writeString(kSection, "Breakpoints", breakpoints);
  settings.writeString(kSection, "MemoryWatches", memory);
  settings.writeString(kSection, "PortWatches", ports);
  settings.writeBoolean(kSection, "History", debug.historyEnabled());
}

void loadDebugSettings(const TSystemSettings& settings, TZ180Debug& debug) {
  debug.clearBreakpoints();
  for (const TMemoryWatch w : std::vector<TMemoryWatch>(debug.memoryWatches())) debug.removeMemoryWatch(w);
  for (const TPortWatch w : std::vector<TPortWatch>(debug.portWatches())) debug.removePortWatch(w);

  forEachToken(settings.readString(kSection, "Breakpoints", ""), [&](const std::string& t) {
    if (const std::optional<uint32_t> pc = hexNumber(t, 0xFFFF)) debug.setBreakpoint(uint16_t(*pc), true);
  });
  forEachToken(settings.readString(kSection, "MemoryWatches", ""), [&](const std::string& t) {
    if (const auto r = range(t, 0xFFFFF)) debug.addMemoryWatch({r->first, r->second});
  });
  forEachToken(settings.readString(kSection, "PortWatches", ""), [&](const std::string& t) {
    const size_t colon = t.find(':');
    if (colon == std::string::npos) return;
    const std::string access = t.substr(colon + 1);
    const bool read = access == "R" || access == "RW", write = access == "W" || access == "RW";
    const auto r = range(t.substr(0, colon), 0xFFFF);
    if (r && (read || write)) debug.addPortWatch({uint16_t(r->first), uint16_t(r->second), read, write});
  });
  debug.setHistoryEnabled(settings.readBoolean(kSection, "History", false));
}
