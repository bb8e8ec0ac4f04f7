/*
 * Keeps at most one host link per serial channel, hands it to the board's in/out so the channel's
 * bytes pass through it, and pumps every open link between slices, reporting only the first
 * endpoint error; every channel number is folded to 0 or 1 by its low bit.
 */
#include "Serial_Links.h"

#include "System_InOut.h"

TSerialLinks::TSerialLinks(TSystemInOut& inOut) : inOut_(inOut) {}

TSerialLinks::~TSerialLinks() {
  disconnect(0);
  disconnect(1);
}

std::optional<std::string> TSerialLinks::connect(int channel, const TSerialTarget& target) {
  channel &= 1;
  // Dropping the old link first means a target that fails to open leaves the channel unconnected,
  // not on its previous link.
  disconnect(channel);
  if (target.kind == TSerialTarget::TKind::None) return std::nullopt;
  std::string error;
  std::unique_ptr<TSerialEndpoint> endpoint = target.open(error);
  if (!endpoint) return error;
  links_[channel] = std::make_unique<TSerialLink>(std::move(endpoint));
  targets_[channel] = target;
  inOut_.setLink(channel, links_[channel].get());
  links_[channel]->pump();  // what is already waiting is there at the first step
  return std::nullopt;
}

void TSerialLinks::disconnect(int channel) {
  channel &= 1;
  if (!links_[channel]) return;
  // The in/out is detached before the link is destroyed, so it never holds a pointer to a freed
  // link.
  inOut_.setLink(channel, nullptr);
  links_[channel].reset();
  targets_[channel] = TSerialTarget{};
}

std::string TSerialLinks::where(int channel) const {
  const auto& link = links_[channel & 1];
  return link ? link->endpoint().name() : std::string();
}

std::optional<TFileError> TSerialLinks::pump() {
  std::optional<TFileError> first;
  for (auto& link : links_) {
    if (!link) continue;
    link->pump();
    std::optional<TFileError> e = link->endpoint().takeError();
    // Later links are still pumped after an error; only the first error is returned.
    if (e && !first) first = std::move(e);
  }
  return first;
}

bool TSerialLinks::sending() const {
  for (const auto& link : links_)
    if (link && link->outboundSize() != 0) return true;
  return false;
}
