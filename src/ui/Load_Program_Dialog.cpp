/*
 * Builds a form with the file field and its browse button, the load address, and two check boxes
 * that both start checked, then answers path and options when asked. The browse button goes
 * through the injected chooser, so the dialog opens no file dialog of its own. Each change to the
 * file text runs followFile, which disables the address field for Intel HEX names. options reads
 * the widgets when it is called, so it gives whatever they show at that moment.
 */
#include "Symbol_Table.h"

#include "Load_Program_Dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoadProgramDialog::TLoadProgramDialog(TFileChooser choose, QWidget* parent)
    : QDialog(parent), choose_(std::move(choose)) {
  setObjectName(QStringLiteral("LoadProgram"));
  setWindowTitle(QString::fromUtf8("Programm laden"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* fileRow = new QHBoxLayout;
  file_ = new QLineEdit(this);
  file_->setObjectName(QStringLiteral("editProgramFile"));
  file_->setMinimumWidth(320);
  auto* browse = new QPushButton(QString::fromUtf8("…"), this);
  browse->setObjectName(QStringLiteral("buttonBrowseProgram"));
  // Not a default button, so Enter in a field accepts the dialog instead of opening the chooser.
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, [this] {
    // The chooser always starts in the home folder; it does not start from a path already typed.
    const QString path = choose_(QString::fromUtf8("Programm laden"), QDir::homePath(),
                                 QString::fromUtf8("Programme (*.ihx *.hex *.bin);;Alle Dateien (*)"));
    // A cancelled choice (an empty path) leaves the typed text as it was.
    if (!path.isEmpty()) file_->setText(path);
  });
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(browse);
  form->addRow(QStringLiteral("Datei:"), fileRow);
  // Starts at 0000, so a raw binary loads at logical address zero unless the user changes it.
  address_ = new QLineEdit(QStringLiteral("0000"), this);
  address_->setObjectName(QStringLiteral("editProgramAddress"));
  address_->setToolTip(QString::fromUtf8(
      "Logische Adresse (hexadezimal) für eine Binärdatei; Intel-HEX-Dateien tragen ihre Adressen selbst."));
  form->addRow(QStringLiteral("Adresse:"), address_);
  layout->addLayout(form);
  setPc_ = new QCheckBox(QString::fromUtf8("PC auf den Programmstart setzen"), this);
  setPc_->setObjectName(QStringLiteral("checkboxSetPc"));
  setPc_->setToolTip(QString::fromUtf8(
      "Der Startsatz der HEX-Datei, sonst ihre niedrigste Adresse oder die Ladeadresse der Binärdatei."));
  setPc_->setChecked(true);
  romOff_ = new QCheckBox(QString::fromUtf8("Boot-ROM abschalten (auch nach Reset)"), this);
  romOff_->setObjectName(QStringLiteral("checkboxBootRomOff"));
  romOff_->setChecked(true);
  layout->addWidget(setPc_);
  layout->addWidget(romOff_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Laden"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // Connected last, after address_ exists, because followFile uses it. followFile is not run here,
  // so the address field starts enabled while the file field is empty.
  connect(file_, &QLineEdit::textChanged, this, [this] { followFile(); });
}

// Blanks around the text are dropped, both for the caller and for the HEX checks in followFile and
// options.
QString TLoadProgramDialog::path() const { return file_->text().trimmed(); }

void TLoadProgramDialog::followFile() { address_->setEnabled(!isHexFileName(path().toStdString())); }

std::optional<TProgramOptions> TLoadProgramDialog::options() const {
  TProgramOptions o;
  // Both check boxes are taken as they stand, whatever kind of file it is.
  o.setPc = setPc_->isChecked();
  o.bootRomOff = romOff_->isChecked();
  // For an Intel HEX name the address text is ignored, so a bad address there does no harm and
  // rawAt keeps its default.
  if (!isHexFileName(path().toStdString())) {
    // The text goes through the symbol table's number parser. Text it rejects, or a value above
    // FFFF such as 10000, empties the whole result, which the caller reports as a bad address.
    const std::optional<uint32_t> at = TSymbolTable::parseNumber(address_->text().toStdString(), true);
    if (!at || *at > 0xFFFF) return std::nullopt;
    o.rawAt = uint16_t(*at);
  }
  return o;
}
