// The about box, shown modally from the Help menu: the program's name, its
// picture, the file version, a fixed line and the build environment, on the
// program's blue. It sizes itself to its content when shown and cannot be
// resized; its position is kept in the settings store as "AboutWindow".
#pragma once

#include "Remembered_Geometry.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TSystemSettings;

class TAboutWindow : public QDialog {
  Q_OBJECT

 public:
  static constexpr int MinimumWidth = 320;
  static constexpr int ImageSize = 180;

  explicit TAboutWindow(TSystemSettings& settings, QWidget* parent = nullptr);

  QLabel* versionLabel() const { return labelVersion_; }
  QLabel* buildEnvironmentLabel() const { return labelProgSystem_; }
  QWidget* imagePanel() const { return panelAboutImage_; }
  QLabel* image() const { return imageAbout_; }
  QPushButton* closeButton() const { return buttonClose_; }

 protected:
  void showEvent(QShowEvent* event) override;
  // Every way of closing (the button, Escape, the title bar) ends here.
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void panelAboutImageResize();
  void renderImage();

  TSystemSettings& settings_;
  TRememberedGeometry geometry_;
  QLabel* labelVersion_ = nullptr;
  QLabel* labelProgSystem_ = nullptr;
  QWidget* panelAboutImage_ = nullptr;
  QLabel* imageAbout_ = nullptr;
  QPushButton* buttonClose_ = nullptr;
};
