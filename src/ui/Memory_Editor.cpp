/*
 * Shows machine memory as a custom-painted hex grid, with a RAM text and a ROM text below it, and
 * edits one byte at a time through a line edit floated over the grid's viewport. The grid only
 * reports what the user wants (double-click, edit request, scroll). This window places the box
 * over the current cell, filters what may be typed into it, and writes the byte on Enter or when
 * the box loses focus. refreshMemory follows the program counter, refreshMemoryLayout follows the
 * RAM size, and the window's position is restored on show and saved on close.
 */
#include "Hex_Text.h"
#include "Machine.h"
#include "Memory_Dump.h"
#include "Z180_CPU.h"

#include "Memory_Editor.h"

#include "Memory_Grid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

TMemoryEditor::TMemoryEditor(TMachine& machine, TSystemSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window), machine_(machine), settings_(settings), geometry_(*this, settings, "MemoryEditor") {
  // The window is deleted once its close is accepted, so anything to keep must be saved in
  // closeEvent.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("System-Memory Editor"));
  // The default reporter is a modal error box titled like this window.
  report_ = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  grid_ = new TMemoryGrid(machine_.memory(), this);
  grid_->setObjectName(QStringLiteral("gridSystemMemory"));
  grid_->setGridFont(dumpFont());
  layout->addWidget(grid_);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("statusBar"));
  statusBar_->setSizeGripEnabled(false);
  ramLabel_ = new QLabel(statusBar_);
  romLabel_ = new QLabel(statusBar_);
  for (QLabel* l : {ramLabel_, romLabel_}) {
    l->setTextFormat(Qt::PlainText);
    statusBar_->addWidget(l, 1);  // each half the width
  }
  layout->addWidget(statusBar_);

  // The box is a child of the viewport, so the viewport coordinates from cellRect serve unchanged
  // as its geometry. It stays hidden until editing starts.
  edit_ = new QLineEdit(grid_->viewport());
  edit_->setObjectName(QStringLiteral("editMemoryCell"));
  edit_->setFont(grid_->font());
  edit_->setFrame(false);
  edit_->setAlignment(Qt::AlignCenter);
  edit_->setMaxLength(2);
  edit_->setStyleSheet(QStringLiteral("QLineEdit { background: #BAE6FF; border: none; padding: 0; }"));
  edit_->installEventFilter(this);
  edit_->hide();

  connect(grid_, &TMemoryGrid::cellDoubleClicked, this, [this] { editCurrentCell(); });
  connect(grid_, &TMemoryGrid::editorRequested, this, [this](const QString& typed) { editCurrentCell(typed); });
  // Programmatic scrolls inside the grid do not emit this signal, which is why refreshMemory moves
  // the box itself.
  connect(grid_, &TMemoryGrid::scrolled, this, [this] {
    if (edit_->isVisible()) placeEditBox();
  });

  // The window shows the header row and 16 data rows.
  const int rowHeight = grid_->rowHeight();
  // Width is the address column, 16 byte columns and the vertical scroll bar, plus 2 for the
  // grid's one-pixel frame on both sides. The height likewise adds the frame to 17 rows.
  const int gridWidth = grid_->columnWidth(0) + 16 * grid_->columnWidth(1) +
                        style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid_) + 2;
  const int gridHeight = 17 * rowHeight + 2;
  grid_->setFixedSize(gridWidth, gridHeight);
  // The window gets the grid plus the status bar's preferred height, so it can never be resized to
  // show more or fewer rows.
  setFixedSize(gridWidth, gridHeight + statusBar_->sizeHint().height());
  refreshMemoryLayout();
}

void TMemoryEditor::refreshMemoryLayout() {
  const TSystemMemory& memory = machine_.memory();
  grid_->setRowCount(TMemoryDump::rowCount(memory.getRamSize()));
  ramLabel_->setText(QString::fromStdString(TMemoryDump::ramStatusText(memory.getRamSize())));
  romLabel_->setText(QString::fromStdString(TMemoryDump::romStatusText(memory.getRomSize())));
  grid_->viewport()->update();
}

