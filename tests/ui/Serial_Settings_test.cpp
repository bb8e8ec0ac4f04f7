// The window's serial links and real time: nothing configured leaves the
// board as it was; the dialog "Serielle Schnittstellen" (System menu,
// Ctrl+Alt+S) connects a channel and says where its bytes go or why they
// cannot; stored links come up at start-up, channel 0's with a line on the
// terminal; "Echtzeit" (Steuerung, Ctrl+F9) is stored, paces Run and turns
// the speed readout into the share of real time.
#include "Main_Window.h"

#include "Machine.h"
#include "Machine_Settings.h"
#include "Run_Control.h"
#include "Serial_Links.h"
#include "Serial_Settings.h"
#include "System_InOut.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Temp_Dir.h"
#include "Virtual_Clock.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using S = TMachineSettings;

// Each test gets its own settings file in a temporary directory, so stored links and rates never
// carry over between tests.
struct TSerialWindowFixture {
  TSerialWindowFixture() {
    settings = std::make_unique<TSystemSettings>(dir / "Quorvex.xml");
    settings->setReadOnly(true);
  }
  // The window is destroyed first, while errors and onDialog still exist, because the window's
  // hooks capture this fixture.
  ~TSerialWindowFixture() { window.reset(); }

  // Tests write their settings before calling open, because the window reads them at start-up.
  TMainWindow& open() {
    window = std::make_unique<TMainWindow>(*settings, &clock);
    window->setErrorReporter([this](const QString& text) { errors << text; });
    // The window reads wall time only through nowMs, so the test sets how much real time passes.
    window->setMonotonicClock([this] { return nowMs; });
    // The dialog runner replaces modal execution. It shows the dialog, runs the test's hook and
    // closes it, so triggering the command returns right away.
    window->setDialogRunner([this](QDialog& dialog) {
      dialog.show();
      if (onDialog) onDialog(dialog);
      dialog.close();
    });
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return *window;
  }
  QAction* command(const char* name) const { return window->command(QString::fromLatin1(name)); }
  // Rows count from 1. For row 2, the text up to and including the first newline is erased and the
  // next line is returned.
  std::string screenRow(int row) const {
    std::string text = window->machine()->terminal().screenText();
    for (int i = 1; i < row; ++i) text.erase(0, text.find('\n') + 1);
    return text.substr(0, text.find('\n'));
  }

  TTempDir dir{"tess-serial-window"};
  std::unique_ptr<TSystemSettings> settings;
  TVirtualClock clock;
  uint64_t nowMs = 1000;
  std::unique_ptr<TMainWindow> window;
  std::function<void(QDialog&)> onDialog;
  QStringList errors;
};

