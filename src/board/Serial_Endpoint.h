// The host end of a serial link: a file or pipe, a TCP server on the
// loopback interface, a pseudo-terminal. The link (Serial_Link.h) moves
// bytes between its buffers and the endpoint between run slices, never from
// inside the processor's step, and never waits: every call returns at once
// with what could be done.
#pragma once

#include "File_Error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

class TSerialEndpoint {
 public:
  virtual ~TSerialEndpoint() = default;

  // Moves bytes the host has sent into `to`, at most its size; returns how
  // many. 0 when nothing is waiting (or no client is connected).
  virtual size_t read(std::span<uint8_t> to) = 0;
  // Hands bytes to the host; returns how many it took (0 when the host
  // cannot take more just now). Bytes sent while nobody is connected are
  // taken and lost, as on a line with nothing plugged in.
  virtual size_t write(std::span<const uint8_t> from) = 0;

  // Where the bytes go, for messages and the window: the file names,
  // "127.0.0.1:2323", the pseudo-terminal's device path.
  virtual std::string name() const = 0;
  // Whether a peer is attached (always for files; a TCP client; a
  // pseudo-terminal is always open).
  virtual bool connected() const { return true; }
  // Whether the host will never send anything more (end of an input file).
  virtual bool inputEnded() const { return false; }

  // The first failure (a file that can no longer be written), kept until
  // fetched; a failed endpoint does nothing more.
  std::optional<TFileError> takeError() {
    std::optional<TFileError> e = std::move(error_);
    error_.reset();
    return e;
  }

 protected:
  void fail(TFileError error) {
    if (!error_ && !failed_) error_ = std::move(error);
    failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  std::optional<TFileError> error_;
  bool failed_ = false;
};
