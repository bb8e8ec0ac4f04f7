// Host key presses to console bytes: every printable ASCII character typed on
// a German or a US layout arrives as itself; keys without text, Ctrl+letter
// and Alt+key go by the key through the console's tables.
#include "Host_Key_Map.h"

#include "System_Terminal.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

namespace {

struct TPress {
  int key;
  Qt::KeyboardModifiers modifiers;
  QString text;
};

// The byte the console sees for a host key press, if any.
std::optional<uint8_t> consoleByte(const TPress& p) {
  // A press the host map does not accept has no console byte at all; otherwise the key and shift
  // state go through the terminal's own table, so both tables are tested together.
  const std::optional<TConsoleKey> k = THostKeyMap::translate(p.key, p.modifiers, p.text);
  if (!k) return std::nullopt;
  return TSystemTerminal::translateKey(k->key, k->shift);
}

// What a layout reports for each character it can type: Qt names a key after
// the symbol it produces, and AltGr arrives as the group switch, not as Alt.
struct TTyped {
  // The character the press must arrive as, compared byte for byte with the console's result.
  char ch;
  TPress press;
};

constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
// AltGr is the group switch here, so a layout entry with AltGr must not be read as the console's
// Alt.
constexpr Qt::KeyboardModifiers AltGr = Qt::GroupSwitchModifier;

// 26 lower-case and 26 upper-case letters, 10 digits and the space: 63 of the 95 printable
// characters, the same on both layouts.
std::vector<TTyped> lettersDigitsAndSpace() {
  std::vector<TTyped> typed;
  for (int i = 0; i < 26; ++i) {
    // Lower case: the key named after the capital letter, no modifier, and the small letter as
    // text.
    typed.push_back({char('a' + i), {Qt::Key_A + i, None, QString(QChar('a' + i))}});
    // Upper case uses the same key with Shift and the capital as text.
    typed.push_back({char('A' + i), {Qt::Key_A + i, Shift, QString(QChar('A' + i))}});
  }
  for (int i = 0; i < 10; ++i) typed.push_back({char('0' + i), {Qt::Key_0 + i, None, QString(QChar('0' + i))}});
  typed.push_back({' ', {Qt::Key_Space, None, QStringLiteral(" ")}});
  return typed;
}

// 63 shared entries plus the 32 symbols below make 95, the count the test checks.
std::vector<TTyped> germanLayout() {
  std::vector<TTyped> typed = lettersDigitsAndSpace();
  const std::vector<TTyped> symbols = {
      {'!', {Qt::Key_Exclam, Shift, "!"}},
      {'"', {Qt::Key_QuoteDbl, Shift, "\""}},
      {'$', {Qt::Key_Dollar, Shift, "$"}},
      {'%', {Qt::Key_Percent, Shift, "%"}},
      {'&', {Qt::Key_Ampersand, Shift, "&"}},
      {'/', {Qt::Key_Slash, Shift, "/"}},
      {'(', {Qt::Key_ParenLeft, Shift, "("}},
      {')', {Qt::Key_ParenRight, Shift, ")"}},
      {'=', {Qt::Key_Equal, Shift, "="}},
      {'?', {Qt::Key_Question, Shift, "?"}},
      {'{', {Qt::Key_BraceLeft, AltGr, "{"}},
      {'[', {Qt::Key_BracketLeft, AltGr, "["}},
      {']', {Qt::Key_BracketRight, AltGr, "]"}},
      {'}', {Qt::Key_BraceRight, AltGr, "}"}},
      {'\\', {Qt::Key_Backslash, AltGr, "\\"}},
      {'@', {Qt::Key_At, AltGr, "@"}},
      {'~', {Qt::Key_AsciiTilde, AltGr, "~"}},
      {'|', {Qt::Key_Bar, AltGr, "|"}},
      {'+', {Qt::Key_Plus, None, "+"}},
      {'*', {Qt::Key_Asterisk, Shift, "*"}},
      {'#', {Qt::Key_NumberSign, None, "#"}},
      {'\'', {Qt::Key_Apostrophe, Shift, "'"}},
      {',', {Qt::Key_Comma, None, ","}},
      {';', {Qt::Key_Semicolon, Shift, ";"}},
      {'.', {Qt::Key_Period, None, "."}},
      {':', {Qt::Key_Colon, Shift, ":"}},
      {'-', {Qt::Key_Minus, None, "-"}},
      {'_', {Qt::Key_Underscore, Shift, "_"}},
      {'<', {Qt::Key_Less, None, "<"}},
      {'>', {Qt::Key_Greater, Shift, ">"}},
      // Dead keys: the press itself carries no text and goes by the key.
      {'^', {Qt::Key_Dead_Circumflex, None, ""}},
      {'`', {Qt::Key_Dead_Grave, Shift, ""}},
  };
  // Symbols come after the letters; the order does not matter, since the test only checks each
  // entry and the set of characters covered.
  typed.insert(typed.end(), symbols.begin(), symbols.end());
  return typed;
}

// The US table has 32 symbols in pairs of unshifted and shifted cap, again 63 + 32 = 95.
std::vector<TTyped> usLayout() {
  std::vector<TTyped> typed = lettersDigitsAndSpace();
  const std::vector<TTyped> symbols = {
      {'!', {Qt::Key_Exclam, Shift, "!"}},      {'@', {Qt::Key_At, Shift, "@"}},
      {'#', {Qt::Key_NumberSign, Shift, "#"}},  {'$', {Qt::Key_Dollar, Shift, "$"}},
      {'%', {Qt::Key_Percent, Shift, "%"}},     {'^', {Qt::Key_AsciiCircum, Shift, "^"}},
      {'&', {Qt::Key_Ampersand, Shift, "&"}},   {'*', {Qt::Key_Asterisk, Shift, "*"}},
      {'(', {Qt::Key_ParenLeft, Shift, "("}},   {')', {Qt::Key_ParenRight, Shift, ")"}},
      {'`', {Qt::Key_QuoteLeft, None, "`"}},    {'~', {Qt::Key_AsciiTilde, Shift, "~"}},
      {'-', {Qt::Key_Minus, None, "-"}},        {'_', {Qt::Key_Underscore, Shift, "_"}},
      {'=', {Qt::Key_Equal, None, "="}},        {'+', {Qt::Key_Plus, Shift, "+"}},
      {'[', {Qt::Key_BracketLeft, None, "["}},  {'{', {Qt::Key_BraceLeft, Shift, "{"}},
      {']', {Qt::Key_BracketRight, None, "]"}}, {'}', {Qt::Key_BraceRight, Shift, "}"}},
      {'\\', {Qt::Key_Backslash, None, "\\"}},  {'|', {Qt::Key_Bar, Shift, "|"}},
      {';', {Qt::Key_Semicolon, None, ";"}},    {':', {Qt::Key_Colon, Shift, ":"}},
      {'\'', {Qt::Key_Apostrophe, None, "'"}},  {'"', {Qt::Key_QuoteDbl, Shift, "\""}},
      {',', {Qt::Key_Comma, None, ","}},        {'<', {Qt::Key_Less, Shift, "<"}},
      {'.', {Qt::Key_Period, None, "."}},       {'>', {Qt::Key_Greater, Shift, ">"}},
      {'/', {Qt::Key_Slash, None, "/"}},        {'?', {Qt::Key_Question, Shift, "?"}},
  };
  typed.insert(typed.end(), symbols.begin(), symbols.end());
  return typed;
}

}  // namespace

