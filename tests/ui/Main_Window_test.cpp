// The main window: its commands, menus and tool bar, the run-sensitive
// commands, the speed menu, key forwarding, the views and dialogs it opens,
// its errors, and what closing it does first.
#include "Main_Window.h"

#include "Cpu_Register.h"
#include "Drive_Lamp.h"
#include "Fdd_Settings.h"
#include "Machine.h"
#include "Memory_Editor.h"
#include "Memory_Settings.h"
#include "File_Name_Edit.h"
#include "Load_Program_Dialog.h"
#include "Register_Item.h"
#include "Run_Control.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Terminal_Settings.h"
#include "Terminal_View.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QKeyEvent>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A virtual clock whose timers write down when they are stopped and destroyed.
class TRecordingClock : public TTimerFactory {
 public:
  // Each timer is wrapped with the next number, starting at 1, so after a timer is made `created`
  // equals that timer's number.
  std::unique_ptr<TTimer> createTimer() override {
    // The wrapper holds a reference to `log`, so the clock must outlive every timer it made; the
    // fixture declares it before the window for that reason.
    return std::make_unique<TRecordingTimer>(clock.createTimer(), ++created, log);
  }

  // The real virtual clock; tests advance it directly to drive the timers.
  TVirtualClock clock;
  int created = 0;
  // "stop N" and "destroy N" entries in the order they happened.
  std::vector<std::string> log;

 private:
  // Passes every call through to the virtual clock's timer and only adds log entries.
  class TRecordingTimer : public TTimer {
   public:
    TRecordingTimer(std::unique_ptr<TTimer> timer, int id, std::vector<std::string>& log)
        : timer_(std::move(timer)), id_(std::to_string(id)), log_(log) {}
    // Logged on every destruction, whether or not the timer was running.
    ~TRecordingTimer() override { log_.push_back("destroy " + id_); }
    void start() override { timer_->start(); }
    // Only a stop that ends a running timer is logged, so repeated stops of an idle timer leave no
    // entry.
    void stop() override {
      if (timer_->active()) log_.push_back("stop " + id_);
      timer_->stop();
    }
    bool active() const override { return timer_->active(); }
    void setInterval(uint32_t ms) override { timer_->setInterval(ms); }
    uint32_t interval() const override { return timer_->interval(); }
    void setHandler(THandler handler) override { timer_->setHandler(std::move(handler)); }

   private:
    std::unique_ptr<TTimer> timer_;
    std::string id_;
    std::vector<std::string>& log_;
  };
};

// Processes objects queued with deleteLater now, so QPointers to closed windows become null and
// the window's own pointers can be checked.
void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A settings store in memory (never written) and the window on the recording
// clock; errors are collected instead of shown.
struct TWindowFixture {
  // ctest runs the tests of this file in parallel processes: one directory each.
  TWindowFixture() {
    // `dir` is a member declared before `settings`, so its directory exists when the store is
    // made.
    settings = std::make_unique<TSystemSettings>(dir / "Quorvex.xml");
    settings->setReadOnly(true);
  }
  // The window is destroyed before the other members and its deferred deletions are run, so no
  // view outlives the machine or clock.
  ~TWindowFixture() {
    window.reset();
    deleteClosedWindows();
  }

  // A boot ROM image whose bytes are 0x10, 0x11 ...
  std::string writeRom() {
    const fs::path rom = dir / "boot.rom";
    std::ofstream out(rom, std::ios::binary);
    for (int i = 0; i < 16; ++i) out.put(char(0x10 + i));
    return rom.string();
  }

  // Each call makes a new window on the same store and clock; a previous window is destroyed when
  // the pointer is replaced.
  TMainWindow& open() {
    window = std::make_unique<TMainWindow>(*settings, &clock);
    // Errors are collected in `errors` instead of a message box, so tests can count them.
    window->setErrorReporter([this](const QString& text) { errors << text; });
    // Dialogs are shown, handed to `onDialog` for the test's changes, then closed, so no modal
    // loop blocks the test.
    window->setDialogRunner([this](QDialog& dialog) {
      dialog.show();
      if (onDialog) onDialog(dialog);
      dialog.close();
    });
    window->show();
    window->activateWindow();
    // Shortcuts and key tests need the window active; a failed wait is reported but the window is
    // still returned.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return *window;
  }

  QAction* command(const char* name) const { return window->command(QString::fromLatin1(name)); }
  TMachine& machine() const { return *window->machine(); }
  TRunControl& run() const { return *window->runControl(); }
  // Drains the terminal's key buffer, so each call returns only the bytes typed since the last
  // call.
  std::string typed() const {
    std::string bytes;
    TSystemTerminal& t = machine().terminal();
    while (t.keyAvailable()) bytes += char(t.readKey());
    return bytes;
  }

  TTempDir dir{"tess-main-window"};
  std::unique_ptr<TSystemSettings> settings;
  TRecordingClock clock;
  std::unique_ptr<TMainWindow> window;
  QStringList errors;
  std::function<void(QDialog&)> onDialog;
};

QString utf8(const char* s) { return QString::fromUtf8(s); }

// The entries of a menu or tool bar as command names; "-" is a separator and
// "" a blank spacer button.
QStringList entries(const QList<QAction*>& actions) {
  // Names are collected in action order, so the result compares the full order, separators and
  // spacers included.
  QStringList names;
  for (QAction* a : actions) {
    if (a->isSeparator()) {
      names << QStringLiteral("-");
    } else if (auto* w = qobject_cast<QWidgetAction*>(a)) {
      // A widget action counts by its tool button's command; a widget action without a button, or
      // a button without an action, is a spacer and gives "".
      auto* button = qobject_cast<QToolButton*>(w->defaultWidget());
      names << (button != nullptr && button->defaultAction() != nullptr ? button->defaultAction()->objectName()
                                                                        : QString());
    } else {
      names << a->objectName();
    }
  }
  return names;
}

QMenu* menuTitled(QMenuBar* bar, const QString& title) {
  // The first menu whose title matches exactly; a menu with the same text but a different title
  // fails the lookup.
  for (QAction* a : bar->actions())
    if (a->menu() != nullptr && a->text() == title) return a->menu();
  // Null when no menu has that title; callers assert on it before use.
  return nullptr;
}

}  // namespace

// --- the fixed contract ---------------------------------------------------------
// The command table, the menu and tool bar order and the window's fixed size
// are the program's face as its users know it: captions, hints, shortcuts and
// icons are fixed. A failure here means the program changed, not the test;
// new commands add rows, they never change one.

