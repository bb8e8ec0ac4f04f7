// The console's screen model and byte interpreter, its timers and its log.
#include "System_Terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Sequence parameters grow without a digit limit; they saturate instead of
// wrapping, so an absurdly long number still means "far beyond the screen".
int32_t accumulate(int32_t value, uint8_t digit) {
  // Worked in 64 bits so the check sees the overflow: 214748364 followed by digit '8' gives
  // 2147483648, which is above INT32_MAX and stays INT32_MAX.
  const int64_t v = int64_t(value) * 10 + (digit - '0');
  return v > INT32_MAX ? INT32_MAX : int32_t(v);
}

bool isDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

// The SGR colour order 30..37 / 40..47.
constexpr uint32_t AnsiColors[8] = {rgb::Black, rgb::Red,     rgb::Green, rgb::Yellow,
                                    rgb::Blue,  rgb::Magenta, rgb::Cyan,  rgb::White};

}  // namespace

// The timers' handlers are installed before resetTerminal, which starts both timers;
// setLogging(false) leaves no log open and no stored open failure.
TSystemTerminal::TSystemTerminal(TTimerFactory& timers)
    : repaintTimer(timers.createTimer()), blinkTimer(timers.createTimer()) {
  repaintTimer->setInterval(RepaintInterval);
  repaintTimer->setHandler([this] { repaintTick(); });
  blinkTimer->setInterval(BlinkInterval);
  blinkTimer->setHandler([this] { blinkTick(); });
  useCrLf = false;
  localEcho = false;
  setLogging(false);
  resetTerminal();
}

// Both timers are stopped and their handlers dropped before the terminal's members go away, and
// the log descriptor is closed.
TSystemTerminal::~TSystemTerminal() {
  repaintTimer->stop();
  repaintTimer->setHandler(nullptr);
  blinkTimer->stop();
  blinkTimer->setHandler(nullptr);
  closeLog();
}

// Rows and columns count from 1. Clears the typed keys and any paste in progress, and restarts
// both timers from a full interval.
void TSystemTerminal::resetTerminal() {
  screenChars.fill(' ');
  screenStyles.fill(0);
  screenTextColors.fill(rgb::Black);
  screenBackColors.fill(rgb::White);
  cursorCol = 1;
  cursorRow = 1;
  cursorChar = '_';
  cursorShown = true;
  curTextColor = rgb::Black;
  curBackColor = rgb::White;
  curStyle = 0;
  parserState = TParserState::Ground;
  param1 = param2 = rowParam = 0;
  keyQueue.clear();
  cancelPaste();
  surface1Visible = true;
  blinkTimer->start();
  repaintTimer->start();
}

// ---------------------------------------------------------------------------
// Timers

void TSystemTerminal::repaintTick() {
  // Stopping then starting gives every repaint a full interval after the handler ran; the flag
  // flips after drawing, so the surface just drawn becomes the one shown.
  repaintTimer->stop();
  if (repaintHandler) repaintHandler();
  surface1Visible = !surface1Visible;  // show the surface just drawn
  repaintTimer->start();
}

void TSystemTerminal::blinkTick() {
  blinkTimer->stop();
  cursorShown = !cursorShown;
  blinkTimer->start();
}

// ---------------------------------------------------------------------------
// Screen primitives

void TSystemTerminal::eraseCells(int from, int to) {
  // The background colour stays: it changes only when a character is put.
  std::fill(screenChars.begin() + from, screenChars.begin() + to, uint8_t(' '));
  // Text colour and style return to black and plain, so erased cells look like never-written ones.
  std::fill(screenTextColors.begin() + from, screenTextColors.begin() + to, rgb::Black);
  std::fill(screenStyles.begin() + from, screenStyles.begin() + to, 0u);
}

void TSystemTerminal::copyRow(int fromRow, int toRow) {
  // Character, text colour and style travel; the background stays put.
  const int from = cellIndex(fromRow, 1);
  const int to = cellIndex(toRow, 1);
  std::copy_n(screenChars.begin() + from, Cols, screenChars.begin() + to);
  std::copy_n(screenTextColors.begin() + from, Cols, screenTextColors.begin() + to);
  std::copy_n(screenStyles.begin() + from, Cols, screenStyles.begin() + to);
}

