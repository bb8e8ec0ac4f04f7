/*
 * Opens a raw pseudo-terminal pair, keeps both ends for the endpoint's lifetime, and moves bytes
 * through the non-blocking master without ever calling fail.
 */
#include "Serial_Pty_Endpoint.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TSerialPtyEndpoint::TSerialPtyEndpoint(int master, int slave, std::string path)
    : master_(master), slave_(slave), path_(std::move(path)) {}

TSerialPtyEndpoint::~TSerialPtyEndpoint() {
  ::close(master_);
  ::close(slave_);
}

std::unique_ptr<TSerialPtyEndpoint> TSerialPtyEndpoint::open(std::string& error) {
  int master = -1, slave = -1;
  char path[PATH_MAX] = {};
  termios raw{};
  ::cfmakeraw(&raw);
  // CREAD enables the receiver and CLOCAL ignores modem control lines; openpty applies these
  // settings to the terminal side.
  raw.c_cflag |= CREAD | CLOCAL;
  if (::openpty(&master, &slave, path, &raw, nullptr) != 0) {
    error = std::string("pty: ") + std::strerror(errno);
    return nullptr;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  // Only the master is made non-blocking, since the endpoint never reads or writes the slave; path
  // is the device name terminal programs open.
  return std::unique_ptr<TSerialPtyEndpoint>(new TSerialPtyEndpoint(master, slave, path));
}

size_t TSerialPtyEndpoint::read(std::span<uint8_t> to) {
  if (to.empty()) return 0;
  const ssize_t n = ::read(master_, to.data(), to.size());
  return n > 0 ? size_t(n) : 0;  // EAGAIN: nothing typed; EIO: nobody has it open
}

size_t TSerialPtyEndpoint::write(std::span<const uint8_t> from) {
  const ssize_t n = ::write(master_, from.data(), from.size());
  if (n >= 0) return size_t(n);
  if (errno == EAGAIN || errno == EINTR) return 0;
  // Returning the full size drops the bytes, so the outbound buffer does not fill.
  return from.size();  // the terminal side is gone: the bytes are lost
}
