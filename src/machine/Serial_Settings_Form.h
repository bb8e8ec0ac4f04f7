// What the dialog "Serielle Schnittstellen" loads, checks and applies,
// without the widgets: per channel the kind of link ("nicht verbunden",
// "TCP-Port (raw)", "TCP-Port (telnet)", "Pseudo-Terminal") and the TCP
// port, and the clock rate real time paces Run at (the usual Z180 crystals
// or a value of one's own). The keys are TMachineSettings' "Serial" section.
#pragma once

#include "Serial_Target.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class TSerialLinks;
class TSystemSettings;

struct TSerialChannelValues {
  // The entries of the dialog's list, in its order.
  enum class TKind : uint8_t { None, Tcp, Telnet, Pty };
  TKind kind = TKind::None;
  std::string port;  // for Tcp and Telnet: 1 to 65535
  bool operator==(const TSerialChannelValues&) const = default;
};

struct TSerialSettingsValues {
  std::array<TSerialChannelValues, 2> channels;
  std::string clockRate;  // as shown: "18,432 MHz", or what was typed
  bool operator==(const TSerialSettingsValues&) const = default;
};

class TSerialSettingsForm {
 public:
  // The list's captions, in TKind's order.
  static const std::vector<std::string>& kindCaptions();
  // The usual crystals: "6,144 MHz" ... "36,864 MHz".
  static const std::vector<std::string>& clockRateEntries();
  // Hz as the list shows it: "18,432 MHz" (MHz with up to three decimals, a
  // comma as separator).
  static std::string clockRateText(int32_t hz);
  // A shown or typed clock rate: "18,432 MHz", "18.432 MHz", "4 MHz",
  // "18432000", "18432000 Hz"; nothing for anything else or a rate outside
  // the settings' range.
  static std::optional<int32_t> parseClockRate(const std::string& text);
  // The link a channel's values name; nothing for a TCP port that is not
  // 1 to 65535.
  static std::optional<TSerialTarget> targetOf(const TSerialChannelValues& values);

  // Reads the "Serial" section (checked as at start-up) and remembers it.
  TSerialSettingsValues load(const TSystemSettings& settings);
  // The first value that cannot be applied, as the dialog shows it; nothing
  // when all can.
  static std::optional<std::string> check(const TSerialSettingsValues& shown);
  // Writes what differs from the remembered values and reconnects each
  // channel whose link changed. Returns, per channel, the failure of its new
  // link (endpoint and the system's message), empty when it opened; a
  // channel that failed stays unconnected, its setting written all the same.
  // The values must have passed check().
  std::array<std::string, 2> apply(const TSerialSettingsValues& shown, TSystemSettings& settings, TSerialLinks& links);
  // The clock rate apply() wrote, or the one loaded.
  int32_t clockRate() const { return clockRate_; }

  // The line under a channel: "nicht verbunden", "Pseudo-Terminal
  // /dev/pts/3", "127.0.0.1:2323 (telnet), wartet auf einen Client",
  // "127.0.0.1:2323, Client verbunden".
  static std::string statusText(const TSerialLinks& links, int channel);

  const TSerialSettingsValues& remembered() const { return remembered_; }

 private:
  TSerialSettingsValues remembered_;
  int32_t clockRate_ = 0;
};