// A TCP port nobody listens on just now.
uint16_t freePort() {
  // Binding loopback to port 0 lets the kernel choose a free port. getsockname reads that port
  // back before the socket is closed.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

TEST(SerialWindow, NothingConfiguredLeavesTheBoardAsItWas) {
  TSerialWindowFixture f;
  TMainWindow& w = f.open();
  EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_FALSE(w.serialLinks()->any());
  EXPECT_EQ(w.machine()->inOut().link(0), nullptr);
  EXPECT_EQ(w.machine()->inOut().link(1), nullptr);
  EXPECT_FALSE(w.runControl()->realTime());
  ASSERT_NE(f.command("actionSerialPorts"), nullptr);
  EXPECT_EQ(f.command("actionSerialPorts")->text(), QString::fromUtf8("Serielle Schnittstellen…"));
  EXPECT_EQ(f.command("actionSerialPorts")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+S")));
  QAction* realTime = f.command("actionRealTime");
  ASSERT_NE(realTime, nullptr);
  EXPECT_EQ(realTime->text(), QStringLiteral("Echtzeit"));
  EXPECT_EQ(realTime->shortcut(), QKeySequence(QStringLiteral("Ctrl+F9")));
  EXPECT_TRUE(realTime->isCheckable());
  EXPECT_FALSE(realTime->isChecked());
  // The window's speed readout as ever.
  f.command("actionRun")->trigger();
  // Both clocks advance together in three 500 ms steps, which gives the speed readout wall time to
  // divide by.
  for (int i = 0; i < 3; ++i) {
    f.nowMs += 500;
    f.clock.advance(500);
  }
  // With real time off, the readout shows operations per second.
  EXPECT_TRUE(w.speedReadout()->text().contains(QStringLiteral("M Op/s"))) << w.speedReadout()->text().toStdString();
  f.command("actionStop")->trigger();
}

TEST(SerialWindow, TheDialogConnectsAChannelAndSaysWhereItsBytesGoOrWhyNot) {
  TSerialWindowFixture f;
  TMainWindow& w = f.open();
  const uint16_t port = freePort();
  int opened = 0;
  f.onDialog = [&](QDialog& d) {
    auto* dialog = qobject_cast<TSerialSettings*>(&d);
    ASSERT_NE(dialog, nullptr);
    ++opened;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Serielle Schnittstellen"));
    EXPECT_EQ(dialog->statusLabel(1)->text(), QStringLiteral("nicht verbunden"));
    // The port field is disabled until a kind is chosen that needs a port.
    EXPECT_FALSE(dialog->portEdit(1)->isEnabled());
    EXPECT_EQ(dialog->clockRateBox()->currentText(), QStringLiteral("18,432 MHz"));
    dialog->kindBox(1)->setCurrentIndex(2);  // TCP-Port (telnet)
    EXPECT_TRUE(dialog->portEdit(1)->isEnabled());
    dialog->portEdit(1)->setText(QStringLiteral("0"));
    // Port 0 is refused. The dialog shows its problem label and channel 1 stays unlinked.
    dialog->accept();
    EXPECT_TRUE(dialog->problemLabel()->isVisibleTo(dialog)) << "port 0 is refused";
    EXPECT_FALSE(w.serialLinks()->linked(1));
    dialog->portEdit(1)->setText(QString::number(port));
    // The rate is chosen as text with a decimal comma and stored in hertz.
    dialog->clockRateBox()->setCurrentText(QStringLiteral("9,216 MHz"));
    dialog->accept();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
  };
  f.command("actionSerialPorts")->trigger();
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(w.serialLinks()->linked(1));
  EXPECT_EQ(w.machine()->inOut().link(1), w.serialLinks()->link(1));
  // The stored link names the port and the telnet option.
  EXPECT_EQ(S::read(*f.settings, S::SerialLinks[1]), "tcp:" + std::to_string(port) + ",telnet");
  EXPECT_EQ(S::read(*f.settings, S::ClockRate), 9'216'000);
  EXPECT_EQ(w.runControl()->clockRate(), 9'216'000.0);

  // The port is taken now: channel 0 cannot have it, and says so.
  f.onDialog = [&](QDialog& d) {
    // A static_cast is used here because the first hook already checked the dialog's type.
    auto& dialog = static_cast<TSerialSettings&>(d);
    EXPECT_EQ(dialog.statusLabel(1)->text().toStdString(),
              "127.0.0.1:" + std::to_string(port) + " (telnet), wartet auf einen Client");
    dialog.kindBox(0)->setCurrentIndex(1);
    dialog.portEdit(0)->setText(QString::number(port));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted) << "stays open with the error";
    // The status line reports the system's error for the address that is already in use.
    EXPECT_EQ(dialog.statusLabel(0)->text().toStdString(),
              "Fehler: 127.0.0.1:" + std::to_string(port) + ": Address already in use");
  };
  f.command("actionSerialPorts")->trigger();
  EXPECT_FALSE(w.serialLinks()->linked(0));
  EXPECT_EQ(w.machine()->inOut().link(0), nullptr) << "the console stays on the terminal";
}

TEST(SerialWindow, StoredLinksComeUpAtStartAndChannelZeroSaysWhereTheConsoleWent) {
  TSerialWindowFixture f;
  // Channel 0 gets a pty, channel 1 gets a value that is not a link, and the rate is below the
  // range, so start-up must report the two bad values and carry on.
  S::write(*f.settings, S::SerialLinks[0], "pty");
  S::write(*f.settings, S::SerialLinks[1], "modem");
  S::write(*f.settings, S::ClockRate, 5);
  TMainWindow& w = f.open();
  ASSERT_TRUE(w.serialLinks()->linked(0));
  EXPECT_FALSE(w.serialLinks()->linked(1));
  const std::string pty = w.serialLinks()->where(0);
  EXPECT_TRUE(pty.starts_with("/dev/pts/")) << pty;
  // Terminal row 2 says where the console of channel 0 went.
  EXPECT_EQ(f.screenRow(2), "Konsole (Kanal 0) auf " + pty);
  f.onDialog = [](QDialog& d) { static_cast<TSerialSettings&>(d).accept(); };
  // Accepting the dialog with nothing changed does not reconnect and does not write the console
  // line again.
  f.command("actionSerialPorts")->trigger();  // nothing changed
  EXPECT_EQ(f.screenRow(4), "") << "said once";
  // There is one error per bad stored value. Channel 1 stays unconnected and the machine falls
  // back to 18432000 Hz.
  EXPECT_EQ(f.errors,
            QStringList({QStringLiteral("Serial: Asci1=modem is not a serial link (tcp:PORT, tcp:PORT,telnet or pty); "
                                        "channel 1 stays unconnected"),
                         QStringLiteral("Serial: ClockRate=5 is not a clock rate from 1000 to 1000000000 Hz; the "
                                        "machine uses 18432000")}));
}

TEST(SerialWindow, EchtzeitIsStoredPacesRunAndTheReadoutShowsTheShareOfRealTime) {
  TSerialWindowFixture f;
  S::write(*f.settings, S::ClockRate, 1'000'000);
  TMainWindow& w = f.open();
  QAction* realTime = f.command("actionRealTime");
  realTime->trigger();
  EXPECT_TRUE(realTime->isChecked());
  EXPECT_TRUE(S::read(*f.settings, S::RealTime));
  EXPECT_TRUE(w.runControl()->realTime());
  EXPECT_EQ(w.runControl()->clockRate(), 1'000'000.0);

  f.command("actionRun")->trigger();
  f.clock.advance(2);  // the first slice: the pacer asks for the time it stood for
  // After the first slice the pacer waits more than 50 ms, the real time those cycles stand for at
  // 1 MHz.
  EXPECT_GT(w.runControl()->timerInterval(), 50u);
  // Follow the pacer's waits on the wall clock for three seconds.
  for (int i = 0; i < 100 && f.nowMs < 4000; ++i) {
    const uint32_t wait = w.runControl()->timerInterval();
    f.nowMs += wait;
    f.clock.advance(wait);
  }
  const QString readout = w.speedReadout()->text();
  EXPECT_TRUE(readout.contains(QStringLiteral("% Echtzeit"))) << readout.toStdString();
  // The first space-separated word of the readout is the percentage, which should be within 3 of
  // 100.
  const double percent = readout.section(QLatin1Char(' '), 0, 0).toDouble();
  EXPECT_NEAR(percent, 100.0, 3.0) << readout.toStdString();

  realTime->trigger();  // warp, one key away
  EXPECT_FALSE(S::read(*f.settings, S::RealTime));
  // With real time off, the run goes back to the fixed RunInterval instead of the pacer's waits.
  EXPECT_EQ(w.runControl()->timerInterval(), TRunControl::RunInterval);
  f.command("actionStop")->trigger();
}

}  // namespace
