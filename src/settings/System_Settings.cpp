/*
 * Keeps settings in an XML document with a CONFIG root, one element per section and one child
 * element per key. Values sit in a Value attribute, and window geometry sits in a State attribute
 * under Forms. Loading reads the whole file, checks it strictly with expat (refusing entity
 * declarations) and then parses it with pugixml. Any failure records loadError_, marks the old
 * file for backup and starts empty. Writes validate names and text and set changed_ only on a real
 * change. save(), also run by the destructor, writes a synced temporary file, copies the
 * permissions, optionally moves the old file to .bak and renames the temporary over it.
 */
#include "System_Settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <expat.h>

#include "File_Error.h"

namespace {

// The file's layout: the root's name, the attribute for plain values, the attribute for window
// geometry and the section holding one element per window.
constexpr const char* rootName = "CONFIG";
constexpr const char* valueAttribute = "Value";
constexpr const char* stateAttribute = "State";
constexpr const char* formsSection = "Forms";

// Window state text: nine fields of six hex digits. Coordinates left of or
// above the primary screen are negative; they are kept as 24-bit two's
// complement, and anything beyond 24 bits is clamped.
constexpr std::size_t stateFieldWidth = 6;
constexpr std::size_t stateFieldCount = 9;
// Nine six-digit fields make a state text 54 characters long.
constexpr std::size_t stateLength = stateFieldWidth * stateFieldCount;
// The 24-bit two's complement range, in which -1 is stored as FFFFFF.
constexpr int32_t stateFieldMin = -0x800000;
constexpr int32_t stateFieldMax = 0x7FFFFF;

// The first child element of that exact name; PIs and comments never match.
pugi::xml_node findElement(pugi::xml_node parent, std::string_view name) {
  // A null parent yields a null node, so lookups can chain without checks.
  for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && name == child.name()) return child;
  return {};
}

// An XML 1.0 name made of ASCII letters, digits and "_:-."; the program's
// own sections, keys and window names are all of this kind.
bool isElementName(std::string_view name) {
  if (name.empty()) return false;
  auto isStart = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; };
  auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; };
  // Only ASCII is accepted, a narrower set than XML allows, so a name with a digit or hyphen
  // first, such as "1a" or "-x", is refused.
  return isStart(name.front()) && std::all_of(name.begin() + 1, name.end(), isPart);
}

// Valid UTF-8 whose every character XML 1.0 allows in a document: tab, line
// feed, carriage return, U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 to
// U+10FFFF. Overlong forms and encoded surrogates are not UTF-8.
bool isXmlText(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p++;
    if (lead < 0x80) {
      // C0 controls other than tab, line feed and carriage return are not XML 1.0 characters.
      if (lead < 0x20 && lead != '\t' && lead != '\n' && lead != '\r') return false;
      continue;
    }
    int more;
    uint32_t c;
    // Leads C0 and C1 could only start overlong two-byte forms, so two-byte leads start at C2; C3
    // A9 decodes to 0x03 << 6 | 0x29 = U+00E9.
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      c = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      c = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      c = lead & 0x07u;
    } else {
      return false;  // a continuation byte, an overlong lead or beyond U+10FFFF
    }
    // A sequence cut off by the end of the text is refused.
    if (end - p < more) return false;
    for (int i = 0; i < more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      c = (c << 6) | (p[i] & 0x3Fu);
    }
    p += more;
    // The least code point each length may carry rejects overlong three- and four-byte forms: E0
    // 80 80 decodes to 0, below 0x800.
    const uint32_t lowest = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
    // F4 90 80 80 decodes past U+10FFFF; U+FFFE and U+FFFF are valid UTF-8 but not XML characters.
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

