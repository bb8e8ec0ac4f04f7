/*
 * Converts between the text form of a serial target and its fields, and opens the matching
 * endpoint.
 */
#include "Serial_Target.h"

#include "Serial_File_Endpoint.h"
#include "Serial_Pty_Endpoint.h"
#include "Serial_Tcp_Endpoint.h"

std::optional<TSerialTarget> TSerialTarget::parse(const std::string& text) {
  TSerialTarget target;
  // Empty text and "none" both give kind None, and text() writes None back as empty.
  if (text.empty() || text == "none") return target;
  if (text == "pty") {
    target.kind = TKind::Pty;
    return target;
  }
  if (text.starts_with("file:")) {
    const std::string rest = text.substr(5);
    // Only the first comma splits: "file:a,b,c" gives IN "a" and OUT "b,c", while "file:a," and
    // "file:,b" are refused.
    const size_t comma = rest.find(',');
    target.kind = TKind::File;
    target.in = rest.substr(0, comma);
    if (comma != std::string::npos) {
      target.out = rest.substr(comma + 1);
      if (target.out.empty()) return std::nullopt;
    }
    if (target.in.empty()) return std::nullopt;
    return target;
  }
  if (text.starts_with("tcp:")) {
    std::string rest = text.substr(4);
    if (rest.ends_with(",telnet")) {
      target.telnet = true;
      rest.resize(rest.size() - 7);
    }
    // At most five digits keep port from overflowing before the range check: "tcp:99999" parses to
    // 99999 and is refused, "tcp:2323,telnet" gives 2323 with telnet.
    if (rest.empty() || rest.size() > 5) return std::nullopt;
    uint32_t port = 0;
    for (const char c : rest) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + uint32_t(c - '0');
    }
    if (port > 65535) return std::nullopt;
    target.kind = TKind::Tcp;
    target.port = uint16_t(port);
    return target;
  }
  return std::nullopt;
}

std::string TSerialTarget::text() const {
  switch (kind) {
    case TKind::None: return "";
    case TKind::File: return "file:" + in + (out.empty() ? "" : "," + out);
    case TKind::Tcp: return "tcp:" + std::to_string(port) + (telnet ? ",telnet" : "");
    case TKind::Pty: return "pty";
  }
  return "";
}

// Each kind's endpoint sets error itself; None returns nothing with its own message.
std::unique_ptr<TSerialEndpoint> TSerialTarget::open(std::string& error) const {
  switch (kind) {
    case TKind::None: error = "nothing to connect"; return nullptr;
    case TKind::File: return TSerialFileEndpoint::open(in, out, error);
    case TKind::Tcp: return TSerialTcpEndpoint::open(port, telnet, error);
    case TKind::Pty: return TSerialPtyEndpoint::open(error);
  }
  return nullptr;
}
