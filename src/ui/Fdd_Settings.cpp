/*
 * Dialog for the geometry and image file of both floppy drives. The constructor builds two
 * identical groups of controls. showEvent then loads them through form_ from the settings, but
 * only when geometry_.restore accepts the event. Each geometry choice or image text change
 * recomputes the size field and the size warning line. done reads the controls back, passes them
 * with the settings and the machine's controller to form_.apply, and appends size warnings to
 * notices_. choose_ and report_ are function members bound to a file dialog and a message box, and
 * newImageClick calls through them.
 */
#include "Machine.h"
#include "Machine_Notice.h"
#include "System_Fdc.h"

#include "Fdd_Settings.h"

#include "File_Name_Edit.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TFddSettings::TFddSettings(TMachine& machine, TSystemSettings& settings, QWidget* parent)
    : QDialog(parent),
      machine_(machine),
      settings_(settings),
      geometry_(*this, settings, "FddSettings", TRememberedGeometry::TSizing::FixedToContent) {
  setWindowTitle(QStringLiteral("Disketten Laufwerke"));
  choose_ = [this](int drive) { return chooseNewImage(drive); };
  report_ = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
  auto* layout = new QVBoxLayout(this);
  // The two arrays are indexed together by i, in the order sides, tracks, sectors, sector bytes,
  // giving object names such as "comboboxFdd0Sides".
  const char* labels[4] = {" Seiten: ", " Spuren: ", " Sektoren: ", " Bytes/Sektor: "};
  const char* names[4] = {"Sides", "Tracks", "Sectors", "SectorBytes"};
  for (int d = 0; d < 2; ++d) {
    const QString prefix = QStringLiteral("Fdd%1").arg(d);
    auto* drive = new QGroupBox(QStringLiteral(" Disketten Laufwerk %1 ").arg(d), this);
    auto* driveLayout = new QVBoxLayout(drive);
    auto* geometry = new QGroupBox(QStringLiteral(" Geometrie "), drive);
    auto* row = new QHBoxLayout(geometry);
    TDriveControls& c = drives_[size_t(d)];
    for (int i = 0; i < 4; ++i) {
      row->addWidget(new QLabel(QString::fromLatin1(labels[i]), geometry));
      auto* box = new QComboBox(geometry);
      for (const auto& e : TFddSettingsForm::entries(i)) box->addItem(QString::fromStdString(e));
      box->setObjectName(QStringLiteral("combobox") + prefix + QString::fromLatin1(names[i]));
      // activated is emitted only on a user's choice, not on setCurrentText, so loading the values
      // must update the size field itself.
      connect(box, &QComboBox::activated, this, [this, d] { onGeometryChange(d); });
      c.geometry[size_t(i)] = box;
      row->addWidget(box);
    }
    row->addWidget(new QLabel(QString::fromUtf8(" Größe: "), geometry));
    c.size = new QLineEdit(geometry);
    c.size->setObjectName(QStringLiteral("edit") + prefix + QStringLiteral("Size"));
    c.size->setReadOnly(true);
    c.size->setAlignment(Qt::AlignRight);
    c.size->setFocusPolicy(Qt::NoFocus);
    QPalette pal = c.size->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    c.size->setPalette(pal);
    // Wide enough for "00000KB" plus a margin.
    c.size->setFixedWidth(c.size->fontMetrics().horizontalAdvance(QStringLiteral("00000KB")) + 12);
    row->addWidget(c.size);
    driveLayout->addWidget(geometry);

    auto* imageGroup = new QGroupBox(QStringLiteral(" Image Datei "), drive);
    c.image = new TFileNameEdit(
        QStringLiteral("Lade Disketten Image"),
        QStringLiteral("Disketten Image Dateien (*.fdd , *.img) (*.fdd *.FDD *.img *.IMG);;Alle Dateien (*.*) (*)"),
        imageGroup);
    c.image->setObjectName(QStringLiteral("edit") + prefix + QStringLiteral("ImageFile"));
    auto* imageRow = new QHBoxLayout(imageGroup);
    imageRow->addWidget(c.image, 1);
    c.newImage = new QPushButton(QString::fromUtf8("Neu…"), imageGroup);
    c.newImage->setObjectName(QStringLiteral("button") + prefix + QStringLiteral("NewImage"));
    c.newImage->setAutoDefault(false);  // Enter in the dialog never creates a file
    c.newImage->setToolTip(QStringLiteral("Leeres Disketten-Image mit dieser Geometrie anlegen"));
    connect(c.newImage, &QPushButton::clicked, this, [this, d] { newImageClick(d); });
    imageRow->addWidget(c.newImage);
    driveLayout->addWidget(imageGroup);
    // An image whose size does not fit the geometry is attached all the
    // same; the line below says so while the dialog is open.
    c.sizeWarning = new QLabel(drive);
    c.sizeWarning->setObjectName(QStringLiteral("label") + prefix + QStringLiteral("SizeWarning"));
    c.sizeWarning->setWordWrap(true);
    c.sizeWarning->setStyleSheet(QStringLiteral("color: #a04000;"));
    c.sizeWarning->hide();
    driveLayout->addWidget(c.sizeWarning);
    // Each change of the image text re-checks its size against the geometry now shown.
    connect(c.image->lineEdit(), &QLineEdit::textChanged, this, [this, d] { checkImageSize(d); });
    layout->addWidget(drive);
  }
}

