// A serial link on a pseudo-terminal: the host's terminal programs
// (picocom, minicom, screen, sx/rx) open the device path the link reports.
// The terminal side is set raw (no echo, no line editing, 8 bits, no
// translation) and kept open by the link itself, so a program may close
// and reopen it at any time.
#pragma once

#include "Serial_Endpoint.h"

#include <memory>
#include <string>

class TSerialPtyEndpoint : public TSerialEndpoint {
 public:
  // On failure returns nothing and sets error to "pty: message".
  static std::unique_ptr<TSerialPtyEndpoint> open(std::string& error);
  ~TSerialPtyEndpoint() override;

  size_t read(std::span<uint8_t> to) override;
  size_t write(std::span<const uint8_t> from) override;
  std::string name() const override { return path_; }

  const std::string& path() const { return path_; }

 private:
  TSerialPtyEndpoint(int master, int slave, std::string path);

  int master_ = -1, slave_ = -1;
  std::string path_;
};
