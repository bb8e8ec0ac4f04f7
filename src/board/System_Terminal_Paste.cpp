// Pasting text into the console: the conversion to what the keyboard could
// type, and the paced feed the receiver draws from after the typed keys.
#include "System_Terminal.h"

#include <algorithm>

namespace {

// Plain letters of U+00C0 to U+017F (Latin-1 letters and Latin Extended-A),
// one per code point; 0 drops the character (the multiplication and
// division signs).
constexpr char kLatinPlain[] =
    "AAAAAAACEEEEIIII"
    "DNOOOOO\0OUUUUYTs"
    "aaaaaaaceeeeiiii"
    "dnooooo\0ouuuuyty"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNn"
    "OoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
static_assert(sizeof kLatinPlain - 1 == 0x180 - 0xC0, "one letter per code point");

// Other characters with an ASCII look-alike.
struct TLookAlike {
  char32_t code;
  const char* text;
};
constexpr TLookAlike kLookAlikes[] = {
    {0x00A0, " "},  {0x00AB, "\""}, {0x00BB, "\""}, {0x2010, "-"},   {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"},
    {0x2014, "-"},  {0x2015, "-"},  {0x2018, "'"},  {0x2019, "'"},   {0x201A, "'"}, {0x201B, "'"}, {0x201C, "\""},
    {0x201D, "\""}, {0x201E, "\""}, {0x201F, "\""}, {0x2026, "..."}, {0x2039, "'"}, {0x203A, "'"}, {0x2212, "-"},
};

bool isLineEnd(char32_t c) { return c == 0x0085 || c == 0x2028 || c == 0x2029; }

// Decodes one UTF-8 sequence at s[i]; returns the code point and advances i,
// or returns U+FFFD (dropped later) for a malformed or overlong sequence,
// advancing past one byte.
char32_t decode(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return uint8_t(s[k]); };
  const uint8_t b0 = byte(i);
  int length;
  char32_t c;
  if (b0 < 0x80) {
    ++i;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    c = b0 & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + size_t(length) > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < length; ++k) {
    const uint8_t b = byte(i + size_t(k));
    if ((b & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    c = (c << 6) | (b & 0x3F);
  }
  static constexpr char32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[length] || c > 0x10FFFF) {
    ++i;
    return 0xFFFD;
  }
  i += size_t(length);
  return c;
}

}  // namespace

std::string TSystemTerminal::consoleText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const char32_t c = decode(utf8, i);
    if (c == '\r') {
      if (i < utf8.size() && utf8[i] == '\n') ++i;  // CR LF is one line end
      out.push_back('\r');
    } else if (c == '\n' || isLineEnd(c)) {
      out.push_back('\r');
    } else if (c < 0x80) {
      out.push_back(char(c));
    } else if (c >= 0xC0 && c < 0x180) {
      if (const char plain = kLatinPlain[c - 0xC0]) out.push_back(plain);
    } else {
      const auto* hit = std::find_if(std::begin(kLookAlikes), std::end(kLookAlikes),
                                     [c](const TLookAlike& l) { return l.code == c; });
      if (hit != std::end(kLookAlikes)) out += hit->text;
    }
  }
  return out;
}

void TSystemTerminal::pasteText(std::string_view utf8) { pasteBytes(consoleText(utf8)); }

void TSystemTerminal::pasteBytes(std::string_view bytes) {
  // Drop what has been handed out before growing, so a long series of
  // pastes stays linear.
  if (pasteNext != 0) {
    pasteBuffer.erase(0, pasteNext);
    pasteNext = 0;
  }
  pasteBuffer.append(bytes);
}
