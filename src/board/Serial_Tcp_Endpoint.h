// A serial link on a TCP server that listens on the loopback interface only
// (127.0.0.1), raw or telnet (Serial_Telnet.h). One client at a time: a
// second one waits in the listen queue until the first has gone. A client
// that disconnects, also in the middle of a transfer, is dropped and the
// server takes the next. Bytes the board sends while no client is connected
// are lost, as on a line with nothing plugged in.
#pragma once

#include "Serial_Endpoint.h"
#include "Serial_Telnet.h"

#include <cstdint>
#include <memory>
#include <string>

class TSerialTcpEndpoint : public TSerialEndpoint {
 public:
  // Listens on 127.0.0.1:port (0: a free port the system picks; see port()).
  // On failure returns nothing and sets error to "127.0.0.1:PORT: message".
  static std::unique_ptr<TSerialTcpEndpoint> open(uint16_t port, bool telnet, std::string& error);
  ~TSerialTcpEndpoint() override;

  size_t read(std::span<uint8_t> to) override;
  size_t write(std::span<const uint8_t> from) override;
  std::string name() const override;
  bool connected() const override { return clientFd_ >= 0; }

  uint16_t port() const { return port_; }

 private:
  TSerialTcpEndpoint(int listenFd, uint16_t port, bool telnet);

  void accept();
  void drop();
  bool flush();  // sends pending_; whether it is empty now

  int listenFd_ = -1, clientFd_ = -1;
  uint16_t port_ = 0;
  bool telnet_ = false;
  TSerialTelnet telnetState_;
  std::string pending_;  // telnet bytes on their way to the client
};
