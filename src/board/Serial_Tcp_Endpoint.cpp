/*
 * Listens on the loopback interface and serves one client at a time, accepting it from read or
 * write. Raw mode passes bytes straight through send and recv; telnet mode runs incoming bytes
 * through the telnet filter and outgoing ones through its encoder, queuing replies and encoded
 * output in pending_ for flush to send before anything newer. When the client hangs up or a send
 * fails, drop closes it and a later call can accept another.
 */
#include "Serial_Tcp_Endpoint.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// At most this many board bytes are encoded for the client at a time, so
// the pending telnet buffer stays small.
constexpr size_t kEncodeChunk = 4096;

}  // namespace

TSerialTcpEndpoint::TSerialTcpEndpoint(int listenFd, uint16_t port, bool telnet)
    : listenFd_(listenFd), port_(port), telnet_(telnet) {}

TSerialTcpEndpoint::~TSerialTcpEndpoint() {
  drop();
  if (listenFd_ >= 0) ::close(listenFd_);
}

std::unique_ptr<TSerialTcpEndpoint> TSerialTcpEndpoint::open(uint16_t port, bool telnet, std::string& error) {
  const auto failWith = [&](int fd) {
    // The message is built before close, so errno still holds the failing call's error.
    error = "127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return nullptr;
  };
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return failWith(-1);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return failWith(fd);
  if (::listen(fd, 4) != 0) return failWith(fd);
  socklen_t length = sizeof address;
  // With port 0 the system picks a free port; getsockname reads back the one actually bound, which
  // name reports.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return failWith(fd);
  return std::unique_ptr<TSerialTcpEndpoint>(new TSerialTcpEndpoint(fd, ntohs(address.sin_port), telnet));
}

void TSerialTcpEndpoint::accept() {
  // A second client waits in the listen backlog until the current one is dropped.
  if (clientFd_ >= 0 || listenFd_ < 0) return;
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return;  // nobody waiting (or a client that gave up already)
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  clientFd_ = fd;
  // Output left for an earlier client is discarded; a telnet client first gets the opening
  // negotiation.
  pending_.clear();
  if (telnet_) pending_ = telnetState_.start();
}

void TSerialTcpEndpoint::drop() {
  if (clientFd_ >= 0) ::close(clientFd_);
  clientFd_ = -1;
  pending_.clear();
}

bool TSerialTcpEndpoint::flush() {
  // Returns false only when the socket would block with bytes still pending; a failed send drops
  // the client, clearing pending_, and returns true.
  while (!pending_.empty() && clientFd_ >= 0) {
    const ssize_t n = ::send(clientFd_, pending_.data(), pending_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      pending_.erase(0, size_t(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      return false;
    } else {
      drop();
    }
  }
  return true;
}

size_t TSerialTcpEndpoint::read(std::span<uint8_t> to) {
  accept();
  if (clientFd_ < 0 || to.empty()) return 0;
  // Telnet answers wait in pending_; do not read further while they cannot
  // be sent, so they stay bounded.
  if (telnet_ && !flush()) return 0;
  while (clientFd_ >= 0) {
    const ssize_t n = ::recv(clientFd_, to.data(), to.size(), MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      drop();  // the client has gone
      return 0;
    }
    if (n < 0) return 0;
    if (!telnet_) return size_t(n);
    const size_t data = telnetState_.filter(to.first(size_t(n)), pending_);
    if (!flush() || data != 0) return data;
    // Only negotiation this time: look for data behind it.
  }
  return 0;
}

size_t TSerialTcpEndpoint::write(std::span<const uint8_t> from) {
  accept();
  if (clientFd_ < 0) return from.size();  // nobody listens
  if (!flush()) return 0;
  if (clientFd_ < 0) return from.size();
  if (telnet_) {
    const auto chunk = from.first(std::min(from.size(), kEncodeChunk));
    TSerialTelnet::encode(chunk, pending_);
    flush();
    // The whole chunk counts as taken even if part of its encoding is still pending; the next read
    // or write flushes it first.
    return chunk.size();
  }
  const ssize_t n = ::send(clientFd_, from.data(), from.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) return size_t(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  drop();
  return from.size();
}

std::string TSerialTcpEndpoint::name() const {
  return "127.0.0.1:" + std::to_string(port_) + (telnet_ ? " (telnet)" : "");
}
