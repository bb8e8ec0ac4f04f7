/*
 * Reads symbol listings (linker maps, NoICE DEF lines and assembler equates) into two sorted
 * vectors: every symbol by name, and labels only by address. addFile loads a whole file and hands
 * it to addText. addText splits the text into lines, picks the format and passes each name/value
 * pair through a local lambda to parseNumber and add; problems are collected as TSymbolIssue
 * entries and never stop the read. find and parseAddress binary-search the name vector, while
 * labelAt, labelAtOrBelow and describe binary-search the address vector. Both vectors must
 * therefore stay sorted, which add keeps by inserting each symbol at the bound it finds.
 */
#include "Symbol_Table.h"

#include "File_Error.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Narrows the view without copying, so the result is only valid while the text it points into
// lives.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Whitespace and '|' both separate words, so the map's column bars vanish: "00000473  puts  |
// 0000047C  cls" gives four words. Runs of separators yield no empty words.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == '|')) ++i;
    const size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '|') ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; }
bool isNameChar(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

bool isName(std::string_view s) {
  if (s.empty() || !isNameStart(s[0])) return false;
  return std::all_of(s.begin(), s.end(), isNameChar);
}

// ".__.ABS.", "s__CODE", "l_ROM0": made by the linker, not by the program.
bool isLinkerName(std::string_view name) {
  // "s__CODE" passes (uppercase and underscores after "s_"), while "s_main" fails on its lowercase
  // letters and is kept as a program symbol.
  if (name.substr(0, 4) == ".__.") return true;
  if (name.size() < 3 || (name[0] != 's' && name[0] != 'l') || name[1] != '_') return false;
  return std::all_of(name.begin() + 2, name.end(), [](char c) {
    return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_';
  });
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// At most ten digits, accumulated in 64 bits, cannot overflow before the range check. "4294967296"
// therefore reaches the check below and is rejected there.
std::optional<uint32_t> parseDigits(std::string_view s, int base) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    // Letters are accepted by the branches above and only rejected here, so "1A" fails in base 10.
    if (d >= base) return std::nullopt;
    v = v * unsigned(base) + unsigned(d);
  }
  if (v > 0xFFFFFFFFu) return std::nullopt;
  return uint32_t(v);
}

}  // namespace

std::string TSymbolIssue::describe() const { return source + ":" + std::to_string(line) + ": " + message; }

// "0FFh" gives 0xFF. "FFh" needs a leading digit for the suffix form, so it falls through and
// fails on 'h'.
std::optional<uint32_t> TSymbolTable::parseNumber(std::string_view text, bool plainHex) {
  std::string_view s = trim(text);
  if (s.empty()) return std::nullopt;
  if (s[0] == '#') s.remove_prefix(1);  // sdas' immediate mark
  // "0x" alone is not taken as an empty hex number; it falls to the plain parse and fails on 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return parseDigits(s.substr(2), 16);
  if (s.size() > 1 && s[0] == '$') return parseDigits(s.substr(1), 16);
  if (s.size() > 1 && (s.back() == 'h' || s.back() == 'H') && std::isdigit(static_cast<unsigned char>(s[0])))
    return parseDigits(s.substr(0, s.size() - 1), 16);
  // "1234" is 0x1234 when plainHex is set and 1234 otherwise.
  return parseDigits(s, plainHex ? 16 : 10);
}

// A repeated name is never inserted twice. The first entry and its label flag stay, and the call
// reports success only when the address matches. Equates go into byName_ only.
bool TSymbolTable::add(const std::string& name, uint16_t address, bool label) {
  auto at = std::lower_bound(byName_.begin(), byName_.end(), name,
                             [](const TSymbol& s, const std::string& n) { return s.name < n; });
  if (at != byName_.end() && at->name == name) return at->address == address;
  byName_.insert(at, TSymbol{name, address, label});
  if (label) {
    // upper_bound places a new label after those already at its address, so the first one added
    // stays first, which labelAt relies on.
    auto where = std::upper_bound(byAddress_.begin(), byAddress_.end(), address,
                                  [](uint16_t a, const TSymbol& s) { return a < s.address; });
    byAddress_.insert(where, TSymbol{name, address, label});
  }
  return true;
}

