#include "Drive_Lamp.h"

#include "Image_List.h"

#include <QPainter>

TDriveLampPanel::TDriveLampPanel(int drive, QWidget* parent) : QWidget(parent), drive_(drive) {
  setFixedSize(PanelWidth, PanelHeight);
  setEnabled(false);
}

void TDriveLampPanel::setLampState(TLampState s) {
  if (s == state_) return;
  state_ = s;
  update();
}

void TDriveLampPanel::setLampEnabled(bool enabled) {
  if (enabled == isEnabled()) return;
  setEnabled(enabled);
  update();
}

void TDriveLampPanel::setLampHint(const std::string& hint) { setToolTip(QString::fromStdString(hint)); }

void TDriveLampPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int icon = (isEnabled() ? 20 : 22) + drive_;
  p.drawPixmap(0, 1, imagelist::pixmap(icon, devicePixelRatioF()));
}
