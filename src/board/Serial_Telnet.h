// The telnet side of a TCP serial link: what arrives from the client is
// cleaned of every command and option negotiation (IAC sequences,
// subnegotiations, the NUL after a CR) before it reaches the board, and the
// negotiation is answered so that a telnet client switches to character at
// a time without local echo. The server offers WILL ECHO, WILL SUPPRESS-GO-
// AHEAD and DO SUPPRESS-GO-AHEAD when a client connects, agrees to BINARY
// both ways, and refuses every other option. Each option answers a request
// only when it changes that option's state, so the two sides never loop.
//
// Bytes from the board are sent with IAC (0xFF) doubled.
#pragma once

#include <cstdint>
#include <span>
#include <string>

class TSerialTelnet {
 public:
  static constexpr uint8_t Iac = 255, Dont = 254, Do = 253, Wont = 252, Will = 251, Sb = 250, Se = 240;
  static constexpr uint8_t OptionBinary = 0, OptionEcho = 1, OptionSga = 3;

  // Forgets the state of a previous client; returns the server's opening
  // offers for the new one.
  std::string start();

  // Filters received bytes in place; returns how many data bytes remain at
  // the front of `bytes`. Answers to the client's requests are appended to
  // `replies`.
  size_t filter(std::span<uint8_t> bytes, std::string& replies);

  // Appends board bytes to `out` in telnet form (IAC doubled).
  static void encode(std::span<const uint8_t> bytes, std::string& out);

 private:
  enum class TState : uint8_t { Data, Cr, Iac, Option, Sub, SubIac };

  void answer(uint8_t command, uint8_t option, std::string& replies);

  TState state_ = TState::Data;
  uint8_t command_ = 0;
  // What each side does now, per option: ours (WILL) and the client's (DO).
  bool local_[256] = {};
  bool remote_[256] = {};
};
