// What a serial channel is connected to, as written on the runner's command
// line and in the settings file:
//   file:IN[,OUT]    read IN, write OUT (files, pipes, FIFOs)
//   tcp:PORT         TCP server on 127.0.0.1:PORT, raw bytes
//   tcp:PORT,telnet  the same speaking telnet
//   pty              a new pseudo-terminal
// An empty text (or "none") connects nothing.
#pragma once

#include "Serial_Endpoint.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct TSerialTarget {
  enum class TKind : uint8_t { None, File, Tcp, Pty };

  TKind kind = TKind::None;
  std::string in, out;  // File
  uint16_t port = 0;    // Tcp (0: a free port the system picks)
  bool telnet = false;  // Tcp

  // Returns nothing for a malformed text (also a port beyond 65535, a
  // missing IN, an unknown kind).
  static std::optional<TSerialTarget> parse(const std::string& text);
  std::string text() const;

  // Opens the endpoint; on failure returns nothing and sets error to the
  // endpoint and the operating system's message.
  std::unique_ptr<TSerialEndpoint> open(std::string& error) const;

  bool operator==(const TSerialTarget&) const = default;
};
