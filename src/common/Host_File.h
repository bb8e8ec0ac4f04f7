// Files of the host that come from outside (ROM images, binaries, snapshots,
// disk images) and files the program writes for the user (snapshots,
// screenshots, new disk images).
//
// Reading takes regular files only: a FIFO, a device or a directory named as
// a ROM or a snapshot would block the program or never end, so it is refused
// before a byte is read (the open itself does not wait for a FIFO's writer).
//
// Writing replaces a file atomically: the bytes go to a temporary file in the
// same folder, which is then renamed over the target. A symbolic link is
// followed, so its target is replaced and the link stays. A target that is
// read-only (no write permission bit, or not writable for this user) or not a
// regular file is refused, as is a folder that does not exist.
#pragma once

#include "File_Error.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

class THostFile {
 public:
  // Opens a regular file for reading ("rb"); throws TFileError naming the
  // path for a file that is missing, unreadable or not a regular file.
  static std::FILE* openForReading(const std::string& path);

  // The file's bytes, at most `limit` of them; a longer file throws
  // TFileError(path, tooLong).
  static std::vector<uint8_t> readAll(const std::string& path, size_t limit, const char* tooLong);

  // Whether path names a regular file (following links); why not, if not.
  static bool isRegularFile(const std::string& path, std::string* why = nullptr);

  // The file a write to path ends up in: path itself, or the target of the
  // symbolic link(s) it names (relative targets taken from the link's folder).
  static std::string writeTarget(const std::string& path);

  // Writes bytes to path as described above. With mayReplace false an
  // existing file (or link) is refused with "File exists". Throws TFileError
  // naming path; nothing at path changes then.
  static void writeReplacing(const std::string& path, std::span<const uint8_t> bytes, bool mayReplace = true);
};
