// The floppy drive dialog (geometry and image of each drive), shown modally.
// Closing applies exactly what changed, to the store and the drives.
#pragma once

#include "Fdd_Settings_Form.h"
#include "Remembered_Geometry.h"

#include <QDialog>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <string>

struct TFloppyGeometry;

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMachine;
class TSystemSettings;
class TFileNameEdit;

class TFddSettings : public QDialog {
  Q_OBJECT

 public:
  TFddSettings(TMachine& machine, TSystemSettings& settings, QWidget* parent = nullptr);

  // field: 0 sides, 1 tracks, 2 sectors, 3 bytes per sector.
  QComboBox* geometryBox(int drive, int field) const { return drives_[size_t(drive)].geometry[size_t(field)]; }
  QLineEdit* sizeField(int drive) const { return drives_[size_t(drive)].size; }
  TFileNameEdit* imageFileEdit(int drive) const { return drives_[size_t(drive)].image; }
  // "Neu…" beside each image field: creates a blank image (0xE5 bytes) of the
  // geometry the drive's lists show and puts its path into the field.
  QPushButton* newImageButton(int drive) const { return drives_[size_t(drive)].newImage; }

  // Where "Neu…" asks for the new file's path: a save dialog that asks
  // before an existing file is replaced. Returns the chosen path (empty when
  // cancelled) and whether the user agreed to replace an existing file.
  struct TNewImageChoice {
    QString path;
    bool replace = false;
  };
  void setNewImageChooser(std::function<TNewImageChoice(int drive)> choose) { choose_ = std::move(choose); }
  // How a failure to create the image is shown (a message box by default).
  void setErrorReporter(std::function<void(const QString&)> report) { report_ = std::move(report); }

  // Below each drive: the warning that its image's size is not the one the
  // geometry shown reads from (hidden while they agree).
  QLabel* sizeWarning(int drive) const { return drives_[size_t(drive)].sizeWarning; }
  // What the main window's status bar says after the dialog closed: each
  // image made with "Neu…", then a warning for each drive whose image does
  // not fit its geometry.
  const QStringList& notices() const { return notices_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  struct TDriveControls {
    std::array<QComboBox*, 4> geometry{};
    QLineEdit* size = nullptr;
    TFileNameEdit* image = nullptr;
    QPushButton* newImage = nullptr;
    QLabel* sizeWarning = nullptr;
  };
  // onFdd0GeometryChange / onFdd1GeometryChange: only the size field changes.
  void onGeometryChange(int drive);
  void newImageClick(int drive);
  TNewImageChoice chooseNewImage(int drive);
  TFloppyGeometry shownGeometry(int drive) const;
  std::optional<std::string> sizeNotice(int drive) const;
  void checkImageSize(int drive);

  TMachine& machine_;
  TSystemSettings& settings_;
  TRememberedGeometry geometry_;
  TFddSettingsForm form_;
  std::array<TDriveControls, 2> drives_;
  std::function<TNewImageChoice(int)> choose_;
  std::function<void(const QString&)> report_;
  QStringList notices_;
};
