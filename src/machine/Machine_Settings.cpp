/*
 * Implements typed reads and writes of the machine's setting keys by passing each key's section,
 * name and default to the matching string, boolean or integer call of the settings store. On top
 * of these sit three checked readers. The terminal options are applied selectively by a bit mask.
 * The serial link and the clock rate fall back to a safe value and add a warning line when the
 * stored text or number is not acceptable.
 */
#include "Machine_Settings.h"

#include "Serial_Target.h"
#include "System_Settings.h"
#include "System_Terminal.h"

std::string TMachineSettings::read(const TSystemSettings& settings, const TTextKey& key) {
  // The key supplies its own default, so callers never pass one.
  return settings.readString(key.section, key.key, key.defaultValue);
}

bool TMachineSettings::read(const TSystemSettings& settings, const TFlagKey& key) {
  return settings.readBoolean(key.section, key.key, key.defaultValue);
}

int32_t TMachineSettings::read(const TSystemSettings& settings, const TNumberKey& key) {
  return settings.readInteger(key.section, key.key, key.defaultValue);
}

// Writes store the value as given, and no check is made here.
void TMachineSettings::write(TSystemSettings& settings, const TTextKey& key, const std::string& value) {
  settings.writeString(key.section, key.key, value);
}

void TMachineSettings::write(TSystemSettings& settings, const TFlagKey& key, bool value) {
  settings.writeBoolean(key.section, key.key, value);
}

void TMachineSettings::write(TSystemSettings& settings, const TNumberKey& key, int32_t value) {
  settings.writeInteger(key.section, key.key, value);
}

// Bit 1 is CRLF, bit 2 is echo and bit 4 is logging, so a mask of 5 applies CRLF and logging only.
void TMachineSettings::applyTerminalOptions(const TSystemSettings& settings, TSystemTerminal& terminal, unsigned mask) {
  if (mask & 1) terminal.setUseCrLf(read(settings, UseCrLf));
  if (mask & 2) terminal.setLocalEcho(read(settings, LocalEcho));
  if (mask & 4) terminal.setLogging(read(settings, Logging));
}

std::string TMachineSettings::readSerialLink(const TSystemSettings& settings, int channel,
                                             std::vector<std::string>& warnings) {
  // channel & 1 folds any number onto the two channels, so channel 2 reads Asci0 and its warning
  // says channel 0.
  const TTextKey& key = SerialLinks[size_t(channel & 1)];
  const std::string text = read(settings, key);
  const std::optional<TSerialTarget> target = TSerialTarget::parse(text);
  // A link is accepted only when it parses, is not a file target, and is not TCP on port 0.
  if (target && target->kind != TSerialTarget::TKind::File &&
      !(target->kind == TSerialTarget::TKind::Tcp && target->port == 0))
    return target->text();
  warnings.push_back(std::string(key.section) + ": " + key.key + "=" + text +
                     " is not a serial link (tcp:PORT, tcp:PORT,telnet or pty); channel " +
                     std::to_string(channel & 1) + " stays unconnected");
  // A rejected link gives the same empty text that means unconnected.
  return "";
}

int32_t TMachineSettings::readClockRate(const TSystemSettings& settings, std::vector<std::string>& warnings) {
  const int32_t rate = read(settings, ClockRate);
  // Both bounds are inclusive, so 999 gives a warning and the 18432000 default.
  if (rate >= MinClockRate && rate <= MaxClockRate) return rate;
  warnings.push_back(std::string(ClockRate.section) + ": " + ClockRate.key + "=" + std::to_string(rate) +
                     " is not a clock rate from 1000 to 1000000000 Hz; the machine uses " +
                     std::to_string(ClockRate.defaultValue));
  return ClockRate.defaultValue;
}
