#include "Machine_Settings.h"

#include "System_Settings.h"
#include "System_Terminal.h"

std::string TMachineSettings::read(const TSystemSettings& settings, const TTextKey& key) {
  return settings.readString(key.section, key.key, key.defaultValue);
}

bool TMachineSettings::read(const TSystemSettings& settings, const TFlagKey& key) {
  return settings.readBoolean(key.section, key.key, key.defaultValue);
}

int32_t TMachineSettings::read(const TSystemSettings& settings, const TNumberKey& key) {
  return settings.readInteger(key.section, key.key, key.defaultValue);
}

void TMachineSettings::write(TSystemSettings& settings, const TTextKey& key, const std::string& value) {
  settings.writeString(key.section, key.key, value);
}

void TMachineSettings::write(TSystemSettings& settings, const TFlagKey& key, bool value) {
  settings.writeBoolean(key.section, key.key, value);
}

void TMachineSettings::write(TSystemSettings& settings, const TNumberKey& key, int32_t value) {
  settings.writeInteger(key.section, key.key, value);
}

void TMachineSettings::applyTerminalOptions(const TSystemSettings& settings, TSystemTerminal& terminal, unsigned mask) {
  if (mask & 1) terminal.setUseCrLf(read(settings, UseCrLf));
  if (mask & 2) terminal.setLocalEcho(read(settings, LocalEcho));
  if (mask & 4) terminal.setLogging(read(settings, Logging));
}
