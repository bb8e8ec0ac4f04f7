/*
 * Text parsers and file reading for the runner: C-style escapes for --input, --peek ranges,
 * decimal counts with a maximum, and --geometry fields. It also holds the --input-file reader and
 * the hex dump of --peek. Each parser returns nullopt on malformed or out-of-range text and leaves
 * the message to its caller. readInputFile writes its own message into error.
 */
#include "Runner_Options.h"

#include "Hex_Text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace runner {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses all of text as an unsigned number in the given base.
std::optional<uint64_t> parseNumber(const std::string& text, int base) {
  // The cap of 16 digits keeps the loop from overflowing: 16 hex digits exactly fill 64 bits, and
  // 16 decimal digits stay below 2^64.
  if (text.empty() || text.size() > 16) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    const int d = hexValue(c);
    if (d < 0 || d >= base) return std::nullopt;
    v = v * uint64_t(base) + uint64_t(d);
  }
  return v;
}

// A digit must follow "0x", so "0x" alone keeps its 'x' and then fails as a number.
bool hasHexPrefix(const std::string& s) { return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'); }

}  // namespace

std::optional<std::vector<uint8_t>> decodeEscapes(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\') {
      out.push_back(uint8_t(c));
      continue;
    }
    // A backslash at the very end of the text is malformed.
    if (++i == text.size()) return std::nullopt;
    const char e = text[i];
    switch (e) {
      case 'a': out.push_back(0x07); break;
      case 'b': out.push_back(0x08); break;
      case 'e': out.push_back(0x1B); break;
      case 'f': out.push_back(0x0C); break;
      case 'n': out.push_back(0x0A); break;
      case 'r': out.push_back(0x0D); break;
      case 't': out.push_back(0x09); break;
      case 'v': out.push_back(0x0B); break;
      case '\\':
      case '\'':
      case '"':
      case '?': out.push_back(uint8_t(e)); break;
      // Unlike in C, \x takes at most two hex digits, so "\x41BC" gives 0x41, 'B', 'C'; \x with no
      // digit fails.
      case 'x': {
        int value = 0, digits = 0;
        while (digits < 2 && i + 1 < text.size() && hexValue(text[i + 1]) >= 0) {
          value = value * 16 + hexValue(text[++i]);
          ++digits;
        }
        if (digits == 0) return std::nullopt;
        out.push_back(uint8_t(value));
        break;
      }
      default: {
        // An octal escape takes up to three digits and must fit a byte: \101 gives 0x41, while
        // \400 (256) fails. Any other letter after a backslash fails.
        if (e < '0' || e > '7') return std::nullopt;
        int value = e - '0', digits = 1;
        while (digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7') {
          value = value * 8 + (text[++i] - '0');
          ++digits;
        }
        if (value > 0xFF) return std::nullopt;
        out.push_back(uint8_t(value));
        break;
      }
    }
  }
  return out;
}

std::optional<TPeek> parsePeek(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string addr = text.substr(0, colon);
  std::string len = text.substr(colon + 1);
  if (hasHexPrefix(addr)) addr = addr.substr(2);
  const std::optional<uint64_t> a = parseNumber(addr, 16);
  const std::optional<uint64_t> n = hasHexPrefix(len) ? parseNumber(len.substr(2), 16) : parseNumber(len, 10);
  // The length is compared with the space left after the address, which avoids overflowing a+n.
  // FFFF0:16 ends exactly at 1 MB and passes, while FFFF0:17 fails.
  if (!a || !n || *n == 0 || *a > 0xFFFFF || *n > 0x100000 - *a) return std::nullopt;
  return TPeek{uint32_t(*a), uint32_t(*n)};
}

std::optional<uint64_t> parseCount(const std::string& text, uint64_t max) {
  if (text.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t d = uint64_t(c - '0');
    // Overflow is tested before multiplying. With max 1000000000, "1000000000" passes because
    // 100000000 is not above 100000000. "1000000001" fails because 100000000 is above 99999999.
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<std::vector<uint8_t>> readInputFile(const std::string& path, size_t limit, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    error = path + ": not a regular file or a pipe";
    return std::nullopt;
  }
  const std::string tooLong = path + ": longer than " + std::to_string(limit) + " bytes";
  // A regular file is rejected by its size before any reading; a pipe can only be stopped as its
  // bytes arrive, by the check inside the loop.
  if (S_ISREG(st.st_mode) && uint64_t(st.st_size) > limit) {
    error = tooLong;
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // An interrupted read is simply retried.
      if (errno == EINTR) continue;
      error = path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    if (size_t(n) > limit - bytes.size()) {
      error = tooLong;
      return std::nullopt;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

std::optional<TGeometry> parseGeometry(const std::string& text) {
  int32_t values[4];
  size_t start = 0;
  for (int i = 0; i < 4; ++i) {
    // The last field runs to the end of the text, so a fifth field makes it fail as a count. Each
    // field is decimal up to 65536, for example "2,80,18,512". Whether the drive offers the values
    // is checked by readCommandLine, not here.
    const size_t comma = i < 3 ? text.find(',', start) : text.size();
    if (comma == std::string::npos) return std::nullopt;
    const std::optional<uint64_t> v = parseCount(text.substr(start, comma - start), 65536);
    if (!v) return std::nullopt;
    values[i] = int32_t(*v);
    start = comma + 1;
  }
  return TGeometry{values[0], values[1], values[2], values[3]};
}

std::string hexDump(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Sixteen bytes per line, each line led by its 5-digit hex address. Empty input gives an empty
    // string; any other dump ends with a newline.
    if (i % 16 == 0) {
      if (i != 0) out += '\n';
      out += hex5(uint32_t(address + i)) + ":";
    }
    out += " " + hex2(bytes[i]);
  }
  if (!bytes.empty()) out += '\n';
  return out;
}

}  // namespace runner
