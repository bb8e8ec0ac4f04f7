// The program's version and the environment it was built in, as the about
// window shows them. Linux executables carry no version resource: major,
// minor and release come from the project version and the build number from
// the build itself (the commit count of the checkout), compiled in. A build
// that had no such numbers has no version information.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Four 16-bit numbers, printed as major.minor.release.build.
struct TFileVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t release = 0;
  uint16_t build = 0;
  bool operator==(const TFileVersion&) const = default;
};

// The version information of the running program: one instance, made on
// first use and kept until the program ends.
class TVersionInfo {
 public:
  static TVersionInfo& instance();

  explicit TVersionInfo(std::optional<TFileVersion> version) : version_(version) {}

  bool available() const { return version_.has_value(); }
  const std::optional<TFileVersion>& version() const { return version_; }
  // Replaces what was found: lets a test show the about window with and
  // without version information.
  void setVersion(std::optional<TFileVersion> version) { version_ = version; }

 private:
  std::optional<TFileVersion> version_;
};

namespace versioninfo {
// The numbers compiled into this build, if it had them.
std::optional<TFileVersion> compiledVersion();

// "1.2.0.646", or "No build information available".
QString fileVersionText(const std::optional<TFileVersion>& version);
// The running program's file version text.
QString fileVersionText();

// Name and version of the compiler, e.g. "GCC 12.2.0".
QString buildToolText();
// The system and processor the program was built for, e.g. "Linux x86_64".
QString targetPlatformText();
// The GUI library the program was built against, e.g. "Qt 6.4.2".
QString guiLibraryText();
}  // namespace versioninfo