// One line per row, each ending in a newline, with trailing spaces cut and bytes outside
// 0x20..0x7E shown as spaces. find_last_not_of searches the whole text, so a position before this
// row's start means the row is blank and becomes just "\n".
std::string TSystemTerminal::screenText() const {
  std::string text;
  text.reserve(Cells + Rows);
  for (int row = 1; row <= Rows; ++row) {
    const size_t start = text.size();
    for (int col = 1; col <= Cols; ++col) {
      const uint8_t ch = screenChars[size_t(cellIndex(row, col))];
      text += (ch >= 0x20 && ch <= 0x7E) ? char(ch) : ' ';
    }
    const size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos || end < start ? start : end + 1);
    text += '\n';
  }
  return text;
}

// Stores the cell with the current colours and style, then advances; writing the last column wraps
// to column 1 of the next row, and past the bottom row the screen scrolls.
void TSystemTerminal::putChar(uint8_t ch) {
  const int i = cellIndex(cursorRow, cursorCol);
  screenChars[i] = ch;
  screenTextColors[i] = curTextColor;
  screenBackColors[i] = curBackColor;
  screenStyles[i] = curStyle;
  if (++cursorCol > Cols) {
    cursorCol = 1;
    if (++cursorRow > Rows) scrollUp();
  }
}

// Restarting the repaint timer on each scroll puts off drawing while output keeps scrolling.
void TSystemTerminal::scrollUp() {
  repaintTimer->stop();
  for (int r = 2; r <= Rows; ++r) copyRow(r, r - 1);
  eraseCells(cellIndex(Rows, 1), Cells);
  cursorRow = Rows;
  cursorCol = 1;
  repaintTimer->start();  // restarts the interval: draw once scrolling pauses
}

void TSystemTerminal::lineFeed() {
  if (++cursorRow > Rows) scrollUp();
}

// Out-of-range positions, including 0 and saturated parameters, land on the nearest edge.
void TSystemTerminal::setPosition(int32_t row, int32_t col) {
  cursorRow = std::clamp<int32_t>(row, 1, Rows);
  cursorCol = std::clamp<int32_t>(col, 1, Cols);
}

void TSystemTerminal::backspace() {
  if (cursorCol <= 1) return;
  --cursorCol;
  const int i = cellIndex(cursorRow, cursorCol);
  eraseCells(i, i + 1);
}

// Column 1 goes to 8, column 8 to 16; a result past the last column wraps to 1.
void TSystemTerminal::horizontalTab() {
  // Tab stops every 8 columns (8, 16 ... 80); from column 80 back to 1.
  cursorCol = (cursorCol / 8 + 1) * 8;
  if (cursorCol > Cols) cursorCol = 1;
}

void TSystemTerminal::eraseToEndOfLine() { eraseCells(cellIndex(cursorRow, cursorCol), cellIndex(cursorRow + 1, 1)); }

void TSystemTerminal::eraseToEndOfScreen() { eraseCells(cellIndex(cursorRow, cursorCol), Cells); }

// Ends at the cursor cell, so that cell keeps its contents.
void TSystemTerminal::eraseStartOfLine() {
  eraseCells(cellIndex(cursorRow, 1), cellIndex(cursorRow, cursorCol));  // the cursor cell stays
}

void TSystemTerminal::eraseStartOfScreen() { eraseCells(0, cellIndex(cursorRow, cursorCol)); }

void TSystemTerminal::eraseWholeLine() {
  eraseCells(cellIndex(cursorRow, 1), cellIndex(cursorRow + 1, 1));
  cursorCol = 1;
}

// Copies from the bottom up so each row moves before it is overwritten; the last row is lost and
// the cursor row is blanked.
void TSystemTerminal::insertLine() {
  for (int r = Rows - 1; r >= cursorRow; --r) copyRow(r, r + 1);
  eraseCells(cellIndex(cursorRow, 1), cellIndex(cursorRow + 1, 1));
}

// Copies top-down, pulling the rows below up by one, then blanks the last row.
void TSystemTerminal::deleteLine() {
  for (int r = cursorRow; r < Rows; ++r) copyRow(r + 1, r);
  eraseCells(cellIndex(Rows, 1), Cells);
  cursorCol = 1;
}

void TSystemTerminal::reverseIndex() {
  if (cursorRow > 1)
    --cursorRow;
  else
    insertLine();  // scrolls the screen down
}

