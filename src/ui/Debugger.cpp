/*
 * Builds the debugger window: a disassembly listing with a breakpoint gutter, a list of
 * breakpoints and watches with an add row, an instruction history with a trace-to-file control,
 * and register and memory panes. Commands go to TRunControl through guarded, which reports file
 * errors through report_. setRunning and showStop tell the window about runs, and both end in
 * refreshDebugger, which reads PC, symbols, listing, watches, history and panes from the machine
 * again. Label lines are inserted into the listing table, so rows_ and table rows are translated
 * through tableRow and rowIndex. Every change to breakpoints or watches ends in watchesChanged,
 * which saves the debug settings and redraws.
 */
#include "Break_Condition.h"
#include "Debug_Settings.h"
#include "Debug_Symbols.h"
#include "Hex_Text.h"
#include "Machine.h"
#include "Run_Control.h"
#include "System_Settings.h"
#include "Z180_CPU.h"

#include "Debugger.h"

#include "History_Table.h"
#include "Memory_Editor.h"
#include "Memory_Pane.h"
#include "Register_Pane.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTableWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The listing: this many instructions, PC among the first ones; it is
// decoded again around PC when PC leaves it or comes near its end.
constexpr int kRows = 48;
// kRowsBeforePc is how many rows precede PC in a fresh layout. kEndMargin makes a PC found in the
// last 8 of the 48 rows (index 40 or above) trigger a fresh layout.
constexpr int kRowsBeforePc = 8;
constexpr int kEndMargin = 8;
// Pixel width of the gutter column; it fits the 16-pixel icons.
constexpr int kGutterWidth = 22;

const QColor kPcBackground(0xFF, 0xF0, 0xA0);
const QColor kBreakpointBackground(0xF8, 0xD8, 0xD8);
const QColor kBreakpointColour(0xC8, 0x28, 0x28);
const QColor kPcArrowColour(0xE0, 0x90, 0x00);
const QColor kStopBackground(0xFF, 0xE0, 0xB0);

// The listing's cursor is a frame round its row, so the colours of the PC
// and breakpoint rows show through it.
class TListingDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints the cell without its selected and focus state, so the PC and breakpoint backgrounds
  // stay visible. For the current row it then adds a 1-pixel highlight frame: top and bottom lines
  // in every cell, the left edge only in the first column and the right edge only in the last, so
  // the cells together show one rectangle.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain(option);
    const bool current = plain.state.testFlag(QStyle::State_Selected);
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QStyledItemDelegate::paint(painter, plain, index);
    if (!current) return;
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Highlight), 1));
    // The lines of neighbouring cells meet without a gap.
    const QRect r = option.rect;
    painter->drawLine(r.left(), r.top(), r.right(), r.top());
    painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    if (index.column() == 0) painter->drawLine(r.left(), r.top(), r.left(), r.bottom());
    if (index.column() == index.model()->columnCount() - 1)
      painter->drawLine(r.right(), r.top(), r.right(), r.bottom());
    painter->restore();
  }
};

// The gutter's marks: a red dot for a breakpoint, an arrow for PC.
QIcon gutterIcon(bool breakpoint, bool pc) {
  constexpr int side = 16;
  // 16 by 16 pixels, matching the listing's icon size.
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (breakpoint) {
    p.setPen(kBreakpointColour.darker(130));
    p.setBrush(kBreakpointColour);
    p.drawEllipse(QRectF(2, 2, side - 4, side - 4));
  }
  if (pc) {
    // With side 16 the arrow runs from (3,4) to (14,8) to (3,12). On a breakpoint it is drawn over
    // the dot with a white outline.
    QPainterPath arrow;
    arrow.moveTo(3, 4);
    arrow.lineTo(side - 2, side / 2.0);
    arrow.lineTo(3, side - 4);
    arrow.closeSubpath();
    p.setPen(QPen(breakpoint ? Qt::white : kPcArrowColour.darker(140), 1));
    p.setBrush(kPcArrowColour);
    p.drawPath(arrow);
  }
  p.end();
  return QIcon(pixmap);
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A tree with monospaced rows of the same height and no root decoration.
QTreeWidget* makeList(QWidget* parent, const QStringList& headers, const QFont& font) {
  // Column count follows the header labels. The header keeps the default font while the rows use
  // the monospaced one.
  auto* list = new QTreeWidget(parent);
  list->setColumnCount(int(headers.size()));
  list->setHeaderLabels(headers);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setAlternatingRowColors(true);
  list->setFont(font);
  list->header()->setFont(QFont());
  list->header()->setStretchLastSection(true);
  list->header()->setSectionsMovable(false);
  return list;
}

}  // namespace

