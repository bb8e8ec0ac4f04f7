/*
 * Converts between the stored "Serial" settings, the dialog's per-channel values and clock-rate
 * text, and the live links. load reads the settings and remembers them as a baseline. check
 * rejects the first value that cannot be applied. apply writes and reconnects only what differs
 * from that baseline, then moves the baseline along. statusText describes what a channel is
 * connected to right now.
 */
#include "Serial_Settings_Form.h"

#include "Machine_Settings.h"
#include "Serial_Links.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

using TKind = TSerialChannelValues::TKind;

// Strips spaces only, not tabs; empty or all-space text gives "".
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool endsWithIgnoringCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  // Bytes are cast to uint8_t so tolower never gets a negative value for bytes above 127.
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(uint8_t(text[text.size() - tail.size() + i])) != std::tolower(uint8_t(tail[i]))) return false;
  return true;
}

// Text that does not parse, or a kind the dialog has no entry for (such as File), shows as None
// with an empty port.
TSerialChannelValues valuesOf(const std::string& text) {
  TSerialChannelValues values;
  const std::optional<TSerialTarget> target = TSerialTarget::parse(text);
  if (!target) return values;
  switch (target->kind) {
    case TSerialTarget::TKind::Tcp:
      values.kind = target->telnet ? TKind::Telnet : TKind::Tcp;
      values.port = std::to_string(target->port);
      break;
    case TSerialTarget::TKind::Pty: values.kind = TKind::Pty; break;
    default: break;
  }
  return values;
}

}  // namespace

const std::vector<std::string>& TSerialSettingsForm::kindCaptions() {
  static const std::vector<std::string> captions{"nicht verbunden", "TCP-Port (raw)", "TCP-Port (telnet)",
                                                 "Pseudo-Terminal"};
  return captions;
}

const std::vector<std::string>& TSerialSettingsForm::clockRateEntries() {
  static const std::vector<std::string> entries = [] {
    std::vector<std::string> list;
    for (int32_t hz : {6'144'000, 9'216'000, 12'288'000, 18'432'000, 24'576'000, 33'000'000, 36'864'000})
      list.push_back(clockRateText(hz));
    return list;
  }();
  return entries;
}

// Adding 1'000'000 pads the remainder to six digits: 18'432'000 gives "18" and "1432000", which
// becomes "432000" and then "432" once trailing zeros are cut, so "18,432 MHz"; 33'000'000 leaves
// no fraction and gives "33 MHz".
std::string TSerialSettingsForm::clockRateText(int32_t hz) {
  std::string text = std::to_string(hz / 1'000'000);
  std::string fraction = std::to_string(1'000'000 + hz % 1'000'000).substr(1);  // six digits
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += "," + fraction;
  return text + " MHz";
}

