// New, empty disk images.
#include "System_Fdc.h"

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool oneOf(int32_t v, std::initializer_list<int32_t> values) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

}  // namespace

bool TFloppyGeometry::offered() const {
  return oneOf(sides, {1, 2}) && oneOf(tracks, {40, 80}) && oneOf(sectors, {8, 9, 15, 18}) &&
         oneOf(sectorBytes, {128, 256, 512});
}

void TSystemFdc::createBlankImage(const std::string& path, const TFloppyGeometry& geometry, bool replaceExisting) {
  if (!geometry.offered()) throw std::invalid_argument("not a floppy geometry the drives offer");
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (replaceExisting ? O_TRUNC : O_EXCL);
  errno = 0;
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) throw TFileError::fromErrno(path, "Cannot create file");

  // 0xE5 everywhere: what a formatted floppy holds, and to CP/M an empty
  // directory. The monitor's sector commands read any content alike.
  char fill[16384];
  std::fill(std::begin(fill), std::end(fill), char(BlankImageByte));
  uint64_t left = geometry.imageBytes();
  bool ok = true;
  while (ok && left != 0) {
    const size_t n = size_t(std::min<uint64_t>(left, sizeof fill));
    const ssize_t written = ::write(fd, fill, n);
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) left -= uint64_t(written);
  }
  if (!ok) {
    const TFileError e = TFileError::fromErrno(path, "Cannot write file");
    ::close(fd);
    ::unlink(path.c_str());
    throw e;
  }
  errno = 0;
  if (::close(fd) != 0) {
    const TFileError e = TFileError::fromErrno(path, "Cannot write file");
    ::unlink(path.c_str());
    throw e;
  }
}