TDebugger::TDebugger(TMachine& machine, TRunControl& run, TSystemSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      machine_(machine),
      run_(run),
      settings_(settings),
      geometry_(*this, settings, "Debugger") {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("Debugger"));
  setWindowTitle(QStringLiteral("Debugger"));
  // Every error of the window and its panes is shown through this one callback, as a modal
  // critical message box.
  report_ = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
  const QFont font = TMemoryEditor::dumpFont();
  const QFontMetrics metrics(font);
  // Column and field widths below are counted in widths of '0' in the dump font. Rows are 4 pixels
  // taller than the font.
  const int charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  const int rowHeight = metrics.height() + 4;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);

  // The commands. F7, F9 and F5 are the main window's keys and work here too.
  auto* commands = new QHBoxLayout;
  commands->setSpacing(4);
  // An empty key sequence means no action is made here; the button alone triggers the command.
  commands->addWidget(addCommand(QStringLiteral("Single Step"), QString::fromUtf8("Führt einen Befehl aus (F7)."),
                                 QKeySequence(), &TDebugger::singleStep));
  commands->addWidget(addCommand(QStringLiteral("Step Over"),
                                 QString::fromUtf8("Führt den Befehl aus; CALL, RST, DJNZ und Blockbefehle laufen "
                                                   "bis zum nächsten Befehl (Umschalt+F7)."),
                                 QKeySequence(Qt::SHIFT | Qt::Key_F7), &TDebugger::stepOver));
  commands->addWidget(addCommand(QStringLiteral("Step Out"),
                                 QString::fromUtf8("Läuft, bis die laufende Routine zurückkehrt (Umschalt+F8)."),
                                 QKeySequence(Qt::SHIFT | Qt::Key_F8), &TDebugger::stepOut));
  commands->addWidget(addCommand(QStringLiteral("Run to Cursor"),
                                 QString::fromUtf8("Läuft bis zur gewählten Zeile der Liste (F4)."),
                                 QKeySequence(Qt::Key_F4), &TDebugger::runToCursor));
  commands->addSpacing(12);
  commands->addWidget(addCommand(QStringLiteral("Run"),
                                 QString::fromUtf8("Programm lauf mit maximaler Geschwindigkeit (F9)."), QKeySequence(),
                                 &TDebugger::run));
  QPushButton* stopButton =
      addCommand(QStringLiteral("Stop"), QString::fromUtf8("Stoppt die Programm ausführung (F5)."), QKeySequence(),
                 &TDebugger::stop);
  // findChild looks up this name at the end of the constructor and in setRunning to enable the
  // button only while running.
  stopButton->setObjectName(QStringLiteral("buttonStop"));
  commands->addWidget(stopButton);
  commands->addStretch(1);
  auto* gotoLabel = new QLabel(QStringLiteral("Gehe zu:"), this);
  commands->addWidget(gotoLabel);
  gotoEdit_ = new QLineEdit(this);
  gotoEdit_->setObjectName(QStringLiteral("editGoto"));
  gotoEdit_->setFont(font);
  // Room for 10 characters plus 12 pixels of frame.
  gotoEdit_->setFixedWidth(10 * charWidth + 12);
  gotoEdit_->setToolTip(
      QString::fromUtf8("Zeigt die Liste ab einer logischen Adresse (hexadezimal) oder einem Symbol."));
  gotoLabel->setBuddy(gotoEdit_);
  connect(gotoEdit_, &QLineEdit::returnPressed, this, [this] {
    static const TSymbolTable kNone;
    // With no active symbol table, the text is parsed by an empty local table. A failure reports
    // the text and keeps focus in the field. Success shows the address and hands focus to the
    // listing.
    const auto at = (symbols() ? *symbols() : kNone).parseAddress(gotoEdit_->text().toStdString());
    if (!at) {
      report_(QString::fromUtf8("\"%1\" ist keine gültige Adresse").arg(gotoEdit_->text()));
      return;
    }
    showAddress(*at);
    listing_->setFocus();
  });
  commands->addWidget(gotoEdit_);
  auto* symbolButton = new QPushButton(QString::fromUtf8("Symbole laden …"), this);
  symbolButton->setObjectName(QStringLiteral("buttonLoadSymbols"));
  symbolButton->setToolTip(QString::fromUtf8(
      "Liest Symbole aus einer Datei (SDCC .map oder .noi, Zeilen \"Name = Wert\"); sie gelten, bis die Liste "
      "geleert wird."));
  symbolButton->setAutoDefault(false);
  symbolButton->setFocusPolicy(Qt::NoFocus);
  connect(symbolButton, &QPushButton::clicked, this, [this] {
    const QString path = QFileDialog::getOpenFileName(this, QString::fromUtf8("Symbole laden"), QString(),
                                                      QString::fromUtf8("Symbole (*.map *.noi *.sym);;Alle (*)"));
    // A cancelled dialog returns an empty path and loads nothing.
    if (!path.isEmpty()) addSymbolFile(path);
  });
  commands->addWidget(symbolButton);
  layout->addLayout(commands);

  reason_ = new QLabel(this);
  reason_->setObjectName(QStringLiteral("labelStopReason"));
  reason_->setTextFormat(Qt::PlainText);
  reason_->setFrameShape(QFrame::StyledPanel);
  reason_->setMargin(4);
  // Needed for the Window colour that setReason puts in the palette to paint.
  reason_->setAutoFillBackground(true);
  layout->addWidget(reason_);

  // The top of the vertical splitter holds the listing and the side lists; the bottom holds
  // registers and memory, at 3:2.
  auto* vertical = new QSplitter(Qt::Vertical, this);
  vertical->setChildrenCollapsible(false);
  layout->addWidget(vertical, 1);
  auto* splitter = new QSplitter(Qt::Horizontal, vertical);
  splitter->setChildrenCollapsible(false);
  vertical->addWidget(splitter);

  // The disassembly.
  listing_ = new QTableWidget(0, 5, splitter);
  listing_->setObjectName(QStringLiteral("gridDisassembly"));
  listing_->setFont(font);
  listing_->setHorizontalHeaderLabels({QString(), QStringLiteral("Adresse"), QStringLiteral("Phys."),
                                       QStringLiteral("Bytes"), QStringLiteral("Befehl")});
  listing_->horizontalHeader()->setFont(QFont());
  listing_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  listing_->horizontalHeader()->setHighlightSections(false);
  listing_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  listing_->horizontalHeader()->setStretchLastSection(true);
  listing_->verticalHeader()->hide();
  listing_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  listing_->verticalHeader()->setDefaultSectionSize(rowHeight);
  listing_->setShowGrid(false);
  listing_->setWordWrap(false);
  listing_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listing_->setSelectionMode(QAbstractItemView::SingleSelection);
  listing_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  listing_->setIconSize(QSize(16, 16));
  listing_->setItemDelegate(new TListingDelegate(listing_));
  // Address and physical columns are 8 characters and bytes 13. The minimum width adds 20
  // characters for the instruction column.
  listing_->setColumnWidth(GutterColumn, kGutterWidth);
  listing_->setColumnWidth(AddressColumn, 8 * charWidth);
  listing_->setColumnWidth(PhysicalColumn, 8 * charWidth);
  listing_->setColumnWidth(BytesColumn, 13 * charWidth);
  listing_->setMinimumWidth(kGutterWidth + 8 * charWidth + 8 * charWidth + 13 * charWidth + 20 * charWidth);
  listing_->horizontalHeaderItem(GutterColumn)
      ->setToolTip(QString::fromUtf8("Ein Klick in diese Spalte setzt oder löscht einen Haltepunkt (F2)."));
  connect(listing_, &QTableWidget::cellClicked, this, [this](int row, int column) {
    // Only the gutter column toggles. The row is a table row, which toggleBreakpoint translates
    // and ignores if it is a label line.
    if (column == GutterColumn) toggleBreakpoint(row);
  });
  // The cursor never rests on a label line.
  connect(listing_, &QTableWidget::currentCellChanged, this, [this](int row, int column, int previous, int) {
    // On a label line (rowIndex -1) the cursor moves one row further: up when it came from below
    // and the label is not row 0, else down. With a label at row 5, coming from 6 lands on 4, and
    // coming from 4 lands on 6. A label always precedes its instruction, so the row below exists.
    if (row < 0 || rowIndex(row) >= 0) return;
    const int next = row + (previous > row && row > 0 ? -1 : 1);
    if (next < listing_->rowCount()) listing_->setCurrentCell(next, column);
  });
  auto* toggle = new QAction(this);
  toggle->setObjectName(QStringLiteral("actionToggleBreakpoint"));
  toggle->setShortcut(QKeySequence(Qt::Key_F2));
  // WindowShortcut lets F2 work wherever focus is inside this window.
  toggle->setShortcutContext(Qt::WindowShortcut);
  connect(toggle, &QAction::triggered, this, [this] { toggleBreakpoint(listing_->currentRow()); });
  addAction(toggle);

  auto* side = new QWidget(splitter);
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->setSpacing(6);

  // Breakpoints and watches.
  auto* watchGroup = new QGroupBox(QString::fromUtf8("Haltepunkte und Überwachungen"), side);
  auto* watchLayout = new QVBoxLayout(watchGroup);
  watches_ = makeList(
      watchGroup,
      {QStringLiteral("Art"), QStringLiteral("Adresse"), QStringLiteral("Bedingung"), QStringLiteral("Treffer")}, font);
  watches_->setObjectName(QStringLiteral("listWatches"));
  watches_->setColumnWidth(0, 22 * charWidth);
  watches_->setColumnWidth(1, 14 * charWidth);
  watches_->setColumnWidth(2, 18 * charWidth);
  watchLayout->addWidget(watches_);
  // A double click shows a breakpoint in the listing, or edits its condition
  // in place (Enter takes it, an empty text takes it away).
  watches_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(watches_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int column) {
    // Items are created in entries_ order, so the item's index is its entry's index. Only
    // breakpoints react. The condition column opens the in-place editor, since only breakpoint
    // items are editable; other columns show the breakpoint in the listing.
    const int i = watches_->indexOfTopLevelItem(item);
    if (i < 0 || size_t(i) >= entries_.size() || entries_[size_t(i)].kind != TWatchEntry::TKind::Breakpoint) return;
    if (column == ConditionColumn)
      watches_->editItem(item, ConditionColumn);
    else
      showAddress(entries_[size_t(i)].pc);
  });
  // conditionEdited ignores changes made while fillWatches builds the list.
  connect(watches_, &QTreeWidget::itemChanged, this, &TDebugger::conditionEdited);
  auto* addRow = new QHBoxLayout;
  kindBox_ = new QComboBox(watchGroup);
  kindBox_->setObjectName(QStringLiteral("comboboxWatchKind"));
  // The item data is the TWatchKind read back when a watch is added.
  kindBox_->addItem(QStringLiteral("Haltepunkt (PC)"), BreakpointKind);
  kindBox_->addItem(QStringLiteral("Speicher schreiben"), MemoryWriteKind);
  kindBox_->addItem(QStringLiteral("Speicher lesen"), MemoryReadKind);
  kindBox_->addItem(QStringLiteral("Port lesen"), PortReadKind);
  kindBox_->addItem(QStringLiteral("Port schreiben"), PortWriteKind);
  kindBox_->addItem(QStringLiteral("Port lesen/schreiben"), PortReadWriteKind);
  addRow->addWidget(kindBox_);
  watchEdit_ = new QLineEdit(watchGroup);
  watchEdit_->setObjectName(QStringLiteral("editWatchAddress"));
  watchEdit_->setFont(font);
  watchEdit_->setPlaceholderText(QStringLiteral("F102-F105"));
  watchEdit_->setToolTip(QString::fromUtf8(
      "Haltepunkt: logische Adresse oder Symbol; Speicher (schreiben oder lesen): physische Adresse oder Bereich, "
      "oder ein Symbol (seine logische Adresse, durch die MMU abgebildet); Port: Portnummer oder Bereich "
      "(hexadezimal)."));
  watchEdit_->setMinimumWidth(12 * charWidth);
  addRow->addWidget(watchEdit_, 1);
  conditionEdit_ = new QLineEdit(watchGroup);
  conditionEdit_->setObjectName(QStringLiteral("editBreakCondition"));
  conditionEdit_->setFont(font);
  conditionEdit_->setPlaceholderText(QStringLiteral("Bedingung"));
  conditionEdit_->setToolTip(QString::fromUtf8(
      "Nur für Haltepunkte: hält nur, wenn die Bedingung gilt, z. B. B == 0 && (HL) != 0D. Register, Flags "
      "(ZF, CF, SF, HF, PF, NF), (Adresse), Symbole, == != < <= > >= && ||; Zahlen hexadezimal."));
  conditionEdit_->setMinimumWidth(12 * charWidth);
  addRow->addWidget(conditionEdit_, 1);
  auto* addButton = new QPushButton(QString::fromUtf8("Hinzufügen"), watchGroup);
  addButton->setObjectName(QStringLiteral("buttonAddWatch"));
  addButton->setAutoDefault(false);
  addRow->addWidget(addButton);
  removeButton_ = new QPushButton(QStringLiteral("Entfernen"), watchGroup);
  removeButton_->setObjectName(QStringLiteral("buttonRemoveWatch"));
  removeButton_->setAutoDefault(false);
  addRow->addWidget(removeButton_);
  watchLayout->addLayout(addRow);
  // The fields are cleared only when addWatch succeeds, so a rejected entry stays there for
  // correction.
  const auto add = [this] {
    if (addWatch(TWatchKind(kindBox_->currentData().toInt()), watchEdit_->text(), conditionEdit_->text())) {
      watchEdit_->clear();
      conditionEdit_->clear();
    }
  };
  // Enter in either field or a click on the button adds the watch.
  connect(conditionEdit_, &QLineEdit::returnPressed, this, add);
  connect(addButton, &QPushButton::clicked, this, add);
  connect(watchEdit_, &QLineEdit::returnPressed, this, add);
  connect(removeButton_, &QPushButton::clicked, this, [this] { removeWatch(); });
  connect(watches_, &QTreeWidget::currentItemChanged, this,
          [this] { removeButton_->setEnabled(watches_->currentItem() != nullptr); });
  sideLayout->addWidget(watchGroup, 2);

  // The history.
  auto* historyGroup = new QGroupBox(QStringLiteral("Verlauf"), side);
  auto* historyLayout = new QVBoxLayout(historyGroup);
  auto* historyRow = new QHBoxLayout;
  historyBox_ = new QCheckBox(QString::fromUtf8("Die letzten 64 Befehle aufzeichnen"), historyGroup);
  historyBox_->setObjectName(QStringLiteral("checkboxHistory"));
  historyBox_->setToolTip(QString::fromUtf8("Kostet etwas Geschwindigkeit, solange es eingeschaltet ist."));
  historyRow->addWidget(historyBox_);
  historyRow->addStretch(1);
  auto* lengthLabel = new QLabel(QString::fromUtf8("Länge:"), historyGroup);
  historyRow->addWidget(lengthLabel);
  historyLength_ = new QSpinBox(historyGroup);
  historyLength_->setObjectName(QStringLiteral("spinboxHistoryLength"));
  // The range comes from the debug core's limits; setHistoryLength writes back the length actually
  // used.
  historyLength_->setRange(int(TZ180Debug::kMinHistoryLength), int(TZ180Debug::kMaxHistoryLength));
  historyLength_->setKeyboardTracking(false);  // taken on Enter or when the field is left
  historyLength_->setToolTip(QString::fromUtf8(
      "Wie viele Befehle der Verlauf behält (64 bis 100000); eine neue Länge beginnt den Verlauf von vorn."));
  lengthLabel->setBuddy(historyLength_);
  historyRow->addWidget(historyLength_);
  historyLayout->addLayout(historyRow);
  history_ = new QTreeView(historyGroup);
  // The model reads memory through the machine to fill its rows.
  historyTable_ = new THistoryTable(machine_.memory(), history_);
  history_->setModel(historyTable_);
  history_->setObjectName(QStringLiteral("listHistory"));
  history_->setRootIsDecorated(false);
  history_->setUniformRowHeights(true);
  history_->setAlternatingRowColors(true);
  history_->setFont(font);
  history_->header()->setFont(QFont());
  // The registers keep their whole width: the list scrolls sideways.
  history_->header()->setStretchLastSection(false);
  // History rows are for reading only, so selection is off.
  history_->header()->setSectionsMovable(false);
  history_->setColumnWidth(THistoryTable::AddressColumn, 8 * charWidth);
  history_->setColumnWidth(THistoryTable::PhysicalColumn, 7 * charWidth);
  history_->setColumnWidth(THistoryTable::InstructionColumn, 17 * charWidth);
  history_->setColumnWidth(THistoryTable::RegistersColumn, 57 * charWidth);
  history_->setSelectionMode(QAbstractItemView::NoSelection);
  historyLayout->addWidget(history_);
  // Without keyboard tracking this fires once per committed value, not on each digit.
  connect(historyLength_, &QSpinBox::valueChanged, this, [this](int length) { setHistoryLength(length); });

  // The trace into a file.
  auto* traceRow = new QHBoxLayout;
  traceButton_ = new QPushButton(QString::fromUtf8("Trace in Datei …"), historyGroup);
  traceButton_->setObjectName(QStringLiteral("buttonTrace"));
  traceButton_->setAutoDefault(false);
  traceButton_->setFocusPolicy(Qt::NoFocus);
  traceButton_->setToolTip(QString::fromUtf8(
      "Schreibt jeden ausgeführten Befehl als Zeile in eine Datei, wie tessaline-run --trace (physische Adresse, "
      "Bytes, Befehl, Register danach). Solange der Trace läuft, geht Run Schritt für Schritt und ist langsamer."));
  connect(traceButton_, &QPushButton::clicked, this, [this] {
    // One button both starts and ends the trace. A cancelled save dialog starts nothing.
    if (run_.trace().isOpen()) {
      stopTrace();
      return;
    }
    const QString path = QFileDialog::getSaveFileName(this, QString::fromUtf8("Trace in Datei"), QString(),
                                                      QString::fromUtf8("Text (*.txt);;Alle (*)"));
    if (!path.isEmpty()) startTrace(path);
  });
  traceRow->addWidget(traceButton_);
  traceLabel_ = new QLabel(historyGroup);
  traceLabel_->setObjectName(QStringLiteral("labelTrace"));
  traceLabel_->setTextFormat(Qt::PlainText);
  traceLabel_->setMinimumWidth(0);
  // Ignored lets a long path shrink the label instead of widening the window.
  traceLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  traceRow->addWidget(traceLabel_, 1);
  historyLayout->addLayout(traceRow);
  connect(historyBox_, &QCheckBox::toggled, this, [this](bool on) {
    TZ180Debug& debug = machine_.cpu().debug;
    // Does nothing when the state already matches. Otherwise it switches recording, saves the
    // debug settings and refills the list.
    if (debug.historyEnabled() == on) return;
    debug.setHistoryEnabled(on);
    saveDebugSettings(settings_, debug);
    fillHistory();
  });
  sideLayout->addWidget(historyGroup, 3);

  splitter->addWidget(listing_);
  splitter->addWidget(side);
  splitter->setStretchFactor(0, 3);
  splitter->setStretchFactor(1, 2);

  // Registers and memory below.
  auto* bottom = new QSplitter(Qt::Horizontal, vertical);
  bottom->setChildrenCollapsible(false);
  auto* registerGroup = new QGroupBox(QStringLiteral("Register"), bottom);
  auto* registerLayout = new QVBoxLayout(registerGroup);
  registers_ = new TRegisterPane(machine_.cpu(), machine_.debugSymbols, registerGroup);
  // Pane errors use the same message box as the rest of the window.
  registers_->onError = [this](const QString& text) { report_(text); };
  registers_->onChanged = [this] {
    // After a register edit in the pane, PC may have moved, so the whole window is refreshed.
    pc_ = machine_.cpu().PC;
    refreshDebugger();
  };
  registerLayout->addWidget(registers_);
  auto* memoryGroup = new QGroupBox(QStringLiteral("Speicher (logisch)"), bottom);
  auto* memoryLayout = new QVBoxLayout(memoryGroup);
  memoryPane_ = new TMemoryPane(machine_.cpu(), machine_.memory(), machine_.debugSymbols, memoryGroup);
  memoryPane_->onError = [this](const QString& text) { report_(text); };
  memoryLayout->addWidget(memoryPane_);
  bottom->addWidget(registerGroup);
  bottom->addWidget(memoryGroup);
  // Extra width goes to the memory pane.
  bottom->setStretchFactor(1, 1);
  vertical->addWidget(bottom);
  vertical->setStretchFactor(0, 3);
  vertical->setStretchFactor(1, 2);

  reloadSymbols();
  resize(1100, 860);
  // Opened while Run runs, it shows the machine as it stands at this moment
  // (lists, history, listing at PC) and waits for the next stop to follow.
  running_ = run_.state() != TRunControl::TState::Stopped;
  // A window opened while running shows the machine at this moment. The reason line then says it
  // is running, and the Stop button is enabled.
  refreshDebugger();
  findChild<QPushButton*>(QStringLiteral("buttonStop"))->setEnabled(running_);
  if (running_) setReason(QString::fromUtf8("Läuft …"), false);
  listing_->setFocus();
}