// Code 7 does not swap colours: it sets bold with grey text. Codes 22 and 27 both clear bold.
void TSystemTerminal::selectGraphicRendition(int32_t n) {
  // Every change of style also resets the colours to black on white.
  auto style = [this](uint32_t set, uint32_t clear, uint32_t text) {
    curStyle = (curStyle | set) & ~clear;
    curTextColor = text;
    curBackColor = rgb::White;
  };
  switch (n) {
    case 0:
      curStyle = 0;
      curTextColor = rgb::Black;
      curBackColor = rgb::White;
      break;
    case 1: style(StyleBold, 0, rgb::Black); break;
    case 4: style(StyleUnderline, 0, rgb::Black); break;
    case 5: style(StyleItalic, 0, rgb::Black); break;
    case 7: style(StyleBold, 0, rgb::Grey); break;
    case 22:
    case 27: style(0, StyleBold, rgb::Black); break;
    case 24: style(0, StyleUnderline, rgb::Black); break;
    case 25: style(0, StyleItalic, rgb::Black); break;
    default:
      if (n >= 30 && n <= 37)
        curTextColor = AnsiColors[n - 30];
      else if (n >= 40 && n <= 47)
        curBackColor = AnsiColors[n - 40];
      break;
  }
}

// ---------------------------------------------------------------------------
// The interpreter

void TSystemTerminal::writeChar(uint8_t ch) {
  // Every byte goes to the log after it has been interpreted, escape sequence bytes included.
  switch (parserState) {
    case TParserState::Ground: ground(ch); break;
    case TParserState::Escape: escape(ch); break;
    case TParserState::CsiEntry: csiEntry(ch); break;
    case TParserState::CsiParam: csiParam(ch); break;
    case TParserState::CsiParam2: csiParam2(ch); break;
    case TParserState::DirectRow: directRow(ch); break;
    case TParserState::DirectColumn: directColumn(ch); break;
  }
  if (logging) appendLog(ch);
}

void TSystemTerminal::ground(uint8_t ch) {
  if (ch >= 0x20 && ch <= 0x7E) {
    putChar(ch);
    return;
  }
  switch (ch) {
    case 0x01: home(); break;
    case 0x04: cursorRight(); break;
    case 0x05: cursorUp(); break;
    case 0x08: backspace(); break;
    case 0x09: horizontalTab(); break;
    case 0x0A: lineFeed(); break;
    // Form feed clears the screen, homes the cursor and drops any leftover sequence parameters.
    case 0x0C:
      eraseWholeScreen();
      home();
      param1 = param2 = rowParam = 0;
      break;
    // With useCrLf a carriage return also moves down a line.
    case 0x0D:
      cursorCol = 1;
      if (useCrLf) lineFeed();
      break;
    case 0x13: cursorLeft(); break;
    case 0x16: eraseToEndOfLine(); break;
    case 0x18: cursorDown(); break;
    case 0x1B: parserState = TParserState::Escape; break;
    case 0x7F: backspace(); break;
    default: break;  // BEL and the other codes do nothing
  }
}

// The state returns to Ground first; the cases for 'Y', '[' and '<' then set another state.
void TSystemTerminal::escape(uint8_t ch) {
  parserState = TParserState::Ground;
  switch (ch) {
    case 'A': cursorUp(); break;
    case 'B': cursorDown(); break;
    case 'C': cursorRight(); break;
    case 'D': cursorLeft(); break;
    case 'H': home(); break;
    case 'I': reverseIndex(); break;
    case 'J': eraseToEndOfScreen(); break;
    case 'K': eraseToEndOfLine(); break;
    case 'L': insertLine(); break;
    case 'M': deleteLine(); break;
    case 'Y': parserState = TParserState::DirectRow; break;
    case 'Z':
      // Identify as a VT52: the reply reaches the program like typed keys.
      keyQueue.push_back(0x1B);
      keyQueue.push_back('/');
      keyQueue.push_back('Z');
      break;
    case '[': parserState = TParserState::CsiEntry; break;
    case '<':
      // ESC < (the VT52's "enter ANSI mode") does nothing and keeps the
      // parser waiting for the byte after ESC: ANSI sequences are always
      // understood here.
      parserState = TParserState::Escape;
      break;
    default: break;  // consumed without effect, also a control code or ESC
  }
}

// A final byte with no parameter acts on its default: ESC [ H homes, ESC [ m resets the rendition;
// a digit starts the first parameter.
void TSystemTerminal::csiEntry(uint8_t ch) {
  if (isDigit(ch)) {
    param1 = ch - '0';
    parserState = TParserState::CsiParam;
    return;
  }
  switch (ch) {
    case 'A': cursorUp(); break;
    case 'B': cursorDown(); break;
    case 'C': cursorRight(); break;
    case 'D': cursorLeft(); break;
    case 'H':
    case 'f': home(); break;
    case 'J': eraseToEndOfScreen(); break;
    case 'K': eraseToEndOfLine(); break;
    case 'L': insertLine(); break;
    case 'M': deleteLine(); break;
    case 'm': selectGraphicRendition(0); break;
    default: break;
  }
  parserState = TParserState::Ground;
  param1 = 0;
}

