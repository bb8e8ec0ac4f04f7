/*
 * Wraps two descriptors opened without blocking: read passes IN through until its end or a failure
 * and then closes it, and write passes board bytes to OUT, dropping them once OUT is absent or has
 * failed.
 */
#include "Serial_File_Endpoint.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TSerialFileEndpoint::TSerialFileEndpoint(std::string in, std::string out, int inFd, int outFd)
    : inPath_(std::move(in)), outPath_(std::move(out)), inFd_(inFd), outFd_(outFd) {}

TSerialFileEndpoint::~TSerialFileEndpoint() {
  if (inFd_ >= 0) ::close(inFd_);
  if (outFd_ >= 0) ::close(outFd_);
}

std::unique_ptr<TSerialFileEndpoint> TSerialFileEndpoint::open(const std::string& in, const std::string& out,
                                                               std::string& error) {
  const int inFd = ::open(in.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (inFd < 0) {
    error = in + ": " + std::strerror(errno);
    return nullptr;
  }
  int outFd = -1;
  if (!out.empty()) {
    outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    // A failed OUT also closes IN again, so a refused open leaves no descriptor behind.
    if (outFd < 0) {
      error = out + ": " + std::strerror(errno);
      ::close(inFd);
      return nullptr;
    }
  }
  return std::unique_ptr<TSerialFileEndpoint>(new TSerialFileEndpoint(in, out, inFd, outFd));
}

size_t TSerialFileEndpoint::read(std::span<uint8_t> to) {
  if (inFd_ < 0 || to.empty()) return 0;
  const ssize_t n = ::read(inFd_, to.data(), to.size());
  if (n > 0) return size_t(n);
  // EAGAIN means a pipe has nothing yet and is tried again on the next pump; a read of 0 is the
  // end of IN.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  if (n < 0) fail(TFileError::fromErrno(inPath_));
  ::close(inFd_);  // the end of the input, or a failure
  // Setting -1 makes inputEnded true and every later read return 0.
  inFd_ = -1;
  return 0;
}

size_t TSerialFileEndpoint::write(std::span<const uint8_t> from) {
  // Without OUT every byte counts as taken, so the link's outbound buffer still empties.
  if (outFd_ < 0) return from.size();
  const ssize_t n = ::write(outFd_, from.data(), from.size());
  if (n >= 0) return size_t(n);
  if (errno == EAGAIN || errno == EINTR) return 0;
  fail(TFileError::fromErrno(outPath_));
  ::close(outFd_);
  outFd_ = -1;
  return from.size();
}

std::string TSerialFileEndpoint::name() const { return outPath_.empty() ? inPath_ : inPath_ + "," + outPath_; }