// Names the button and action after the caption without spaces, e.g. "Run to Cursor" gives
// "buttonRunToCursor" and "actionRunToCursor". Both call the same member function. A shortcut
// action is made only for a non-empty key.
QPushButton* TDebugger::addCommand(const QString& caption, const QString& hint, const QKeySequence& key,
                                   void (TDebugger::*handler)()) {
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QStringLiteral("button") + QString(caption).remove(QLatin1Char(' ')));
  button->setToolTip(hint);
  button->setAutoDefault(false);
  // The existing comment's reason: the listing keeps keyboard focus, so F4 and F2 reach it.
  button->setFocusPolicy(Qt::NoFocus);  // the keys stay with the listing
  connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
  if (!key.isEmpty()) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QStringLiteral("action") + QString(caption).remove(QLatin1Char(' ')));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    addAction(action);
  }
  return button;
}

// --- what it shows -------------------------------------------------------------

void TDebugger::reloadSymbols() {
  // All problems are joined into one message, one per line. No problems means no message.
  const std::vector<std::string> problems =
      machine_.debugSymbols.reload(settings_, machine_.memory().getRomImageFile());
  if (problems.empty()) return;
  QString text;
  for (const std::string& p : problems) text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + qs(p);
  report_(text);
}

const TSymbolTable* TDebugger::symbols() const { return machine_.debugSymbols.active(); }

