/*
 * Builds the serial-settings dialog and moves values between its widgets and TSerialSettingsForm.
 * The constructor creates two channel groups, a clock-rate group, a hidden problem label and the
 * buttons, then fills them from form_.load(settings_). show() writes a TSerialSettingsValues into
 * the widgets and shown() reads one back, so the two must map each widget the same way. On OK,
 * accept() runs TSerialSettingsForm::check first and form_.apply only if that passes; the dialog
 * closes only when apply reports no error for either channel.
 */
#include "Serial_Settings.h"

#include "Serial_Links.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using TKind = TSerialChannelValues::TKind;

TSerialSettings::TSerialSettings(TSerialLinks& links, TSystemSettings& settings, QWidget* parent)
    : QDialog(parent), links_(links), settings_(settings) {
  setWindowTitle(QStringLiteral("Serielle Schnittstellen"));
  auto* layout = new QVBoxLayout(this);
  const char* titles[2] = {" Kanal 0 (ASCI0, Konsole) ", " Kanal 1 (ASCI1) "};
  for (int c = 0; c < 2; ++c) {
    auto* group = new QGroupBox(QString::fromUtf8(titles[c]), this);
    auto* form = new QFormLayout(group);
    TChannelControls& controls = channels_[size_t(c)];
    controls.kind = new QComboBox(group);
    controls.kind->setObjectName(QStringLiteral("comboboxAsci%1Link").arg(c));
    // The combo index doubles as the TKind value: show() sets int(kind) and shown() casts the
    // index back, so kindCaptions() must list the kinds in enum order.
    for (const std::string& caption : TSerialSettingsForm::kindCaptions())
      controls.kind->addItem(QString::fromStdString(caption));
    // Each change of link kind re-runs followKind, so the port field is enabled only for TCP and
    // telnet.
    connect(controls.kind, &QComboBox::currentIndexChanged, this, [this, c] { followKind(c); });
    form->addRow(QStringLiteral("Verbindung:"), controls.kind);
    controls.port = new QLineEdit(group);
    controls.port->setObjectName(QStringLiteral("editAsci%1Port").arg(c));
    // Ports outside 1..65535 cannot be typed; the placeholder suggests 2323 for channel 0 and 2324
    // for channel 1.
    controls.port->setValidator(new QIntValidator(1, 65535, controls.port));
    controls.port->setPlaceholderText(QStringLiteral("z. B. %1").arg(2323 + c));
    // Wide enough for six digits plus a 24-pixel margin.
    controls.port->setFixedWidth(controls.port->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 24);
    form->addRow(QStringLiteral("TCP-Port (127.0.0.1):"), controls.port);
    controls.status = new QLabel(group);
    controls.status->setObjectName(QStringLiteral("labelAsci%1Status").arg(c));
    controls.status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    controls.status->setWordWrap(true);
    controls.status->setMinimumWidth(360);
    form->addRow(QStringLiteral("Zustand:"), controls.status);
    layout->addWidget(group);
  }
  auto* timing = new QGroupBox(QStringLiteral(" Echtzeit "), this);
  auto* timingForm = new QFormLayout(timing);
  clockRate_ = new QComboBox(timing);
  clockRate_->setObjectName(QStringLiteral("comboboxClockRate"));
  // Editable so a rate not in the list can be typed; NoInsert keeps typed text out of the list,
  // and shown() passes the text on as typed.
  clockRate_->setEditable(true);
  clockRate_->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& entry : TSerialSettingsForm::clockRateEntries())
    clockRate_->addItem(QString::fromStdString(entry));
  timingForm->addRow(QStringLiteral("Taktfrequenz:"), clockRate_);
  layout->addWidget(timing);

  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("labelProblem"));
  problem_->setStyleSheet(QStringLiteral("color: #b00000;"));
  problem_->setWordWrap(true);
  problem_->hide();
  layout->addWidget(problem_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(buttons, &QDialogButtonBox::accepted, this, &TSerialSettings::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // The dialog follows its content's size, so showing the problem label or a longer status line
  // resizes it.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  show(form_.load(settings_));
  refreshStatus();
}

void TSerialSettings::show(const TSerialSettingsValues& values) {
  for (int c = 0; c < 2; ++c) {
    const TSerialChannelValues& v = values.channels[size_t(c)];
    channels_[size_t(c)].kind->setCurrentIndex(int(v.kind));
    channels_[size_t(c)].port->setText(QString::fromStdString(v.port));
    // The first addItem already made index 0 current, so setCurrentIndex emits no change signal
    // for kind 0; this call sets the port field's state in every case.
    followKind(c);
  }
  clockRate_->setCurrentText(QString::fromStdString(values.clockRate));
}

TSerialSettingsValues TSerialSettings::shown() const {
  TSerialSettingsValues values;
  for (int c = 0; c < 2; ++c) {
    values.channels[size_t(c)].kind = TKind(channels_[size_t(c)].kind->currentIndex());
    values.channels[size_t(c)].port = channels_[size_t(c)].port->text().toStdString();
  }
  values.clockRate = clockRate_->currentText().toStdString();
  return values;
}

void TSerialSettings::followKind(int channel) {
  const auto kind = TKind(channels_[size_t(channel)].kind->currentIndex());
  channels_[size_t(channel)].port->setEnabled(kind == TKind::Tcp || kind == TKind::Telnet);
}

void TSerialSettings::refreshStatus() {
  for (int c = 0; c < 2; ++c)
    channels_[size_t(c)].status->setText(QString::fromStdString(TSerialSettingsForm::statusText(links_, c)));
}

void TSerialSettings::accept() {
  const TSerialSettingsValues values = shown();
  // A failed check shows its message and leaves the dialog open without applying anything.
  if (const std::optional<std::string> problem = TSerialSettingsForm::check(values)) {
    problem_->setText(QString::fromStdString(*problem));
    problem_->show();
    return;
  }
  // One message per channel; an empty string means that channel's change succeeded.
  const std::array<std::string, 2> errors = form_.apply(values, settings_, links_);
  // The status lines are refreshed first, so channels that succeeded show their new state; failed
  // ones are then overwritten with their error.
  refreshStatus();
  bool failed = false;
  for (int c = 0; c < 2; ++c) {
    if (errors[size_t(c)].empty()) continue;
    channels_[size_t(c)].status->setText(QStringLiteral("Fehler: ") + QString::fromStdString(errors[size_t(c)]));
    failed = true;
  }
  // The check passed, so its message goes away even if a channel failed and the dialog stays open.
  problem_->hide();
  if (!failed) QDialog::accept();
}
