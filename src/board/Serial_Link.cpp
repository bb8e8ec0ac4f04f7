/*
 * Each loop repeats until the endpoint returns 0 or the ring is empty or full, since one call may
 * move only part.
 */
#include "Serial_Link.h"

TSerialLink::TSerialLink(std::unique_ptr<TSerialEndpoint> endpoint) : endpoint_(std::move(endpoint)) {}

void TSerialLink::pump() {
  while (!outbound_.empty()) {
    const size_t n = endpoint_->write(outbound_.readSpan());
    if (n == 0) break;
    outbound_.consume(n);
  }
  while (inbound_.room() != 0) {
    const size_t n = endpoint_->read(inbound_.writeSpan());
    if (n == 0) break;
    inbound_.commit(n);
  }
}
