/*
 * Paints a drive's status-bar panel: the diskette icon, chosen by the enabled flag and the drive
 * number, and, unless the lamp is Off, a coloured activity disc over its corner. The floppy
 * controller's setters repaint only when the state or enabled flag really changes, and the hint
 * becomes the tooltip.
 */
#include "Drive_Lamp.h"

#include "Image_List.h"

#include <QPainter>

namespace {
// The activity light: an 8-pixel disc with a darker rim at the diskette's
// top right corner, drawn over the icon.
const QRectF kLightRim(21.5, 1.5, 7.0, 7.0);  // outer edge 21..29, 1..9

struct TLightColours {
  QColor fill;
  QColor rim;
};
TLightColours lightColours(TLampState s) {
  // Only Write is red; every other state that reaches here is drawn green.
  if (s == TLampState::Write) return {QColor(255, 0, 0), QColor(128, 0, 0)};
  return {QColor(0, 255, 0), QColor(0, 128, 0)};
}
}  // namespace

TDriveLampPanel::TDriveLampPanel(int drive, QWidget* parent) : QWidget(parent), drive_(drive) {
  setFixedSize(PanelWidth, PanelHeight);
  // The panel starts disabled, so it shows the disabled icon until setLampEnabled(true).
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
  // Enabled picks 20 + drive, disabled 22 + drive; for example, drive 1 disabled gives icon 23.
  const int icon = (isEnabled() ? 20 : 22) + drive_;
  p.drawPixmap(0, 1, imagelist::pixmap(icon, devicePixelRatioF()));
  if (state_ == TLampState::Off) return;
  const TLightColours colours = lightColours(state_);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colours.rim, 1.0));
  p.setBrush(colours.fill);
  p.drawEllipse(kLightRim);
}