TEST(MainWindow, CommandTable) {
  // One row per command: caption and hint as shown, shortcut in portable text, the image list
  // index and the menu title it belongs to.
  struct TRow {
    const char* name;
    const char* caption;
    const char* hint;
    const char* shortcut;
    int icon;
    const char* menu;
  };
  // Captions and hints are kept exactly as the program shows them, including their spacing and
  // spelling.
  const TRow table[] = {
      {"actionLoadFileToRam", "Lade Binärdatei ins RAM", "Lädt eine Binärdatei ins RAM. Deaktiviert das Boot-ROM.",
       "Ctrl+Alt+L", 2, "Datei"},
      {"actionClose", "Schliessen", "Beendet Quorvex...", "Ctrl+Alt+Q", 11, "Datei"},
      {"actionMemoryEditor", "Zeige Memory-Editor", "Zeigt den Memory-Editor an.", "F10", 9, "Ansicht"},
      {"actionCpuCoreRegister", "Zeige CPU-Core Register", "Zeigt die CPU-Core Register an.", "F11", 1, "Ansicht"},
      {"actionCpuIoRegister", "Zeige CPU I/O-Register", "Zeigt die CPU internen I/O-Register an.", "F12", 7, "Ansicht"},
      {"actionMemorySettings", "Speicher Einstellungen", "Einstellungen für Boot-Rom und System-RAM an. ", "Ctrl+Alt+M",
       8, "System"},
      {"actionFloppyDrive", "Disketten Laufwerke", "Einstellungen für die virtuellen Disketten Laufwerke an.",
       "Ctrl+Alt+F", 4, "System"},
      {"actionHddDrive", "Festplatten Laufwerk", "Einstellungen für das virtuelle Festplatten Laufwerk an.",
       "Ctrl+Alt+H", 5, "System"},
      {"actionTerminalSettings", "Terminal Einstellungen", "Terminal Einstellungen", "Ctrl+Alt+T", 18, "System"},
      {"actionStop", "Stop", "Stoppt die Programm ausführung.", "F5", 16, "Steuerung"},
      {"actionReset", "Reset", "Prozessor Rest.", "Ctrl+F5", 12, "Steuerung"},
      {"actionSingleStep", "Single Step", "Führt einen einzelnen Prozessorbefehl aus.", "F7", 14, "Steuerung"},
      {"actionSlowRun", "Slow Run", "Langsamer Programmlauf", "F8", 15, "Steuerung"},
      {"actionRun", "Run", "Programm lauf mit maximaler Geschwindigkeit.", "F9", 13, "Steuerung"},
      // In the Help menu under the program's name (see the menu order test).
      {"actionAbout", "Über Quorvex", "Über Quorvex...", "Ctrl+F1", 6, nullptr},
  };
  // One window serves all rows; rows only read the commands.
  TWindowFixture f;
  TMainWindow& w = f.open();
  for (const TRow& row : table) {
    SCOPED_TRACE(row.name);
    QAction* a = f.command(row.name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), utf8(row.caption));
    EXPECT_EQ(a->toolTip(), utf8(row.hint));
    // Tool tip and status tip carry the same hint text.
    EXPECT_EQ(a->statusTip(), utf8(row.hint));
    // Portable text gives the same shortcut string on every platform, such as "Ctrl+Alt+L".
    EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(row.shortcut));
    EXPECT_EQ(a->property("imageIndex").toInt(), row.icon);
    // A null menu skips the menu check; About sits in the Help menu as a separate entry.
    if (row.menu != nullptr) {
      QMenu* menu = menuTitled(w.menuBar(), QString::fromLatin1(row.menu));
      ASSERT_NE(menu, nullptr);
      EXPECT_TRUE(menu->actions().contains(a));
    }
  }
}

// Every command's key reaches the command, none is taken by the terminal or
// shadowed by another command. The commands' own work is left out: only the
// key's way to the command is under test.
TEST(MainWindow, EveryShortcutTriggersItsCommand) {
  // Only commands with a key are checked; the window stays open for all of them.
  TWindowFixture f;
  TMainWindow& w = f.open();
  int checked = 0;
  for (QAction* a : w.actions()) {
    if (a->shortcut().isEmpty()) continue;
    SCOPED_TRACE(a->objectName().toStdString() + " " + a->shortcut().toString().toStdString());
    // With the commands' own connections removed, pressing Close or opening a dialog does nothing,
    // so each key can be pressed in turn.
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    QObject::disconnect(a, &QAction::toggled, nullptr, nullptr);
    int triggered = 0;
    const QMetaObject::Connection counter = QObject::connect(a, &QAction::triggered, [&] { ++triggered; });
    // A disabled action ignores its shortcut, so each is enabled before the key is sent.
    a->setEnabled(true);  // Stop is off while nothing runs
    QTest::keySequence(&w, a->shortcut());
    // Exactly one trigger: zero means the key went elsewhere, two means another command shares it.
    EXPECT_EQ(triggered, 1);
    // Only this counter is removed; the next action gets its own.
    QObject::disconnect(counter);
    ++checked;
  }
  // A lower bound: the table rows with keys plus the edit commands' keys.
  EXPECT_GE(checked, 15) << "the command table's keys and the editing keys";
}

TEST(MainWindow, MenuAndToolBarOrder) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  // "-" marks a separator; the Help menu's entry is the about item, not the About command.
  const std::vector<std::pair<QString, QStringList>> menus = {
      {"Datei", {"actionLoadFileToRam", "-", "actionClose"}},
      {"Bearbeiten",
       {"actionPaste", "actionCopyScreen", "actionSaveScreenshot", "-", "actionSaveState", "actionLoadState", "-",
        "actionLoadProgram"}},
      {"Ansicht", {"actionMemoryEditor", "actionCpuCoreRegister", "actionCpuIoRegister", "-", "actionDebugger"}},
      {"System", {"actionMemorySettings", "actionFloppyDrive", "actionHddDrive", "actionTerminalSettings"}},
      {"Steuerung", {"actionStop", "actionReset", "-", "actionSingleStep", "actionSlowRun", "actionRun"}},
      {"Hilfe", {"menuItemAbout"}},
  };
  QStringList titles;
  for (QAction* a : w.menuBar()->actions()) titles << a->text();
  // The menu bar's titles in order, with no extra menus.
  EXPECT_EQ(titles, QStringList({"Datei", "Bearbeiten", "Ansicht", "System", "Steuerung", "Hilfe"}));
  for (const auto& [title, expected] : menus) {
    QMenu* menu = menuTitled(w.menuBar(), title);
    ASSERT_NE(menu, nullptr) << title.toStdString();
    EXPECT_EQ(entries(menu->actions()), expected) << title.toStdString();
  }
  // The Help entry names the program and opens the about window.
  QAction* about = menuTitled(w.menuBar(), QStringLiteral("Hilfe"))->actions().constFirst();
  // The menu text may carry a shortcut after a tab; only the part before it is compared.
  EXPECT_EQ(about->text().section(QLatin1Char('\t'), 0, 0), utf8("Über Tessaline"));
  int opened = 0;
  // Counts only dialogs of the about window's class, so another dialog opening would leave the
  // count at 0.
  f.onDialog = [&](QDialog& d) { opened += d.inherits("TAboutWindow"); };
  about->trigger();
  EXPECT_EQ(opened, 1);

  // "" entries are the blank spacer buttons between the groups.
  EXPECT_EQ(entries(w.toolBar()->actions()),
            QStringList({"", "actionMemoryEditor", "actionCpuCoreRegister", "actionCpuIoRegister", "",
                         "actionMemorySettings", "actionFloppyDrive", "actionHddDrive", "", "actionStop", "actionReset",
                         "actionSingleStep", "actionSlowRun", "actionRun", "", "actionTerminalSettings"}));
  // The tool bar is 36 pixels high with 24-pixel icons on 32-pixel buttons.
  EXPECT_EQ(w.toolBar()->height(), 36);
  EXPECT_EQ(w.toolBar()->iconSize(), QSize(24, 24));
  for (QAction* a : w.toolBar()->actions()) {
    QWidget* button = w.toolBar()->widgetForAction(a);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->height(), 32);
    // Slow Run's button has a drop-down part for the speed menu, so only its height is fixed.
    if (button != w.slowRunButton()) {
      EXPECT_EQ(button->width(), 32);
    }
    // Spacers are recognised the same way as in `entries`, by an empty name.
    if (entries({a}).constFirst().isEmpty()) {
      EXPECT_FALSE(button->isEnabled()) << "spacers are disabled";
    }
  }
  // Slow Run drops down the speed menu, which is also its context menu.
  EXPECT_EQ(w.slowRunButton()->popupMode(), QToolButton::MenuButtonPopup);
  EXPECT_EQ(w.slowRunButton()->menu(), w.speedMenu());
  EXPECT_EQ(w.slowRunButton()->contextMenuPolicy(), Qt::CustomContextMenu);
  QStringList speeds;
  // A non-checkable entry gets a marker appended, so the failure shows which entry is not a radio
  // item.
  for (QAction* a : w.speedMenu()->actions()) speeds << a->text() + (a->isCheckable() ? "" : " (not a radio item)");
  EXPECT_EQ(speeds, QStringList({"1 Op/s", "2 Op/s", "5 Op/s", "10 Op/s"}));
  // The speeds share one exclusive group: checking one unchecks the others.
  EXPECT_TRUE(w.speedMenu()->actions().constFirst()->actionGroup()->isExclusive());
}

