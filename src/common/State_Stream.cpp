/*
 * Stores paths absolute and resolves relative ones read back against the reader's base folder.
 */
#include "State_Stream.h"

#include <filesystem>

namespace fs = std::filesystem;

void TStateWriter::path(const std::string& p) {
  if (p.empty()) {
    string(p);
    return;
  }
  std::error_code ec;
  // If absolute() fails, the path is written as given.
  const fs::path absolute = fs::absolute(p, ec);
  string(ec ? p : absolute.lexically_normal().string());
}

std::string TStateReader::path() {
  const std::string s = string(4096);
  if (s.find('\0') != std::string::npos) throw TStateFormatError("a file name holds a NUL character");
  if (s.empty() || fs::path(s).is_absolute()) return s;
  // With base folder /snap, "disks/a.img" becomes /snap/disks/a.img.
  return (fs::path(baseFolder_) / s).lexically_normal().string();
}
