// The console's screen model and byte interpreter: control codes, VT52 and
// ANSI sequences, driven byte by byte as serial channel 0 delivers them.
#include "System_Terminal.h"
#include "Virtual_Clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace {

using TState = TSystemTerminal::TParserState;
// The escape byte opens both the VT52 forms (ESC followed by one letter, or ESC Y with two
// position bytes) and the ANSI forms (ESC followed by '['). SelectGraphicRendition also uses it to
// make its trace printable.
constexpr char ESC = '\x1b';

// Prefixes the body with ESC '[', so csi("3A") yields the four bytes ESC [ 3 A. An empty body
// leaves the parser waiting in CsiEntry.
std::string csi(const std::string& body) { return std::string(1, ESC) + "[" + body; }
// ESC Y addressing of (row, col).
std::string directTo(int row, int col) { return std::string{ESC, 'Y', char(row + 32), char(col + 32)}; }
// ANSI cursor position with 1-based row and column: at(10, 30) yields ESC [10;30H. Out-of-range
// values are clamped by the terminal, so at(30, 100) lands on (24, 80).
std::string at(int row, int col) { return csi(std::to_string(row) + ";" + std::to_string(col) + "H"); }

// Turns a parser state into a readable name so a failing comparison prints words, not numbers. It
// relies on TParserState's enumerators being numbered 0 to 6 in exactly this order.
std::string stateName(TState s) {
  static const char* const names[] = {"Ground",    "Escape",    "CsiEntry",    "CsiParam",
                                      "CsiParam2", "DirectRow", "DirectColumn"};
  return names[int(s)];
}

// Holds its own copies of the four per-cell arrays, taken before an operation, so the checks can
// compare each cell with what it held earlier.
struct TSnapshot {
  TSystemTerminal::TScreenArray<uint8_t> chars;
  TSystemTerminal::TScreenArray<uint32_t> styles, text, back;
};

// Each test gets a fresh terminal. The clock is declared before the terminal because the terminal
// is built from it and members are initialised in declaration order.
class TerminalTest : public ::testing::Test {
 protected:
  // Every byte goes through writeChar on its own, so a sequence split across several send calls
  // parses exactly like one sent whole. The uint8_t cast keeps bytes above 0x7F from becoming
  // negative.
  void send(std::string_view bytes) {
    for (char c : bytes) term.writeChar(uint8_t(c));
  }

