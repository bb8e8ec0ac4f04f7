// The core first: the floppy controller's "signals" field must not meet Qt's keyword.
#include "Debug_Symbols.h"
#include "Register_Model.h"
#include "Z180_CPU.h"

#include "Register_Pane.h"

#include "Memory_Editor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Background of a field whose text differs from the previous refresh.
const QColor kChanged(0xFF, 0xE0, 0x80);
// Index 0 is bit 7 (S) and index 7 is bit 0 (C); flags_, flag() and refresh all use this order.
constexpr char kFlagLetters[] = "SZ5H3PNC";

}  // namespace

TRegisterPane::TRegisterPane(TZ180Cpu& cpu, const TDebugSymbols& symbols, QWidget* parent)
    : QWidget(parent), cpu_(cpu), symbols_(symbols) {
  setObjectName(QStringLiteral("paneRegisters"));
  const QFont font = TMemoryEditor::dumpFont();
  // Each register field is six widths of the digit '0' in the dump font.
  const int charWidth = QFontMetrics(font).horizontalAdvance(QLatin1Char('0'));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  const auto& fields = TRegisterModel::fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    auto* name = new QLabel(QString::fromLatin1(fields[i].name), this);
    auto* edit = new QLineEdit(this);
    // Apostrophes are removed and a "2" is appended for alternate registers, so "AF'" gives
    // editRegisterAF2, distinct from editRegisterAF.
    edit->setObjectName(
        QStringLiteral("editRegister") + QString::fromLatin1(fields[i].name).remove(QLatin1Char('\'')) +
        (QString::fromLatin1(fields[i].name).endsWith(QLatin1Char('\'')) ? QStringLiteral("2") : QString()));
    edit->setFont(font);
    edit->setFixedWidth(6 * charWidth);
    // Only four-digit fields mention a symbol, because only those can hold an address.
    edit->setToolTip(QString::fromUtf8("Neuer Wert (hexadezimal%1), Eingabetaste übernimmt ihn.")
                         .arg(fields[i].digits == 4 ? QString::fromUtf8(" oder ein Symbol") : QString()));
    name->setBuddy(edit);
    // Each field's index is captured, so Enter in that field reaches take with its own index.
    connect(edit, &QLineEdit::returnPressed, this, [this, i] { take(i); });
    // Columns: the main pairs, the alternate ones, IX IY SP PC, I R IM IFF1
    // IFF2, the MMU.
    static constexpr size_t kColumnStart[] = {0, 4, 8, 12, 17, 20};
    // kColumnStart holds the first field of each column. Field 13 is at least 12 but below 17,
    // which gives group 3, column 6 and row 1.
    size_t group = 0;
    while (i >= kColumnStart[group + 1]) ++group;
    const int column = int(2 * group);
    const int row = int(i - kColumnStart[group]);
    grid->addWidget(name, row, column);
    grid->addWidget(edit, row, column + 1);
    edits_.push_back(edit);
  }
  layout->addLayout(grid);

  auto* flagRow = new QHBoxLayout;
  flagRow->setSpacing(2);
  flagRow->addWidget(new QLabel(QStringLiteral("Flags"), this));
  // Buttons run from bit 7 down to bit 0, so 7 - bit picks the letter in kFlagLetters order.
  for (int bit = 7; bit >= 0; --bit) {
    const char letter = kFlagLetters[7 - bit];
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("buttonFlag") + QLatin1Char(letter));
    button->setText(QString(QLatin1Char(letter)));
    button->setFont(font);
    button->setCheckable(true);
    button->setToolTip(QString::fromUtf8("Bit %1 von F; ein Klick kippt es.").arg(bit));
    // Flag clicks do nothing while running. Otherwise the model flips the bit, the pane reads the
    // processor again and the owner is told.
    connect(button, &QToolButton::clicked, this, [this, bit] {
      if (running_) return;
      TRegisterModel::toggleFlag(cpu_, bit);
      refresh();
      if (onChanged) onChanged();
    });
    flagRow->addWidget(button);
    flags_.push_back(button);
  }
  flagRow->addStretch(1);
  layout->addLayout(flagRow);

  stack_ = new QLabel(this);
  stack_->setObjectName(QStringLiteral("labelStack"));
  stack_->setFont(font);
  stack_->setTextFormat(Qt::PlainText);
  stack_->setToolTip(QString::fromUtf8("Die obersten Wörter des Stapels, ab SP."));
  layout->addWidget(stack_);
  layout->addStretch(1);

  // shown_ starts with empty texts, so the first refresh counts nothing as changed. The next two
  // lines also make sure no field starts highlighted.
  shown_.resize(fields.size());
  changed_.resize(fields.size());
  refresh();
  std::fill(changed_.begin(), changed_.end(), false);
  for (QLineEdit* e : edits_) e->setStyleSheet(QString());
}