void TDebugger::addSymbolFile(const QString& path) {
  const std::vector<std::string> problems =
      machine_.debugSymbols.addFile(settings_, path.toStdString(), machine_.memory().getRomImageFile());
  if (!problems.empty()) {
    QString text;
    for (const std::string& p : problems) text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + qs(p);
    report_(text);
  }
  // Emptying rows_ makes refreshDebugger lay the listing out afresh around PC, with the new
  // labels, instead of keeping its old start.
  rows_.clear();
  refreshDebugger();
}

// Maps an index into rows_ to its table row, or -1 when out of range. For rows_ A, B, C where B
// has a label, tableRows_ is [0, 2, 3].
int TDebugger::tableRow(int index) const {
  return index >= 0 && size_t(index) < tableRows_.size() ? tableRows_[size_t(index)] : -1;
}

// Maps a table row to its index into rows_, -1 for a label line or an out-of-range row. In the
// same example indexes_ is [0, -1, 1, 2].
int TDebugger::rowIndex(int tableRow) const {
  return tableRow >= 0 && size_t(tableRow) < indexes_.size() ? indexes_[size_t(tableRow)] : -1;
}

void TDebugger::refreshDebugger() {
  const TZ180Cpu& cpu = machine_.cpu();
  pc_ = cpu.PC;
  reloadSymbols();
  // The listing stays where it is while PC moves inside it (decoded again:
  // the program may have changed it), else it is laid out around PC.
  const std::vector<TListingRow> again =
      rows_.empty() ? std::vector<TListingRow>() : TDebuggerModel::listingFrom(cpu, rows_.front().pc, kRows, symbols());
  const int at = TDebuggerModel::rowOf(again, pc_);
  rows_ =
      at >= 0 && at < kRows - kEndMargin ? again : TDebuggerModel::listing(cpu, pc_, kRowsBeforePc, kRows, symbols());
  fillListing();
  const int row = pcRow();
  if (row >= 0) {
    listing_->setCurrentCell(row, InstructionColumn);
    listing_->scrollToItem(listing_->item(row, InstructionColumn), QAbstractItemView::EnsureVisible);
  }
  {
    // Signals are blocked so setting the controls does not run their handlers, which would save
    // settings and refill the history.
    const QSignalBlocker block(historyBox_);
    historyBox_->setChecked(cpu.debug.historyEnabled());
    historyBox_->setText(QStringLiteral("Die letzten %1 Befehle aufzeichnen").arg(cpu.debug.historyLength()));
    const QSignalBlocker blockLength(historyLength_);
    historyLength_->setValue(int(cpu.debug.historyLength()));
  }
  showTraceState();
  fillWatches();
  fillHistory();
  registers_->refresh();
  memoryPane_->refresh();
  // Only when stopped does the reason line become the stop position: symbol if any, logical and
  // physical PC. While running, the text set elsewhere stays.
  if (!running_) {
    const std::string name = symbols() ? symbols()->describe(pc_) : std::string();
    setReason(QStringLiteral("Angehalten bei %1%2 (%3)")
                  .arg(name.empty() ? QString() : qs(name) + QStringLiteral(" = "), qs(hex4(pc_)),
                       qs(hex5(cpu.translateAddress(pc_)))),
              false);
  }
}