  // Row r as its 80 characters.
  std::string row(int r) const {
    const auto& chars = term.getScreenChars();
    // cellIndex(r, 1) is where row r starts in the flat array, and the row is the next Cols
    // entries, so the cells of one row must be contiguous.
    const int i = TSystemTerminal::cellIndex(r, 1);
    return std::string(chars.begin() + i, chars.begin() + i + TSystemTerminal::Cols);
  }
  std::string rowTrimmed(int r) const {
    std::string s = row(r);
    // On an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole row
    // is erased and the result is "".
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  // All four accessors take a 1-based row and column, the same convention as the cursor getters.
  uint8_t charAt(int r, int c) const { return term.getScreenChars()[TSystemTerminal::cellIndex(r, c)]; }
  uint32_t textAt(int r, int c) const { return term.getScreenTextColors()[TSystemTerminal::cellIndex(r, c)]; }
  uint32_t backAt(int r, int c) const { return term.getScreenBackColors()[TSystemTerminal::cellIndex(r, c)]; }
  uint32_t styleAt(int r, int c) const { return term.getScreenStyles()[TSystemTerminal::cellIndex(r, c)]; }

  void expectCursor(int r, int c) const {
    EXPECT_EQ(term.getCursorRow(), r);
    EXPECT_EQ(term.getCursorCol(), c);
  }

  // The initialiser order must follow TSnapshot's member order: chars, styles, text colours,
  // background colours.
  TSnapshot snapshot() const {
    return {term.getScreenChars(), term.getScreenStyles(), term.getScreenTextColors(), term.getScreenBackColors()};
  }

  // Fills every row with its own letter ('a' for row 1 ... 'x' for row 24)
  // and a rendition per row: rows alternate bold red-background and italic
  // blue-on-yellow, row 9 has green text, row 10 a cyan background. The last
  // cell (24,80) stays empty: writing it would scroll.
  void fillScreen() {
    for (int r = 1; r <= TSystemTerminal::Rows; ++r) {
      send(directTo(r, 1));
      // Odd rows get bold (1) on a red background (41). Even rows get 5, which this terminal maps
      // to italic, plus blue text (34) on yellow (43).
      send(r % 2 ? csi("1m") + csi("41m") : csi("5m") + csi("34m") + csi("43m"));
      if (r == 9) send(csi("32m"));
      if (r == 10) send(csi("46m"));
      // Row 24 gets only 79 letters, because a character in column 80 of row 24 wraps the cursor
      // and scrolls the screen.
      send(std::string(r == TSystemTerminal::Rows ? 79 : 80, char('a' + r - 1)));
    }
    // The rendition is reset so later writes in the calling test start from black on white with no
    // style.
    send(csi("0m"));
    // An ASSERT that fails here ends only this helper. The calling test goes on and reports its
    // own failures as well.
    ASSERT_EQ(row(10), std::string(80, 'j'));
    ASSERT_EQ(backAt(10, 1), rgb::Cyan);
    ASSERT_EQ(textAt(9, 1), rgb::Green);
  }

  // After a line operation: screen row r shows what was in row layout[r-1]
  // ('a' = row 1 ...) or is blank ('.'); characters, text colours and styles
  // travel with their lines, background colours stay at their positions.
  void expectLayout(const TSnapshot& before, const std::string& layout) const {
    // The layout must name all 24 rows, one letter or '.' per row.
    ASSERT_EQ(layout.size(), size_t(TSystemTerminal::Rows));
    for (int r = 1; r <= TSystemTerminal::Rows; ++r) {
      const char src = layout[r - 1];
      for (int c = 1; c <= TSystemTerminal::Cols; ++c) {
        const int i = TSystemTerminal::cellIndex(r, c);
        SCOPED_TRACE("row " + std::to_string(r) + " col " + std::to_string(c));
        // Backgrounds are compared at the same index i, never at the source row's index, because
        // line operations leave backgrounds where they were.
        EXPECT_EQ(term.getScreenBackColors()[i], before.back[i]);
        if (src == '.') {
          EXPECT_EQ(term.getScreenChars()[i], ' ');
          EXPECT_EQ(term.getScreenTextColors()[i], rgb::Black);
          EXPECT_EQ(term.getScreenStyles()[i], 0u);
        } else {
          // j is the same column in the source row: a 'c' in the layout means row 3.
          const int j = TSystemTerminal::cellIndex(src - 'a' + 1, c);
          EXPECT_EQ(term.getScreenChars()[i], before.chars[j]);
          EXPECT_EQ(term.getScreenTextColors()[i], before.text[j]);
          EXPECT_EQ(term.getScreenStyles()[i], before.styles[j]);
        }
        // Stopping at the first wrong cell keeps a broken layout to one message instead of up to
        // 1920 (24 rows times 80 columns).
        if (::testing::Test::HasFailure()) return;  // one cell is enough to see the fault
      }
    }
  }

  // After an erase: the cells the predicate names are blank with black text
  // and no style but keep their backgrounds; every other cell is unchanged.
  void expectErased(const TSnapshot& before, const std::function<bool(int, int)>& erased) const {
    for (int r = 1; r <= TSystemTerminal::Rows; ++r) {
      for (int c = 1; c <= TSystemTerminal::Cols; ++c) {
        const int i = TSystemTerminal::cellIndex(r, c);
        SCOPED_TRACE("row " + std::to_string(r) + " col " + std::to_string(c));
        // As in expectLayout, backgrounds must survive an erase untouched, even in erased cells.
        EXPECT_EQ(term.getScreenBackColors()[i], before.back[i]);
        if (erased(r, c)) {
          EXPECT_EQ(term.getScreenChars()[i], ' ');
          EXPECT_EQ(term.getScreenTextColors()[i], rgb::Black);
          EXPECT_EQ(term.getScreenStyles()[i], 0u);
        } else {
          EXPECT_EQ(term.getScreenChars()[i], before.chars[i]);
          EXPECT_EQ(term.getScreenTextColors()[i], before.text[i]);
          EXPECT_EQ(term.getScreenStyles()[i], before.styles[i]);
        }
        // Same early exit as in expectLayout, so a wrong predicate reports one cell rather than
        // the whole screen.
        if (::testing::Test::HasFailure()) return;
      }
    }
  }

  TVirtualClock clock;
  TSystemTerminal term{clock};
};

// ---------------------------------------------------------------------------
// Cursor movement and parser states

struct TCursorCase {
  // Most cases leave the parser idle, so state, param1 and param2 default to Ground and zero; only
  // cases that stop mid-sequence set them.
  const char* name;
  std::string bytes;
  int row;
  int col;
  TState state = TState::Ground;
  int32_t param1 = 0;
  int32_t param2 = 0;
};

// Each case starts from resetTerminal, so no cursor position, parser state or parameter carries
// over from the case before it.
TEST_F(TerminalTest, CursorMovesAndParserStates) {
  const std::string from10_30 = at(10, 30);
  // ESC Y bytes are the position plus 32, with 0x20 and 0x21 both meaning 1. Oversized CSI numbers
  // saturate rather than wrapping: 4294967296 (2^32) must not become 0. A control byte that
  // interrupts ESC or ESC Y ends the sequence and is not carried out itself.
  const std::vector<TCursorCase> cases = {
      // Single control codes.
      {"SOH homes", from10_30 + "\x01", 1, 1},
      {"EOT right", from10_30 + "\x04", 10, 31},
      {"EOT stops at col 80", at(10, 80) + "\x04", 10, 80},
      {"ENQ up", from10_30 + "\x05", 9, 30},
      {"ENQ stops at row 1", at(1, 30) + "\x05", 1, 30},
      {"DC3 left", from10_30 + "\x13", 10, 29},
      {"DC3 stops at col 1", at(10, 1) + "\x13", 10, 1},
      {"CAN down", from10_30 + "\x18", 11, 30},
      {"CAN stops at row 24 without scrolling", at(24, 30) + "\x18", 24, 30},
      {"LF keeps the column", from10_30 + "\n", 11, 30},
      {"CR without CR/LF only returns", from10_30 + "\r", 10, 1},
      {"FF homes", from10_30 + "\x0c", 1, 1},
      {"BS moves left", from10_30 + "\x08", 10, 29},
      {"DEL moves left", from10_30 + "\x7f", 10, 29},
      {"BS in col 1 stays", at(10, 1) + "\x08", 10, 1},
      {"TAB from col 1", at(5, 1) + "\t", 5, 8},
      {"TAB from col 7", at(5, 7) + "\t", 5, 8},
      {"TAB from col 8", at(5, 8) + "\t", 5, 16},
      {"TAB from col 79", at(5, 79) + "\t", 5, 80},
      {"TAB from col 80 wraps on the same row", at(5, 80) + "\t", 5, 1},
      {"text advances", at(5, 79) + "x", 5, 80},
      {"text wraps after col 80", at(5, 80) + "x", 6, 1},
      // VT52 escapes.
      {"ESC A",
       from10_30 + "\x1b"
                   "A",
       9, 30},
      {"ESC A at row 1",
       at(1, 30) + "\x1b"
                   "A",
       1, 30},
      {"ESC B",
       from10_30 + "\x1b"
                   "B",
       11, 30},
      {"ESC B at row 24",
       at(24, 30) + "\x1b"
                    "B",
       24, 30},
      {"ESC C",
       from10_30 + "\x1b"
                   "C",
       10, 31},
      {"ESC D",
       from10_30 + "\x1b"
                   "D",
       10, 29},
      {"ESC H",
       from10_30 + "\x1b"
                   "H",
       1, 1},
      {"ESC Y row col", "\x1bY\x25\x2a", 5, 10},
      {"ESC Y 0x20 and 0x21 both mean 1", from10_30 + "\x1bY\x20\x21", 1, 1},
      {"ESC Y 0x22 means 2", from10_30 + "\x1bY\x22\x22", 2, 2},
      {"ESC Y clamps to the screen", "\x1bY\xff\xff", 24, 80},
      {"ESC Y waits for the row", from10_30 + "\x1bY", 10, 30, TState::DirectRow},
      {"ESC Y waits for the column", from10_30 + "\x1bY\x25", 10, 30, TState::DirectColumn},
      {"ESC Y abandoned by a control code, CR not done", from10_30 + "\x1bY\r", 10, 30},
      {"ESC Y row then control code, CR not done", from10_30 + "\x1bY\x25\r", 10, 30},
      {"ESC waits", from10_30 + "\x1b", 10, 30, TState::Escape},
      {"ESC < keeps waiting for the byte after ESC", from10_30 + "\x1b<", 10, 30, TState::Escape},
      {"ESC < A still moves up", from10_30 + "\x1b<A", 9, 30},
      {"ESC ESC is consumed, next byte is text", from10_30 + "\x1b\x1bx", 10, 31},
      {"ESC then CR is consumed", from10_30 + "\x1b\r", 10, 30},
      {"ESC unknown letter is consumed", from10_30 + "\x1bQx", 10, 31},
      // ANSI sequences without a parameter.
      {"CSI waits", from10_30 + csi(""), 10, 30, TState::CsiEntry},
      {"CSI A", from10_30 + csi("A"), 9, 30},
      {"CSI B", from10_30 + csi("B"), 11, 30},
      {"CSI C", from10_30 + csi("C"), 10, 31},
      {"CSI D", from10_30 + csi("D"), 10, 29},
      {"CSI H", from10_30 + csi("H"), 1, 1},
      {"CSI f", from10_30 + csi("f"), 1, 1},
      {"CSI ; ends the sequence", from10_30 + csi(";"), 10, 30},
      {"CSI ; ends the sequence, H is text", from10_30 + csi(";H"), 10, 31},
      // ANSI sequences with one parameter.
      {"CSI digits accumulate", from10_30 + csi("123"), 10, 30, TState::CsiParam, 123},
      {"CSI 3 A", from10_30 + csi("3A"), 7, 30},
      {"CSI 9 A", from10_30 + csi("9A"), 1, 30},
      {"CSI 10 A from row 10", from10_30 + csi("10A"), 1, 30},
      {"CSI 0 A does not move", from10_30 + csi("0A"), 10, 30},
      {"CSI 5 B", from10_30 + csi("5B"), 15, 30},
      {"CSI 14 B reaches row 24", from10_30 + csi("14B"), 24, 30},
      {"CSI huge B stops at row 24", from10_30 + csi("99999999999999B"), 24, 30},
      {"CSI 5 C", from10_30 + csi("5C"), 10, 35},
      {"CSI 50 C reaches col 80", from10_30 + csi("50C"), 10, 80},
      {"CSI 2^32 C stops at col 80", from10_30 + csi("4294967296C"), 10, 80},
      {"CSI 3 D", from10_30 + csi("3D"), 10, 27},
      {"CSI 100 D", from10_30 + csi("100D"), 10, 1},
      {"CSI 5 H alone does not move", from10_30 + csi("5H"), 10, 30},
      {"CSI 5 f alone does not move", from10_30 + csi("5f"), 10, 30},
      {"CSI 1 CR ends silently, no CR", from10_30 + csi("1\r"), 10, 30},
      // Two parameters.
      {"CSI n ; waits", from10_30 + csi("12;"), 10, 30, TState::CsiParam2, 12},
      {"CSI n ; m waits", from10_30 + csi("12;34"), 10, 30, TState::CsiParam2, 12, 34},
      {"CSI 5;10 H", csi("5;10H"), 5, 10},
      {"CSI 5;10 f", csi("5;10f"), 5, 10},
      {"CSI 30;100 H clamps", csi("30;100H"), 24, 80},
      {"CSI 0;0 H is home", from10_30 + csi("0;0H"), 1, 1},
      {"CSI 5; H gives column 1", from10_30 + csi("5;H"), 5, 1},
      {"CSI huge;huge H clamps", csi("99999999999;99999999999H"), 24, 80},
      {"CSI 5;10 A is ignored", from10_30 + csi("5;10A"), 10, 30},
      {"CSI 5;10;2H: the second ; ends it, 2H is text", from10_30 + csi("5;10;2H"), 10, 32},
  };
  for (const TCursorCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    term.resetTerminal();
    send(tc.bytes);
    expectCursor(tc.row, tc.col);
    // The states are compared by name so a mismatch shows which state was reached.
    EXPECT_EQ(stateName(term.getParserState()), stateName(tc.state));
    EXPECT_EQ(term.getParam1(), tc.param1);
    EXPECT_EQ(term.getParam2(), tc.param2);
  }
}

// With CR/LF on, CR also moves down a row. In row 24 that scrolls the screen, so the "ab" written
// from column 30 ends up in row 23.
TEST_F(TerminalTest, CarriageReturnWithCrLfAlsoFeedsTheLine) {
  term.setUseCrLf(true);
  send(at(10, 30) + "\r");
  expectCursor(11, 1);
  send(at(24, 30) + "ab\r");
  expectCursor(24, 1);
  // at(24, 30) puts the 'a' in column 30, which leaves 29 blanks before it.
  EXPECT_EQ(rowTrimmed(23), std::string(29, ' ') + "ab");  // scrolled up
  // Once the option is off, CR in row 24 only returns the cursor, so row 23 must stay as it was.
  term.setUseCrLf(false);
  send("\r");
  expectCursor(24, 1);
  EXPECT_EQ(rowTrimmed(23), std::string(29, ' ') + "ab");
}

TEST_F(TerminalTest, FormFeedClearsTheSequenceParameters) {
  // The row byte 0x25 minus 32 gives row parameter 5 (and 0x2a gives column 10), so FF has a
  // nonzero parameter to clear.
  send("\x1bY\x25\x2a");
  EXPECT_EQ(term.getRowParam(), 5);
  send("\x0c");
  EXPECT_EQ(term.getRowParam(), 0);
  EXPECT_EQ(term.getParam1(), 0);
}

// ---------------------------------------------------------------------------
// Text and scrolling

TEST_F(TerminalTest, TextTakesTheCurrentRendition) {
  // 4 is underline, 35 magenta text, 42 green background. After 0m the '!' takes the defaults,
  // black on white with no style.
  send(csi("4m") + csi("35m") + csi("42m") + "Hi" + csi("0m") + "!");
  EXPECT_EQ(rowTrimmed(1), "Hi!");
  EXPECT_EQ(styleAt(1, 1), TSystemTerminal::StyleUnderline);
  EXPECT_EQ(textAt(1, 2), rgb::Magenta);
  EXPECT_EQ(backAt(1, 2), rgb::Green);
  EXPECT_EQ(styleAt(1, 3), 0u);
  EXPECT_EQ(textAt(1, 3), rgb::Black);
  EXPECT_EQ(backAt(1, 3), rgb::White);
  expectCursor(1, 4);
}

// The 80th 'x' fills row 24 and scrolls once. That moves "top" from row 2 to row 1 and the x's to
// row 23, and leaves the cursor at the start of an empty row 24.
TEST_F(TerminalTest, EightyCharactersInRow24ScrollOnce) {
  send(at(2, 1) + "top" + at(24, 1) + std::string(80, 'x'));
  expectCursor(24, 1);
  EXPECT_EQ(rowTrimmed(1), "top");
  EXPECT_EQ(row(23), std::string(80, 'x'));
  EXPECT_EQ(rowTrimmed(24), "");
  send("y");
  EXPECT_EQ(rowTrimmed(24), "y");
  expectCursor(24, 2);
}

// A full, coloured screen makes any stray change to a character or attribute show up.
TEST_F(TerminalTest, OnlyPrintableAsciiReachesTheScreen) {
  // Every byte without a meaning in Ground leaves screen and cursor alone.
  fillScreen();
  // The bytes that do have a meaning in Ground: SOH, EOT, ENQ, BS, TAB, LF, FF, CR, DC3, SYN, CAN,
  // ESC and DEL.
  const std::string meaningful = "\x01\x04\x05\x08\x09\x0a\x0c\x0d\x13\x16\x18\x1b\x7f";
  for (int b = 0; b < 256; ++b) {
    // This skips the 95 printable bytes and the 13 meaningful ones, so 148 byte values are tested.
    if ((b >= 0x20 && b <= 0x7e) || meaningful.find(char(b)) != std::string::npos) continue;
    SCOPED_TRACE(b);
    // The cursor is placed again before each byte, so a byte that did move it cannot hide behind
    // the next one.
    send(at(5, 10));
    const TSnapshot before = snapshot();
    term.writeChar(uint8_t(b));
    expectCursor(5, 10);
    EXPECT_EQ(term.getParserState(), TState::Ground);
    EXPECT_EQ(term.getScreenChars(), before.chars);
    EXPECT_EQ(term.getScreenTextColors(), before.text);
    EXPECT_EQ(term.getScreenStyles(), before.styles);
    EXPECT_EQ(term.getScreenBackColors(), before.back);
  }
}

// Starting at column 5, BS moves to column 4 and blanks the 'd'. DEL then moves to column 3 and
// blanks the 'c'. In column 1, BS neither moves nor erases, so the 'a' stays.
TEST_F(TerminalTest, DestructiveBackspace) {
  send("abcdef" + at(1, 5) + "\x08");
  EXPECT_EQ(rowTrimmed(1), "abc ef");
  expectCursor(1, 4);
  send("\x7f");
  EXPECT_EQ(rowTrimmed(1), "ab  ef");
  send("\x01\x08");
  EXPECT_EQ(rowTrimmed(1), "ab  ef");
  expectCursor(1, 1);
}

// FF blanks the text, but the red background of the three "red" cells stays while column 4 stays
// white. The LF in row 24 then scrolls "moved" up into row 1 without carrying row 2's backgrounds
// along.
TEST_F(TerminalTest, ErasingAndScrollingKeepBackgroundsInPlace) {
  send(csi("41m") + "red" + "\x0c");
  EXPECT_EQ(rowTrimmed(1), "");
  EXPECT_EQ(backAt(1, 1), rgb::Red);
  EXPECT_EQ(backAt(1, 3), rgb::Red);
  EXPECT_EQ(backAt(1, 4), rgb::White);
  send(csi("0m") + at(2, 1) + "moved" + at(24, 1) + "\n");
  EXPECT_EQ(rowTrimmed(1), "moved");
  EXPECT_EQ(backAt(1, 1), rgb::Red);    // stays on row 1 under "moved"
  EXPECT_EQ(backAt(1, 4), rgb::White);  // and "moved" brings no background along
}

// ---------------------------------------------------------------------------
// Erasing

struct TEraseCase {
  const char* name;
  std::string bytes;
  std::function<bool(int, int)> erased;
  int row;
  int col;
};

// The cursor sits at (10, 40). The end-of-line and end-of-screen erases include the cursor cell,
// the start-of-line and start-of-screen erases stop just before it, and CSI 2 K also returns the
// cursor to column 1. Parameter 3, and 4294967298 (which would be 2 if it wrapped modulo 2^32),
// erase nothing.
TEST_F(TerminalTest, EraseVariants) {
  const auto eol = [](int r, int c) { return r == 10 && c >= 40; };
  const auto eos = [](int r, int c) { return (r == 10 && c >= 40) || r > 10; };
  const auto sol = [](int r, int c) { return r == 10 && c < 40; };
  const auto sos = [](int r, int c) { return (r == 10 && c < 40) || r < 10; };
  const auto line = [](int r, int) { return r == 10; };
  const auto all = [](int, int) { return true; };
  const auto none = [](int, int) { return false; };
  const std::vector<TEraseCase> cases = {
      {"SYN", "\x16", eol, 10, 40},
      {"ESC K", "\x1bK", eol, 10, 40},
      {"CSI K", csi("K"), eol, 10, 40},
      {"CSI 0 K", csi("0K"), eol, 10, 40},
      {"CSI 1 K", csi("1K"), sol, 10, 40},
      {"CSI 2 K", csi("2K"), line, 10, 1},
      {"CSI 3 K", csi("3K"), none, 10, 40},
      {"ESC J", "\x1bJ", eos, 10, 40},
      {"CSI J", csi("J"), eos, 10, 40},
      {"CSI 0 J", csi("0J"), eos, 10, 40},
      {"CSI 1 J", csi("1J"), sos, 10, 40},
      {"CSI 2 J", csi("2J"), all, 10, 40},
      {"CSI 3 J", csi("3J"), none, 10, 40},
      {"CSI 4294967298 J (no wrap to 2)", csi("4294967298J"), none, 10, 40},
      {"FF", "\x0c", all, 1, 1},
  };
  for (const TEraseCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    term.resetTerminal();
    fillScreen();
    send(at(10, 40));
    const TSnapshot before = snapshot();
    send(tc.bytes);
    expectErased(before, tc.erased);
    expectCursor(tc.row, tc.col);
    EXPECT_EQ(term.getParserState(), TState::Ground);
  }
}

// In column 1 there is no cell before the cursor, so CSI 1 K leaves the whole screen as it was.
TEST_F(TerminalTest, EraseStartOfLineInColumnOneErasesNothing) {
  fillScreen();
  send(at(10, 1));
  const TSnapshot before = snapshot();
  send(csi("1K"));
  expectErased(before, [](int, int) { return false; });
}

// ---------------------------------------------------------------------------
// Inserting, deleting and scrolling lines

struct TLineCase {
  const char* name;
  int startRow;
  int startCol;
  std::string bytes;
  // Each letter names the source row by its fill letter, as expectLayout reads it.
  std::string layout;  // source row letter per screen row, '.' blank
  int row;
  int col;
};

TEST_F(TerminalTest, LineOperations) {
  // The layout in which no line has moved.
  const std::string same = "abcdefghijklmnopqrstuvwx";
  const std::vector<TLineCase> cases = {
      {"ESC L", 10, 40, "\x1bL", "abcdefghi.jklmnopqrstuvw", 10, 40},
      {"CSI L", 10, 40, csi("L"), "abcdefghi.jklmnopqrstuvw", 10, 40},
      {"CSI 1 L", 10, 40, csi("1L"), "abcdefghi.jklmnopqrstuvw", 10, 40},
      {"CSI 2 L", 10, 40, csi("2L"), "abcdefghi..jklmnopqrstuv", 10, 40},
      {"CSI 0 L", 10, 40, csi("0L"), same, 10, 40},
      {"CSI 99 L", 10, 40, csi("99L"), "abcdefghi...............", 10, 40},
      {"ESC L in row 24", 24, 40, "\x1bL", "abcdefghijklmnopqrstuvw.", 24, 40},
      {"ESC M", 10, 40, "\x1bM", "abcdefghiklmnopqrstuvwx.", 10, 1},
      {"CSI M", 10, 40, csi("M"), "abcdefghiklmnopqrstuvwx.", 10, 1},
      {"CSI 3 M in row 23", 23, 40, csi("3M"), "abcdefghijklmnopqrstuv..", 23, 1},
      {"CSI 0 M", 10, 40, csi("0M"), same, 10, 40},
      {"CSI 99 M from row 1", 1, 40, csi("99M"), "........................", 1, 1},
      {"ESC M in row 24", 24, 40, "\x1bM", "abcdefghijklmnopqrstuvw.", 24, 1},
      {"ESC I in row 10 only moves up", 10, 40, "\x1bI", same, 9, 40},
      {"ESC I in row 1 scrolls down", 1, 40, "\x1bI", ".abcdefghijklmnopqrstuvw", 1, 40},
      {"LF in row 24 scrolls up", 24, 40, "\n", "bcdefghijklmnopqrstuvwx.", 24, 1},
      {"LF in row 10 only moves down", 10, 40, "\n", same, 11, 40},
  };
  for (const TLineCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    term.resetTerminal();
    fillScreen();
    send(at(tc.startRow, tc.startCol));
    const TSnapshot before = snapshot();
    send(tc.bytes);
    expectLayout(before, tc.layout);
    expectCursor(tc.row, tc.col);
  }
}

// ---------------------------------------------------------------------------
// Select graphic rendition

struct TSgrCase {
  std::string bytes;
  uint32_t style;
  uint32_t text;
  uint32_t back;
};

// Each case checks the current rendition and then the cell written with it. That shows the setting
// both takes effect and reaches the screen.
TEST_F(TerminalTest, SelectGraphicRendition) {
  constexpr uint32_t B = TSystemTerminal::StyleBold, I = TSystemTerminal::StyleItalic,
                     U = TSystemTerminal::StyleUnderline;
  // Indexed like the SGR codes: entry k is colour 30 + k for text and 40 + k for backgrounds.
  const uint32_t colours[8] = {rgb::Black, rgb::Red,     rgb::Green, rgb::Yellow,
                               rgb::Blue,  rgb::Magenta, rgb::Cyan,  rgb::White};
  // Most cases start from bold italic red on blue, to show what is kept.
  const std::string busy = csi("1m") + csi("5m") + csi("31m") + csi("44m");
  // Setting a style (1, 4, 5 or 7) returns the colours to black on white, and 7 sets bold with
  // grey text. Codes 22 and 27 remove bold, 25 removes italic and 24 removes underline. Unknown
  // values, and any sequence with two parameters, leave everything as it was.
  std::vector<TSgrCase> cases = {
      {csi("31m") + csi("1m"), B, rgb::Black, rgb::White},  // style resets colours
      {csi("36m"), 0, rgb::Cyan, rgb::White},
      {csi("46m"), 0, rgb::Black, rgb::Cyan},
      {csi("1m") + csi("4m") + csi("5m"), B | U | I, rgb::Black, rgb::White},
      {busy, B | I, rgb::Red, rgb::Blue},
      {busy + csi("0m"), 0, rgb::Black, rgb::White},
      {busy + csi("m"), 0, rgb::Black, rgb::White},
      {busy + csi("1m"), B | I, rgb::Black, rgb::White},
      {busy + csi("4m"), B | I | U, rgb::Black, rgb::White},
      {busy + csi("7m"), B | I, rgb::Grey, rgb::White},
      {csi("7m"), B, rgb::Grey, rgb::White},
      {busy + csi("22m"), I, rgb::Black, rgb::White},
      {busy + csi("27m"), I, rgb::Black, rgb::White},
      {busy + csi("25m"), B, rgb::Black, rgb::White},
      {busy + csi("4m") + csi("24m"), B | I, rgb::Black, rgb::White},
      {busy + csi("24m"), B | I, rgb::Black, rgb::White},
      // Selected by value: anything else has no effect.
      {busy + csi("2m"), B | I, rgb::Red, rgb::Blue},
      {busy + csi("38m"), B | I, rgb::Red, rgb::Blue},
      {busy + csi("48m"), B | I, rgb::Red, rgb::Blue},
      {busy + csi("103m"), B | I, rgb::Red, rgb::Blue},
      {busy + csi("4294967297m"), B | I, rgb::Red, rgb::Blue},
      {busy + csi("0;1m"), B | I, rgb::Red, rgb::Blue},  // one parameter only
  };
  // This adds 16 cases: each of the eight colours as text and as background over busy, keeping
  // both styles and the other colour.
  for (int k = 0; k < 8; ++k) {
    cases.push_back({busy + csi(std::to_string(30 + k) + "m"), B | I, colours[k], rgb::Blue});
    cases.push_back({busy + csi(std::to_string(40 + k) + "m"), B | I, rgb::Red, colours[k]});
  }
  for (const TSgrCase& tc : cases) {
    // ESC is shown as '^' so the trace line stays printable.
    std::string shown = tc.bytes;
    for (char& c : shown)
      if (c == ESC) c = '^';
    SCOPED_TRACE(shown);
    term.resetTerminal();
    send(tc.bytes);
    EXPECT_EQ(term.getCurStyle(), tc.style);
    EXPECT_EQ(term.getCurTextColor(), tc.text);
    EXPECT_EQ(term.getCurBackColor(), tc.back);
    EXPECT_EQ(term.getParserState(), TState::Ground);
    // The 'z' lands in cell (1, 1), because every case starts from reset and sends nothing that
    // moves the cursor.
    send("z");
    EXPECT_EQ(styleAt(1, 1), tc.style);
    EXPECT_EQ(textAt(1, 1), tc.text);
    EXPECT_EQ(backAt(1, 1), tc.back);
  }
}

// ---------------------------------------------------------------------------
// Identification and the receive queue

TEST_F(TerminalTest, IdentifyQueuesTheReplyBehindTypedKeys) {
  // The typed key is pushed straight into the queue first. The ESC Z reply, ESC / Z, must queue
  // behind it and write nothing to the screen.
  term.keyQueue.push_back('k');
  send("\x1bZ");
  EXPECT_EQ(term.getParserState(), TState::Ground);
  expectCursor(1, 1);
  EXPECT_EQ(rowTrimmed(1), "");
  std::string got;
  while (term.keyAvailable()) got += char(term.readKey());
  EXPECT_EQ(got, "k\x1b/Z");
  // Reading from an empty queue returns 0 and changes nothing.
  EXPECT_EQ(term.readKey(), 0);  // empty queue: harmless
  EXPECT_FALSE(term.keyAvailable());
}

TEST_F(TerminalTest, ResetRestoresEverythingButTheOptions) {
  term.setUseCrLf(true);
  term.setLocalEcho(true);
  // The bytes end inside a CSI with "12" pending, and an identify reply sits in the queue. That
  // gives reset a parser state, a parameter and a key queue to clear.
  send(csi("1m") + csi("31m") + csi("44m") + "text" + at(7, 9) + "\x1bZ" + csi("12"));
  // After one BlinkInterval the cursor is hidden, so reset must show it again.
  clock.advance(TSystemTerminal::BlinkInterval);
  ASSERT_FALSE(term.getCursorShown());
  term.resetTerminal();
  for (int i = 0; i < TSystemTerminal::Cells; ++i) {
    ASSERT_EQ(term.getScreenChars()[i], ' ');
    ASSERT_EQ(term.getScreenStyles()[i], 0u);
    ASSERT_EQ(term.getScreenTextColors()[i], rgb::Black);
    ASSERT_EQ(term.getScreenBackColors()[i], rgb::White);
  }
  expectCursor(1, 1);
  EXPECT_EQ(term.getCursorChar(), '_');
  EXPECT_TRUE(term.getCursorShown());
  EXPECT_EQ(term.getCurStyle(), 0u);
  EXPECT_EQ(term.getCurTextColor(), rgb::Black);
  EXPECT_EQ(term.getCurBackColor(), rgb::White);
  EXPECT_EQ(term.getParserState(), TState::Ground);
  EXPECT_EQ(term.getParam1(), 0);
  EXPECT_FALSE(term.keyAvailable());
  // Both options survive the reset.
  EXPECT_TRUE(term.getUseCrLf());
  EXPECT_TRUE(term.getLocalEcho());
}

// glyphAt gives the cursor character '_' in the cursor cell while the cursor is shown. After a
// BlinkInterval it gives the cell's own 'b'.
TEST_F(TerminalTest, GlyphShowsTheCursorOnlyWhileShown) {
  send("ab" + at(1, 2));
  EXPECT_EQ(term.glyphAt(1, 1), 'a');
  EXPECT_EQ(term.glyphAt(1, 2), '_');
  clock.advance(TSystemTerminal::BlinkInterval);
  EXPECT_EQ(term.glyphAt(1, 2), 'b');
}

}  // namespace

