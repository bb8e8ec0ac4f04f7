/*
 * Reads host files only after checking on the opened descriptor that they are regular, and writes
 * by filling a hidden temporary beside the final target, syncing it, then renaming or linking it
 * into place. Each TFileError is built from errno before cleanup calls can change it.
 */
#include "Host_File.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* kNotRegular = "Not a regular file (a folder, device or pipe cannot be used here)";

// The mode's read-only test: no write bit at all, or the user may not write.
// The bits matter for root too, who may write anything.
bool readOnly(const std::string& path, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

std::FILE* THostFile::openForReading(const std::string& path) {
  errno = 0;
  // Non-blocking, so opening a FIFO does not wait for its writer; the flag
  // goes again once the file is known to be regular.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw TFileError::fromErrno(path, "Cannot open file");
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const TFileError e = TFileError::fromErrno(path, "Cannot open file");
    ::close(fd);
    throw e;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw TFileError(path, kNotRegular);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // On success the FILE owns fd and fclose closes it; only a failed fdopen leaves the descriptor
  // to be closed here.
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    const TFileError e = TFileError::fromErrno(path, "Cannot open file");
    ::close(fd);
    throw e;
  }
  return f;
}

std::vector<uint8_t> THostFile::readAll(const std::string& path, size_t limit, const char* tooLong) {
  std::FILE* f = openForReading(path);
  std::vector<uint8_t> bytes;
  uint8_t chunk[65536];
  size_t n;
  bool longer = false;
  errno = 0;
  // A chunk that would pass limit stops the read: with limit 100 a 100-byte file is returned, a
  // 101-byte one throws tooLong.
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    if (bytes.size() + n > limit) {
      longer = true;
      break;
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  const bool failed = std::ferror(f) != 0;
  // Built before fclose for its errno but thrown only if the stream reported an error, which then
  // wins over the length error.
  const TFileError readError = TFileError::fromErrno(path, "Cannot read file");
  std::fclose(f);
  if (failed) throw readError;
  if (longer) throw TFileError(path, tooLong);
  return bytes;
}

bool THostFile::isRegularFile(const std::string& path, std::string* why) {
  struct stat st {};
  errno = 0;
  if (::stat(path.c_str(), &st) != 0) {
    if (why != nullptr) *why = std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (why != nullptr) *why = kNotRegular;
    return false;
  }
  return true;
}

std::string THostFile::writeTarget(const std::string& path) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(p, ec)) return p.string();
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) return p.string();
    // A relative target is taken from the link's folder: link /a/b pointing to c/d continues at
    // /a/c/d.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p.string();  // a loop: the write below fails on it with the system's message
}

void THostFile::writeReplacing(const std::string& path, std::span<const uint8_t> bytes, bool mayReplace) {
  if (path.empty()) throw TFileError(path, "No file name given");
  struct stat linkSt {};
  // lstat, so a symbolic link, even one whose target is missing, counts as existing for the
  // mayReplace test.
  const bool exists = ::lstat(path.c_str(), &linkSt) == 0;
  if (exists && !mayReplace) throw TFileError(path, std::strerror(EEXIST));
  const std::string target = writeTarget(path);

  // What is there now: a regular file that may be written, or nothing.
  struct stat st {};
  mode_t mode = 0;
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) throw TFileError(path, kNotRegular);
    if (readOnly(target, st)) throw TFileError(path, "The file is read-only; it is not replaced");
    mode = st.st_mode & 07777;
  } else {
    // umask can only be read by setting it, so it is set to 0 and put back at once; umask 022
    // gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  fs::path folder = fs::path(target).parent_path();
  if (folder.empty()) folder = ".";
  // The temporary sits in the target's folder because rename() replaces a file only within one
  // file system; the leading dot hides it.
  std::string temporary = (folder / ("." + fs::path(target).filename().string() + ".XXXXXX")).string();
  errno = 0;
  // mkostemp rewrites the XXXXXX in temporary in place and creates the file with mode 0600, which
  // fchmod below corrects.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw TFileError::fromErrno(path, "Cannot create file");

  auto failWith = [&](const char* fallback) {
    const TFileError e = TFileError::fromErrno(path, fallback);
    ::close(fd);
    ::unlink(temporary.c_str());
    throw e;
  };
  size_t done = 0;
  // Short writes resume at done and EINTR is retried; a write of zero bytes counts as failure.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) failWith("Cannot write file");
    done += size_t(n);
  }
  if (::fchmod(fd, mode) != 0) failWith("Cannot write file");
  // fsync puts the bytes on disk before the name points at them.
  if (::fsync(fd) != 0) failWith("Cannot write file");
  errno = 0;
  if (::close(fd) != 0) {
    const TFileError e = TFileError::fromErrno(path, "Cannot write file");
    ::unlink(temporary.c_str());
    throw e;
  }

  // Without permission to replace, link() refuses an existing name where
  // rename() would not.
  errno = 0;
  const bool placed =
      mayReplace ? ::rename(temporary.c_str(), target.c_str()) == 0 : ::link(temporary.c_str(), target.c_str()) == 0;
  // Built straight after rename() or link() so it carries their errno; when link() succeeded the
  // temporary name is dropped and the file stays at target.
  const TFileError e = TFileError::fromErrno(path, "Cannot write file");
  if (!placed || !mayReplace) ::unlink(temporary.c_str());
  if (!placed) throw e;
}