void TDebugger::showStop(const TStopReason& reason) {
  refreshDebugger();
  // Runs after the refresh so the stop reason, shown highlighted, replaces the plain position
  // text.
  setReason(qs(TDebuggerModel::reasonText(reason, symbols())), true);
}

void TDebugger::setRunning(bool running) {
  running_ = running;
  // The panes are told too, so they can follow the run state.
  findChild<QPushButton*>(QStringLiteral("buttonStop"))->setEnabled(running);
  registers_->setRunning(running);
  memoryPane_->setRunning(running);
  if (running) {
    setReason(QString::fromUtf8("Läuft …"), false);
    // Only the trace button and label are updated while running; the full refresh waits for the
    // stop.
    showTraceState();
  } else {
    refreshDebugger();
  }
}

void TDebugger::showAddress(uint16_t pc) {
  // Always lays out afresh around the given address and centres it. pc_ and the PC marks are left
  // as they are, and the cursor stays put when the address is not in the listing.
  rows_ = TDebuggerModel::listing(machine_.cpu(), pc, kRowsBeforePc, kRows, symbols());
  fillListing();
  const int row = tableRow(TDebuggerModel::rowOf(rows_, pc));
  if (row < 0) return;
  listing_->setCurrentCell(row, InstructionColumn);
  listing_->scrollToItem(listing_->item(row, InstructionColumn), QAbstractItemView::PositionAtCenter);
}