TEST(MainWindow, FixedSizeWithTerminalPanelAndLampsAtTheRightEdge) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  // Lets the layout settle so the menu bar has its final height.
  QCoreApplication::processEvents();
  const int menu = w.menuBar()->height();
  EXPECT_EQ(w.minimumSize(), w.maximumSize());
  // 616 = 36 tool bar + 556 terminal panel + 24 status bar, below the menu bar.
  EXPECT_EQ(w.size(), QSize(970, 616 + menu));
  EXPECT_EQ(w.terminalPanel()->geometry(), QRect(0, menu + 36, 970, 556));
  EXPECT_EQ(w.statusBar()->geometry(), QRect(0, menu + 36 + 556, 970, 24));
  // The two 40-pixel lamps end at the right edge: 890 + 40 = 930 and 930 + 40 = 970.
  EXPECT_EQ(w.lamp(0)->geometry(), QRect(890, 0, 40, 24));
  EXPECT_EQ(w.lamp(1)->geometry(), QRect(930, 0, 40, 24));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Tessaline"));
}

TEST(MainWindow, RunSensitiveCommandsFollowTheRunState) {
  TWindowFixture f;
  f.open();
  // Commands that are enabled only while stopped.
  const char* sensitive[] = {"actionMemorySettings", "actionFloppyDrive", "actionHddDrive", "actionLoadFileToRam",
                             "actionLoadProgram"};
  // Commands that stay enabled in every run state.
  const char* always[] = {
      "actionStop",         "actionReset",           "actionSingleStep",    "actionSlowRun",          "actionRun",
      "actionMemoryEditor", "actionCpuCoreRegister", "actionCpuIoRegister", "actionTerminalSettings", "actionAbout",
      "actionClose"};
  // Steps run in order on one window, so each state follows from the previous one.
  const struct {
    const char* command;
    TRunControl::TState state;
  } steps[] = {
      {nullptr, TRunControl::TState::Stopped},
      {"actionRun", TRunControl::TState::Running},
      {"actionStop", TRunControl::TState::Stopped},
      {"actionSlowRun", TRunControl::TState::SlowRunning},
      {"actionRun", TRunControl::TState::Running},
      {"actionSingleStep", TRunControl::TState::Stopped},
      {"actionSlowRun", TRunControl::TState::SlowRunning},
      {"actionReset", TRunControl::TState::SlowRunning},
      {"actionStop", TRunControl::TState::Stopped},
  };
  // The first step triggers nothing and checks the state right after start-up.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.command != nullptr ? step.command : "start-up");
    // Reset during Slow Run leaves the run going, and Single Step from Run stops it.
    if (step.command != nullptr) f.command(step.command)->trigger();
    EXPECT_EQ(f.run().state(), step.state);
    const bool stopped = step.state == TRunControl::TState::Stopped;
    // A sensitive command is enabled exactly when the state is Stopped.
    for (const char* name : sensitive) EXPECT_EQ(f.command(name)->isEnabled(), stopped) << name;
    for (const char* name : always) EXPECT_TRUE(f.command(name)->isEnabled()) << name;
  }
}

// The stored value is an index into the speed menu: 1, 2, 5 and 10 Op/s give 1000, 500, 200 and
// 100 ms between ticks.
TEST(MainWindow, SpeedMenuLoadsStoresAndAppliesAtOnce) {
  const struct {
    const char* stored;
    int checked;
    uint32_t interval;
  } cases[] = {{nullptr, 2, 200}, {"3", 3, 100}, {"0", 0, 1000}, {"7", 0, 1000}, {"x", 2, 200}};
  // Each case has its own fixture, so the stored value is read at the window's start-up.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored != nullptr ? c.stored : "absent");
    TWindowFixture f;
    if (c.stored != nullptr) f.settings->writeString("Emulation", "SlowRunSpeed", c.stored);
    TMainWindow& w = f.open();
    EXPECT_TRUE(w.speedMenu()->actions()[c.checked]->isChecked());
    EXPECT_EQ(f.run().timerInterval(), c.interval);
    // Loading the speed does not start the timer while stopped.
    EXPECT_FALSE(f.run().timerActive());
    f.command("actionSlowRun")->trigger();
    // Slow Run uses the loaded interval.
    EXPECT_EQ(f.run().timerInterval(), c.interval);
  }

  TWindowFixture f;
  f.open();
  f.command("actionRun")->trigger();
  // Run ticks every 2 ms.
  ASSERT_EQ(f.run().timerInterval(), 2u);
  // The radio entries are commands of their own, reached by name.
  f.command("popup10Ops")->trigger();  // while running: the run's ticks follow at once
  EXPECT_EQ(f.run().timerInterval(), 100u);
  EXPECT_EQ(f.run().state(), TRunControl::TState::Running);
  // Index 3 is stored at once, as text.
  EXPECT_EQ(f.settings->readString("Emulation", "SlowRunSpeed", "-"), "3");
  EXPECT_TRUE(f.command("popup10Ops")->isChecked());
  // Once stopped, choosing 2 Op/s (index 1, 500 ms) changes the interval without starting the
  // timer.
  f.command("actionStop")->trigger();
  f.command("popup2Ops")->trigger();
  EXPECT_EQ(f.run().timerInterval(), 500u);
  EXPECT_FALSE(f.run().timerActive());
  EXPECT_EQ(f.settings->readString("Emulation", "SlowRunSpeed", "-"), "1");
  EXPECT_TRUE(f.command("popup2Ops")->isChecked());
  EXPECT_FALSE(f.command("popup10Ops")->isChecked());
}

TEST(MainWindow, KeysReachTheTerminalOnceAndAreNotConsumed) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  // Every key the window hands to the terminal, recorded with its shift state.
  std::vector<std::pair<uint16_t, TShiftState>> handed;
  w.setKeyObserver([&](uint16_t key, TShiftState shift) { handed.push_back({key, shift}); });
  int panelPresses = 0;
  // Counts the key presses that reach the terminal panel, to show the window does not swallow
  // them.
  struct TCounter : QObject {
    int& count;
    explicit TCounter(int& c) : count(c) {}
    bool eventFilter(QObject*, QEvent* e) override {
      // QTest presses the modifier keys as well; those are not counted.
      if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Adds 1 for any other key and 0 for Shift and Alt.
        count += key != Qt::Key_Shift && key != Qt::Key_Alt;
      }
      return false;
    }
  } counter(panelPresses);
  QWidget* target = w.focusWidget();
  // The terminal panel holds the focus after the window opens.
  ASSERT_EQ(target, w.terminalPanel());
  target->installEventFilter(&counter);

  QTest::keyClick(target, Qt::Key_A, Qt::NoModifier);
  // Shift+@ as the US layout reports it, and Alt+Q below: both arrive as '@'.
  QTest::sendKeyEvent(QTest::Click, target, Qt::Key_At, QStringLiteral("@"), Qt::ShiftModifier);  // US layout
  QTest::sendKeyEvent(QTest::Click, target, Qt::Key_Q, QStringLiteral("q"), Qt::AltModifier);
  // Cursor left becomes 0x13, as in the host key tests.
  QTest::keyClick(target, Qt::Key_Left);
  // Tab is typed as 0x09 and does not move the focus.
  QTest::keyClick(target, Qt::Key_Tab);
  // The focus is read again, so a Tab that had moved it would send Space elsewhere.
  QTest::keyClick(w.focusWidget(), Qt::Key_Space);
  // "a", two "@", 0x13, tab and space, each once and in order.
  EXPECT_EQ(f.typed(), std::string("a@@\x13\t "));
  EXPECT_EQ(panelPresses, 6) << "the panel still receives the keys";
  EXPECT_EQ(w.focusWidget(), w.terminalPanel()) << "Tab stays with the terminal";
  EXPECT_EQ(f.run().state(), TRunControl::TState::Stopped) << "Space pressed no button";

  // F9 triggers Run and is offered to the terminal as well.
  handed.clear();
  // F9 both runs the machine and goes to the terminal as the ninth function key with no shift.
  QTest::keyClick(target, Qt::Key_F9);
  EXPECT_EQ(f.run().state(), TRunControl::TState::Running);
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].first, vk::F1 + 8);
  EXPECT_EQ(handed[0].second, TShiftState());
  // F5 stops the run and is handed on too, making two keys handed in all.
  QTest::keyClick(target, Qt::Key_F5);
  EXPECT_EQ(f.run().state(), TRunControl::TState::Stopped);
  EXPECT_EQ(handed.size(), 2u);
}

