// The dialog "Serielle Schnittstellen": per serial channel the host link
// (nicht verbunden, TCP-Port raw or telnet, Pseudo-Terminal) with a line
// saying where its bytes go, and the clock rate real time paces Run at.
// "OK" checks, writes what changed and reconnects those channels
// (TSerialSettingsForm); a link that cannot be opened keeps the dialog open
// with the endpoint and the system's message under its channel.
#pragma once

#include "Serial_Settings_Form.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QLineEdit;
class TSerialLinks;
class TSystemSettings;

class TSerialSettings : public QDialog {
  Q_OBJECT

 public:
  TSerialSettings(TSerialLinks& links, TSystemSettings& settings, QWidget* parent = nullptr);

  QComboBox* kindBox(int channel) const { return channels_[size_t(channel & 1)].kind; }
  QLineEdit* portEdit(int channel) const { return channels_[size_t(channel & 1)].port; }
  QLabel* statusLabel(int channel) const { return channels_[size_t(channel & 1)].status; }
  QComboBox* clockRateBox() const { return clockRate_; }
  QLabel* problemLabel() const { return problem_; }
  // The clock rate the dialog last wrote (or the stored one).
  int32_t clockRate() const { return form_.clockRate(); }

  // What the widgets show.
  TSerialSettingsValues shown() const;

 public Q_SLOTS:
  void accept() override;

 private:
  struct TChannelControls {
    QComboBox* kind = nullptr;
    QLineEdit* port = nullptr;
    QLabel* status = nullptr;
  };
  void show(const TSerialSettingsValues& values);
  void followKind(int channel);
  void refreshStatus();

  TSerialLinks& links_;
  TSystemSettings& settings_;
  TSerialSettingsForm form_;
  std::array<TChannelControls, 2> channels_;
  QComboBox* clockRate_ = nullptr;
  QLabel* problem_ = nullptr;
};