// Each layout is checked on its own: every entry must give its own byte, and together they must
// cover all printable ASCII.
TEST(HostKeyMap, EveryPrintableCharacterArrivesAsItselfOnGermanAndUsLayouts) {
  const struct {
    const char* name;
    std::vector<TTyped> typed;
  } layouts[] = {{"German", germanLayout()}, {"US", usLayout()}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // A set, so a character listed twice still counts once and a missing one shows in the size.
    std::set<char> covered;
    for (const TTyped& t : layout.typed) {
      SCOPED_TRACE(std::string("typed '") + t.ch + "'");
      // The byte is compared as unsigned, so the expected value is the character's ASCII code.
      EXPECT_EQ(consoleByte(t.press), std::optional<uint8_t>(uint8_t(t.ch)));
      covered.insert(t.ch);
    }
    // 0x20 through 0x7E is 95 characters; a smaller count means the table left one out.
    EXPECT_EQ(covered.size(), 95u) << "the layout table misses printable characters";
  }
}

// The reverse direction: for each printable byte a console key exists, and feeding that key back
// through the terminal's table yields the byte again.
TEST(HostKeyMap, ReverseLookupYieldsEachPrintableByteThroughTheTables) {
  // Only 0x20..0x7E; control codes are not required to have a key.
  for (int b = 0x20; b <= 0x7E; ++b) {
    const std::optional<TConsoleKey> k = THostKeyMap::keyForByte(uint8_t(b));
    ASSERT_TRUE(k) << std::hex << b;
    EXPECT_EQ(TSystemTerminal::translateKey(k->key, k->shift), std::optional<uint8_t>(uint8_t(b))) << std::hex << b;
  }
  // Plain keys are preferred over shifted and Alt ones.
  EXPECT_EQ(THostKeyMap::keyForByte('#'), (TConsoleKey{vk::Oem2, TShiftState()}));
  // '@' is reached with Alt on Q, matching the Alt+Q case below that gives 0x40.
  EXPECT_EQ(THostKeyMap::keyForByte('@'), (TConsoleKey{vk::KeyQ, TShiftState::Alt}));
  // Carriage return is outside the printable range and has no reverse key.
  EXPECT_FALSE(THostKeyMap::keyForByte(0x0D));
}