void TSymbolTable::clear() {
  byName_.clear();
  byAddress_.clear();
}

std::vector<TSymbolIssue> TSymbolTable::addText(std::string_view text, const std::string& source) {
  std::vector<TSymbolIssue> issues;
  // Map mode also makes bare numbers hexadecimal, since the map's addresses have no prefix.
  const bool map = text.substr(0, 64).find("ASxxxx Linker") != std::string_view::npos;
  std::string area;         // the map's current area
  bool expectArea = false;  // the map's next line names an area
  int lineNumber = 0;
  // Captures lineNumber by reference, so each issue carries the line being read. Linker names are
  // dropped without an issue.
  auto take = [&](std::string_view name, std::string_view value, bool label) {
    if (isLinkerName(name)) return;
    const std::optional<uint32_t> v = parseNumber(value, map);
    if (!v) {
      issues.push_back({source, lineNumber, "Wert \"" + std::string(value) + "\" ist keine Zahl"});
      return;
    }
    if (*v > 0xFFFF) {
      char t[64];
      std::snprintf(t, sizeof t, " (%X) liegt über FFFF", *v);
      issues.push_back({source, lineNumber, "Adresse von " + std::string(name) + t});
      return;
    }
    if (!add(std::string(name), uint16_t(*v), label)) {
      char t[96];
      // find cannot be empty here: add returns false only when the name already exists.
      std::snprintf(t, sizeof t, " ist schon als %04X bekannt, %04X wird übergangen", *find(name), *v);
      issues.push_back({source, lineNumber, std::string(name) + t});
    }
  };

  size_t pos = 0;
  // The <= reads a last line without a newline. Text ending in '\n' yields one extra empty line,
  // which both branches skip.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (map) {
      const std::vector<std::string_view> w = words(line);
      if (w.empty()) continue;
      // After an "Area" heading, a line of dashes is skipped and the next line names the area.
      if (w[0] == "Area") {
        expectArea = true;
        continue;
      }
      if (expectArea && w[0].find_first_not_of('-') == std::string_view::npos) continue;
      if (expectArea) {
        // When the first word is a lone ".", the area name is taken from the second word.
        area = w[0] == "." && w.size() > 1 ? std::string(w[1]) : std::string(w[0]);
        expectArea = false;
        continue;
      }
      // "00000473  puts  |  0000047C  cls" or "000027FB  _main  life":
      // address and name pairs, perhaps a module name after the last one.
      if (w[0].size() != 8 || !parseDigits(w[0], 16)) continue;
      // Steps two words at a time. A trailing word that is not an address, such as a module name,
      // ends the loop without an issue.
      for (size_t i = 0; i < w.size(); i += 2) {
        if (w[i].size() != 8 || !parseDigits(w[i], 16)) {
          if (i == 0) issues.push_back({source, lineNumber, "unlesbare Zeile"});
          break;
        }
        if (i + 1 >= w.size() || !isName(w[i + 1])) {
          issues.push_back({source, lineNumber, "Adresse ohne Namen"});
          break;
        }
        // Symbols of ".ABS." are added as equates: findable by name but never labels.
        take(w[i + 1], w[i], area != ".ABS.");
      }
      continue;
    }

    // Cutting at ';' before trimming lets "x = 5 ; note" reduce to "x = 5".
    if (const size_t semicolon = line.find(';'); semicolon != std::string_view::npos) line = line.substr(0, semicolon);
    line = trim(line);
    if (line.empty()) continue;
    const std::vector<std::string_view> w = words(line);
    if (w[0] == "DEF") {
      if (w.size() == 3 && isName(w[1]))
        take(w[1], w[2], true);
      else
        issues.push_back({source, lineNumber, "erwartet \"DEF Name Adresse\""});
      continue;
    }
    if (w[0] == "LOAD") continue;
    // name = value / name .equ value / name: EQU value / name EQU value /
    // name=value
    std::string_view name, value;
    // The '=' form wins over EQU. "x==0x10" gives the name "x" and, after the second '=' is
    // stripped, the value "0x10".
    if (const size_t eq = line.find('='); eq != std::string_view::npos) {
      name = trim(line.substr(0, eq));
      value = trim(line.substr(eq + 1));
      if (!value.empty() && value[0] == '=') value = trim(value.substr(1));  // sdas' "==" (global)
    } else if (w.size() == 3 && (equalsNoCase(w[1], "EQU") || equalsNoCase(w[1], ".equ"))) {
      name = w[0];
      value = w[2];
    }
    // Strips the colon of "name: EQU value" or "lbl: = 5".
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    // A value with inner blanks, such as "1 + 2", is reported rather than evaluated.
    if (!isName(name) || value.empty() || value.find_first_of(" \t") != std::string_view::npos) {
      issues.push_back({source, lineNumber, "unbekannte Zeile \"" + std::string(line) + "\""});
      continue;
    }
    take(name, value, true);
  }
  return issues;
}

