// The one error type of the machine: a file that could not be opened, read,
// written or closed. It carries the path and the operating system's message,
// so the front end can show both and the runner can print them.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

class TFileError : public std::runtime_error {
 public:
  TFileError(std::string path, std::string message)
      : std::runtime_error(path + ": " + message), path_(std::move(path)), message_(std::move(message)) {}

  // The same error shown with a context instead of the bare path, e.g.
  // "drive 0 image /x/disk.img from the snapshot: No such file or directory".
  TFileError(std::string path, std::string message, std::string shownAs)
      : std::runtime_error(shownAs + ": " + message),
        path_(std::move(path)),
        message_(std::move(message)),
        shownAs_(std::move(shownAs)) {}

  // Builds the error from the current errno (or a fallback text when errno is 0).
  static TFileError fromErrno(const std::string& path, const char* fallback = "Input/output error") {
    const int e = errno;
    return TFileError(path, e != 0 ? std::strerror(e) : fallback);
  }

  const std::string& path() const { return path_; }
  const std::string& message() const { return message_; }
  // What the file is called in messages: the context given, or the path.
  const std::string& shownAs() const { return shownAs_.empty() ? path_ : shownAs_; }

 private:
  std::string path_;
  std::string message_;
  std::string shownAs_;
};