TEST_F(TerminalTest, ScreenTextIsTheRowsWithTrailingSpacesCut) {
  // A line of 80 characters, text after a gap in the last column, an inverse
  // rendition (still plain text), a row ending in spaces, and blank rows.
  send(at(1, 1) + std::string(80, 'x'));
  send(at(2, 3) + "a  b   " + at(2, 80) + "z");
  send(at(5, 1) + csi("7m") + "inverse" + csi("0m") + "   ");
  send(at(24, 2) + "last");
  // Row 2's trailing spaces are kept because 'z' sits in column 80: 2 blanks, "a  b", 73 blanks
  // and 'z' make 80. Rows 3 and 4 are empty lines, and row 5 loses its trailing spaces.
  std::string expected = std::string(80, 'x') + "\n" + "  a  b" + std::string(73, ' ') + "z\n" + "\n\n" + "inverse\n";
  // Rows 6 to 23 are blank, adding 18 empty lines.
  for (int r = 6; r <= 23; ++r) expected += "\n";
  expected += " last\n";
  EXPECT_EQ(term.screenText(), expected);
}

// Every row ends with a newline even when empty, so a cleared screen gives exactly 24 of them.
TEST_F(TerminalTest, ScreenTextOfAClearedScreenIsTwentyFourEmptyLines) {
  send(at(3, 3) + "gone");
  send(std::string(1, ESC) + "[2J");
  EXPECT_EQ(term.screenText(), std::string(24, '\n'));
}
