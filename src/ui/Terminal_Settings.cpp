/*
 * Backs the terminal-settings dialog: one checkbox per option in
 * TMachineSettings::TerminalOptions. Each accepted show restores the geometry and loads the stored
 * states. Each close writes only the options whose box differs from what was loaded and records
 * them in a bit mask.
 */
#include "Terminal_Settings.h"

#include "Machine_Settings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// In the order of TMachineSettings::TerminalOptions.
constexpr std::array<const char*, 3> kCaptions{
    "benutze 'CRLF' anstatt 'CR'",
    "Lokales Terminal-Echo ein",
    "Terminal Ausgabe in Textdatei Schreiben",
};
// kCaptions and the object names in the constructor are indexed alongside this array, so all three
// must keep the same order.
constexpr const auto& kOptions = TMachineSettings::TerminalOptions;
}  // namespace

TTerminalSettings::TTerminalSettings(TSystemSettings& settings, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      geometry_(*this, settings, "TerminalSettings", TRememberedGeometry::TSizing::FixedToContent) {
  setWindowTitle(QStringLiteral("System-Terminal Settings"));
  QFont f = font();
  f.setPixelSize(15);
  setFont(f);
  auto* layout = new QVBoxLayout(this);
  const char* names[] = {"checkboxEnableCrLf", "checkboxEnableLocalEcho", "checkboxEnableLogging"};
  for (size_t i = 0; i < kOptions.size(); ++i) {
    auto* group = new QGroupBox(this);
    auto* inner = new QVBoxLayout(group);
    boxes_[i] = new QCheckBox(QString::fromUtf8(kCaptions[i]), group);
    boxes_[i]->setObjectName(QString::fromLatin1(names[i]));
    inner->addWidget(boxes_[i]);
    layout->addWidget(group);
  }
}

void TTerminalSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // When restore returns false, the boxes keep their current states and remembered_ is left as it
  // was.
  if (!geometry_.restore(*event)) return;
  for (size_t i = 0; i < kOptions.size(); ++i) {
    remembered_[i] = TMachineSettings::read(settings_, kOptions[i]);
    boxes_[i]->setChecked(remembered_[i]);
  }
}

void TTerminalSettings::done(int result) {
  geometry_.save();
  // Cleared at each close, so the mask reports only that close's changes.
  changedSettings_ = 0;
  for (size_t i = 0; i < kOptions.size(); ++i) {
    const bool state = boxes_[i]->isChecked();
    if (state == remembered_[i]) continue;
    TMachineSettings::write(settings_, kOptions[i], state);
    // Bit i stands for option i: changing only local echo gives 2, and changing all three gives 7.
    changedSettings_ |= 1 << i;
  }
  QDialog::done(result);
}