std::vector<TSymbolIssue> TSymbolTable::addFile(const std::string& path) {
  // Binary mode passes CRs through unchanged; addText strips them per line.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TFileError::fromErrno(path);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw TFileError::fromErrno(path);
  return addText(text.str(), path);
}

std::optional<uint16_t> TSymbolTable::find(std::string_view name) const {
  auto at = std::lower_bound(byName_.begin(), byName_.end(), name,
                             [](const TSymbol& s, std::string_view n) { return s.name < n; });
  // Exact, case-sensitive match only.
  if (at == byName_.end() || at->name != name) return std::nullopt;
  return at->address;
}

const TSymbol* TSymbolTable::labelAt(uint16_t address) const {
  auto at = std::lower_bound(byAddress_.begin(), byAddress_.end(), address,
                             [](const TSymbol& s, uint16_t a) { return s.address < a; });
  // lower_bound lands on the first label at that address, which is the first one added.
  return at != byAddress_.end() && at->address == address ? &*at : nullptr;
}

const TSymbol* TSymbolTable::labelAtOrBelow(uint16_t address) const {
  auto above = std::upper_bound(byAddress_.begin(), byAddress_.end(), address,
                                [](uint16_t a, const TSymbol& s) { return a < s.address; });
  // Labels at 0x100 (A, then B) and address 0x105: prev lands on B, and labelAt(0x100) returns A.
  if (above == byAddress_.begin()) return nullptr;
  const uint16_t found = std::prev(above)->address;
  return labelAt(found);  // the first one added at that address
}

std::string TSymbolTable::describe(uint16_t address) const {
  const TSymbol* s = labelAtOrBelow(address);
  // The subtraction cannot go negative, because s never lies above address. With puts at 0x473,
  // 0x476 gives "puts+3", and 0x874 gives "".
  if (!s || address - s->address > kMaxOffset) return {};
  if (s->address == address) return s->name;
  char t[16];
  std::snprintf(t, sizeof t, "+%X", unsigned(address - s->address));
  return s->name + t;
}

std::optional<uint16_t> TSymbolTable::parseAddress(std::string_view text) const {
  const std::string_view s = trim(text);
  if (s.empty()) return std::nullopt;
  // A symbol, perhaps with an offset; the offset is hexadecimal like the
  // rest of the debugger's addresses.
  const size_t sign = s.find_first_of("+-", 1);
  const std::string_view base = trim(s.substr(0, sign));
  // A symbol is tried before a number, so a name that also reads as hex, such as "cafe", resolves
  // to the symbol.
  if (std::optional<uint16_t> a = find(base)) {
    if (sign == std::string_view::npos) return a;
    const std::optional<uint32_t> offset = parseNumber(s.substr(sign + 1), true);
    if (!offset || *offset > 0xFFFF) return std::nullopt;
    // Wraps at 16 bits: a symbol at 0x0000 minus 1 gives 0xFFFF.
    return uint16_t(s[sign] == '+' ? *a + *offset : *a - *offset);
  }
  // Anything that is not a symbol is read as a number, with plain digits taken as hexadecimal.
  const std::optional<uint32_t> n = parseNumber(s, true);
  if (!n || *n > 0xFFFF) return std::nullopt;
  return uint16_t(*n);
}
