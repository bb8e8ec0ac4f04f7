/*
 * Parses a search pattern, finds it in the 64 KB logical address space, formats a sixteen-byte
 * dump row, and writes one byte. parsePattern trims the text and treats a quoted string as raw
 * character bytes and anything else as blank-separated hex tokens. find and row read through the
 * CPU's peekLogical, while poke maps a logical address with translateAddress and writes there into
 * system memory.
 */
#include "Memory_Search.h"

#include "System_Memory.h"
#include "Z180_CPU.h"

#include <cctype>
#include <cstdio>

std::optional<std::vector<uint8_t>> TMemorySearch::parsePattern(const std::string& text, std::string& error) {
  std::string s = text;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
  if (s.empty()) {
    error = "Suchtext fehlt";
    return std::nullopt;
  }
  if (s.front() == '"') {
    // At least one character must lie between the quotes, so "\"\"" is refused. The bytes are the
    // characters as they stand, with no escapes.
    if (s.size() < 3 || s.back() != '"') {
      error = "Text in Anführungszeichen erwartet: \"Hallo\"";
      return std::nullopt;
    }
    return std::vector<uint8_t>(s.begin() + 1, s.end() - 1);
  }
  std::vector<uint8_t> bytes;
  for (char c : s) {
    // Every character is checked before any token is parsed, so the error can name the first bad
    // character.
    if (!std::isspace(static_cast<unsigned char>(c)) && !std::isxdigit(static_cast<unsigned char>(c))) {
      error = std::string("\"") + c + "\" ist keine Hexadezimalziffer; Text steht in Anführungszeichen";
      return std::nullopt;
    }
  }
  // Blanks separate bytes; "3E5" is a mistake, "3E 5" two bytes.
  size_t i = 0;
  std::string token;
  auto flush = [&]() -> bool {
    if (token.empty()) return true;
    // A one-digit token becomes one byte ("5" gives 05). Even-length tokens split into pairs
    // ("3E05" gives 3E 05). Odd lengths of three or more fail.
    if (token.size() % 2 != 0 && token.size() != 1) return false;
    if (token.size() == 1) token = "0" + token;
    for (size_t k = 0; k < token.size(); k += 2) bytes.push_back(uint8_t(std::stoul(token.substr(k, 2), nullptr, 16)));
    token.clear();
    return true;
  };
  for (; i < s.size(); ++i) {
    if (std::isspace(static_cast<unsigned char>(s[i]))) {
      if (!flush()) break;
    } else {
      token += s[i];
    }
  }
  // i < s.size() means a flush inside the loop failed; otherwise the last token, which has no
  // blank after it, is flushed here.
  if (i < s.size() || !flush()) {
    error = "ungerade Zahl von Hexadezimalziffern";
    return std::nullopt;
  }
  return bytes;
}

std::optional<uint16_t> TMemorySearch::find(const TZ180Cpu& cpu, const std::vector<uint8_t>& pattern, uint16_t from,
                                            bool forward) {
  if (pattern.empty()) return std::nullopt;
  // Steps run from 1 through 0x10000 and the address wraps in 16 bits, so `from` itself is tested
  // last. A match may also run across FFFFH into 0000H.
  for (uint32_t step = 1; step <= 0x10000; ++step) {
    const uint16_t at = uint16_t(forward ? from + step : from - step);
    size_t i = 0;
    while (i < pattern.size() && cpu.peekLogical(uint16_t(at + i)) == pattern[i]) ++i;
    if (i == pattern.size()) return at;
  }
  return std::nullopt;
}

std::string TMemorySearch::row(const TZ180Cpu& cpu, uint16_t start) {
  char t[8];
  std::snprintf(t, sizeof t, "%04X ", start);
  std::string hex = t, ascii;
  for (int i = 0; i < 16; ++i) {
    const uint8_t b = cpu.peekLogical(uint16_t(start + i));
    std::snprintf(t, sizeof t, " %02X", b);
    hex += t;
    // Only printable ASCII, 20H..7EH, appears as itself in the character column.
    ascii += b >= 0x20 && b < 0x7F ? char(b) : '.';
  }
  return hex + "  " + ascii;
}

void TMemorySearch::poke(const TZ180Cpu& cpu, TSystemMemory& memory, uint16_t address, uint8_t value) {
  memory.writeByte(cpu.translateAddress(address), value);
}