// Presses whose text is not a plain printable character: the console byte comes from the key and
// modifiers, and combinations the console has no key for give nothing.
TEST(HostKeyMap, KeysWithoutTextCtrlAndAltGoByTheKey) {
  // The keypad modifier is set by Qt for keys on the numeric block; cursor keys there behave as
  // the main ones, digits and plus there do not.
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier, keypad = Qt::KeypadModifier;
  const struct {
    const char* name;
    TPress press;
    std::optional<uint8_t> byte;
  } cases[] = {
      {"Backspace", {Qt::Key_Backspace, None, "\b"}, 0x7F},
      {"Tab", {Qt::Key_Tab, None, "\t"}, 0x09},
      {"Shift+Tab", {Qt::Key_Backtab, Shift, ""}, std::nullopt},
      {"Enter", {Qt::Key_Return, None, "\r"}, 0x0D},
      {"keypad Enter", {Qt::Key_Enter, keypad, "\r"}, 0x0D},
      {"Shift+Enter", {Qt::Key_Return, Shift, "\r"}, std::nullopt},
      {"Esc", {Qt::Key_Escape, None, "\x1b"}, 0x1B},
      {"cursor left", {Qt::Key_Left, None, ""}, 0x13},
      {"cursor up", {Qt::Key_Up, None, ""}, 0x05},
      {"cursor right", {Qt::Key_Right, None, ""}, 0x04},
      {"cursor down", {Qt::Key_Down, None, ""}, 0x18},
      {"keypad cursor left", {Qt::Key_Left, keypad, ""}, 0x13},
      {"Shift+cursor left", {Qt::Key_Left, Shift, ""}, std::nullopt},
      {"Page Up", {Qt::Key_PageUp, None, ""}, 0x12},
      {"Page Down", {Qt::Key_PageDown, None, ""}, 0x03},
      {"Insert", {Qt::Key_Insert, None, ""}, 0x16},
      {"Delete", {Qt::Key_Delete, None, "\x7f"}, 0x07},
      {"Home", {Qt::Key_Home, None, ""}, std::nullopt},
      {"F9", {Qt::Key_F9, None, ""}, std::nullopt},
      {"keypad digit", {Qt::Key_1, keypad, "1"}, std::nullopt},
      {"keypad plus", {Qt::Key_Plus, keypad, "+"}, std::nullopt},
      {"Shift+Space", {Qt::Key_Space, Shift, " "}, std::nullopt},
      {"Ctrl+A", {Qt::Key_A, ctrl, "\x01"}, 0x01},
      {"Ctrl+C, as Page Down", {Qt::Key_C, ctrl, "\x03"}, 0x03},
      {"Ctrl+Z", {Qt::Key_Z, ctrl, "\x1a"}, 0x1A},
      {"Ctrl+1", {Qt::Key_1, ctrl, "1"}, std::nullopt},
      {"Ctrl+Shift+A", {Qt::Key_A, ctrl | Shift, "\x01"}, std::nullopt},
      {"Ctrl+Alt+L", {Qt::Key_L, ctrl | alt, "\x0c"}, std::nullopt},
      {"Alt+Q", {Qt::Key_Q, alt, "q"}, 0x40},
      {"Alt+A", {Qt::Key_A, alt, "a"}, std::nullopt},
      {"Alt+7", {Qt::Key_7, alt, "7"}, '{'},
      {"Alt+8", {Qt::Key_8, alt, "8"}, '['},
      {"Alt+9", {Qt::Key_9, alt, "9"}, ']'},
      {"Alt+0", {Qt::Key_0, alt, "0"}, '}'},
      {"Alt+sharp s", {Qt::Key_ssharp, alt, QString::fromUtf8("ß")}, '\\'},
      {"Alt+plus", {Qt::Key_Plus, alt, "+"}, '~'},
      {"Alt+less, left of Y", {Qt::Key_Less, alt, "<"}, '|'},
      // German caps whose text is not ASCII go by the cap.
      {"u umlaut", {Qt::Key_Udiaeresis, None, QString::fromUtf8("ü")}, 'u'},
      {"Shift+u umlaut", {Qt::Key_Udiaeresis, Shift, QString::fromUtf8("Ü")}, std::nullopt},
      {"o umlaut", {Qt::Key_Odiaeresis, None, QString::fromUtf8("ö")}, 'o'},
      {"a umlaut", {Qt::Key_Adiaeresis, None, QString::fromUtf8("ä")}, 'a'},
      {"sharp s", {Qt::Key_ssharp, None, QString::fromUtf8("ß")}, 's'},
      {"Shift+3, section sign", {Qt::Key_section, Shift, QString::fromUtf8("§")}, '#'},
      {"Shift+circumflex, degree sign", {Qt::Key_degree, Shift, QString::fromUtf8("°")}, '~'},
      {"currency sign", {Qt::Key_currency, AltGr, QString::fromUtf8("¤")}, std::nullopt},
      {"Shift alone", {Qt::Key_Shift, Shift, ""}, std::nullopt},
  };
  // Each case names itself in the failure message, so one wrong byte does not hide the others.
  for (const auto& c : cases) EXPECT_EQ(consoleByte(c.press), c.byte) << c.name;
}
