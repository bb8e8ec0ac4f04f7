// The core first: the floppy controller's "signals" field must not meet Qt's keyword.
#include "Debug_Symbols.h"
#include "Memory_Search.h"
#include "System_Memory.h"
#include "Z180_CPU.h"

#include "Memory_Pane.h"

#include "Memory_Editor.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Column 16 shows the row's bytes as characters. It is not editable, and changes to it are
// ignored.
constexpr int kAsciiColumn = 16;

// The result is zero-padded and upper-case, and digits is only a minimum width: hex(0x3e, 2) gives
// "3E", hex(0x1234, 2) gives "1234".
QString hex(unsigned value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

TMemoryPane::TMemoryPane(TZ180Cpu& cpu, TSystemMemory& memory, const TDebugSymbols& symbols, QWidget* parent)
    : QWidget(parent), cpu_(cpu), memory_(memory), symbols_(symbols) {
  setObjectName(QStringLiteral("paneMemory"));
  const QFont font = TMemoryEditor::dumpFont();
  const QFontMetrics metrics(font);
  // All widths below are multiples of the width of "0" in the dump font.
  const int charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  auto* bar = new QHBoxLayout;
  auto* gotoLabel = new QLabel(QStringLiteral("Gehe zu:"), this);
  gotoEdit_ = new QLineEdit(this);
  gotoEdit_->setObjectName(QStringLiteral("editMemoryGoto"));
  gotoEdit_->setFont(font);
  gotoEdit_->setFixedWidth(10 * charWidth);
  gotoEdit_->setToolTip(QString::fromUtf8("Logische Adresse (hexadezimal) oder Symbol."));
  gotoLabel->setBuddy(gotoEdit_);
  connect(gotoEdit_, &QLineEdit::returnPressed, this, [this] { goTo(gotoEdit_->text()); });
  bar->addWidget(gotoLabel);
  bar->addWidget(gotoEdit_);
  bar->addSpacing(12);
  auto* searchLabel = new QLabel(QStringLiteral("Suchen:"), this);
  searchEdit_ = new QLineEdit(this);
  searchEdit_->setObjectName(QStringLiteral("editMemorySearch"));
  searchEdit_->setFont(font);
  searchEdit_->setPlaceholderText(QStringLiteral("3E 05 oder \"Text\""));
  searchEdit_->setToolTip(QString::fromUtf8("Hexadezimale Bytes oder Text in Anführungszeichen."));
  searchLabel->setBuddy(searchEdit_);
  // Enter in the search field searches forward, as the "Nächste" button does.
  connect(searchEdit_, &QLineEdit::returnPressed, this, [this] { search(searchEdit_->text(), true); });
  bar->addWidget(searchLabel);
  bar->addWidget(searchEdit_, 1);
  auto* previous = new QPushButton(QString::fromUtf8("Vorige"), this);
  previous->setObjectName(QStringLiteral("buttonSearchPrevious"));
  // This keeps the buttons from acting as a dialog's default button, so Enter in a line edit
  // clicks neither of them.
  previous->setAutoDefault(false);
  connect(previous, &QPushButton::clicked, this, [this] { search(searchEdit_->text(), false); });
  auto* next = new QPushButton(QString::fromUtf8("Nächste"), this);
  next->setObjectName(QStringLiteral("buttonSearchNext"));
  next->setAutoDefault(false);
  connect(next, &QPushButton::clicked, this, [this] { search(searchEdit_->text(), true); });
  bar->addWidget(previous);
  bar->addWidget(next);
  layout->addLayout(bar);

  auto* body = new QHBoxLayout;
  body->setSpacing(0);
  // The table has a fixed kRows rows and never scrolls itself. The separate bar on its right picks
  // the first address, and fill writes those rows into the same items.
  grid_ = new QTableWidget(kRows, 17, this);
  grid_->setObjectName(QStringLiteral("gridMemory"));
  grid_->setFont(font);
  QStringList headers;
  for (int i = 0; i < 16; ++i) headers << hex(unsigned(i), 2);
  headers << QString();
  grid_->setHorizontalHeaderLabels(headers);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->horizontalHeader()->setStretchLastSection(true);
  grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid_->verticalHeader()->setDefaultSectionSize(metrics.height() + 2);
  grid_->verticalHeader()->setFont(font);
  grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid_->setSelectionMode(QAbstractItemView::SingleSelection);
  grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  for (int c = 0; c < 16; ++c) grid_->setColumnWidth(c, 3 * charWidth);
  // Six characters are allowed for the address header plus 16 columns of three.
  grid_->setMinimumWidth(6 * charWidth + 16 * 3 * charWidth);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < 17; ++c) {
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Qt::AlignCenter);
      if (c == kAsciiColumn) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
      grid_->setItem(r, c, item);
    }
  // This also fires for every setText in fill, which edited ignores through filling_.
  connect(grid_, &QTableWidget::cellChanged, this, [this](int row, int column) { edited(row, column); });
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    // cursor_ follows the selected byte as a logical address. The ASCII column and fill's own
    // selection do not move it.
    if (!filling_ && row >= 0 && column >= 0 && column < 16) cursor_ = uint16_t(top_ + row * 16 + column);
  });
  body->addWidget(grid_, 1);
  scroll_ = new QScrollBar(Qt::Vertical, this);
  scroll_->setObjectName(QStringLiteral("scrollMemory"));
  // One step is one row of 16 bytes: 0x1000 rows cover the 64 KB logical space, and the highest
  // value keeps the last page ending at 0xFFFF.
  scroll_->setRange(0, 0x1000 - kRows);
  scroll_->setPageStep(kRows);
  connect(scroll_, &QScrollBar::valueChanged, this, [this](int row) {
    // fill sets this value itself; acting on that would start fill again from inside fill.
    if (filling_) return;
    top_ = uint16_t(row * 16);
    fill();
  });
  body->addWidget(scroll_);
  layout->addLayout(body, 1);
  fill();
}