// The toggle opens a missing view, closes and destroys a visible one, and restores a minimized
// one.
TEST(MainWindow, ViewsToggleByTheThreeStepRule) {
  TWindowFixture f;
  f.open();
  QAction* toggle = f.command("actionMemoryEditor");
  toggle->trigger();
  // A QPointer becomes null when the view is destroyed, so the test can see the deletion.
  QPointer<TMemoryEditor> first = f.window->memoryEditor();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  toggle->trigger();
  // The closed view is deleted later; running the deferred deletions makes that visible.
  deleteClosedWindows();
  EXPECT_FALSE(first) << "a visible view is closed and destroyed";
  EXPECT_EQ(f.window->memoryEditor(), nullptr);
  // A third trigger makes a new view, since the first was destroyed.
  toggle->trigger();
  ASSERT_NE(f.window->memoryEditor(), nullptr);
  EXPECT_TRUE(f.window->memoryEditor()->isVisible());

  // A minimized view is brought back, the same one.
  f.command("actionCpuCoreRegister")->trigger();
  QPointer<TCpuRegister> registers = f.window->cpuRegister();
  ASSERT_TRUE(registers);
  registers->showMinimized();
  // Triggering on a minimized view brings it back instead of closing it.
  f.command("actionCpuCoreRegister")->trigger();
  deleteClosedWindows();
  ASSERT_TRUE(registers);
  // The same object, not a new one.
  EXPECT_EQ(f.window->cpuRegister(), registers.data());
  EXPECT_TRUE(registers->isVisible());
  EXPECT_FALSE(registers->isMinimized());

  // The open views follow the run control's refreshes.
  f.command("actionSingleStep")->trigger();
  // One step moved PC to 0001 and the open register view shows it without being reopened.
  EXPECT_EQ(registers->item(QStringLiteral("PC"))->valueText(), QStringLiteral("0001"));
}

TEST(MainWindow, ClosingWhileRunningStopsTheRunTimerBeforeAnythingIsDestroyed) {
  TWindowFixture f;
  f.open();
  // Timers made after this point (the views') have higher numbers, so this number names the run
  // control's timer.
  const std::string runTimer = std::to_string(f.clock.created);  // the run control's, made last
  f.command("actionCpuCoreRegister")->trigger();
  f.command("actionMemoryEditor")->trigger();
  f.command("actionRun")->trigger();
  // 10 ms of virtual time with the run timer going; the CPU must have run clocks.
  f.clock.clock.advance(10);
  ASSERT_GT(f.machine().cpu().elapsedClocks, 0u);
  // Only what closing does is kept in the log.
  f.clock.log.clear();

  f.window->close();
  ASSERT_FALSE(f.clock.log.empty());
  // The first log entry is the run timer's stop, before any timer is destroyed.
  EXPECT_EQ(f.clock.log.front(), "stop " + runTimer);
  EXPECT_EQ(f.window->machine(), nullptr);
  EXPECT_EQ(f.window->runControl(), nullptr);
  EXPECT_EQ(f.window->cpuRegister(), nullptr);
  EXPECT_EQ(f.window->memoryEditor(), nullptr);
  // After closing, the window holds no machine, run control or views, and the panel no terminal.
  EXPECT_EQ(f.window->terminalPanel()->terminal(), nullptr);
}

TEST(MainWindow, GeometryIsSavedOnCloseAndRestoredOnShow) {
  TWindowFixture f;
  // The store is read-only but keeps its values in memory, so the second window finds the saved
  // position.
  f.open().move(100, 80);
  f.window->close();
  // The window is destroyed before the second one is made on the same store.
  f.window.reset();
  TMainWindow& again = f.open();
  EXPECT_EQ(again.pos(), QPoint(100, 80));
  // The width stays the fixed 970 whatever was saved.
  EXPECT_EQ(again.size().width(), 970);
}

TEST(MainWindow, MemoryDialogDecidesBootRomAtReset) {
  const struct {
    const char* name;
    bool romAtStart;
    bool chooseRom;
    bool bootRomAtReset;
  } cases[] = {
      {"a ROM image is chosen", false, true, true},
      {"the ROM image is removed", true, false, false},
  };
  // Each case starts a new window, with or without a ROM in the store.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWindowFixture f;
    const std::string rom = f.writeRom();
    if (c.romAtStart) f.settings->writeString("Memory", "RomImageFile", rom);
    f.open();
    // With a ROM image stored, the machine boots from it at reset.
    ASSERT_EQ(f.machine().bootRomAtReset, c.romAtStart);
    f.onDialog = [&](QDialog& d) {
      auto& dialog = dynamic_cast<TMemorySettings&>(d);
      // An empty name removes the ROM image; the dialog's result applies when it closes.
      dialog.imageFileEdit()->setFileName(c.chooseRom ? QString::fromStdString(rom) : QString());
    };
    f.command("actionMemorySettings")->trigger();
    EXPECT_EQ(f.machine().bootRomAtReset, c.bootRomAtReset);
    f.command("actionReset")->trigger();
    // Byte 0 after reset is the ROM's first byte 0x10 when it is on, otherwise 0 from RAM.
    EXPECT_EQ(f.machine().memory().readByte(0), c.bootRomAtReset ? 0x10 : 0x00);
    EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join(' ').toStdString();
  }
}

TEST(MainWindow, TerminalDialogAppliesOnlyTheChangedOptions) {
  TWindowFixture f;
  f.open();
  TSystemTerminal& terminal = f.machine().terminal();
  // The log goes into the test directory, so turning logging on creates a file there.
  terminal.setLogPath((f.dir / "Terminal.log").string());
  // Stored after start-up: the dialog shows it, but closing leaves it unchanged.
  f.settings->writeBoolean("Terminal", "UseCRLF", true);
  f.onDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<TTerminalSettings&>(d);
    // Boxes 1 and 2 are local echo and logging, judging by what the asserts check.
    dialog.checkbox(1)->setChecked(true);
    dialog.checkbox(2)->setChecked(true);
  };
  f.command("actionTerminalSettings")->trigger();
  // The dialog showed CR/LF checked from the store, but it was not changed in the dialog and so
  // was not applied.
  EXPECT_FALSE(terminal.getUseCrLf()) << "its bit was clear";
  EXPECT_TRUE(terminal.getLocalEcho());
  EXPECT_TRUE(terminal.getLogging());
  EXPECT_TRUE(fs::exists(f.dir / "Terminal.log"));
  // Logging is turned off so later writes do not go to the file.
  terminal.setLogging(false);

  // Closed without a change: nothing is applied.
  terminal.setLocalEcho(false);
  f.onDialog = nullptr;
  // With no onDialog, the dialog is opened and closed untouched.
  f.command("actionTerminalSettings")->trigger();
  // The echo set directly stays off; the dialog did not apply its own box values.
  EXPECT_FALSE(terminal.getLocalEcho());
}

