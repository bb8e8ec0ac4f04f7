/*
 * Builds the dialog's controls once, fills them from the stored settings through
 * TMemorySettingsForm when the program opens the dialog, and hands the shown values back to the
 * form when the dialog closes. The form applies those values to the settings store and the
 * machine, using refresh hooks that reach the memory editor when one is open. A TFileError raised
 * while applying keeps the dialog open with the image file field focused. The Reload button only
 * tells the form to reload; the loading itself happens when the dialog closes.
 */
#include "Machine.h"
#include "System_Memory.h"

#include "Memory_Settings.h"

#include "File_Name_Edit.h"
#include "Memory_Editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// Adds the entries in their given order after any items already in the box; the constructor calls
// it once for each box, while the box is still empty.
void fill(QComboBox* box, const std::vector<std::string>& entries) {
  for (const auto& e : entries) box->addItem(QString::fromStdString(e));
}
}  // namespace

// geometry_ takes *this before any child widget exists; with FixedToContent its restore later
// sizes the dialog to its content.
TMemorySettings::TMemorySettings(TMachine& machine, TSystemSettings& settings, TMemoryEditor* editor, QWidget* parent)
    : QDialog(parent),
      machine_(machine),
      settings_(settings),
      geometry_(*this, settings, "MemorySettings", TRememberedGeometry::TSizing::FixedToContent),
      editor_(editor) {
  setWindowTitle(QString::fromUtf8("System Speicher-Einstellungen"));
  // The default reporter is a critical message box that carries the dialog's title;
  // setErrorReporter replaces it.
  report_ = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;

  auto* groupBootRomSize = new QGroupBox(QString::fromUtf8(" Boot-ROM Größe "), this);
  comboboxRomSize_ = new QComboBox(groupBootRomSize);
  // The items come from the form's own lists, so showEvent's setCurrentText can only select a text
  // that is one of them.
  fill(comboboxRomSize_, TMemorySettingsForm::romSizes());
  (new QVBoxLayout(groupBootRomSize))->addWidget(comboboxRomSize_);
  top->addWidget(groupBootRomSize);

  auto* groupSystemRamSize = new QGroupBox(QString::fromUtf8(" Arbeitsspeicher Größe "), this);
  comboboxRamSize_ = new QComboBox(groupSystemRamSize);
  fill(comboboxRamSize_, TMemorySettingsForm::ramSizes());
  (new QVBoxLayout(groupSystemRamSize))->addWidget(comboboxRamSize_);
  top->addWidget(groupSystemRamSize);

  auto* groupboxAdditionalSettings = new QGroupBox(this);
  auto* additional = new QVBoxLayout(groupboxAdditionalSettings);
  checkboxReloadOnEnable_ =
      new QCheckBox(QString::fromUtf8("Image erneut Laden wenn Boot-ROM aktiviert wird"), groupboxAdditionalSettings);
  checkboxFullAdressDecode_ =
      new QCheckBox(QString::fromUtf8("vollständige Speicher Adress Dekodierung"), groupboxAdditionalSettings);
  additional->addWidget(checkboxReloadOnEnable_);
  additional->addWidget(checkboxFullAdressDecode_);
  top->addWidget(groupboxAdditionalSettings);
  layout->addLayout(top);

  auto* groupBootRomFile = new QGroupBox(QString::fromUtf8(" Boot-ROM Image Datei "), this);
  auto* fileRow = new QHBoxLayout(groupBootRomFile);
  editBootRomImageFile_ = new TFileNameEdit(
      QString::fromUtf8("Lade Boot-ROM Image"),
      QString::fromUtf8("Binär Dateien (*.bin) (*.bin *.BIN);;Alle Dateien (*.*) (*)"), groupBootRomFile);
  buttonReloadImage_ = new QPushButton(QStringLiteral("Reload"), groupBootRomFile);
  fileRow->addWidget(editBootRomImageFile_, 1);
  fileRow->addWidget(buttonReloadImage_);
  layout->addWidget(groupBootRomFile);
  // Keeps room for a long path in the file row.
  editBootRomImageFile_->setMinimumWidth(360);

  comboboxRomSize_->setObjectName(QStringLiteral("comboboxRomSize"));
  comboboxRamSize_->setObjectName(QStringLiteral("comboboxRamSize"));
  checkboxReloadOnEnable_->setObjectName(QStringLiteral("checkboxReloadOnEnable"));
  checkboxFullAdressDecode_->setObjectName(QStringLiteral("checkboxFullAdressDecode"));
  editBootRomImageFile_->setObjectName(QStringLiteral("editBootRomImageFile"));
  buttonReloadImage_->setObjectName(QStringLiteral("buttonReloadImage"));
  // Push buttons in a QDialog are auto-default, so without this Enter would press Reload instead
  // of going to the dialog.
  buttonReloadImage_->setAutoDefault(false);

  // Nothing is loaded before the dialog closes.
  connect(buttonReloadImage_, &QPushButton::clicked, this, [this] { form_.requestReload(); });
}

// restore returns false for a spontaneous show, such as a restore from minimized; the fields are
// then left as the user last set them rather than reloaded from the store.
void TMemorySettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!geometry_.restore(*event)) return;
  editBootRomImageFile_->setInitialDirectory(QDir::homePath());
  // The form reads the stored values; each control below is set from them.
  const TMemorySettingsValues shown = form_.load(settings_);
  comboboxRomSize_->setCurrentText(QString::fromStdString(shown.romSize));
  editBootRomImageFile_->setFileName(QString::fromStdString(shown.romImageFile));
  comboboxRamSize_->setCurrentText(QString::fromStdString(shown.ramSize));
  checkboxReloadOnEnable_->setChecked(shown.reloadOnEnable);
  checkboxFullAdressDecode_->setChecked(shown.fullAddressDecode);
}

// Reads the controls back in the same form showEvent wrote them, so the sizes reach the form as
// the very strings it listed.
TMemorySettingsValues TMemorySettings::shownValues() const {
  TMemorySettingsValues v;
  v.romSize = comboboxRomSize_->currentText().toStdString();
  v.ramSize = comboboxRamSize_->currentText().toStdString();
  v.romImageFile = editBootRomImageFile_->fileName().toStdString();
  v.reloadOnEnable = checkboxReloadOnEnable_->isChecked();
  v.fullAddressDecode = checkboxFullAdressDecode_->isChecked();
  return v;
}

// QDialog routes accept, reject, Escape and the close button through done, so every way of closing
// applies the values. The geometry is saved first, even when applying fails and the dialog stays
// open.
void TMemorySettings::done(int result) {
  geometry_.save();
  TMemoryEditorHooks hooks;
  // Without an editor the hooks stay empty. The lambdas test editor_ again because the QPointer
  // turns null if the editor is destroyed while the dialog is open.
  if (editor_) {
    hooks.refreshMemory = [this] {
      if (editor_) editor_->refreshMemory();
    };
    hooks.refreshMemoryLayout = [this] {
      if (editor_) editor_->refreshMemoryLayout();
    };
  }
  // Only TFileError is caught here; returning before QDialog::done keeps the dialog open. Any
  // other exception passes to the caller.
  try {
    form_.apply(shownValues(), settings_, machine_, hooks);
  } catch (const TFileError& e) {
    report_(QString::fromStdString(e.what()));
    editBootRomImageFile_->lineEdit()->setFocus();
    return;  // stays open for a corrected path
  }
  QDialog::done(result);
}
