/*
 * Cleans telnet commands out of what a client sends, answers its option negotiation, and escapes
 * IAC in bytes going to it. filter runs a byte state machine whose state survives between calls,
 * so a command split across two reads is still recognised; a completed WILL, WONT, DO or DONT goes
 * to answer. local_ and remote_ record which options each side has on, and answer replies only
 * when one changes. start must run for each new client before filter, to reset that state.
 */
#include "Serial_Telnet.h"

namespace {

bool acceptLocal(uint8_t option) {
  return option == TSerialTelnet::OptionEcho || option == TSerialTelnet::OptionSga ||
         option == TSerialTelnet::OptionBinary;
}
bool acceptRemote(uint8_t option) {
  return option == TSerialTelnet::OptionSga || option == TSerialTelnet::OptionBinary;
}
void put(std::string& out, uint8_t command, uint8_t option) {
  out.push_back(char(TSerialTelnet::Iac));
  out.push_back(char(command));
  out.push_back(char(option));
}

}  // namespace

std::string TSerialTelnet::start() {
  state_ = TState::Data;
  for (bool& b : local_) b = false;
  for (bool& b : remote_) b = false;
  // These match the offers below, so when the client agrees with DO ECHO, answer finds the option
  // already on and sends nothing back.
  local_[OptionEcho] = local_[OptionSga] = true;
  remote_[OptionSga] = true;
  std::string offers;
  put(offers, Will, OptionEcho);
  put(offers, Will, OptionSga);
  put(offers, Do, OptionSga);
  return offers;
}

void TSerialTelnet::answer(uint8_t command, uint8_t option, std::string& replies) {
  switch (command) {
    case Do:  // the client asks us to do it
      if (local_[option]) break;
      if (acceptLocal(option)) {
        local_[option] = true;
        put(replies, Will, option);
      } else {
        put(replies, Wont, option);
      }
      break;
    case Dont:
      if (!local_[option]) break;
      local_[option] = false;
      put(replies, Wont, option);
      break;
    case Will:  // the client offers to do it
      if (remote_[option]) break;
      if (acceptRemote(option)) {
        remote_[option] = true;
        put(replies, Do, option);
      } else {
        put(replies, Dont, option);
      }
      break;
    case Wont:
      if (!remote_[option]) break;
      remote_[option] = false;
      put(replies, Dont, option);
      break;
    default: break;
  }
}

// Compacts in place: out never passes the read position, so unread input is never overwritten.
// Example: FF FB 01 41 leaves 'A' at the front, returns 1, and appends FF FE 01, because ECHO is
// refused from the client.
size_t TSerialTelnet::filter(std::span<uint8_t> bytes, std::string& replies) {
  size_t out = 0;
  for (const uint8_t b : bytes) {
    switch (state_) {
      case TState::Cr:
        state_ = TState::Data;
        if (b == 0) break;  // CR NUL is a plain CR
        [[fallthrough]];
      case TState::Data:
        if (b == Iac) {
          state_ = TState::Iac;
        } else {
          bytes[out++] = b;
          // With the client in BINARY mode, a NUL after CR stays as data.
          if (b == '\r' && !remote_[OptionBinary]) state_ = TState::Cr;
        }
        break;
      case TState::Iac:
        if (b == Iac) {  // an escaped 0xFF data byte
          bytes[out++] = b;
          state_ = TState::Data;
        } else if (b >= Will && b <= Dont) {
          command_ = b;
          state_ = TState::Option;
        } else if (b == Sb) {
          state_ = TState::Sub;
        } else {  // NOP, GA, AYT and the other two-byte commands
          state_ = TState::Data;
        }
        break;
      case TState::Option:
        answer(command_, b, replies);
        state_ = TState::Data;
        break;
      case TState::Sub:
        if (b == Iac) state_ = TState::SubIac;
        break;
      // Subnegotiation content is dropped; only IAC SE ends it.
      case TState::SubIac: state_ = b == Se ? TState::Data : TState::Sub; break;
    }
  }
  return out;
}

void TSerialTelnet::encode(std::span<const uint8_t> bytes, std::string& out) {
  for (const uint8_t b : bytes) {
    out.push_back(char(b));
    if (b == Iac) out.push_back(char(Iac));
  }
}