// The strict check a settings file passes before it is used: well-formed
// XML 1.0 read as UTF-8 whatever the declaration says. A document that
// declares entities is refused as well; they would not read the same here.
// Returns the reason and position when the text fails.
std::optional<std::string> notWellFormed(const std::string& content) {
  // The parser travels with the flag, so the entity handler can stop the very parser that called
  // it.
  struct TCheck {
    XML_Parser parser;
    bool entityDeclared = false;
  };
  // Naming UTF-8 here makes expat ignore the encoding given in the document's declaration.
  TCheck check{XML_ParserCreate("UTF-8")};
  if (check.parser == nullptr) return "out of memory";
  XML_SetUserData(check.parser, &check);
  XML_SetEntityDeclHandler(check.parser, [](void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                            const XML_Char*, const XML_Char*, const XML_Char*) {
    auto* c = static_cast<TCheck*>(data);
    c->entityDeclared = true;
    // Stopping makes XML_Parse return an error status; the flag then replaces expat's error text
    // with the reason below.
    XML_StopParser(c->parser, XML_FALSE);
  });
  // Feeding at most 1 MB per call keeps each length within the int that XML_Parse takes.
  constexpr std::size_t chunk = 1 << 20;
  XML_Status status = XML_STATUS_OK;
  std::size_t done = 0;
  // A do-while, so that even empty content gets one final call, which expat reports as having no
  // element.
  do {
    const std::size_t n = std::min(chunk, content.size() - done);
    const bool last = done + n == content.size();
    status = XML_Parse(check.parser, content.data() + done, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
    done += n;
  } while (status == XML_STATUS_OK && done < content.size());
  std::optional<std::string> reason;
  if (status != XML_STATUS_OK) {
    // Expat counts columns from 0, hence the + 1.
    reason = std::string(check.entityDeclared ? "entity declarations are not supported"
                                              : XML_ErrorString(XML_GetErrorCode(check.parser))) +
             " (line " + std::to_string(XML_GetCurrentLineNumber(check.parser)) + ", column " +
             std::to_string(XML_GetCurrentColumnNumber(check.parser) + 1) + ")";
  }
  // The parser is freed on success and failure alike, after the position has been read.
  XML_ParserFree(check.parser);
  return reason;
}

bool equalsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Only ASCII A-Z is folded, so lower must already be in lower case.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// Decimal text, optional leading "-", nothing else, within the 32-bit range.
std::optional<int32_t> parseInteger(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  // Empty text and a lone "-" hold no digits and are refused.
  if (i == text.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Digits past INT32_MAX + 1 fail at once, so value never overflows however long the text is;
    // the + 1 lets "-2147483648" through.
    if (value > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  // Once the sign is applied, a positive "2147483648" is still refused here.
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

void appendStateField(std::string& text, int32_t value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  // Clamping and then masking gives 24-bit two's complement: -1 becomes FFFFFF, and -0x900000 is
  // clamped to -0x800000 and stored as 800000.
  const uint32_t raw = static_cast<uint32_t>(std::clamp(value, stateFieldMin, stateFieldMax)) & 0xFFFFFFu;
  // Six hex digits, most significant first, from bit 20 down to bit 0.
  for (int shift = 20; shift >= 0; shift -= 4) text += digits[(raw >> shift) & 0xF];
}

// Accepts upper- or lower-case hex; the caller always hands over six characters.
std::optional<int32_t> parseStateField(std::string_view field) {
  uint32_t raw = 0;
  for (const char c : field) {
    uint32_t digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else
      return std::nullopt;
    raw = raw * 16 + digit;
  }
  // Values from 800000 up are negative: FFFFFF gives 0xFFFFFF - 0x1000000 = -1.
  return raw >= 0x800000u ? static_cast<int32_t>(raw) - 0x1000000 : static_cast<int32_t>(raw);
}

// A decoded state text: the current bounds, the normal bounds and the window state.
struct TStoredState {
  TFormBounds bounds;
  TFormBounds normal;
  int state = 0;
};

std::string formatState(const TFormGeometry& form) {
  const TFormBounds b = form.bounds();
  const TFormBounds n = form.normalBounds();
  int state = form.windowState();
  // A state outside the range from normal to maximized is saved as normal.
  if (state < TFormGeometry::stateNormal || state > TFormGeometry::stateMaximized) state = TFormGeometry::stateNormal;
  std::string text;
  text.reserve(stateLength);
  for (const int32_t v : {b.left, b.top, b.width, b.height, n.left, n.top, n.width, n.height, state})
    appendStateField(text, v);
  return text;
}

// nullopt for anything but 54 characters of valid fields. The state field is
// read as decimal digits (for 0 to 2 the same as hex); a negative width or
// height marks the text as damaged.
std::optional<TStoredState> parseState(std::string_view text) {
  if (text.size() != stateLength) return std::nullopt;
  // The first eight fields are hexadecimal bounds; the ninth, the state, is read separately below.
  std::array<int32_t, stateFieldCount - 1> v{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    const auto field = parseStateField(text.substr(i * stateFieldWidth, stateFieldWidth));
    if (!field) return std::nullopt;
    v[i] = *field;
  }
  // "000002" gives 2, while "00000A" is refused, and so is a negative value such as "-00001".
  const auto state = parseInteger(text.substr((stateFieldCount - 1) * stateFieldWidth));
  if (!state || *state < 0) return std::nullopt;
  TStoredState s{{v[0], v[1], v[2], v[3]}, {v[4], v[5], v[6], v[7]}, *state};
  if (s.bounds.width < 0 || s.bounds.height < 0 || s.normal.width < 0 || s.normal.height < 0) return std::nullopt;
  return s;
}

std::FILE* openFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
  // _wfopen needs a wide mode; widening byte by byte suffices for the ASCII modes passed here.
  std::wstring wideMode(mode, mode + std::strlen(mode));
  return _wfopen(path.c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

bool syncFile(std::FILE* f) {
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  // Pushes the written data to the device, so the temporary file's contents are on disk before it
  // replaces the settings file.
  return fsync(fileno(f)) == 0;
#endif
}

// A failure that left errno at 0 still gets a readable message.
std::string osMessage(int error) { return error != 0 ? std::strerror(error) : "Input/output error"; }

class TFileWriter : public pugi::xml_writer {
 public:
  explicit TFileWriter(std::FILE* f) : file_(f) {}
  void write(const void* data, size_t size) override {
    // Only the first failure is kept and later writes are skipped, so the error names the first
    // cause.
    if (error_ == 0 && std::fwrite(data, 1, size, file_) != size) error_ = errno != 0 ? errno : EIO;
  }
  int error() const { return error_; }

 private:
  std::FILE* file_;
  int error_ = 0;
};

}  // namespace

TSystemSettings::TSystemSettings(const std::filesystem::path& file) {
  std::error_code ec;
  // An absolute path keeps saves going to the same file if the working directory changes; if it
  // cannot be formed, the path is used as given.
  file_ = std::filesystem::absolute(file, ec);
  if (ec) file_ = file;
  load();
}

TSystemSettings::~TSystemSettings() {
  // Destructors must not throw, so a failed save is reported on stderr instead.
  try {
    save();
  } catch (const std::exception& e) {
    std::cerr << "Settings not saved: " << e.what() << '\n';
  }
}

void TSystemSettings::startEmpty() {
  xml_.reset();
  xml_.append_child(rootName);
}

void TSystemSettings::load() {
  // Every failure keeps its message, marks the old file to be kept as a backup at the next save
  // and carries on with an empty document.
  auto fail = [this](const std::string& reason) {
    loadError_ = file_.string() + ": " + reason;
    keepBackup_ = true;
    startEmpty();
  };

  // Cleared first, so the errno read after a failure is this open's.
  errno = 0;
  std::FILE* f = openFile(file_, "rb");
  if (f == nullptr) {
    const int error = errno;
    if (error == ENOENT) {
      startEmpty();  // no file yet: defaults, created on the first save
    } else {
      fail(osMessage(error));
    }
    return;
  }
  std::string content;
  std::array<char, 4096> buffer;
  std::size_t n;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) content.append(buffer.data(), n);
  // fread returns 0 both at the end and on an error; ferror tells the two apart.
  const int readError = std::ferror(f) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(f);
  if (readError != 0) {
    fail(osMessage(readError));
    return;
  }

  // Only text that passes the strict check reaches pugixml.
  if (const std::optional<std::string> reason = notWellFormed(content)) {
    fail("not well-formed XML: " + *reason);
    return;
  }
  const pugi::xml_parse_result result =
      xml_.load_buffer(content.data(), content.size(), pugi::parse_default | pugi::parse_comments, pugi::encoding_utf8);
  if (!result || !xml_.document_element()) {
    const auto offset = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(result.offset, 0, content.size()));
    const std::string_view before(content.data(), offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lineBreak = before.rfind('\n');
    const std::size_t column = 1 + offset - (lineBreak == std::string_view::npos ? 0 : lineBreak + 1);
    fail(std::string(result ? "no root element" : result.description()) + " (line " + std::to_string(line) +
         ", column " + std::to_string(column) + ")");
  }
}

pugi::xml_attribute TSystemSettings::findAttribute(const std::string& section, const std::string& key,
                                                   const char* name) const {
  // A missing section or key gives null nodes and so an empty attribute, which callers test.
  return findElement(findElement(xml_.document_element(), section), key).attribute(name);
}

std::string TSystemSettings::readAttribute(const std::string& section, const std::string& key, const char* name,
                                           const std::string& defaultValue) const {
  const pugi::xml_attribute attribute = findAttribute(section, key, name);
  return attribute ? std::string(attribute.value()) : defaultValue;
}

bool TSystemSettings::writeAttribute(const std::string& section, const std::string& key, const char* name,
                                     const std::string& value) {
  // Sections and keys become element names, so both must pass the name check before anything is
  // stored.
  if (!isElementName(section) || !isElementName(key)) {
    std::cerr << "Settings: refused to store \"" << section << "/" << key << "\": not an element name\n";
    return false;
  }
  if (!isXmlText(value)) {
    std::cerr << "Settings: refused to store \"" << section << "/" << key
              << "\": the value is not UTF-8 text an XML file can hold\n";
    return false;
  }
  const std::string_view text(value);
  pugi::xml_node root = xml_.document_element();
  pugi::xml_node sectionNode = findElement(root, section);
  pugi::xml_node keyNode = findElement(sectionNode, key);
  pugi::xml_attribute attribute = keyNode.attribute(name);
  // Storing the value already there leaves changed_ unset, so it causes no save on its own.
  if (attribute && text == attribute.value()) return true;

  if (!sectionNode) sectionNode = root.append_child(section.c_str());
  if (!keyNode) keyNode = sectionNode.append_child(key.c_str());
  if (!attribute) attribute = keyNode.append_attribute(name);
  attribute.set_value(text.data(), text.size());
  changed_ = true;
  return true;
}

std::string TSystemSettings::readString(const std::string& section, const std::string& key,
                                        const std::string& defaultValue) const {
  // The observer hears each typed read and write, as 'r' or 'w', before the lookup.
  if (observer_) observer_('r', section, key);
  return readAttribute(section, key, valueAttribute, defaultValue);
}

int32_t TSystemSettings::readInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
  if (observer_) observer_('r', section, key);
  const pugi::xml_attribute attribute = findAttribute(section, key, valueAttribute);
  if (!attribute) return defaultValue;
  // Text that is not a valid 32-bit decimal also falls back to the default.
  return parseInteger(attribute.value()).value_or(defaultValue);
}

bool TSystemSettings::readBoolean(const std::string& section, const std::string& key, bool defaultValue) const {
  if (observer_) observer_('r', section, key);
  const pugi::xml_attribute attribute = findAttribute(section, key, valueAttribute);
  if (!attribute) return defaultValue;
  // Any letter case of true or false counts; any other text gives the default.
  if (equalsIgnoringCase(attribute.value(), "true")) return true;
  if (equalsIgnoringCase(attribute.value(), "false")) return false;
  return defaultValue;
}

bool TSystemSettings::writeString(const std::string& section, const std::string& key, const std::string& value) {
  if (observer_) observer_('w', section, key);
  return writeAttribute(section, key, valueAttribute, value);
}

void TSystemSettings::writeInteger(const std::string& section, const std::string& key, int32_t value) {
  if (observer_) observer_('w', section, key);
  writeAttribute(section, key, valueAttribute, std::to_string(value));
}

void TSystemSettings::writeBoolean(const std::string& section, const std::string& key, bool value) {
  if (observer_) observer_('w', section, key);
  // Booleans are written as "True" and "False", which readBoolean accepts.
  writeAttribute(section, key, valueAttribute, value ? "True" : "False");
}

void TSystemSettings::saveFormState(const TFormGeometry& form) {
  writeAttribute(formsSection, form.formName(), stateAttribute, formatState(form));
}

void TSystemSettings::restoreFormState(TFormGeometry& form) const {
  // A window with no stored state reads as 54 zeros, which parses as zero bounds and state 0.
  const std::string text = readAttribute(formsSection, form.formName(), stateAttribute, std::string(stateLength, '0'));
  const auto stored = parseState(text);
  if (!stored) return;  // damaged: the window keeps its designed geometry
  // A maximized window gets its normal bounds back, then is maximized again.
  // Any other state opens normal at the first four fields: a minimized window
  // is not restored minimized (the front end reports a minimized window's
  // normal rectangle as its bounds).
  if (stored->state == TFormGeometry::stateMaximized)
    form.applyGeometry(TFormGeometry::stateMaximized, stored->normal);
  else
    form.applyGeometry(TFormGeometry::stateNormal, stored->bounds);
}

void TSystemSettings::writeTemporary(const std::filesystem::path& temp) const {
  errno = 0;
  std::FILE* f = openFile(temp, "wb");
  if (f == nullptr) throw TFileError(temp.string(), osMessage(errno));

  // The declaration is written here and pugixml's own is suppressed, so the file always starts
  // with this exact line.
  static constexpr char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  int error = 0;
  if (std::fputs(declaration, f) == EOF) error = errno != 0 ? errno : EIO;
  if (error == 0) {
    TFileWriter writer(f);
    xml_.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    error = writer.error();
  }
  // Flush, sync and close run in this order, and only the first error is kept; fclose runs even
  // after an error, so the handle is always released.
  if (error == 0 && std::fflush(f) != 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && !syncFile(f)) error = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error != 0) {
    std::error_code ignored;
    // A failed temporary is removed, so no partial file is left beside the settings.
    std::filesystem::remove(temp, ignored);
    throw TFileError(temp.string(), osMessage(error));
  }
}

bool TSystemSettings::save() {
  // Returns false without touching the disk when nothing changed or the settings are read-only;
  // returns true once the file has been replaced.
  if (!changed_ || readOnly_) return false;

  // A settings file that is write-protected stays as it is, even though the
  // rename below would only need the directory to be writable.
  errno = 0;
  if (std::FILE* probe = openFile(file_, "r+b")) {
    std::fclose(probe);
  } else if (errno != ENOENT) {
    throw TFileError(file_.string(), osMessage(errno));
  }

  // The temporary sits beside the target, so the rename below stays within one directory.
  std::filesystem::path temp = file_;
  temp += ".tmp";
  writeTemporary(temp);

  std::error_code ec;
  const auto status = std::filesystem::status(file_, ec);
  // The new file takes over the old file's permissions; a failure here does not stop the save.
  if (!ec && std::filesystem::exists(status))
    std::filesystem::permissions(temp, status.permissions(), ec);  // best effort

  // After a failed load, the unreadable file is renamed to .bak rather than overwritten; a file
  // that has vanished in the meantime is no error.
  if (keepBackup_) {
    std::filesystem::path backup = file_;
    backup += ".bak";
    std::filesystem::rename(file_, backup, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      throw TFileError(backup.string(), ec.message());
    }
  }

  // The finished temporary replaces the file by a rename, so the file is not rewritten in place.
  std::filesystem::rename(temp, file_, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw TFileError(file_.string(), ec.message());
  }
  // The backup is made only once; later saves simply replace the file.
  keepBackup_ = false;
  changed_ = false;
  return true;
}