QString TDebugger::reasonText() const { return reason_->text(); }

void TDebugger::setReason(const QString& text, bool alert) {
  reason_->setText(text);
  QPalette palette = this->palette();
  // An alert gets the stop background and bold text. A plain text gets the window's palette and
  // normal weight, which clears an earlier alert.
  if (alert) palette.setColor(QPalette::Window, kStopBackground);
  reason_->setPalette(palette);
  QFont f = font();
  f.setBold(alert);
  reason_->setFont(f);
}

void TDebugger::fillListing() {
  // Updates are off while rows are rebuilt, so the table repaints once at the end.
  listing_->setUpdatesEnabled(false);
  // A label line above each row that has a symbol.
  tableRows_.clear();
  indexes_.clear();
  for (size_t i = 0; i < rows_.size(); ++i) {
    // A label pushes a -1 entry first, so the label line sits directly above its instruction and t
    // + 1 below always names that instruction.
    if (!rows_[i].label.empty()) indexes_.push_back(-1);
    tableRows_.push_back(int(indexes_.size()));
    indexes_.push_back(int(i));
  }
  // Spans from the previous layout are dropped before the row count changes.
  listing_->clearSpans();
  listing_->setRowCount(int(indexes_.size()));
  for (size_t t = 0; t < indexes_.size(); ++t) {
    const int index = indexes_[t];
    QString texts[5];
    if (index >= 0) {
      const TListingRow& r = rows_[size_t(index)];
      texts[AddressColumn] = qs(hex4(r.pc));
      texts[PhysicalColumn] = qs(hex5(r.physicalPc));
      texts[BytesColumn] = qs(r.bytesText());
      texts[InstructionColumn] = qs(r.instruction.text);
    } else {
      texts[AddressColumn] = qs(rows_[size_t(indexes_[t + 1])].label) + QLatin1Char(':');
    }
    for (int column = 0; column < 5; ++column) {
      QTableWidgetItem* item = listing_->item(int(t), column);
      // Items are created only where the table has none yet and are reused after that.
      if (item == nullptr) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        listing_->setItem(int(t), column, item);
      }
      item->setText(texts[column]);
      QFont f = item->font();
      f.setBold(index < 0);
      item->setFont(f);
      // Instruction rows get their icon, tooltip and background from markGutter, which sets all
      // three for every instruction row.
      if (index < 0) {  // items are reused: nothing of an earlier row's marks
        item->setIcon(QIcon());
        item->setToolTip(QString());
        item->setBackground(QBrush());
      }
    }
    // A label line spans the address through the instruction column.
    if (index < 0) listing_->setSpan(int(t), AddressColumn, 1, 4);
  }
  markGutter();
  listing_->setUpdatesEnabled(true);
}

void TDebugger::markGutter() {
  const TZ180Debug& debug = machine_.cpu().debug;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const bool breakpoint = debug.hasBreakpoint(rows_[i].pc);
    // Compared with pc_, the PC of the last refresh, not with the processor's PC.
    const bool pc = rows_[i].pc == pc_;
    const int t = tableRow(int(i));
    QTableWidgetItem* gutter = listing_->item(t, GutterColumn);
    gutter->setIcon(breakpoint || pc ? gutterIcon(breakpoint, pc) : QIcon());
    const TBreakCondition* condition = breakpoint ? debug.condition(rows_[i].pc) : nullptr;
    gutter->setToolTip(!breakpoint ? QString()
                       : condition ? QStringLiteral("Haltepunkt, wenn ") + qs(condition->text())
                                   : QStringLiteral("Haltepunkt"));
    // PC's background wins over a breakpoint's. The icon shows both.
    const QBrush background = pc ? QBrush(kPcBackground) : breakpoint ? QBrush(kBreakpointBackground) : QBrush();
    for (int column = 0; column < 5; ++column) listing_->item(t, column)->setBackground(background);
  }
}

