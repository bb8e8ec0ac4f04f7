// The program's main window: menu, tool bar, the terminal panel, the status
// bar with the two drive lamps. It owns the machine and its run control.
//
// First show: restore the window's geometry and fix its size, build and
// configure the machine, connect the terminal and the lamps, load the
// slow-run speed. Close: stop the run timer first, close the open views,
// disconnect the terminal panel, destroy the run control and the machine,
// save the geometry.
//
// Every command is one QAction (object name = the command's name, e.g.
// "actionRun") serving menu, tool bar and shortcut. Key presses anywhere in
// the window are seen by an application-wide event filter before any widget
// or shortcut and handed to the terminal's keyDown, never consumed.
#pragma once

#include "File_Error.h"
#include "Remembered_Geometry.h"
#include "Speed_Meter.h"
#include "System_Terminal_Keys.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QDialog;
class QKeyEvent;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;
class TCpuIoRegister;
class TCpuRegister;
class TDebugger;
class TDriveLampPanel;
class TMachine;
class TMemoryEditor;
class TQtTimerFactory;
class TRunControl;
class TSystemSettings;
struct TStopReason;
class TTerminalView;
class TTimer;
class TTimerFactory;

class TMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The size below the menu bar: tool bar 36 + terminal panel 556 + status bar 24.
  static constexpr int FixedWidth = 970;
  static constexpr int FixedHeight = 616;
  static constexpr int ToolBarHeight = 36;
  static constexpr int StatusBarHeight = 24;

  // How an error or a dialog reaches the user; replaceable so tests do not block.
  using TReporter = std::function<void(const QString& text)>;
  using TDialogRunner = std::function<void(QDialog& dialog)>;
  // Returns the chosen file or an empty text when cancelled.
  using TFileChooser = std::function<QString(const QString& title, const QString& directory, const QString& filter)>;

  // timers: the machine's time source; a QTimer-backed one when none is given.
  explicit TMainWindow(TSystemSettings& settings, TTimerFactory* timers = nullptr, QWidget* parent = nullptr);
  ~TMainWindow() override;

  // The command by its name ("actionRun", "popup5Ops" ...), nullptr if unknown.
  QAction* command(const QString& name) const;
  QToolBar* toolBar() const { return toolbar_; }
  QToolButton* slowRunButton() const { return slowRunButton_; }
  QMenu* speedMenu() const { return speedMenu_; }
  TTerminalView* terminalPanel() const { return panelSystemTerminal_; }
  TDriveLampPanel* lamp(int drive) const { return drive == 0 ? panelFdd0_ : panelFdd1_; }
  // The terminal panel's context menu (paste, copy, screenshot).
  QMenu* terminalMenu() const { return terminalMenu_; }
  // The emulated speed on the status bar's left; empty unless Run is active.
  QLabel* speedReadout() const { return speedReadout_; }

  // The machine and run control exist between the first show and the close.
  TMachine* machine() const { return machine_.get(); }
  TRunControl* runControl() const { return runControl_.get(); }
  // The open views (nullptr while closed).
  TMemoryEditor* memoryEditor() const;
  TCpuRegister* cpuRegister() const;
  TCpuIoRegister* cpuIoRegister() const;
  TDebugger* debugger() const;

  void setErrorReporter(TReporter report) { report_ = std::move(report); }
  void setDialogRunner(TDialogRunner run) { runDialog_ = std::move(run); }
  void setFileChooser(TFileChooser choose) { chooseFile_ = std::move(choose); }
  // The same for a file to be written (screenshot, machine state).
  void setSaveFileChooser(TFileChooser choose) { chooseSaveFile_ = std::move(choose); }
  // The real-time clock the speed readout measures against, in ms.
  void setMonotonicClock(std::function<uint64_t()> now) { now_ = std::move(now); }
  // Sees every key handed to the terminal (after keyDown has had it).
  void setKeyObserver(std::function<void(uint16_t key, TShiftState shift)> observe) {
    observeKey_ = std::move(observe);
  }

  // Writes the settings file at program end when something changed. A
  // failure is reported (path and system message) and the store is made
  // read-only, so its destructor does not try again. False on failure.
  static bool saveSettings(TSystemSettings& settings, const TReporter& report);
  // The reporter used when none is given: a message box titled "Tessaline".
  static void showError(QWidget* parent, const QString& text);
  // "<path>\n<system message>"
  static QString errorText(const TFileError& error);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAction* addCommand(const char* name, const char* caption, const char* hint, const QKeySequence& shortcut, int icon);
  void buildCommands();
  void buildMenus();
  void buildToolBar();
  void buildStatusBar();
  void placeLamps();

  void FormShow();
  void shutdownMachine();
  // A line on the status bar for a while (Machine_Notice.h has the texts).
  static constexpr int NoticeTime = 10000;
  void notify(const std::string& notice, int milliseconds = NoticeTime);
  // The key of a command that is off while the processor runs: says so.
  void noticeUnavailable(const QKeyEvent& event);
  void report(const TFileError& error);
  // Runs a handler, showing a file error it raises.
  void guarded(const std::function<void()>& handler);

  // Key preview: hands the key press to the terminal once, whichever widget
  // or shortcut receives it.
  void forwardKey(QObject* watched, QKeyEvent* event);

  void actionLoadProgramExecute();
  void refreshViews();
  void setCommandsEnabled(bool enabled);
  void syncSpeedMenu();
  template <class TView>
  void toggleView(QPointer<TView>& view);

  void actionLoadFileToRamExecute();
  void actionMemorySettingsExecute();
  void actionFloppyDriveExecute();
  void actionTerminalSettingsExecute();
  void actionAboutExecute();
  // The debugger window: toggled by its command, opened at a debugging stop.
  void actionDebuggerExecute();
  void showBreak(const TStopReason& reason);
  void speedItemClick(int index);

  // The "Bearbeiten" menu: paste, copy the screen, screenshot, machine state.
  void buildEditMenu(QMenuBar* bar);
  void actionPasteExecute();
  void actionCopyScreenExecute();
  void actionSaveScreenshotExecute();
  void actionSaveStateExecute();
  void actionLoadStateExecute();
  // The speed readout: measuring while Run is active, blank otherwise.
  void followRunState();
  void speedTick();

  TSystemSettings& settings_;
  TRememberedGeometry geometry_;
  std::unique_ptr<TQtTimerFactory> ownTimers_;
  TTimerFactory* timers_;
  std::unique_ptr<TMachine> machine_;
  std::unique_ptr<TRunControl> runControl_;
  bool shown_ = false;

  QToolBar* toolbar_ = nullptr;
  QToolButton* slowRunButton_ = nullptr;
  QMenu* speedMenu_ = nullptr;
  QActionGroup* speedGroup_ = nullptr;
  QAction* speedItems_[4] = {};
  TTerminalView* panelSystemTerminal_ = nullptr;
  TDriveLampPanel* panelFdd0_ = nullptr;
  TDriveLampPanel* panelFdd1_ = nullptr;

  QPointer<TMemoryEditor> memoryEditor_;
  QPointer<TCpuRegister> cpuRegister_;
  QPointer<TCpuIoRegister> cpuIoRegister_;
  QPointer<TDebugger> debugger_;

  TReporter report_;
  TDialogRunner runDialog_;
  TFileChooser chooseFile_;
  TFileChooser chooseSaveFile_;
  std::function<uint64_t()> now_;
  QMenu* terminalMenu_ = nullptr;
  QLabel* speedReadout_ = nullptr;
  std::unique_ptr<TTimer> speedTimer_;
  TSpeedMeter speedMeter_;
  std::function<void(uint16_t, TShiftState)> observeKey_;

  // The key press last handed to the terminal by its shortcut check, so the
  // key press event that may follow it is not handed over a second time.
  struct TSeenKey {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    bool autoRepeat;
  };
  std::optional<TSeenKey> seenOverride_;
};
