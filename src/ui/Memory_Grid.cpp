/*
 * A scroll area that paints the dump itself, reading from memory only the rows between topRow_ and
 * the bottom of the viewport on each paint. The vertical scroll bar's value is kept at topRow_ -
 * 1: updateScrollBar writes it with signals blocked, and a user's scroll reaches scrollContentsBy,
 * which reads it back. Row 0 and column 0 are the headers; the current cell stays within data rows
 * 1 to rowCount_ - 1 and columns 1 to 16, and moving it scrolls only as far as needed. Mouse and
 * keys move the current cell, while editing is only requested by signals for the owner to carry
 * out.
 */
#include "Memory_Grid.h"

#include "Hex_Text.h"
#include "Memory_Dump.h"
#include "System_Memory.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {
// This colour marks bytes below the ROM size while the boot ROM is enabled. The program counter's
// colour takes precedence over it.
const QColor kRom(0xFF, 0xBA, 0xBA);
const QColor kProgramCounter(0x9D, 0xFF, 0xA5);
}  // namespace

TMemoryGrid::TMemoryGrid(TSystemMemory& memory, QWidget* parent) : QAbstractScrollArea(parent), memory_(memory) {
  setFocusPolicy(Qt::ClickFocus);  // not reached by tabbing
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  // The 256 two-digit texts are formatted once. Painting indexes them by byte value, and the
  // header uses the first 16 ("00" to "0F") as column offsets.
  for (int i = 0; i < 256; ++i) byteTexts_[size_t(i)] = QString::fromLatin1(hex2(uint8_t(i)));
  // Measuring the inherited font makes the sizes valid before the owner sets its own font.
  setGridFont(font());
}

void TMemoryGrid::setGridFont(const QFont& font) {
  setFont(font);
  viewport()->setFont(font);
  // Cells are sized from the bold metrics so the bold header and address texts fit. The row height
  // adds the width of '|' as padding; a byte column is three 'X' wide and the address column six.
  bold_ = font;
  bold_.setBold(true);
  const QFontMetrics m(bold_);
  rowHeight_ = m.height() + m.horizontalAdvance(QLatin1Char('|'));
  byteWidth_ = m.horizontalAdvance(QStringLiteral("XXX"));
  addressWidth_ = m.horizontalAdvance(QStringLiteral("XXXXXX"));
  // The normal metrics centre the byte texts, and their widths are cached per value for painting.
  const QFontMetrics normal(font);
  ascent_ = normal.ascent();
  textHeight_ = normal.height();
  for (int i = 0; i < 256; ++i) byteTextWidths_[size_t(i)] = normal.horizontalAdvance(byteTexts_[size_t(i)]);
  updateScrollBar();
  viewport()->update();
}

void TMemoryGrid::setRowCount(int rows) {
  // At least one data row always exists, so the current cell has a row to be in: setRowCount(0)
  // gives 2 rows with current row 1.
  rowCount_ = std::max(2, rows);
  currentRow_ = std::clamp(currentRow_, 1, rowCount_ - 1);
  updateScrollBar();
  viewport()->update();
}

// Example: a 342-pixel viewport with 20-pixel rows holds (342 - 20) / 20 = 16 full data rows below
// the header.
int TMemoryGrid::visibleRows() const { return std::max(1, (viewport()->height() - rowHeight_) / rowHeight_); }

void TMemoryGrid::updateScrollBar() {
  const int dataRows = rowCount_ - 1;
  const int visible = visibleRows();
  QScrollBar* bar = verticalScrollBar();
  // Example: 65537 rows with 16 visible give a range of 0 to 65520, and topRow_ is held within 1
  // to 65521 so the last page is never partly empty.
  bar->setRange(0, std::max(0, dataRows - visible));
  bar->setPageStep(visible);
  bar->setSingleStep(1);
  topRow_ = std::clamp(topRow_, 1, std::max(1, dataRows - visible + 1));
  // Blocking keeps this programmatic change from reaching scrollContentsBy, so no scrolled signal
  // is emitted; topRow_ is already set.
  const QSignalBlocker block(bar);
  bar->setValue(topRow_ - 1);
}