// A cursor move larger than the distance stops at the edge: ESC [ 5 A from row 3 goes to row 1.
// The 64-bit sums keep a saturated parameter from overflowing, and the line loops run at most Rows
// times.
void TSystemTerminal::csiParam(uint8_t ch) {
  if (isDigit(ch)) {
    param1 = accumulate(param1, ch);
    return;
  }
  if (ch == ';') {
    parserState = TParserState::CsiParam2;
    return;
  }
  const int32_t n = param1;
  switch (ch) {
    case 'A': cursorRow = cursorRow > n ? cursorRow - n : 1; break;
    case 'B': cursorRow = int64_t(cursorRow) + n < Rows ? cursorRow + n : Rows; break;
    case 'C': cursorCol = int64_t(cursorCol) + n < Cols ? cursorCol + n : Cols; break;
    case 'D': cursorCol = cursorCol > n ? cursorCol - n : 1; break;
    case 'J':
      if (n == 0)
        eraseToEndOfScreen();
      else if (n == 1)
        eraseStartOfScreen();
      else if (n == 2)
        eraseWholeScreen();
      break;
    case 'K':
      if (n == 0)
        eraseToEndOfLine();
      else if (n == 1)
        eraseStartOfLine();
      else if (n == 2)
        eraseWholeLine();
      break;
    case 'L':
      for (int32_t k = std::min<int32_t>(n, Rows); k > 0; --k) insertLine();
      break;
    case 'M':
      for (int32_t k = std::min<int32_t>(n, Rows); k > 0; --k) deleteLine();
      break;
    case 'm': selectGraphicRendition(n); break;
    default: break;  // also 'H' and 'f': one parameter does not position
  }
  parserState = TParserState::Ground;
  param1 = 0;
}

// Only 'H' and 'f' use two parameters: ESC [ 5 ; 10 H puts the cursor at row 5, column 10. Any
// other final byte, including a third parameter's ';', ends the sequence with no effect.
void TSystemTerminal::csiParam2(uint8_t ch) {
  if (isDigit(ch)) {
    param2 = accumulate(param2, ch);
    return;
  }
  if (ch == 'H' || ch == 'f') setPosition(param1, param2);
  parserState = TParserState::Ground;
  param1 = param2 = 0;
}

// ESC Y takes the row and column as bytes offset by 32, so '!' (0x21) means row 1; a control code
// abandons the sequence.
void TSystemTerminal::directRow(uint8_t ch) {
  if (ch < 0x20) {
    parserState = TParserState::Ground;
    return;
  }
  rowParam = ch - 32;
  parserState = TParserState::DirectColumn;
}

void TSystemTerminal::directColumn(uint8_t ch) {
  if (ch >= 0x20) setPosition(rowParam, ch - 32);
  parserState = TParserState::Ground;
}

// ---------------------------------------------------------------------------
// Logging

void TSystemTerminal::setLogging(bool on) {
  // Closing first means turning logging on again truncates the log and starts it afresh.
  closeLog();
  logging = false;
  logOpenFailure.clear();
  if (!on) return;
  errno = 0;
  const int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {  // logging stays off; the caller may report why
    logOpenFailure = errno != 0 ? std::strerror(errno) : "Cannot create file";
    return;
  }
  logFd = fd;
  logging = true;
}

// A write interrupted by a signal is retried; any other failure, or a write of nothing, ends
// logging.
void TSystemTerminal::appendLog(uint8_t ch) {
  // One write per byte, straight to the OS: the log is complete up to the
  // last byte even if the emulator dies.
  for (;;) {
    errno = 0;
    const ssize_t n = ::write(logFd, &ch, 1);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  // The byte is already on the screen. Stop logging rather than fail every
  // following byte, and keep the first failure for the front end to report.
  if (!pendingError) pendingError = TFileError::fromErrno(logPath);
  closeLog();
  logging = false;
}

// Setting the descriptor to -1 makes further calls close nothing.
void TSystemTerminal::closeLog() {
  if (logFd >= 0) ::close(logFd);
  logFd = -1;
}