TEST(MainWindow, LoadBinaryIntoRam) {
  const struct {
    const char* name;
    // 2 is a directory, which exists but cannot be loaded as a file.
    int file;  // 0 cancelled, 1 a binary, 2 a path that cannot be read
    bool bootRomAtReset;
    int errors;
  } cases[] = {
      {"cancelled", 0, true, 0},
      {"loaded", 1, false, 0},
      {"unreadable", 2, true, 1},
  };
  // Each case gets a window with a ROM stored, so the ROM is on at reset until a load turns it
  // off.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWindowFixture f;
    f.settings->writeString("Memory", "RomImageFile", f.writeRom());
    f.open();
    const fs::path binary = f.dir / "program.bin";
    std::ofstream(binary, std::ios::binary) << "\x3E\x42";
    const fs::path unreadable = f.dir / "a directory";
    fs::create_directory(unreadable);
    QStringList asked;
    f.window->setFileChooser([&](const QString& title, const QString& directory, const QString& filter) {
      asked << title << directory << filter;
      // Cancelling is an empty path; the other cases return the binary or the directory.
      return c.file == 0 ? QString() : QString::fromStdString((c.file == 1 ? binary : unreadable).string());
    });
    f.command("actionLoadFileToRam")->trigger();
    // The title, the home directory and the filter string, whose captions carry their own
    // patterns.
    EXPECT_EQ(asked, QStringList({utf8("Lade Binär-Datei ins RAM"), QDir::homePath(),
                                  utf8("Binär Dateien (*.bin) (*.bin *.BIN);;Alle Dateien (*.*) (*)")}));
    // Only a successful load turns the boot ROM off; cancel and failure leave it on.
    EXPECT_EQ(f.machine().bootRomAtReset, c.bootRomAtReset);
    ASSERT_EQ(f.errors.size(), c.errors);
    if (c.errors > 0) {
      // The error starts with the path that failed.
      EXPECT_TRUE(f.errors[0].startsWith(QString::fromStdString(unreadable.string()))) << f.errors[0].toStdString();
    }
    if (c.file == 1) {
      f.command("actionReset")->trigger();
      // After reset byte 0 is 0x3E, the binary's first byte, not the ROM's 0x10.
      EXPECT_EQ(f.machine().memory().readByte(0), 0x3E) << "the boot ROM stays off";
    }
  }
}

TEST(MainWindow, LoadProgramPutsHexAtItsAddressesAndSaysWhatWentWhere) {
  TWindowFixture f;
  f.settings->writeString("Memory", "RomImageFile", f.writeRom());
  f.open();
  const fs::path hex = f.dir / "hello.ihx";
  // Intel HEX: one data record of 3 bytes at 0x2200 (C3 00 22, checksum F6) and the end-of-file
  // record.
  std::ofstream(hex, std::ios::binary) << ":03220000C30022F6\n:00000001FF\n";
  const fs::path bin = f.dir / "raw.bin";
  std::ofstream(bin, std::ios::binary) << "\x3E\x42\x76";
  const fs::path bad = f.dir / "bad.hex";
  // The same record with checksum F7, which does not match.
  std::ofstream(bad, std::ios::binary) << ":03220000C30022F7\n:00000001FF\n";
  const struct {
    fs::path file;
    const char* address;
    bool setPc;
    uint16_t pc;
    const char* message;  // the status bar's, or the start of the error
  } cases[] = {
      {hex, "", true, 0x2200, "Geladen: hello.ihx: 2200-2202 (3 Bytes), PC = 2200"},
      {bin, "4000", true, 0x4000, "Geladen: raw.bin: 4000-4002 (3 Bytes), PC = 4000"},
      {bin, "5000", false, 0x4000, "Geladen: raw.bin: 5000-5002 (3 Bytes)"},
      {bin, "10000", true, 0x4000, "\"10000\" ist keine Adresse"},
      {bad, "", true, 0x4000, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string() + " " + c.address);
    // Errors and the status bar are cleared so each case sees only its own result.
    f.errors.clear();
    f.window->statusBar()->clearMessage();
    f.onDialog = [&](QDialog& d) {
      auto& dialog = dynamic_cast<TLoadProgramDialog&>(d);
      dialog.fileEdit()->setText(QString::fromStdString(c.file.string()));
      // The address field is enabled only for .bin files; hex files have their own addresses.
      EXPECT_EQ(dialog.addressEdit()->isEnabled(), c.file.extension() == ".bin");
      // An empty address leaves the field as it was.
      if (*c.address) dialog.addressEdit()->setText(QString::fromLatin1(c.address));
      dialog.setPcBox()->setChecked(c.setPc);
      dialog.accept();
    };
    f.command("actionLoadProgram")->trigger();
    EXPECT_EQ(f.machine().cpu().PC, c.pc);
    // The bad file is told by its file, the address error by its leading quote, and the rest by a
    // status message.
    if (c.file == bad) {
      ASSERT_EQ(f.errors.size(), 1);
      EXPECT_TRUE(f.errors[0].contains(QStringLiteral("bad.hex: Zeile 1: Prüfsumme"))) << f.errors[0].toStdString();
    } else if (QString::fromUtf8(c.message).startsWith(QLatin1Char('"'))) {
      ASSERT_EQ(f.errors.size(), 1);
      EXPECT_TRUE(f.errors[0].startsWith(QString::fromUtf8(c.message))) << f.errors[0].toStdString();
    } else {
      EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join(QLatin1Char('\n')).toStdString();
      EXPECT_EQ(f.window->statusBar()->currentMessage(), QString::fromUtf8(c.message));
    }
  }
  // The hex file's first byte stands at 0x2200, and raw.bin's second byte at 0x5001.
  EXPECT_EQ(f.machine().memory().readByte(0x2200), 0xC3);
  EXPECT_EQ(f.machine().memory().readByte(0x5001), 0x42);
  // A program load turns the boot ROM off now and for later resets.
  EXPECT_FALSE(f.machine().memory().getBootRomEnabled());
  EXPECT_FALSE(f.machine().bootRomAtReset);
}

TEST(MainWindow, UnusableDriveGeometryIsReportedAtStartUp) {
  TWindowFixture f;
  f.settings->writeInteger("Fdd1", "Sectors", 64);  // 2 x 64 x 512 bytes: a track of 64 KB
  f.open();
  ASSERT_EQ(f.errors.size(), 1);
  EXPECT_TRUE(f.errors[0].startsWith(QStringLiteral("Fdd1: "))) << f.errors[0].toStdString();
  // The rejected geometry is reported once, named after its drive, and the drive keeps 9 sectors.
  EXPECT_EQ(f.machine().fdc().drive(1).sectors, 9);
}

TEST(MainWindow, ErrorDuringARunStopsItAndIsShownOnce) {
  // /dev/full fails every write, so the terminal log cannot be written.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TWindowFixture f;
  TMainWindow& w = f.open();
  TSystemTerminal& terminal = f.machine().terminal();
  terminal.setLogPath("/dev/full");
  terminal.setLocalEcho(true);
  terminal.setLogging(true);
  ASSERT_TRUE(terminal.getLogging());
  f.command("actionRun")->trigger();
  // The key is echoed by the terminal, and the echo is logged, so the write fails during the run.
  QTest::keyClick(w.focusWidget(), Qt::Key_X);  // echoed and logged: the disk is full
  f.clock.clock.advance(20);
  // The failure stops the run, and the commands off during a run are enabled again.
  EXPECT_EQ(f.run().state(), TRunControl::TState::Stopped);
  EXPECT_TRUE(f.command("actionLoadFileToRam")->isEnabled());
  ASSERT_EQ(f.errors.size(), 1);
  // The error starts with the failed path and a line break.
  EXPECT_TRUE(f.errors[0].startsWith(QStringLiteral("/dev/full\n"))) << f.errors[0].toStdString();
  f.command("actionRun")->trigger();
  f.clock.clock.advance(20);
  // Running again over the same time adds no second error.
  EXPECT_EQ(f.errors.size(), 1);
}