void TDebugger::fillWatches() {
  // The current position is kept as an index and restored after the rebuild, clamped to the last
  // item. Removing the third of three entries moves the cursor to the second.
  const int current = watches_->currentItem() != nullptr ? watches_->indexOfTopLevelItem(watches_->currentItem()) : -1;
  entries_ = TDebuggerModel::watchEntries(machine_.cpu().debug);
  // filling_ makes conditionEdited ignore itemChanged signals emitted while items are built and
  // marked.
  filling_ = true;
  watches_->clear();
  const TZ180Debug& debug = machine_.cpu().debug;
  for (const TWatchEntry& e : entries_) {
    QString range = qs(e.rangeText), condition, hits;
    if (e.kind == TWatchEntry::TKind::Breakpoint) {
      if (symbols())
        if (const std::string name = symbols()->describe(e.pc); !name.empty()) range += QLatin1Char(' ') + qs(name);
      if (const TBreakCondition* c = debug.condition(e.pc)) condition = qs(c->text());
      hits = QString::number(debug.hits(e.pc));
    }
    auto* item = new QTreeWidgetItem(watches_, {qs(e.kindText), range, condition, hits});
    item->setFont(0, font());
    if (e.kind == TWatchEntry::TKind::Breakpoint) {
      item->setIcon(0, gutterIcon(true, false));
      // Only breakpoint items are editable, which limits in-place editing to their condition.
      item->setFlags(item->flags() | Qt::ItemIsEditable);
      item->setToolTip(ConditionColumn,
                       QString::fromUtf8("Doppelklick: Bedingung ändern (leer: hält immer). Treffer: wie oft der "
                                         "Haltepunkt angehalten hat."));
    }
  }
  filling_ = false;
  if (current >= 0 && watches_->topLevelItemCount() > 0)
    watches_->setCurrentItem(watches_->topLevelItem(std::min(current, watches_->topLevelItemCount() - 1)));
  removeButton_->setEnabled(watches_->currentItem() != nullptr);
}

void TDebugger::fillHistory() {
  historyTable_->setEntries(machine_.cpu().debug.history(), symbols());
  // The newest at the bottom, in sight once the list has laid its rows out.
  QTimer::singleShot(0, history_, [list = history_] { list->scrollToBottom(); });
}

// --- commands ----------------------------------------------------------------

void TDebugger::guarded(void (TRunControl::*command)()) {
  // Only TFileError is caught and reported. Other exceptions pass on to the caller.
  try {
    (run_.*command)();
  } catch (const TFileError& e) {
    report_(QString::fromStdString(e.path()) + QLatin1Char('\n') + QString::fromStdString(e.message()));
  }
}

void TDebugger::singleStep() { guarded(&TRunControl::singleStep); }
void TDebugger::stepOver() { guarded(&TRunControl::stepOver); }
void TDebugger::stepOut() { guarded(&TRunControl::stepOut); }
void TDebugger::run() { guarded(&TRunControl::run); }
void TDebugger::stop() { guarded(&TRunControl::stop); }

void TDebugger::runToCursor() {
  const int row = rowIndex(listing_->currentRow());
  // Nothing happens on a label line or with no current row.
  if (row < 0 || size_t(row) >= rows_.size()) return;
  run_.runToCursor(rows_[size_t(row)].pc);
}

void TDebugger::toggleBreakpoint(int tableRow) {
  const int row = rowIndex(tableRow);
  if (row < 0 || size_t(row) >= rows_.size()) return;
  TZ180Debug& debug = machine_.cpu().debug;
  const uint16_t pc = rows_[size_t(row)].pc;
  // Toggles the breakpoint. Turning it on sets no condition here.
  debug.setBreakpoint(pc, !debug.hasBreakpoint(pc));
  watchesChanged();
}

bool TDebugger::addWatch(TWatchKind kind, const QString& text, const QString& conditionText) {
  TZ180Cpu& cpu = machine_.cpu();
  TZ180Debug& debug = cpu.debug;
  const bool memory = kind == MemoryWriteKind || kind == MemoryReadKind;
  // Memory ranges allow 20-bit physical addresses up to FFFFF; breakpoints and ports allow up to
  // FFFF.
  auto range = TDebuggerModel::parseRange(text.toStdString(), memory ? 0xFFFFF : 0xFFFF);
  // A name: its logical address; a memory watch watches where the MMU maps it now.
  if (symbols() && kind != PortReadKind && kind != PortWriteKind && kind != PortReadWriteKind &&
      (!range || symbols()->find(text.trimmed().toStdString()))) {
    if (const std::optional<uint16_t> a = symbols()->parseAddress(text.toStdString())) {
      const uint32_t at = memory ? cpu.translateAddress(*a) : *a;
      range = std::pair{at, at};
    }
  }
  std::optional<TBreakCondition> condition;
  // The condition is compiled first, so its error is reported before any address error. An empty
  // text leaves condition empty.
  if (kind == BreakpointKind && !conditionText.trimmed().isEmpty()) {
    std::string error;
    condition = TBreakCondition::compile(conditionText.toStdString(), symbols(), error);
    if (!condition) {
      report_(QString::fromUtf8("Bedingung \"%1\": %2").arg(conditionText, qs(error)));
      return false;
    }
  }
  // A breakpoint needs a single address, so a range such as F102-F105 is rejected for it.
  if (!range || (kind == BreakpointKind && range->first != range->second)) {
    report_(
        QString::fromUtf8("\"%1\" ist keine gültige %2")
            .arg(text, kind == BreakpointKind ? QStringLiteral("Adresse") : QStringLiteral("Adresse oder Bereich")));
    return false;
  }
  switch (kind) {
    case BreakpointKind:
      debug.setBreakpoint(uint16_t(range->first), true);
      // An empty condition clears any condition already set at this address.
      debug.setCondition(cpu, uint16_t(range->first), condition);
      break;
    case MemoryWriteKind: debug.addMemoryWatch({range->first, range->second}); break;
    case MemoryReadKind: debug.addMemoryReadWatch({range->first, range->second}); break;
    case PortReadKind:
    case PortWriteKind:
    case PortReadWriteKind:
      debug.addPortWatch(
          {uint16_t(range->first), uint16_t(range->second), kind != PortWriteKind, kind != PortReadKind});
      break;
  }
  watchesChanged();
  return true;
}