void TMemoryEditor::refreshMemory() {
  const uint32_t pc = machine_.cpu().coreSnapshot().physicalPC;
  grid_->setProgramCounter(pc);
  grid_->setUpdatesEnabled(false);
  // The row is first set to the top, so the second call always scrolls down from row 1, and a
  // target row past the first page ends up as the last visible row. Updates are off meanwhile, so
  // the intermediate position is never painted.
  grid_->setCurrentRow(0);
  grid_->setCurrentRow(TMemoryDump::refreshRow(pc, grid_->rowCount()));
  grid_->setUpdatesEnabled(true);
  // Moving the current row emits no scrolled signal, so an open box is repositioned here.
  if (edit_->isVisible()) placeEditBox();
  grid_->viewport()->update();
}

QString TMemoryEditor::statusText(int panel) const { return (panel == 0 ? ramLabel_ : romLabel_)->text(); }

void TMemoryEditor::placeEditBox() {
  const QRect cell = grid_->cellRect(grid_->currentColumn(), grid_->currentRow());
  edit_->setGeometry(cell.left() + 1, cell.top() + 1, cell.width() - 1, cell.height() - 1);
}

void TMemoryEditor::editCurrentCell(const QString& typed) {
  const int column = grid_->currentColumn(), row = grid_->currentRow();
  // Header cells cannot be edited, so the box is hidden instead.
  if (column < 1 || row < 1) {
    edit_->hide();
    return;
  }
  placeEditBox();
  const uint8_t value = machine_.memory().readByte(grid_->cellAddress(column, row));
  // With no typed text, the box shows the current byte as two hex digits, all selected so the
  // first key replaces them. A digit typed on the grid becomes the text, with the caret after it.
  edit_->setText(typed.isEmpty() ? QString::fromLatin1(hex2(value)) : typed);
  if (typed.isEmpty()) edit_->selectAll();
  edit_->show();
  edit_->setFocus();
}

void TMemoryEditor::finishEditing() {
  // This guards against re-entry: the error box takes focus from the line edit, and its FocusOut
  // would call this again while the report is still open.
  if (!edit_->isVisible() || reporting_) return;
  const auto value = TMemoryDump::parseEditText(edit_->text().toStdString());
  if (!value) {
    // Nothing written; the box stays open for another try.
    reporting_ = true;
    report_(QStringLiteral("\"%1\" ist kein gültiger Hexadezimalwert").arg(edit_->text()));
    reporting_ = false;
    edit_->setFocus();
    return;
  }
  machine_.memory().writeByte(grid_->cellAddress(grid_->currentColumn(), grid_->currentRow()), *value);
  edit_->hide();
  grid_->setFocus();
  grid_->viewport()->update();
}

bool TMemoryEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != edit_) return QWidget::eventFilter(watched, event);
  // Losing focus commits the edit. Returning false lets the line edit still handle the focus
  // change itself.
  if (event->type() == QEvent::FocusOut) {
    finishEditing();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: finishEditing(); return true;
    case Qt::Key_Escape:
      edit_->hide();
      grid_->setFocus();
      return true;
    // Backspace and the non-printing keys below reach the line edit for normal editing.
    case Qt::Key_Backspace: return false;
    default: break;
  }
  const QString t = key->text();
  if (t.isEmpty() || !t[0].isPrint()) return false;  // cursor keys and the like
  // Only a single ASCII character that acceptsEditCharacter allows is inserted, upper-cased ("a"
  // gives "A"). The event is consumed either way, so QLineEdit never inserts text on its own.
  if (t.size() == 1 && t[0].unicode() < 128 && TMemoryDump::acceptsEditCharacter(char(t[0].unicode()))) {
    edit_->insert(t.toUpper());
  }
  return true;  // every other character is discarded
}

void TMemoryEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The size is fixed, so only the stored position takes effect.
  if (!geometry_.restore(*event)) return;
  refreshMemoryLayout();
}

void TMemoryEditor::closeEvent(QCloseEvent* event) {
  // Saving happens here, before the base handler, because an accepted close leads to deletion
  // under WA_DeleteOnClose.
  geometry_.save();
  QWidget::closeEvent(event);
}

QFont TMemoryEditor::dumpFont() {
  QFont f;
  if (QFontDatabase::families().contains(QStringLiteral("Droid Sans Mono"))) {
    f = QFont(QStringLiteral("Droid Sans Mono"));
  } else {
    f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  }
  f.setPointSize(10);
  // The style hint lets font matching prefer a fixed-pitch face.
  f.setStyleHint(QFont::Monospace);
  return f;
}