TEST(MainWindow, FailureToSaveTheSettingsIsReported) {
  const TTempDir dir("tess-main-window-save");
  const struct {
    const char* name;
    fs::path file;
    bool saved;
  } cases[] = {
      {"writable", dir / "Quorvex.xml", true},
      {"directory missing", dir / "missing" / "Quorvex.xml", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A store on the given path, not read-only, so saving really writes.
    TSystemSettings settings(c.file);
    settings.writeString("Memory", "RomSize", "16KB");
    QStringList reported;
    // saveSettings returns whether the file was written and reports a failure through the callback
    // once.
    EXPECT_EQ(TMainWindow::saveSettings(settings, [&](const QString& text) { reported << text; }), c.saved);
    EXPECT_EQ(fs::exists(c.file), c.saved);
    EXPECT_EQ(reported.size(), c.saved ? 0 : 1);
    if (!c.saved) {
      // The message names the directory that is missing.
      EXPECT_TRUE(reported[0].contains(QString::fromStdString(c.file.parent_path().string())))
          << reported[0].toStdString();
      // After the failure the store is read-only, so it does not try again at its end.
      EXPECT_TRUE(settings.readOnly()) << "the store does not try again at its end";
    }
  }
}

// --- the editing menu and the speed readout -----------------------------------

TEST(MainWindow, EditCommandsUseKeysNoOtherCommandUses) {
  // Name, caption as shown and shortcut in portable text; an empty shortcut means none.
  struct TRow {
    const char* name;
    const char* caption;
    const char* shortcut;
  };
  const TRow table[] = {
      {"actionPaste", "Einfügen", "Ctrl+Shift+V"},
      {"actionCopyScreen", "Bildschirm kopieren", "Ctrl+Shift+C"},
      {"actionSaveScreenshot", "Bildschirmfoto speichern…", ""},
      {"actionSaveState", "Zustand speichern…", "Ctrl+Shift+S"},
      {"actionLoadState", "Zustand laden…", "Ctrl+Shift+O"},
      {"actionLoadProgram", "Programm laden…", "Ctrl+Shift+P"},
  };
  TWindowFixture f;
  TMainWindow& w = f.open();
  for (const TRow& row : table) {
    SCOPED_TRACE(row.name);
    QAction* a = f.command(row.name);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(), utf8(row.caption));
    // The hint text is not fixed here, only required.
    EXPECT_FALSE(a->statusTip().isEmpty());
    EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), QString::fromLatin1(row.shortcut));
  }
  // No two commands share a key.
  QStringList keys;
  // Every command with a key, the table's and the fixed contract's together.
  for (QAction* a : w.actions())
    if (!a->shortcut().isEmpty()) keys << a->shortcut().toString(QKeySequence::PortableText);
  keys.sort();
  // After sorting, removeDuplicates returns how many were dropped; 0 means every key is unique.
  EXPECT_EQ(keys.removeDuplicates(), 0) << keys.join(QLatin1Char(' ')).toStdString();
  // The terminal's context menu carries the entries that concern it.
  EXPECT_EQ(w.terminalPanel()->contextMenuPolicy(), Qt::CustomContextMenu);
  // The terminal's own menu has Paste, Copy Screen and Save Screenshot, in that order.
  EXPECT_EQ(entries(w.terminalMenu()->actions()),
            QStringList({"actionPaste", "actionCopyScreen", "actionSaveScreenshot"}));
}

TEST(MainWindow, PasteTypesTheClipboardInOrderWithLineEndsConverted) {
  TWindowFixture f;
  f.open();
  // Mixed line ends: CR LF, LF, an empty line and a lone CR, with non-ASCII letters in the text.
  QGuiApplication::clipboard()->setText(utf8("10 PRINT \"Grüße\"\r\n20 GOTO 10\n\nRUN\r"));
  f.command("actionPaste")->trigger();
  // Each CR LF, LF or CR becomes one CR; ü becomes u and ß becomes s, so "Grüße" types as "Gruse".
  EXPECT_EQ(f.typed(), "10 PRINT \"Gruse\"\r20 GOTO 10\r\rRUN\r");

  // Its key reaches the command although the terminal sees the key press too
  // (which may type a control code ahead of the pasted text).
  QGuiApplication::clipboard()->setText(QStringLiteral("abc\n"));
  // Ctrl+Shift+V reaches the window and the terminal both.
  QTest::keyClick(f.window.get(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
  const std::string keyed = f.typed();
  // The pasted "abc\r" comes last; at most one byte from the key press can come before it.
  EXPECT_TRUE(keyed.ends_with("abc\r")) << keyed;
  EXPECT_LE(keyed.size(), 5u) << keyed;

  // A long paste is handed over whole and fed as the program reads.
  QGuiApplication::clipboard()->setText(QString(100 * 1024, QLatin1Char('x')));
  f.command("actionPaste")->trigger();
  // Nothing has read the keys yet, so all 100 KB are still waiting.
  EXPECT_EQ(f.machine().terminal().pasteRemaining(), 100u * 1024u);
  // An empty clipboard types nothing.
  f.machine().terminal().cancelPaste();
  QGuiApplication::clipboard()->clear();
  f.command("actionPaste")->trigger();
  EXPECT_EQ(f.typed(), "");
}

TEST(MainWindow, CopyScreenPutsTheRowsOnTheClipboard) {
  TWindowFixture f;
  f.open();
  // ESC[2J clears the screen, ESC[24;45H moves to row 24, column 45, counted from 1.
  for (char c : std::string("\x1b[2JHello   \r\n  world\x1b[24;45Hend")) f.machine().terminal().writeChar(uint8_t(c));
  QGuiApplication::clipboard()->clear();
  f.command("actionCopyScreen")->trigger();
  const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
  // Splitting 24 lines each ended by a line feed gives 25 parts, the last empty.
  ASSERT_EQ(lines.size(), 25);  // 24 rows, each ended by a line feed
  // Trailing blanks of a row are dropped, leading ones kept.
  EXPECT_EQ(lines[0], QStringLiteral("Hello"));
  EXPECT_EQ(lines[1], QStringLiteral("  world"));
  // Column 45 is preceded by 44 blanks.
  EXPECT_EQ(lines[23], QString(44, QLatin1Char(' ')) + QStringLiteral("end"));
  EXPECT_EQ(lines[24], QString());
}

TEST(MainWindow, ScreenshotIsSavedAsAPicture) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  for (char c : std::string("Picture")) f.machine().terminal().writeChar(uint8_t(c));
  QString chosen;
  w.setSaveFileChooser([&](const QString&, const QString&, const QString& filter) {
    EXPECT_TRUE(filter.contains(QStringLiteral("*.png")));
    return chosen;
  });
  // A name without extension gets ".png" added.
  chosen = QString::fromStdString((f.dir / "screen").string());  // the extension is added
  f.command("actionSaveScreenshot")->trigger();
  const QImage picture(QString::fromStdString((f.dir / "screen.png").string()));
  ASSERT_FALSE(picture.isNull());
  // 970 by 550 pixels.
  EXPECT_EQ(picture.size(), QSize(970, 550));
  EXPECT_TRUE(f.errors.isEmpty());

  // A directory that does not exist: the save fails with one error naming the path.
  chosen = QString::fromStdString((f.dir / "no such dir" / "screen.png").string());
  f.command("actionSaveScreenshot")->trigger();
  ASSERT_EQ(f.errors.size(), 1);
  EXPECT_TRUE(f.errors[0].startsWith(chosen)) << f.errors[0].toStdString();
}

TEST(MainWindow, MachineStateSavedAndLoadedThroughTheWindow) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  // Start-up notices are cleared so only this test's errors count.
  f.errors.clear();
  const fs::path state = f.dir / "here.tss";
  w.setSaveFileChooser([&](const QString&, const QString&, const QString& filter) {
    EXPECT_TRUE(filter.contains(QStringLiteral("*.tss")));
    // ".tss" is added to the chosen name, giving here.tss.
    return QString::fromStdString((f.dir / "here").string());
  });
  QString toLoad;
  w.setFileChooser([&](const QString&, const QString&, const QString&) { return toLoad; });

  f.machine().memory().writeByte(0x8000, 0x5A);
  f.machine().cpu().PC = 0x1234;
  // Terminal text is part of the state and is checked after loading.
  for (char c : std::string("saved")) f.machine().terminal().writeChar(uint8_t(c));
  f.command("actionSaveState")->trigger();
  ASSERT_TRUE(fs::exists(state));
  ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join('\n').toStdString();

  // Change the machine, run it, and load the state back: the run stops first.
  f.machine().memory().writeByte(0x8000, 0x00);
  // An open register view during the load; the load must cope with it.
  f.command("actionCpuCoreRegister")->trigger();
  f.command("actionRun")->trigger();
  // The run is going when the state is loaded; loading stops it first.
  f.clock.clock.advance(4);
  toLoad = QString::fromStdString(state.string());
  f.command("actionLoadState")->trigger();
  EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join('\n').toStdString();
  EXPECT_EQ(f.run().state(), TRunControl::TState::Stopped);
  // Stopped again, so the run-sensitive commands are back on.
  EXPECT_TRUE(f.command("actionMemorySettings")->isEnabled());
  EXPECT_EQ(f.machine().memory().readByte(0x8000), 0x5A);
  EXPECT_EQ(f.machine().cpu().PC, 0x1234);
  // The saved screen starts with "saved" on its first row.
  EXPECT_EQ(f.machine().terminal().screenText().substr(0, 6), "saved\n");

  // Unusable files: a message, and the machine stays as it is.
  std::ifstream in(state, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct TCase {
    const char* what;
    std::string content;
  };
  std::string otherVersion = bytes;
  // Byte 8 is set to 1, which the loader does not accept.
  otherVersion[8] = 1;  // the first format, whose paths were not checked
  std::string damaged = bytes;
  // A bit flipped near the end; the file keeps its length.
  damaged[damaged.size() - 3] ^= 0x40;
  const TCase cases[] = {
      {"another version", otherVersion},
      {"cut short", bytes.substr(0, bytes.size() / 2)},
      {"damaged", damaged},
      {"missing", ""},
  };
  // A value that no good state sets, so any change by a failed load shows.
  f.machine().cpu().PC = 0x4321;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    f.errors.clear();
    const fs::path bad = f.dir / "bad.tss";
    // Any file from the case before is removed, so the missing case finds none.
    fs::remove(bad);
    if (!c.content.empty()) std::ofstream(bad, std::ios::binary) << c.content;
    toLoad = QString::fromStdString(bad.string());
    f.command("actionLoadState")->trigger();
    ASSERT_EQ(f.errors.size(), 1);
    EXPECT_TRUE(f.errors[0].startsWith(toLoad)) << f.errors[0].toStdString();
    // After each failure the machine is as before: PC 0x4321 and byte 0x8000 still 0x5A.
    EXPECT_EQ(f.machine().cpu().PC, 0x4321);
    EXPECT_EQ(f.machine().memory().readByte(0x8000), 0x5A);
  }
}

