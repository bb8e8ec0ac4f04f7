// The program tessaline: the settings store on "Quorvex.xml" in the working
// directory, the main window, the event loop; at the end the store writes its
// file when something changed, and a failure to write it is reported.
// An installed program first picks its working directory (Working_Directory.h).
//
// TESSALINE_MEASURE_RUN=<seconds> (not shown anywhere in the window) measures
// the pacing of Run: a second after start-up the program runs the machine for
// the given time, prints steps per second against the ceiling of one slice per
// (2 ms + slice time) and closes.
#include "Main_Window.h"
#include "Qt_Timer.h"
#include "Qt_Translations.h"
#include "Run_Control.h"
#include "Run_Meter.h"
#include "System_Settings.h"
#include "Working_Directory.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

// Where an installed program's firmware lies, seen from its bin directory
// (set by the build from the install directories).
#ifndef TESS_FIRMWARE_FROM_BINDIR
#define TESS_FIRMWARE_FROM_BINDIR "../share/tessaline"
#endif

namespace {

// The directory "Quorvex.xml" is in: the current one, or for an installed
// program started elsewhere the per-user one, set up on first start. A
// failure is reported and the current directory kept.
void enterWorkingDirectory() {
  try {
    const std::filesystem::path firmware =
        std::filesystem::path(QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()) /
        TESS_FIRMWARE_FROM_BINDIR;
    const auto choice = TWorkingDirectory::choose(std::filesystem::current_path(), firmware.lexically_normal(),
                                                  std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    std::filesystem::current_path(choice.directory);
  } catch (const std::exception& e) {
    std::cerr << "tessaline: " << e.what() << '\n';
    QMessageBox::warning(nullptr, QStringLiteral("Tessaline"),
                         QString::fromUtf8("Das Arbeitsverzeichnis konnte nicht eingerichtet werden; es gilt das "
                                           "aktuelle Verzeichnis.\n") +
                             QString::fromStdString(e.what()));
  }
}

// Ctrl+C in the starting terminal, or a polite kill, closes the window the
// normal way, so its geometry and the settings are saved as at any close.
volatile std::sig_atomic_t closeRequested = 0;
void requestClose(int) { closeRequested = 1; }

void measureRun(TMainWindow& window, TRunMeter& meter, int seconds) {
  auto* elapsed = new QElapsedTimer;
  QTimer::singleShot(1000, &window, [&window, &meter, elapsed] {
    meter.resetCounts();
    elapsed->start();
    window.command(QStringLiteral("actionRun"))->trigger();
  });
  QTimer::singleShot(1000 + seconds * 1000, &window, [&window, &meter, elapsed] {
    window.command(QStringLiteral("actionStop"))->trigger();
    const double wall = double(elapsed->nsecsElapsed()) / 1e9;
    delete elapsed;
    const TRunMeter::TCounts run = meter.lastTimer();
    if (run.ticks == 0) {
      std::printf("no run slice was executed\n");
    } else {
      const double slice = double(run.totalNs) / double(run.ticks) / 1e9;
      const double steps = double(run.ticks) * TRunControl::SliceSteps;
      const double ceiling = TRunControl::SliceSteps / (TRunControl::RunInterval / 1000.0 + slice);
      std::printf("Run for %.2f s: %llu slices, %.0f steps/s\n", wall, static_cast<unsigned long long>(run.ticks),
                  steps / wall);
      std::printf("slice %.3f ms on average, %.3f ms at most\n", slice * 1e3, double(run.longestNs) / 1e6);
      if (run.ticks > 1)
        std::printf("between slices %.3f ms on average, %.3f ms at most\n",
                    double(run.totalGapNs) / double(run.ticks - 1) / 1e6, double(run.longestGapNs) / 1e6);
      std::printf("gaps over 5 ms: %llu, %.1f ms in all\n", static_cast<unsigned long long>(run.longGaps),
                  double(run.longGapNs) / 1e6);
      std::printf("ceiling 35000 steps per (2 ms + slice) = %.0f steps/s; reached %.1f %%\n", ceiling,
                  100.0 * steps / wall / ceiling);
    }
    if (qEnvironmentVariableIsSet("TESSALINE_MEASURE_ALL")) {
      int index = 0;
      for (const TRunMeter::TCounts& c : meter.allTimers())
        if (c.ticks > 0)
          std::printf("timer %d: %llu ticks, %.3f ms each, %.3f ms at most\n", index++,
                      static_cast<unsigned long long>(c.ticks), double(c.totalNs) / double(c.ticks) / 1e6,
                      double(c.longestNs) / 1e6);
        else
          ++index;
    }
    std::fflush(stdout);
    window.close();
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaline"));
  // The desktop entry and icon an installed program comes with (none in the build tree).
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tessaline.Tessaline"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("org.tessaline.Tessaline")));
  enterWorkingDirectory();
  QTranslator qtGerman;
  if (loadQtGerman(qtGerman)) QApplication::installTranslator(&qtGerman);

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
    TQtTimerFactory qtTimers;
    TRunMeter meter(qtTimers);
    const int measureSeconds = qEnvironmentVariableIntValue("TESSALINE_MEASURE_RUN");
    TMainWindow window(settings, measureSeconds > 0 ? static_cast<TTimerFactory*>(&meter) : &qtTimers);
    window.show();
    if (measureSeconds > 0) measureRun(window, meter, measureSeconds);
    std::signal(SIGINT, requestClose);
    std::signal(SIGTERM, requestClose);
    QTimer closeWatch;
    QObject::connect(&closeWatch, &QTimer::timeout, &window, [&window] {
      if (closeRequested) window.close();
    });
    closeWatch.start(100);
    result = QApplication::exec();
  }
  if (!TMainWindow::saveSettings(settings, [](const QString& text) { TMainWindow::showError(nullptr, text); }))
    return result != 0 ? result : 1;
  return result;
}
