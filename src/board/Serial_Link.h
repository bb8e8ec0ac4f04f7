// One serial channel connected to the host: the bytes the board sends wait
// in an outbound buffer, the bytes the host sends in an inbound one, and the
// endpoint (Serial_Endpoint.h) is served between run slices by pump().
//
// The processor's side (send, hasData, receive) is inline and never
// allocates; it is reached through the I/O decoder's serial hooks. Like
// pasted text, a host byte is offered to the receiver only while its receive
// data register holds nothing unread, so a program that reads slowly never
// sees an overrun. Both buffers are bounded: beyond InboundLimit the link
// stops reading its source (a socket's flow control then holds the sender),
// and beyond OutboundLimit bytes the board sends are lost and counted, as on
// a line whose peer does not read.
#pragma once

#include "Byte_Ring.h"
#include "Serial_Endpoint.h"

#include <cstdint>
#include <memory>

class TSerialLink {
 public:
  static constexpr size_t InboundLimit = size_t(1) << 20;
  static constexpr size_t OutboundLimit = size_t(1) << 20;

  explicit TSerialLink(std::unique_ptr<TSerialEndpoint> endpoint);

  // --- the processor's side (inside step) ---

  void send(uint8_t value) {
    if (!outbound_.push(value)) ++lost_;
  }
  // rdrFull: the receive data register still holds a byte the program has
  // not read; the next host byte waits for it.
  bool hasData(bool rdrFull) const { return !rdrFull && !inbound_.empty(); }
  // The next host byte; 0 when none waits (the receiver asks hasData first).
  uint8_t receive() { return inbound_.empty() ? 0 : inbound_.pop(); }

  // --- the host side (between slices) ---

  // Writes what the board has sent as far as the endpoint takes it, then
  // reads from the endpoint while the inbound buffer has room.
  void pump();

  TSerialEndpoint& endpoint() { return *endpoint_; }
  const TSerialEndpoint& endpoint() const { return *endpoint_; }
  size_t inboundSize() const { return inbound_.size(); }
  size_t outboundSize() const { return outbound_.size(); }
  // Bytes the board sent while the outbound buffer was full.
  uint64_t lost() const { return lost_; }
  // Whether everything is done: the input has ended and been taken by the
  // board, and all the board sent has been written.
  bool drained() const { return endpoint_->inputEnded() && inbound_.empty() && outbound_.empty(); }

 private:
  std::unique_ptr<TSerialEndpoint> endpoint_;
  TByteRing inbound_{InboundLimit};
  TByteRing outbound_{OutboundLimit};
  uint64_t lost_ = 0;
};