void TMemoryPane::refresh() { fill(); }

void TMemoryPane::setRunning(bool running) {
  running_ = running;
  // While running, no editor opens, and edited also drops any changes.
  grid_->setEditTriggers(running ? QAbstractItemView::NoEditTriggers
                                 : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
}

void TMemoryPane::showAddress(uint16_t address) {
  // The top is the address's row start, limited so the page does not run past 0xFFFF. For example,
  // address 0x1234 gives top 0x1230 and selects row 0, column 4.
  top_ = uint16_t(std::min<unsigned>(address & 0xFFF0u, 0x10000u - kRows * 16));
  cursor_ = address;
  fill();
}

bool TMemoryPane::goTo(const QString& text) {
  static const TSymbolTable kNone;
  // Without active symbols an empty table parses the text, so no symbol name can match.
  const std::optional<uint16_t> at = (symbols_.active() ? symbols_.table() : kNone).parseAddress(text.toStdString());
  if (!at) {
    // onError is optional; without it, a failure shows only as the false result.
    if (onError) onError(QString::fromUtf8("\"%1\" ist keine Adresse und kein Symbol").arg(text));
    return false;
  }
  showAddress(*at);
  return true;
}

bool TMemoryPane::search(const QString& text, bool forward) {
  std::string error;
  const std::optional<std::vector<uint8_t>> pattern = TMemorySearch::parsePattern(text.toStdString(), error);
  if (!pattern) {
    if (onError) onError(QString::fromStdString(error));
    return false;
  }
  // The search starts from cursor_. A hit becomes the new cursor_ through showAddress, so the next
  // search continues from that hit.
  const std::optional<uint16_t> at = TMemorySearch::find(cpu_, *pattern, cursor_, forward);
  if (!at) {
    if (onError) onError(QString::fromUtf8("%1 kommt im Speicher nicht vor").arg(text));
    return false;
  }
  showAddress(*at);
  return true;
}

void TMemoryPane::fill() {
  // filling_ stays set for the whole fill, so the setValue, setText and setCurrentCell calls below
  // do not feed back into top_, cursor_ or memory.
  filling_ = true;
  scroll_->setValue(top_ / 16);
  QStringList rows;
  for (int r = 0; r < kRows; ++r) {
    // Row addresses wrap in 16 bits.
    const uint16_t start = uint16_t(top_ + r * 16);
    const std::string name = symbols_.active() ? symbols_.table().describe(start) : std::string();
    rows << hex(start, 4);
    QString ascii;
    for (int c = 0; c < 16; ++c) {
      // Bytes are read through the CPU by logical address. Values 0x20 to 0x7E appear as
      // themselves in the ASCII column, all others as '.'.
      const uint8_t b = cpu_.peekLogical(uint16_t(start + c));
      grid_->item(r, c)->setText(hex(b, 2));
      ascii += b >= 0x20 && b < 0x7F ? QChar(b) : QLatin1Char('.');
    }
    grid_->item(r, kAsciiColumn)->setText(ascii);
    // The symbol description of the row's start address appears as the ASCII cell's tooltip.
    grid_->item(r, kAsciiColumn)->setToolTip(QString::fromStdString(name));
  }
  grid_->setVerticalHeaderLabels(rows);
  // The offset wraps in 16 bits, so a cursor before top_ gives a large value and no selection.
  // With top 0x1230, cursor 0x1234 selects row 0, column 4, while cursor 0x1220 gives 0xFFF0 and
  // leaves the selection alone.
  const int offset = int(uint16_t(cursor_ - top_));
  if (offset < kRows * 16) grid_->setCurrentCell(offset / 16, offset % 16);
  filling_ = false;
}

void TMemoryPane::edited(int row, int column) {
  // Changes are ignored when fill itself made them, when they are in the ASCII column, and while
  // the machine is running.
  if (filling_ || column >= 16 || running_) return;
  const uint16_t address = uint16_t(top_ + row * 16 + column);
  bool ok = false;
  const QString text = grid_->item(row, column)->text().trimmed();
  const unsigned value = text.toUInt(&ok, 16);
  // At most two hex digits are allowed after trimming: "3e" writes 0x3E, while "0FF" is refused
  // even though its value fits.
  if (!ok || value > 0xFF || text.size() > 2) {
    if (onError) onError(QString::fromUtf8("\"%1\" ist kein Byte (00 bis FF)").arg(text));
  } else {
    TMemorySearch::poke(cpu_, memory_, address, uint8_t(value));
  }
  // In either case the edited byte becomes the cursor and fill rewrites every cell from memory, so
  // a refused text is replaced by the byte's current value.
  cursor_ = address;
  fill();
}