void TFddSettings::onGeometryChange(int drive) {
  std::array<std::string, 4> g;
  // The size text is computed from the boxes' texts as shown, not from parsed numbers.
  for (int i = 0; i < 4; ++i) g[size_t(i)] = geometryBox(drive, i)->currentText().toStdString();
  sizeField(drive)->setText(QString::fromStdString(TFddSettingsForm::sizeText(g)));
  checkImageSize(drive);
}

TFloppyGeometry TFddSettings::shownGeometry(int drive) const {
  TFloppyGeometry geometry;
  int32_t* fields[4] = {&geometry.sides, &geometry.tracks, &geometry.sectors, &geometry.sectorBytes};
  // Text that is not a number becomes 0 here.
  for (int i = 0; i < 4; ++i) *fields[i] = geometryBox(drive, i)->currentText().toInt();
  return geometry;
}

std::optional<std::string> TFddSettings::sizeNotice(int drive) const {
  return notice::imageSize(drive, imageFileEdit(drive)->fileName().toStdString(), shownGeometry(drive));
}

void TFddSettings::checkImageSize(int drive) {
  QLabel* label = sizeWarning(drive);
  if (label == nullptr) return;  // still being built
  const std::optional<std::string> warning = sizeNotice(drive);
  label->setText(warning ? QString::fromStdString(*warning) : QString());
  // The label's text is already updated; nothing to resize unless its visibility changed.
  if (label->isVisibleTo(this) == warning.has_value()) return;
  label->setVisible(warning.has_value());
  // While the dialog is hidden, only the label's visibility is set.
  if (!isVisible()) return;
  // The dialog is sized to its content: it grows by the line and shrinks
  // again when the line goes.
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  adjustSize();
  // Pins the size again so the dialog stays fixed to its new content.
  setFixedSize(size());
}

TFddSettings::TNewImageChoice TFddSettings::chooseNewImage(int drive) {
  QString start = imageFileEdit(drive)->fileName();
  // Start in the folder of the current image, or with no directory when the field is empty.
  start = start.isEmpty() ? QString() : QFileInfo(start).absolutePath();
  QFileDialog dialog(this, QStringLiteral("Neues Disketten Image"), start,
                     QStringLiteral("Disketten Image Dateien (*.img *.IMG *.fdd *.FDD);;Alle Dateien (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("img"));
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setSizeGripEnabled(true);
  // A cancel yields an empty path, which newImageClick treats as doing nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString path = dialog.selectedFiles().first();
  // The dialog has asked before an existing file was chosen.
  return {path, QFileInfo::exists(path)};
}

void TFddSettings::newImageClick(int drive) {
  const TNewImageChoice choice = choose_(drive);
  if (choice.path.isEmpty()) return;
  const TFloppyGeometry geometry = shownGeometry(drive);
  try {
    // The blank image takes the geometry shown in the dialog, which may not be saved yet; replace
    // says whether an existing file may be overwritten.
    TSystemFdc::createBlankImage(choice.path.toStdString(), geometry, choice.replace);
  } catch (const TFileError& e) {
    // On failure the image field keeps its old name and no notice is added.
    report_(QString::fromStdString(e.what()));
    return;
  }
  imageFileEdit(drive)->setFileName(choice.path);
  notices_.append(QString::fromStdString(notice::newImage(choice.path.toStdString(), geometry)));
}

void TFddSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only when restore returns true are the controls reloaded from the settings, so other show
  // events keep what the user has edited.
  if (!geometry_.restore(*event)) return;
  const auto shown = form_.load(settings_);
  for (int d = 0; d < 2; ++d) {
    for (int i = 0; i < 4; ++i)
      geometryBox(d, i)->setCurrentText(QString::fromStdString(shown[size_t(d)].geometry[size_t(i)]));
    imageFileEdit(d)->setFileName(QString::fromStdString(shown[size_t(d)].imageFile));
    // Needed because setting the boxes' text programmatically emits no activated signal.
    onGeometryChange(d);
  }
}

void TFddSettings::done(int result) {
  geometry_.save();
  std::array<TFddSettingsValues, 2> shown;
  for (int d = 0; d < 2; ++d) {
    for (int i = 0; i < 4; ++i) shown[size_t(d)].geometry[size_t(i)] = geometryBox(d, i)->currentText().toStdString();
    shown[size_t(d)].imageFile = imageFileEdit(d)->fileName().toStdString();
  }
  // Runs for every result code passed to done, so the shown values go to the settings and the
  // controller whichever way the dialog ends.
  form_.apply(shown, settings_, machine_.fdc());
  for (int d = 0; d < 2; ++d)
    if (const std::optional<std::string> warning = sizeNotice(d)) notices_.append(QString::fromStdString(*warning));
  QDialog::done(result);
}