void TMemoryGrid::setCurrentRow(int row) { setCurrentCell(currentColumn_, row); }

void TMemoryGrid::setCurrentCell(int column, int row) {
  currentColumn_ = std::clamp(column, 1, 16);
  currentRow_ = std::clamp(row, 1, rowCount_ - 1);
  const int visible = visibleRows();
  // Example: with top row 1, 16 rows visible and row 20 requested, the top becomes 5, showing rows
  // 5 to 20.
  if (currentRow_ < topRow_) {
    topRow_ = currentRow_;
  } else if (currentRow_ >= topRow_ + visible) {
    topRow_ = currentRow_ - visible + 1;
  }
  updateScrollBar();
  viewport()->update();
}

QRect TMemoryGrid::cellRect(int column, int row) const {
  const int x = column == 0 ? 0 : addressWidth_ + (column - 1) * byteWidth_;
  // Data rows are placed relative to topRow_, which sits just under the header, so a row above it
  // gets a negative y.
  const int y = row == 0 ? 0 : (row - topRow_ + 1) * rowHeight_;
  return {x, y, columnWidth(column), rowHeight_};
}

bool TMemoryGrid::cellAt(const QPoint& p, int& column, int& row) const {
  if (p.x() < 0 || p.y() < 0) return false;
  // This inverts cellRect. It returns false for negative coordinates, a column past 16 or a row
  // past the last.
  column = p.x() < addressWidth_ ? 0 : 1 + (p.x() - addressWidth_) / byteWidth_;
  row = p.y() < rowHeight_ ? 0 : topRow_ + (p.y() - rowHeight_) / rowHeight_;
  return column <= 16 && row < rowCount_;
}

void TMemoryGrid::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QPalette& pal = palette();
  const QColor fixed = pal.color(QPalette::Button);
  const QColor normal = pal.color(QPalette::Base);
  const QColor line = pal.color(QPalette::Mid);
  const QColor text = pal.color(QPalette::Text);
  const int height = viewport()->height();
  // The division counts full rows, so topRow_ plus that count is one row further and includes a
  // partly visible bottom row: with 16 full rows from top 1, rows 1 to 17 are painted.
  const int lastRow = std::min(rowCount_ - 1, topRow_ + (height - rowHeight_) / rowHeight_);
  const int width = addressWidth_ + 16 * byteWidth_;

  // Each cell: its background, then its text centred (offsets halved, truncated).
  auto centred = [&](const QRect& r, const QString& s, int textWidth) {
    p.drawText(r.left() + (r.width() - textWidth) / 2, r.top() + (r.height() - textHeight_) / 2 + ascent_, s);
  };
  p.setPen(text);
  p.setFont(bold_);
  const QFontMetrics boldMetrics(bold_);
  // The header row gets a background across all columns, then the column offsets in bold; the
  // address cells follow row by row.
  p.fillRect(QRect(0, 0, width, rowHeight_), fixed);
  for (int c = 1; c <= 16; ++c) {
    const QString& s = byteTexts_[size_t(c - 1)];
    centred(cellRect(c, 0), s, boldMetrics.horizontalAdvance(s));
  }
  for (int r = topRow_; r <= lastRow; ++r) {
    const QRect cell = cellRect(0, r);
    p.fillRect(cell, fixed);
    const QString address = QString::fromStdString(TMemoryDump::addressText(TMemoryDump::rowAddress(r)));
    centred(cell, address, boldMetrics.horizontalAdvance(address));
  }
  p.setFont(font());
  // This is read once per paint, whereas each visible byte is read from memory on every paint.
  const bool romOn = memory_.getBootRomEnabled();
  const uint32_t romSize = memory_.getRomSize();
  for (int r = topRow_; r <= lastRow; ++r) {
    const uint32_t base = TMemoryDump::rowAddress(r);
    const int y = (r - topRow_ + 1) * rowHeight_;
    for (int c = 1; c <= 16; ++c) {
      const uint32_t a = base + uint32_t(c - 1);
      const QRect cell(addressWidth_ + (c - 1) * byteWidth_, y, byteWidth_, rowHeight_);
      if (a == programCounter_) {
        p.fillRect(cell, kProgramCounter);
      } else {
        p.fillRect(cell, romOn && a < romSize ? kRom : normal);
      }
      const uint8_t b = memory_.readByte(a);
      centred(cell, byteTexts_[b], byteTextWidths_[b]);
    }
  }
  // Grid lines on the right and bottom edge of every cell.
  p.setPen(line);
  // This is the bottom of the last painted row: the header plus lastRow - topRow_ + 1 rows.
  const int bottom = (lastRow - topRow_ + 2) * rowHeight_;
  for (int c = 0; c <= 16; ++c) {
    // Each vertical line lies on the last pixel column of a cell.
    const int x = cellRect(c, 0).right();
    p.drawLine(x, 0, x, bottom - 1);
  }
  for (int r = 0; r <= lastRow - topRow_ + 1; ++r) {
    const int y = (r + 1) * rowHeight_ - 1;
    p.drawLine(0, y, width - 1, y);
  }
}

void TMemoryGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // visibleRows depends on the viewport height, so the range, page step and topRow_ are
  // recomputed.
  updateScrollBar();
}

void TMemoryGrid::scrollContentsBy(int, int) {
  // The pixel deltas are ignored; the bar's value alone gives the new top row. The current cell
  // does not follow, so it can scroll out of view.
  topRow_ = verticalScrollBar()->value() + 1;
  viewport()->update();
  Q_EMIT scrolled();
}

void TMemoryGrid::mousePressEvent(QMouseEvent* event) {
  int column = 0, row = 0;
  // A click on a header cell leaves the current cell where it is.
  if (event->button() == Qt::LeftButton && cellAt(event->position().toPoint(), column, row) && column > 0 && row > 0)
    setCurrentCell(column, row);
  QAbstractScrollArea::mousePressEvent(event);
}

void TMemoryGrid::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // This reuses the press handling so the double-clicked cell becomes current first. On a header
    // cell the signal then refers to the unchanged current cell.
    mousePressEvent(event);
    Q_EMIT cellDoubleClicked();
  }
}

void TMemoryGrid::keyPressEvent(QKeyEvent* event) {
  const int page = visibleRows();
  switch (event->key()) {
    case Qt::Key_Up: setCurrentCell(currentColumn_, currentRow_ - 1); return;
    case Qt::Key_Down: setCurrentCell(currentColumn_, currentRow_ + 1); return;
    case Qt::Key_Left: setCurrentCell(currentColumn_ - 1, currentRow_); return;
    case Qt::Key_Right: setCurrentCell(currentColumn_ + 1, currentRow_); return;
    // Page keys move by the number of full rows in view, clamped at both ends.
    case Qt::Key_PageUp: setCurrentCell(currentColumn_, currentRow_ - page); return;
    case Qt::Key_PageDown: setCurrentCell(currentColumn_, currentRow_ + page); return;
    case Qt::Key_Home:
      // Home goes to column 1 of the current row, and Ctrl+Home keeps the column and goes to row
      // 1. Likewise Ctrl+End goes to the last row and End to column 16.
      setCurrentCell(currentColumn_, (event->modifiers() & Qt::ControlModifier) ? 1 : currentRow_);
      if (!(event->modifiers() & Qt::ControlModifier)) setCurrentCell(1, currentRow_);
      return;
    case Qt::Key_End:
      if (event->modifiers() & Qt::ControlModifier)
        setCurrentCell(currentColumn_, rowCount_ - 1);
      else
        setCurrentCell(16, currentRow_);
      return;
    case Qt::Key_F2:
    case Qt::Key_Return:
    // An empty text asks the owner to start from the cell's current value.
    case Qt::Key_Enter: Q_EMIT editorRequested(QString()); return;
    default: break;
  }
  const QString t = event->text();
  // Backspace is excluded explicitly. An accepted character is passed on upper-cased to start the
  // new text.
  if (t.size() == 1 && t[0].unicode() < 128 && t[0] != QLatin1Char('\b') &&
      TMemoryDump::acceptsEditCharacter(char(t[0].unicode()))) {
    Q_EMIT editorRequested(t.toUpper());
    return;
  }
  // Keys not handled here go to the scroll area.
  QAbstractScrollArea::keyPressEvent(event);
}