// A loaded state may bring another memory size: every open view shows the
// machine as loaded.
TEST(MainWindow, LoadingAStateRefreshesEveryOpenView) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  f.errors.clear();
  const fs::path state = f.dir / "big.tss";
  {
    TVirtualClock clock;
    TMachine big(clock);
    big.memory().setRamSize("1024KB");
    big.memory().setRomSize("32KB");
    big.cpu().PC = 0x0321;
    big.saveState(state.string());
  }
  f.command("actionMemoryEditor")->trigger();
  f.command("actionCpuCoreRegister")->trigger();
  ASSERT_NE(w.memoryEditor(), nullptr);
  // Before loading, the editor shows the window's 64 KB.
  EXPECT_EQ(w.memoryEditor()->statusText(0).trimmed().toStdString(), "System-Memory Size : 64KB");
  w.setFileChooser(
      [&](const QString&, const QString&, const QString&) { return QString::fromStdString(state.string()); });
  f.command("actionLoadState")->trigger();
  ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join('\n').toStdString();
  // The open editor shows the loaded sizes without being reopened.
  EXPECT_EQ(w.memoryEditor()->statusText(0).trimmed().toStdString(), "System-Memory Size : 1024KB");
  EXPECT_EQ(w.memoryEditor()->statusText(1).trimmed().toStdString(), "Boot-ROM Size : 32KB");
}

// A disk image of a loaded state that cannot be written is named with its
// drive (the running test program is such a file, even for root).
TEST(MainWindow, UnusableImageOfALoadedStateIsReportedWithItsDrive) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  f.errors.clear();
  const fs::path state = f.dir / "busy.tss";
  {
    TVirtualClock clock;
    TMachine saved(clock);
    saved.memory().setRomSize("8KB");
    saved.memory().setRamSize("64KB");
    // The running executable cannot be opened for writing on Linux, so attaching it as an image
    // fails.
    ASSERT_TRUE(saved.fdc().setImageFile(0, fs::read_symlink("/proc/self/exe").string()) == false)
        << "the running program opened for writing";
  }
  // The window's own path to the error text: a state naming the program.
  const std::string busy = fs::read_symlink("/proc/self/exe").string();
  const fs::path image = f.dir / "disk.img";
  // A 1024-byte image that the saving machine can attach.
  std::ofstream(image, std::ios::binary) << std::string(1024, '\0');
  {
    TVirtualClock clock;
    TMachine saved(clock);
    saved.memory().setRomSize("8KB");
    saved.memory().setRamSize("64KB");
    ASSERT_TRUE(saved.fdc().setImageFile(0, image.string()));
    saved.saveState(state.string());
  }
  // The image is replaced by a link to the executable after the state was saved, so loading finds
  // a file it cannot open.
  fs::remove(image);
  fs::create_symlink(busy, image);  // the state names the image; the image is the running program
  w.setFileChooser(
      [&](const QString&, const QString&, const QString&) { return QString::fromStdString(state.string()); });
  f.command("actionLoadState")->trigger();
  ASSERT_EQ(f.errors.size(), 1);
  // The error names the drive and the path as saved in the state.
  EXPECT_TRUE(f.errors[0].startsWith(QString::fromStdString("drive 0 image " + image.string() + " from the snapshot")))
      << f.errors[0].toStdString();
  // Drive 0 is left with no image after the failed load.
  EXPECT_EQ(f.machine().fdc().drive(0).imageFile, "");
}

// Screenshots replace a symbolic link's target, never the link, and never
// a read-only file.
TEST(MainWindow, ScreenshotKeepsLinksAndReadOnlyFiles) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  f.errors.clear();
  QString chosen;
  w.setSaveFileChooser([&](const QString&, const QString&, const QString&) { return chosen; });
  std::ofstream(f.dir / "target.png") << "old";
  // A relative link in the same directory.
  fs::create_symlink("target.png", f.dir / "link.png");
  chosen = QString::fromStdString((f.dir / "link.png").string());
  f.command("actionSaveScreenshot")->trigger();
  EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join('\n').toStdString();
  // The link is still a link, and its target now holds a readable picture.
  EXPECT_TRUE(fs::is_symlink(f.dir / "link.png"));
  EXPECT_FALSE(QImage(QString::fromStdString((f.dir / "target.png").string())).isNull());

  std::ofstream(f.dir / "ro.png") << "keep";
  // Owner read only, so writing it fails.
  fs::permissions(f.dir / "ro.png", fs::perms::owner_read);
  chosen = QString::fromStdString((f.dir / "ro.png").string());
  f.command("actionSaveScreenshot")->trigger();
  ASSERT_EQ(f.errors.size(), 1);
  EXPECT_TRUE(f.errors[0].startsWith(chosen)) << f.errors[0].toStdString();
  std::ifstream in(f.dir / "ro.png");
  // The file keeps its old content "keep".
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "keep");
}

// A memory size the settings store does not know is used as the default
// and reported with the start-up notices.
TEST(MainWindow, UnknownMemorySizeIsReportedAtStartUp) {
  TWindowFixture f;
  // A size not among the known ones.
  f.settings->writeString("Memory", "RamSize", "9999KB");
  f.open();
  ASSERT_EQ(f.errors.size(), 1);
  EXPECT_TRUE(f.errors[0].contains(QStringLiteral("RamSize=9999KB"))) << f.errors[0].toStdString();
  // The default of 0x10000 bytes, 64 KB, is used.
  EXPECT_EQ(f.machine().memory().getRamSize(), 0x10000u);
}

