// The program tessaline: the settings store on "Quorvex.xml" in the working
// directory, the main window, the event loop; at the end the store writes its
// file when something changed, and a failure to write it is reported.
#include "Main_Window.h"
#include "System_Settings.h"

#include <QApplication>
#include <QMessageBox>

#include <iostream>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaline"));

  TSystemSettings settings;
  if (const auto& error = settings.loadError()) {
    std::cerr << "tessaline: " << *error << '\n';
    QMessageBox::warning(nullptr, QStringLiteral("Tessaline"),
                         QString::fromUtf8("Die Einstellungen konnten nicht gelesen werden; es gelten die "
                                           "Voreinstellungen.\n") +
                             QString::fromStdString(*error));
  }

  int result = 0;
  {
    TMainWindow window(settings);
    window.show();
    result = QApplication::exec();
  }
  if (!TMainWindow::saveSettings(settings, [](const QString& text) { TMainWindow::showError(nullptr, text); }))
    return result != 0 ? result : 1;
  return result;
}
