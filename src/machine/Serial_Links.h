// The board's two serial channels and their host links: which channel is
// connected to what (Serial_Target.h), the open links, and their service
// between run slices. The slice runner pumps the links at every slice
// boundary; whoever owns them (the window, tessaline-run) connects and
// disconnects channels while the processor does not run.
//
//   TSerialLinks links(machine.inOut());
//   if (auto error = links.connect(1, *TSerialTarget::parse("tcp:2323"))) ...
//   slices.setLinks(&links);
//
// A channel without a link is wired as on the board: channel 0 to the
// console terminal, channel 1 to nothing.
#pragma once

#include "File_Error.h"
#include "Serial_Link.h"
#include "Serial_Target.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

class TSystemInOut;

class TSerialLinks {
 public:
  explicit TSerialLinks(TSystemInOut& inOut);
  // Every channel goes back to the board's own wiring.
  ~TSerialLinks();
  TSerialLinks(const TSerialLinks&) = delete;
  TSerialLinks& operator=(const TSerialLinks&) = delete;

  // Connects a channel to what target names, replacing its link (a target of
  // kind None disconnects it). When the endpoint cannot be opened the
  // channel stays unconnected and the error names the endpoint and the
  // operating system's message.
  std::optional<std::string> connect(int channel, const TSerialTarget& target);
  void disconnect(int channel);

  bool linked(int channel) const { return links_[channel & 1] != nullptr; }
  bool any() const { return links_[0] || links_[1]; }
  TSerialLink* link(int channel) { return links_[channel & 1].get(); }
  const TSerialLink* link(int channel) const { return links_[channel & 1].get(); }
  // What the channel is connected to; kind None when it is not.
  const TSerialTarget& target(int channel) const { return targets_[channel & 1]; }
  // Where its bytes go ("127.0.0.1:2323 (telnet)", "/dev/pts/3"); empty
  // when the channel has no link.
  std::string where(int channel) const;

  // Between slices: writes what the board has sent and reads what the host
  // has sent on both links. Returns the first endpoint failure (a file that
  // can no longer be written).
  std::optional<TFileError> pump();
  // Bytes the board has sent wait for their endpoint.
  bool sending() const;

 private:
  TSystemInOut& inOut_;
  std::array<std::unique_ptr<TSerialLink>, 2> links_;
  std::array<TSerialTarget, 2> targets_;
};
