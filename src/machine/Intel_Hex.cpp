/*
 * Reads Intel HEX text one line at a time into blocks of bytes kept in file order, together with
 * an optional start address, and turns any malformed line into a THexError that names the source
 * and the line. Address records (02 and 04) change a running base that is added to each data
 * record's 16-bit offset. readFile loads a whole file and hands it to parse. byteCount, lowest and
 * highest summarise the blocks. writeTo uses highest, through physical(), to decide whether every
 * byte goes straight to physical memory or through the CPU's address translation.
 */
#include "Intel_Hex.h"

#include "File_Error.h"
#include "System_Memory.h"
#include "Z180_CPU.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Returns -1 for any character that is not a hex digit, so the caller can report the column it
// came from.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The field width comes from digits, so hex(0x1F, 2) gives "1F" and hex(0x1F, 5) gives "0001F".
std::string hex(uint32_t value, int digits) {
  char t[16];
  std::snprintf(t, sizeof t, "%0*X", digits, value);
  return t;
}

}  // namespace

TIntelHex TIntelHex::parse(std::string_view text, const std::string& source) {
  TIntelHex out;
  uint32_t base = 0;
  bool ended = false;
  int lineNumber = 0;
  size_t pos = 0;
  // Parsing stops at the end record, so nothing after a type 01 line is read or checked.
  while (pos < text.size() && !ended) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // When the last line has no newline, pos ends up one past the text's size, and the loop
    // condition then ends the loop.
    pos = end + 1;
    ++lineNumber;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
    // A blank line is skipped but still counted, so line numbers in errors match the file.
    if (line.empty()) continue;
    // The lambda captures lineNumber by reference, so every error names the line being parsed.
    auto fail = [&](const std::string& message) { throw THexError(source, lineNumber, message); };
    if (line[0] != ':') fail("Satz beginnt nicht mit \":\"");
    line.remove_prefix(1);
    // After the colon a record needs at least five bytes (count, two address bytes, type,
    // checksum), which is ten digits.
    if (line.size() % 2 != 0 || line.size() < 10) fail("Satz zu kurz oder ungerade Zahl von Ziffern");
    std::vector<uint8_t> bytes(line.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
      const int hi = hexDigit(line[2 * i]), lo = hexDigit(line[2 * i + 1]);
      // The column counts the colon as column 1 and gives the pair's first digit even when only
      // the second digit is bad.
      if (hi < 0 || lo < 0) fail("keine Hexadezimalziffer in Spalte " + std::to_string(2 * i + 2));
      bytes[i] = uint8_t(hi << 4 | lo);
    }
    // Three data bytes, for example, must give 3 + 5 = 8 decoded bytes.
    const size_t count = bytes[0];
    if (bytes.size() != count + 5)
      fail("Länge " + hex(unsigned(count), 2) + "H passt nicht zum Satz mit " + std::to_string(bytes.size() - 5) +
           " Datenbytes");
    // All the bytes, checksum included, must add up to 0 modulo 256. If they add up to s, the
    // right checksum is the given one minus s. For example, data bytes summing to 20H with
    // checksum E1H give s = 01H, and the right checksum is E0H.
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = uint8_t(sum + b);
    if (sum != 0) {
      const uint8_t expected = uint8_t(bytes.back() - sum);
      fail("Prüfsumme " + hex(bytes.back(), 2) + "H falsch, richtig wäre " + hex(expected, 2) + "H");
    }
    const uint16_t offset = uint16_t(bytes[1] << 8 | bytes[2]);
    const uint8_t type = bytes[3];
    const uint8_t* data = bytes.data() + 4;
    switch (type) {
      case 0x00: {
        // An empty data record adds nothing, so it also skips the 1 MB check.
        if (count == 0) break;
        const uint32_t address = base + offset;
        // For example, base F0000H plus offset FFF8H with 16 bytes gives FFFF8H + 16 = 100008H,
        // which is rejected.
        if (address + count > 0x100000) fail("Daten bei " + hex(address, 5) + "H reichen über 1 MB hinaus");
        // A record is joined to the last block only when it starts exactly where that block ends.
        // Records that go backwards or leave a gap start a new block, and overlapping blocks are
        // never merged.
        if (!out.chunks.empty() && out.chunks.back().address + out.chunks.back().bytes.size() == address)
          out.chunks.back().bytes.insert(out.chunks.back().bytes.end(), data, data + count);
        else
          out.chunks.push_back({address, std::vector<uint8_t>(data, data + count)});
        break;
      }
      case 0x01: ended = true; break;
      case 0x02:
      case 0x04:
        if (count != 2) fail("Adresssatz braucht 2 Datenbytes");
        // The new base replaces the old one and is not added to it. A type 02 value of 1000H gives
        // 10000H, and a type 04 value of 0001H also gives 10000H.
        base = uint32_t(data[0] << 8 | data[1]) << (type == 0x02 ? 4 : 16);
        break;
      case 0x03:
        if (count != 4) fail("Startsatz braucht 4 Datenbytes");
        // The start is CS*16 + IP, so CS=0100H and IP=0010H give 1010H. A later start record
        // overwrites an earlier one.
        out.start = (uint32_t(data[0] << 8 | data[1]) << 4) + uint32_t(data[2] << 8 | data[3]);
        break;
      case 0x05:
        if (count != 4) fail("Startsatz braucht 4 Datenbytes");
        out.start = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
        break;
      default: fail("unbekannter Satztyp " + hex(type, 2) + "H");
    }
  }
  // The line number reported here is that of the last line counted.
  if (!ended) throw THexError(source, lineNumber, "Endesatz (Typ 01) fehlt, die Datei ist unvollständig");
  return out;
}

TIntelHex TIntelHex::readFile(const std::string& path) {
  // Binary mode passes CR characters through unchanged, and parse removes them as trailing
  // whitespace.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TFileError::fromErrno(path);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw TFileError::fromErrno(path);
  return parse(text.str(), path);
}

size_t TIntelHex::byteCount() const {
  size_t n = 0;
  for (const TChunk& c : chunks) n += c.bytes.size();
  return n;
}

uint32_t TIntelHex::lowest() const {
  // The minimum starts at UINT32_MAX, so an empty list needs the explicit 0.
  uint32_t low = UINT32_MAX;
  for (const TChunk& c : chunks) low = std::min(low, c.address);
  return chunks.empty() ? 0 : low;
}

uint32_t TIntelHex::highest() const {
  uint32_t high = 0;
  // A block can never be empty, because count-0 data records add none, so size()-1 cannot wrap.
  for (const TChunk& c : chunks) high = std::max(high, c.address + uint32_t(c.bytes.size()) - 1);
  return high;
}

void TIntelHex::writeTo(const TZ180Cpu& cpu, TSystemMemory& memory) const {
  // The choice is made once for the whole program, so a single byte above FFFFH makes even the low
  // bytes physical.
  const bool toPhysical = physical();
  for (const TChunk& c : chunks)
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      const uint32_t address = c.address + uint32_t(i);
      // Logical addresses are cut to 16 bits and mapped through the MMU as the CPU has it set at
      // this moment.
      memory.writeByte(toPhysical ? address : cpu.translateAddress(uint16_t(address)), c.bytes[i]);
    }
}