TEST(MainWindow, SpeedReadoutShowsOnlyWhileRunning) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  // The readout measures against the virtual clock, so its rate is fixed by the test's advances.
  w.setMonotonicClock([&] { return f.clock.clock.now(); });
  const QRegularExpression format(utf8("^(\\d+\\.\\d) MHz · (\\d+\\.\\d) M Op/s$"));
  QLabel* readout = w.speedReadout();
  EXPECT_TRUE(readout->text().isEmpty());

  f.command("actionRun")->trigger();
  // Nothing is shown for the first 499 ms of running.
  f.clock.clock.advance(499);
  EXPECT_TRUE(readout->text().isEmpty());
  // At 500 ms the first readout appears.
  f.clock.clock.advance(1);
  const QRegularExpressionMatch shown = format.match(readout->text());
  ASSERT_TRUE(shown.hasMatch()) << readout->text().toStdString();
  // On the virtual clock a slice of 35000 steps every 2 ms: about 17.5 M Op/s.
  EXPECT_NEAR(shown.captured(2).toDouble(), 17.5, 0.2);
  // The clock rate in MHz is above the operation rate.
  EXPECT_GT(shown.captured(1).toDouble(), shown.captured(2).toDouble());
  // The lamps keep their place on the right.
  EXPECT_LE(readout->geometry().right(), w.lamp(0)->x());
  // The last lamp ends at the status bar's last pixel.
  EXPECT_EQ(w.lamp(1)->geometry().right(), w.statusBar()->width() - 1);

  f.command("actionStop")->trigger();
  // Stopping empties the readout at once, and time going on adds nothing.
  EXPECT_TRUE(readout->text().isEmpty());
  f.clock.clock.advance(1000);
  EXPECT_TRUE(readout->text().isEmpty());

  // Slow Run shows nothing, also when it follows Run.
  f.command("actionRun")->trigger();
  f.clock.clock.advance(500);
  EXPECT_FALSE(readout->text().isEmpty());
  // Switching from Run to Slow Run empties the readout even though the run continued.
  f.command("actionSlowRun")->trigger();
  EXPECT_TRUE(readout->text().isEmpty());
  f.clock.clock.advance(1000);
  EXPECT_TRUE(readout->text().isEmpty());
  // Stopped at the end so the window closes without a run.
  f.command("actionStop")->trigger();
}

// --- notices: what the window says without stopping the user ------------------

TEST(MainWindow, StartUpSaysWhichImagesWentMissingAndWhichDiskIsTheWrongSize) {
  TWindowFixture f;
  const std::string goneRom = (f.dir / "gone.rom").string();
  const std::string goneDisk = (f.dir / "gone.img").string();
  const fs::path small = f.dir / "small.img";
  // 1000 bytes, far short of the default geometry.
  std::ofstream(small, std::ios::binary) << std::string(1000, '\xE5');
  f.settings->writeString("Memory", "RomImageFile", goneRom);
  f.settings->writeString("Fdd0", "ImageFile", small.string());
  f.settings->writeString("Fdd1", "ImageFile", goneDisk);
  // Notices also go to standard error, which is captured here.
  testing::internal::CaptureStderr();
  f.open();
  const std::string err = testing::internal::GetCapturedStderr();
  // Notices appear only on the status bar and stderr, not as errors that wait for a click.
  EXPECT_TRUE(f.errors.isEmpty()) << "nothing that waits for a click: " << f.errors.join('\n').toStdString();
  const std::string said = f.window->statusBar()->currentMessage().toStdString();
  for (const std::string& n :
       {"ROM-Image nicht gefunden, Einstellung geleert: " + goneRom,
        "Laufwerk 0: " + small.string() +
            " hat 1000 Bytes, die Geometrie (2 Seiten, 80 Spuren, 9 Sektoren à 512 Bytes) braucht 737280 Bytes",
        "Disketten-Image für Laufwerk 1 nicht gefunden, Einstellung geleert: " + goneDisk}) {
    EXPECT_NE(said.find(n), std::string::npos) << said;
    // On stderr each notice has a program-name prefix and ends with a line feed.
    EXPECT_NE(err.find("tessaline: " + n + "\n"), std::string::npos) << err;
  }
  // The wrong-size image is still attached; only the notice warns.
  EXPECT_EQ(f.machine().fdc().drive(0).imageFile, small.string()) << "attached all the same";
  // The missing ROM's setting was cleared to an empty string, so the "x" default is not returned.
  EXPECT_EQ(f.settings->readString("Memory", "RomImageFile", "x"), "");
}

TEST(MainWindow, FileCommandsSayWhatTheyDidOnTheStatusBar) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  const fs::path binary = f.dir / "program.bin";
  // 0x400 bytes, loaded at physical address 0.
  std::ofstream(binary, std::ios::binary) << std::string(0x400, '\x76');
  const fs::path state = f.dir / "here.tss";
  w.setFileChooser([&](const QString& title, const QString&, const QString&) {
    // A title containing "Zustand" gets the state file, any other the binary.
    return QString::fromStdString((title.contains(QStringLiteral("Zustand")) ? state : binary).string());
  });
  w.setSaveFileChooser([&](const QString&, const QString&, const QString&) {
    return QString::fromStdString((f.dir / "here").string());
  });
  const auto said = [&] { return w.statusBar()->currentMessage().toStdString(); };

  f.command("actionLoadFileToRam")->trigger();
  // 0x400 bytes run from 00000 to 003FF, and the boot ROM is off.
  EXPECT_EQ(said(), "Geladen: program.bin nach 00000-003FF physisch (1024 Bytes), Boot-ROM aus");
  f.machine().cpu().PC = 0x0173;
  f.command("actionSaveState")->trigger();
  // The message carries the saved file's size as read back from disk.
  EXPECT_EQ(said(), "Zustand gespeichert: " + state.string() + " (" + std::to_string(fs::file_size(state)) + " Bytes)");
  f.machine().cpu().PC = 0;
  f.command("actionLoadState")->trigger();
  // PC was 0 before the load; the message shows the loaded 0173.
  EXPECT_EQ(said(), "Zustand geladen: " + state.string() + ", PC = 0173");
  ASSERT_TRUE(f.errors.isEmpty()) << f.errors.join('\n').toStdString();

  // A new image made in the floppy dialog is still named after it closed.
  const QString made = QString::fromStdString((f.dir / "new.img").string());
  f.onDialog = [&](QDialog& d) {
    auto& dialog = dynamic_cast<TFddSettings&>(d);
    // The new image chooser gives a name and false; the button for drive 1 makes the image.
    dialog.setNewImageChooser([&](int) { return TFddSettings::TNewImageChoice{made, false}; });
    dialog.newImageButton(1)->click();
  };
  f.command("actionFloppyDrive")->trigger();
  // The message after the dialog closed names the new image and its default geometry size.
  EXPECT_EQ(said(), "Neues Disketten-Image: " + made.toStdString() +
                        " (737280 Bytes, 2 Seiten, 80 Spuren, 9 Sektoren à 512 Bytes)");
  // The new image is attached to drive 1.
  EXPECT_EQ(f.machine().fdc().drive(1).imageFile, made.toStdString());
}

TEST(MainWindow, KeysOfCommandsThatAreOffWhileRunningSayWhy) {
  TWindowFixture f;
  TMainWindow& w = f.open();
  int dialogs = 0;
  // Counts every dialog opened, which must stay 0 while running.
  f.onDialog = [&](QDialog&) { ++dialogs; };
  const struct {
    QKeySequence key;
    const char* caption;
  } keys[] = {
      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M), "Speicher Einstellungen"},
      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F), "Disketten Laufwerke"},
      {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L), "Lade Binärdatei ins RAM"},
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), "Programm laden…"},
  };
  // Should a disabled command still run, an empty file choice keeps it harmless.
  w.setFileChooser([](const QString&, const QString&, const QString&) { return QString(); });
  f.command("actionRun")->trigger();
  for (const auto& k : keys) {
    SCOPED_TRACE(k.caption);
    w.statusBar()->clearMessage();
    // Keys go to the terminal panel, as when typing.
    QTest::keySequence(w.terminalPanel(), k.key);
    // The message names the command and says to stop first with F5.
    EXPECT_EQ(w.statusBar()->currentMessage(),
              utf8("Nicht während des Laufs: ") + utf8(k.caption) + utf8(" – erst Stop (F5)"));
  }
  EXPECT_EQ(dialogs, 0);
  // Stopped, the key does its work and nothing is said.
  f.command("actionStop")->trigger();
  w.statusBar()->clearMessage();
  QTest::keySequence(w.terminalPanel(), keys[0].key);
  // When stopped, Ctrl+Alt+M opens the memory dialog and no message is shown.
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty()) << w.statusBar()->currentMessage().toStdString();
  // Keys of commands that stay on say nothing while running.
  f.command("actionRun")->trigger();
  // A plain key while running gives no message.
  QTest::keySequence(w.terminalPanel(), QKeySequence(Qt::Key_A));
  EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty()) << w.statusBar()->currentMessage().toStdString();
}
