// A serial link on files or pipes: the board reads IN and writes OUT. IN is
// read to its end and then the link sends nothing more; a pipe or FIFO is
// read as it fills. Without OUT, what the board sends is dropped. Regular
// files make a run reproducible byte for byte.
#pragma once

#include "Serial_Endpoint.h"

#include <memory>
#include <string>

class TSerialFileEndpoint : public TSerialEndpoint {
 public:
  // Opens IN for reading and creates or truncates OUT (empty: none). On
  // failure returns nothing and sets error to "PATH: message".
  static std::unique_ptr<TSerialFileEndpoint> open(const std::string& in, const std::string& out, std::string& error);
  ~TSerialFileEndpoint() override;

  size_t read(std::span<uint8_t> to) override;
  size_t write(std::span<const uint8_t> from) override;
  std::string name() const override;
  bool inputEnded() const override { return inFd_ < 0; }

 private:
  TSerialFileEndpoint(std::string in, std::string out, int inFd, int outFd);

  std::string inPath_, outPath_;
  int inFd_ = -1, outFd_ = -1;
};