// Matches the model's field name exactly, apostrophe included; an unknown name gives nullptr.
QLineEdit* TRegisterPane::edit(const char* name) const {
  const auto& fields = TRegisterModel::fields();
  for (size_t i = 0; i < fields.size(); ++i)
    if (qstrcmp(fields[i].name, name) == 0) return edits_[i];
  return nullptr;
}

// Looks for the letter among "SZ5H3PNC"; any other letter gives nullptr.
QToolButton* TRegisterPane::flag(char letter) const {
  for (int i = 0; i < 8; ++i)
    if (kFlagLetters[i] == letter) return flags_[size_t(i)];
  return nullptr;
}

bool TRegisterPane::highlighted(const char* name) const {
  const auto& fields = TRegisterModel::fields();
  for (size_t i = 0; i < fields.size(); ++i)
    if (qstrcmp(fields[i].name, name) == 0) return changed_[i];
  return false;
}

// Each field's text is compared with the text of the previous refresh and then stored as the new
// previous text.
void TRegisterPane::refresh() {
  const auto& fields = TRegisterModel::fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    const QString text = QString::fromStdString(TRegisterModel::text(cpu_, i));
    // An empty previous text counts as no change. That is the case on the first refresh and after
    // take. PC going from 0100 to 0103 is highlighted.
    changed_[i] = !shown_[i].isEmpty() && shown_[i] != text;
    shown_[i] = text;
    QLineEdit* e = edits_[i];
    // A focused field keeps what the user is typing unless the processor runs; while it runs the
    // fields are read-only and always updated.
    if (!e->hasFocus() || running_) e->setText(text);
    e->setStyleSheet(changed_[i] ? QStringLiteral("QLineEdit { background: %1; }").arg(kChanged.name()) : QString());
    // 16-bit values that have a name show it.
    const std::string name = fields[i].digits == 4 && symbols_.active()
                                 ? symbols_.table().describe(uint16_t(TRegisterModel::value(cpu_, i)))
                                 : std::string();
    e->setToolTip(name.empty() ? QString() : QString::fromStdString(name));
  }
  for (int i = 0; i < 8; ++i) {
    // Index i tests mask 0x80 >> i, so index 0 (S) reads bit 7 of F.
    flags_[size_t(i)]->setChecked((cpu_.AF.b.l & (0x80 >> i)) != 0);
    flags_[size_t(i)]->setEnabled(!running_);
  }
  QString stack;
  // At most four words are shown, labelled SP+0, SP+2 and so on. trimmed drops the trailing space
  // when a word has no symbol.
  const std::vector<uint16_t> words = TRegisterModel::stackWords(cpu_, 4);
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string name = symbols_.active() ? symbols_.table().describe(words[i]) : std::string();
    if (i > 0) stack += QLatin1Char('\n');
    stack += QStringLiteral("SP+%1: %2 %3")
                 .arg(2 * i)
                 .arg(QStringLiteral("%1").arg(words[i], 4, 16, QLatin1Char('0')).toUpper())
                 .arg(QString::fromStdString(name))
                 .trimmed();
  }
  stack_->setText(stack);
}

// Only changes editability; the shown values are updated by the next refresh.
void TRegisterPane::setRunning(bool running) {
  running_ = running;
  for (QLineEdit* e : edits_) e->setReadOnly(running);
  for (QToolButton* b : flags_) b->setEnabled(!running);
}

// Refused while running. A value that fails is replaced by the last shown text and its error goes
// to onError.
void TRegisterPane::take(size_t field) {
  if (running_) return;
  std::string error;
  if (!TRegisterModel::set(cpu_, field, edits_[field]->text().toStdString(), symbols_.active(), error)) {
    edits_[field]->setText(shown_[field]);
    if (onError) onError(QString::fromStdString(error));
    return;
  }
  // Clearing the previous text makes the next refresh treat this field as unchanged, so the user's
  // own edit is not highlighted.
  shown_[field].clear();  // not highlighted as a change of the program
  refresh();
  if (onChanged) onChanged();
}
