#include "Working_Directory.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include <pugixml.hpp>

#include "File_Error.h"
#include "System_Settings.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view romSection = "Memory";
constexpr std::string_view romKey = "RomImageFile";
constexpr std::string_view imageKeySuffix = "ImageFile";
constexpr const char* valueAttribute = "Value";

bool absoluteDirectory(const char* value) {
  return value != nullptr && *value != '\0' && fs::path(value).is_absolute();
}

[[noreturn]] void fail(const fs::path& path, const std::error_code& ec) {
  throw TFileError(path.string(), ec.message());
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The image of the firmware directory that a default-machine value names:
// only its last component counts, so a template written with the build's
// absolute paths works as well as one with bare names.
fs::path firmwareFile(const fs::path& firmware, const fs::path& templateFile, const std::string& value) {
  const fs::path name = fs::path(value).filename();
  if (name.empty() || name == "." || name == "..")
    throw TFileError(templateFile.string(), "\"" + value + "\" names no image file");
  const fs::path file = firmware / name;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) fail(file, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
  return file;
}

// A copy the user can write, of a file that may be read-only where it is installed.
void copyImage(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (fs::exists(to, ec)) return;  // the user's disk from an earlier set-up
  if (!fs::copy_file(from, to, ec)) fail(to, ec);
  fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  if (ec) fail(to, ec);
}

// The symbol file of an image (its name with .noi, .map or .sym, beside it)
// goes along with a copy made just now, so the debugger names what is on
// that copy.
void copySymbols(const fs::path& image, const fs::path& copy) {
  for (const char* extension : {".noi", ".map", ".sym"}) {
    fs::path from = image;
    from.replace_extension(extension);
    std::error_code ec;
    if (from == image || !fs::is_regular_file(from, ec)) continue;
    fs::path to = copy;
    to.replace_extension(extension);
    copyImage(from, to);
  }
}

}  // namespace

fs::path TWorkingDirectory::userDirectory(const char* xdgDataHome, const char* home) {
  if (absoluteDirectory(xdgDataHome)) return fs::path(xdgDataHome) / userDirectoryName;
  if (absoluteDirectory(home)) return fs::path(home) / ".local" / "share" / userDirectoryName;
  return {};
}

TWorkingDirectory::TChoice TWorkingDirectory::choose(const fs::path& current, const fs::path& firmware,
                                                     const char* xdgDataHome, const char* home) {
  std::error_code ec;
  if (fs::exists(current / TSystemSettings::defaultFileName, ec)) return {current, false};
  if (firmware.empty() || !fs::exists(firmware / templateFileName, ec)) return {current, false};

  const fs::path user = userDirectory(xdgDataHome, home);
  if (user.empty())
    throw TFileError("$XDG_DATA_HOME/" + std::string(userDirectoryName),
                     "neither XDG_DATA_HOME nor HOME names an absolute directory");
  if (fs::exists(user / TSystemSettings::defaultFileName, ec)) return {user, false};
  setUp(user, firmware);
  return {user, true};
}

void TWorkingDirectory::setUp(const fs::path& directory, const fs::path& firmware) {
  const fs::path templateFile = firmware / templateFileName;
  pugi::xml_document xml;
  errno = 0;
  const pugi::xml_parse_result parsed = xml.load_file(templateFile.c_str());
  if (!parsed) {
    // pugixml says "File was not found" for any failure to open; errno is more precise.
    const int e = errno;
    const std::error_code ec(e != 0 ? e : EIO, std::generic_category());
    if (parsed.status == pugi::status_file_not_found || parsed.status == pugi::status_io_error) fail(templateFile, ec);
    throw TFileError(templateFile.string(), parsed.description());
  }

  std::error_code ec;
  fs::create_directories(directory, ec);
  if (ec) fail(directory, ec);

  const pugi::xml_node root = xml.document_element();
  for (pugi::xml_node section = root.first_child(); section; section = section.next_sibling()) {
    if (section.type() != pugi::node_element) continue;
    for (pugi::xml_node key = section.first_child(); key; key = key.next_sibling()) {
      if (key.type() != pugi::node_element || !endsWith(key.name(), imageKeySuffix)) continue;
      pugi::xml_attribute value = key.attribute(valueAttribute);
      if (!value || *value.value() == '\0') continue;
      const fs::path image = firmwareFile(firmware, templateFile, value.value());
      if (section.name() == romSection && key.name() == romKey) {
        value.set_value(image.c_str());  // read only, used in place
      } else {
        const fs::path copy = directory / image.filename();
        std::error_code exists;
        const bool fresh = !fs::exists(copy, exists);
        copyImage(image, copy);
        if (fresh) copySymbols(image, copy);
        value.set_value(copy.c_str());
      }
    }
  }

  const fs::path settings = directory / TSystemSettings::defaultFileName;
  fs::path temp = settings;
  temp += ".new";
  if (!xml.save_file(temp.c_str(), "  ")) throw TFileError::fromErrno(temp.string());
  fs::rename(temp, settings, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    fail(settings, ec);
  }
}
