// Where the desktop program works: the directory whose "Quorvex.xml" it
// reads and writes (and where "Terminal.log" goes).
//
// Started from a directory that holds a "Quorvex.xml", the program works
// there. A program run from its build tree works in the current directory
// in any case, as it always did. An installed program started anywhere else
// (from the desktop's menu, say) works in the per-user directory
// $XDG_DATA_HOME/tessaline (~/.local/share/tessaline when XDG_DATA_HOME is
// unset, empty or not absolute), set up on first use like ./run.sh sets up
// run/: a "Quorvex.xml" made from the installed default machine, whose boot
// ROM is the installed image and whose disk images are copies in the per-user
// directory, so the installed files are never written.
//
// An installed program finds its firmware directory (share/tessaline) beside
// its bin directory; the default machine there ("default-machine.xml") is
// what scripts/default-machine writes for run/, with bare file names.
//
//   auto choice = TWorkingDirectory::choose(std::filesystem::current_path(), firmware,
//                                           std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
//   std::filesystem::current_path(choice.directory);
#pragma once

#include <filesystem>

class TWorkingDirectory {
 public:
  // The installed default machine in the firmware directory.
  static constexpr const char* templateFileName = "default-machine.xml";
  // The per-user directory's name under $XDG_DATA_HOME.
  static constexpr const char* userDirectoryName = "tessaline";

  struct TChoice {
    std::filesystem::path directory;
    // The per-user directory was set up just now.
    bool created = false;
  };

  // The rule above. firmware is the installed firmware directory, empty (or
  // without the default machine) for a program that is not installed.
  // xdgDataHome and home are the environment's values, null when unset.
  // Throws TFileError when the per-user directory is needed but cannot be
  // found or set up; nothing is half set up then (see setUp).
  static TChoice choose(const std::filesystem::path& current, const std::filesystem::path& firmware,
                        const char* xdgDataHome, const char* home);

  // $XDG_DATA_HOME/tessaline or $HOME/.local/share/tessaline; empty when
  // neither variable gives an absolute directory.
  static std::filesystem::path userDirectory(const char* xdgDataHome, const char* home);

  // Creates directory (and its parents) and writes its "Quorvex.xml" from the
  // firmware's default machine: "Memory"/"RomImageFile" names the image in
  // the firmware directory; every other "...ImageFile" key names a copy of
  // the firmware's image in directory, with the image's symbol file (same
  // name, .noi, .map or .sym) beside it when the firmware has one. A copy
  // that is already there is the user's and is kept, symbols and all. "Quorvex.xml" is written last (a temporary file
  // renamed), so a failure leaves none and the next start tries again.
  // Throws TFileError with the path and the operating system's message.
  static void setUp(const std::filesystem::path& directory, const std::filesystem::path& firmware);
};
