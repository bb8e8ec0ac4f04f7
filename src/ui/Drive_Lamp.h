// A floppy drive's lamp on the main window's status bar: a 40 x 24 panel that
// shows the drive's diskette icon (blue with the drive number while an image
// is attached, grey without) at (0, 1), the image path as its hint, and the
// controller's green (read) or red (write) activity light over the icon.
// The floppy controller drives it through TDriveLamp.
#pragma once

#include "System_Fdc.h"

#include <QWidget>

class TDriveLampPanel : public QWidget, public TDriveLamp {
  Q_OBJECT

 public:
  static constexpr int PanelWidth = 40;
  static constexpr int PanelHeight = 24;

  // drive: 0 or 1, picks icons 20/22 or 21/23.
  explicit TDriveLampPanel(int drive, QWidget* parent = nullptr);

  void setLampState(TLampState s) override;
  void setLampEnabled(bool enabled) override;
  void setLampHint(const std::string& hint) override;

  int drive() const { return drive_; }
  TLampState lampState() const { return state_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int drive_;
  TLampState state_ = TLampState::Off;
};