std::optional<int32_t> TSerialSettingsForm::parseClockRate(const std::string& shown) {
  std::string text = trimmed(shown);
  double unit = 1;
  // "mhz" is tested before "hz" because "hz" also matches the end of "mhz".
  if (endsWithIgnoringCase(text, "mhz")) {
    unit = 1e6;
    text = trimmed(text.substr(0, text.size() - 3));
  } else if (endsWithIgnoringCase(text, "hz")) {
    text = trimmed(text.substr(0, text.size() - 2));
  }
  if (text.empty() || text.size() > 16) return std::nullopt;
  bool separator = false;
  // Commas become points before strtod, and at most one separator is allowed. Signs, exponents and
  // inner spaces are rejected. For example, "18,432 MHz" becomes "18.432", times 1e6, which is
  // 18432000.
  for (char& c : text) {
    if (c == ',') c = '.';
    if (c == '.') {
      if (separator) return std::nullopt;
      separator = true;
    } else if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  // A lone point has no digits; "5." and ".5" pass.
  if (text == ".") return std::nullopt;
  const double hz = std::round(std::strtod(text.c_str(), nullptr) * unit);
  if (hz < TMachineSettings::MinClockRate || hz > TMachineSettings::MaxClockRate) return std::nullopt;
  return int32_t(hz);
}

// Lets TSerialTarget::parse judge the port by building "tcp:<port>" with ",telnet" added, and also
// refuses port 0. None gives a default target, the one connect treats as disconnect.
std::optional<TSerialTarget> TSerialSettingsForm::targetOf(const TSerialChannelValues& values) {
  TSerialTarget target;
  switch (values.kind) {
    case TKind::None: return target;
    case TKind::Pty: target.kind = TSerialTarget::TKind::Pty; return target;
    case TKind::Tcp:
    case TKind::Telnet: {
      const std::optional<TSerialTarget> tcp =
          TSerialTarget::parse("tcp:" + trimmed(values.port) + (values.kind == TKind::Telnet ? ",telnet" : ""));
      if (!tcp || tcp->kind != TSerialTarget::TKind::Tcp || tcp->port == 0) return std::nullopt;
      return tcp;
    }
  }
  return std::nullopt;
}

TSerialSettingsValues TSerialSettingsForm::load(const TSystemSettings& settings) {
  // Warnings are discarded here.
  std::vector<std::string> warnings;  // start-up has reported them
  TSerialSettingsValues values;
  for (int channel = 0; channel < 2; ++channel)
    values.channels[size_t(channel)] = valuesOf(TMachineSettings::readSerialLink(settings, channel, warnings));
  clockRate_ = TMachineSettings::readClockRate(settings, warnings);
  values.clockRate = clockRateText(clockRate_);
  remembered_ = values;
  return values;
}

std::optional<std::string> TSerialSettingsForm::check(const TSerialSettingsValues& shown) {
  for (int channel = 0; channel < 2; ++channel)
    if (!targetOf(shown.channels[size_t(channel)]))
      return "ASCI" + std::to_string(channel) + ": \"" + shown.channels[size_t(channel)].port +
             "\" ist kein TCP-Port (1 bis 65535).";
  if (!parseClockRate(shown.clockRate))
    return "\"" + shown.clockRate + "\" ist keine Taktfrequenz (1 kHz bis 1000 MHz, z. B. \"18,432 MHz\").";
  return std::nullopt;
}

std::array<std::string, 2> TSerialSettingsForm::apply(const TSerialSettingsValues& shown, TSystemSettings& settings,
                                                      TSerialLinks& links) {
  std::array<std::string, 2> errors;
  for (int channel = 0; channel < 2; ++channel) {
    const TSerialChannelValues& values = shown.channels[size_t(channel)];
    const std::optional<TSerialTarget> target = targetOf(values);
    if (!target) continue;
    // Skipped only when the values match the baseline and the live link still has that target, so
    // a channel disconnected elsewhere is connected again.
    if (values == remembered_.channels[size_t(channel)] && links.target(channel) == *target) continue;
    // The setting is written before connecting, so it is stored even when the open fails.
    TMachineSettings::write(settings, TMachineSettings::SerialLinks[size_t(channel)], target->text());
    if (std::optional<std::string> error = links.connect(channel, *target)) errors[size_t(channel)] = *error;
    remembered_.channels[size_t(channel)] = values;
  }
  // The rate is written only when it parses and differs from clockRate_; text that does not parse
  // is passed over here.
  if (const std::optional<int32_t> rate = parseClockRate(shown.clockRate); rate && *rate != clockRate_) {
    TMachineSettings::write(settings, TMachineSettings::ClockRate, *rate);
    clockRate_ = *rate;
    remembered_.clockRate = shown.clockRate;
  }
  return errors;
}

std::string TSerialSettingsForm::statusText(const TSerialLinks& links, int channel) {
  const TSerialTarget& target = links.target(channel);
  switch (target.kind) {
    case TSerialTarget::TKind::None: return "nicht verbunden";
    case TSerialTarget::TKind::Pty: return "Pseudo-Terminal " + links.where(channel);
    case TSerialTarget::TKind::Tcp: {
      // A Tcp target is only stored together with its link in connect, so link(channel) is not
      // null here.
      const bool connected = links.link(channel)->endpoint().connected();
      return links.where(channel) + (connected ? ", Client verbunden" : ", wartet auf einen Client");
    }
    case TSerialTarget::TKind::File: return "Datei " + links.where(channel);
  }
  return "";
}