void TDebugger::removeWatch() {
  QTreeWidgetItem* item = watches_->currentItem();
  if (item == nullptr) return;
  const int i = watches_->indexOfTopLevelItem(item);
  // entries_ is in item order, so the item's index selects the entry to remove.
  if (i < 0 || size_t(i) >= entries_.size()) return;
  TDebuggerModel::remove(machine_.cpu().debug, entries_[size_t(i)]);
  watchesChanged();
}

bool TDebugger::setBreakCondition(uint16_t pc, const QString& text) {
  TZ180Cpu& cpu = machine_.cpu();
  // Returns false when no breakpoint is set at pc. An empty text removes the condition.
  if (!cpu.debug.hasBreakpoint(pc)) return false;
  std::optional<TBreakCondition> condition;
  if (!text.trimmed().isEmpty()) {
    std::string error;
    condition = TBreakCondition::compile(text.trimmed().toStdString(), symbols(), error);
    if (!condition) {
      report_(QString::fromUtf8("Bedingung \"%1\": %2").arg(text, qs(error)));
      fillWatches();  // the list shows the condition as it stays
      return false;
    }
  }
  cpu.debug.setCondition(cpu, pc, std::move(condition));
  watchesChanged();
  return true;
}

void TDebugger::conditionEdited(QTreeWidgetItem* item, int column) {
  if (filling_ || column != ConditionColumn) return;
  const int i = watches_->indexOfTopLevelItem(item);
  if (i < 0 || size_t(i) >= entries_.size() || entries_[size_t(i)].kind != TWatchEntry::TKind::Breakpoint) return;
  const uint16_t pc = entries_[size_t(i)].pc;
  const QString text = item->text(ConditionColumn);
  // After the editor has closed: the list is filled afresh.
  QTimer::singleShot(0, this, [this, pc, text] { setBreakCondition(pc, text); });
}

void TDebugger::setHistoryLength(int length) {
  TZ180Debug& debug = machine_.cpu().debug;
  // A negative length is clamped to 0. The debug core returns the length it actually uses, and
  // that value is shown and saved.
  const size_t used = debug.setHistoryLength(size_t(std::max(length, 0)));
  saveDebugSettings(settings_, debug);
  {
    // Signals are blocked so writing the used value back does not call this method again.
    const QSignalBlocker block(historyLength_);
    historyLength_->setValue(int(used));
  }
  historyBox_->setText(QStringLiteral("Die letzten %1 Befehle aufzeichnen").arg(used));
  fillHistory();
}

bool TDebugger::startTrace(const QString& path) {
  // The button and label are updated whether the start fails or succeeds.
  if (const std::optional<TFileError> e = run_.startTrace(path.toStdString())) {
    report_(QString::fromStdString(e->path()) + QLatin1Char('\n') + QString::fromStdString(e->message()));
    showTraceState();
    return false;
  }
  showTraceState();
  return true;
}

void TDebugger::stopTrace() {
  // Path and line count are read before stopping, so the final message can name them.
  const std::string path = run_.trace().path();
  const uint64_t lines = run_.trace().lines();
  const std::optional<TFileError> e = run_.stopTrace();
  showTraceState();
  if (e) {
    report_(QString::fromStdString(e->path()) + QLatin1Char('\n') + QString::fromStdString(e->message()));
    return;
  }
  // The "geschrieben" text is kept by showTraceState until a new trace starts.
  traceLabel_->setText(QStringLiteral("%1: %2 Zeilen geschrieben").arg(QString::fromStdString(path)).arg(lines));
  traceLabel_->setToolTip(traceLabel_->text());
}

// While a trace is open, the label shows its path and line count. When closed, a finished-trace
// message stays, and any other text becomes "Kein Trace".
void TDebugger::showTraceState() {
  const TInstructionTrace& trace = run_.trace();
  traceButton_->setText(trace.isOpen() ? QStringLiteral("Trace beenden") : QString::fromUtf8("Trace in Datei …"));
  if (trace.isOpen())
    traceLabel_->setText(QStringLiteral("%1: %2 Zeilen").arg(QString::fromStdString(trace.path())).arg(trace.lines()));
  else if (!traceLabel_->text().contains(QStringLiteral("geschrieben")))
    traceLabel_->setText(QStringLiteral("Kein Trace"));
  traceLabel_->setToolTip(traceLabel_->text());
}

void TDebugger::watchesChanged() {
  // Each change is saved at once, then the list and the gutter marks are redrawn. The listing rows
  // themselves are not decoded again.
  saveDebugSettings(settings_, machine_.cpu().debug);
  fillWatches();
  markGutter();
}

// --- geometry ----------------------------------------------------------------

void TDebugger::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only geometry is restored here; the contents are filled in the constructor and by
  // refreshDebugger.
  if (!geometry_.restore(*event)) return;
}

void TDebugger::closeEvent(QCloseEvent* event) {
  // The geometry is saved before the base handler closes, and so deletes, the window.
  geometry_.save();
  QWidget::closeEvent(event);
}
