// The terminal's part of a machine snapshot: section "TERM".
#include "State_Stream.h"
#include "System_Terminal.h"

namespace {

// Colours are 0xRRGGBB, so a loaded colour above 24 bits is rejected as one the terminal cannot
// hold.
constexpr uint32_t kLargestColor = 0xFFFFFF;
// The three style bits together (0x07) are the largest style value loadState accepts; strike-out,
// bit 3, is never valid.
constexpr uint32_t kAllStyles =
    TSystemTerminal::StyleBold | TSystemTerminal::StyleItalic | TSystemTerminal::StyleUnderline;

}  // namespace

void TSystemTerminal::saveState(TStateWriter& out) const {
  out.beginSection("TERM");
  // Every byte value is a legal character, so loadState reads this block back without range
  // checks.
  out.block({screenChars.data(), screenChars.size()});
  // Styles, then text colours, then background colours, each 1920 cells row by row; loadState must
  // read them in this same order.
  for (const TScreenArray<uint32_t>* a : {&screenStyles, &screenTextColors, &screenBackColors})
    for (uint32_t v : *a) out.u32(v);
  out.i32(cursorCol);
  out.i32(cursorRow);
  out.u8(cursorChar);
  out.boolean(cursorShown);
  out.u32(curTextColor);
  out.u32(curBackColor);
  out.u32(curStyle);
  out.u8(uint8_t(parserState));
  out.i32(param1);
  out.i32(param2);
  out.i32(rowParam);
  out.boolean(surface1Visible);
  const std::string typed(keyQueue.begin(), keyQueue.end());
  out.string(typed);
  // Only bytes not yet handed to the receiver are saved, so after loading the paste resumes with
  // pasteNext at 0.
  out.string(std::string_view(pasteBuffer).substr(pasteNext));
  out.fixedTimer(*repaintTimer);
  out.fixedTimer(*blinkTimer);
  out.endSection();
}

void TSystemTerminal::loadState(TStateReader& in) {
  in.beginSection("TERM");
  in.blockInto({screenChars.data(), screenChars.size()});
  for (TScreenArray<uint32_t>* a : {&screenStyles, &screenTextColors, &screenBackColors}) {
    const uint32_t limit = a == &screenStyles ? kAllStyles : kLargestColor;
    for (uint32_t& v : *a) v = in.u32In(0, limit, "screen cell attribute");
  }
  // Positions are 1-based: a column of 0 or 81 fails here.
  cursorCol = int(in.u32In(1, Cols, "cursor column"));
  cursorRow = int(in.u32In(1, Rows, "cursor row"));
  cursorChar = in.u8();
  cursorShown = in.boolean();
  curTextColor = in.u32In(0, kLargestColor, "text colour");
  curBackColor = in.u32In(0, kLargestColor, "background colour");
  curStyle = in.u32In(0, kAllStyles, "style");
  const uint8_t state = in.u8();
  // Checked before the cast, because the enum would otherwise take any value up to 255.
  if (state > uint8_t(TParserState::DirectColumn)) throw TStateFormatError("parser state " + std::to_string(state));
  parserState = TParserState(state);
  // Sequence parameters only ever count up from 0.
  param1 = int32_t(in.u32In(0, INT32_MAX, "sequence parameter"));
  param2 = int32_t(in.u32In(0, INT32_MAX, "sequence parameter"));
  rowParam = int32_t(in.u32In(0, INT32_MAX, "sequence parameter"));
  surface1Visible = in.boolean();
  const std::string typed = in.string(SIZE_MAX);
  keyQueue.assign(typed.begin(), typed.end());
  pasteBuffer = in.string(SIZE_MAX);
  pasteNext = 0;
  in.fixedTimer(*repaintTimer, RepaintInterval, "repaint timer");
  in.fixedTimer(*blinkTimer, BlinkInterval, "blink timer");
  in.endSection();
}
