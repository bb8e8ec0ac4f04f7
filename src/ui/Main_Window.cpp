/*
 * The main window owns the emulated machine and everything around it: the commands, menus, tool
 * bar, terminal view and status bar with its drive lamps. Each command is a QAction with a
 * shortcut that works across the whole application. The machine, run control, speed timer and
 * serial links are made only on the first show (FormShow) and are torn down in shutdownMachine, so
 * handlers check machine_ or runControl_ first. An application-wide event filter catches key
 * presses and hands each one to the console keyboard once. Run control calls back to refresh
 * views, enable commands and show breaks, and dialogs, file choosers and the clock go through
 * replaceable function members.
 */
#include "Main_Window.h"

#include "Machine_Settings.h"
#include "About_Window.h"
#include "Cpu_Io_Register.h"
#include "Cpu_Register.h"
#include "Debug_Settings.h"
#include "Debugger.h"
#include "Drive_Lamp.h"
#include "Fdd_Settings.h"
#include "File_Filter.h"
#include "Host_File.h"
#include "Host_Key_Map.h"
#include "Image_List.h"
#include "Intel_Hex.h"
#include "Load_Program_Dialog.h"
#include "Machine.h"
#include "Machine_Notice.h"
#include "Memory_Editor.h"
#include "Memory_Settings.h"
#include "Qt_Timer.h"
#include "Run_Control.h"
#include "Serial_Links.h"
#include "Serial_Settings.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Terminal_Settings.h"
#include "Terminal_View.h"
#include "Z180_CPU.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <iostream>
#include <type_traits>

namespace {

// Shorthand for the many UTF-8 captions and hints below, most of which hold umlauts.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The slow-run speed menu: caption of each entry by stored index.
constexpr const char* SpeedNames[4] = {"popup1Ops", "popup2Ops", "popup5Ops", "popup10Ops"};
// Indexed like speedItems_ and the run control's stored speed index: 0 is 1 Op/s and 3 is 10 Op/s.
constexpr const char* SpeedCaptions[4] = {"1 Op/s", "2 Op/s", "5 Op/s", "10 Op/s"};

// Side of each tool bar button and spacer, in pixels.
constexpr int ButtonSize = 32;
// The Slow Run button carries the drop-down arrow next to its 32 pixels.
constexpr int DropDownButtonWidth = 45;

}  // namespace

// A caller may pass its own timer factory. Without one, the window makes and owns a Qt one, and
// timers_ points at whichever is in use.
TMainWindow::TMainWindow(TSystemSettings& settings, TTimerFactory* timers, QWidget* parent)
    : QMainWindow(parent), settings_(settings), geometry_(*this, settings, "MainWindow") {
  if (timers == nullptr) {
    ownTimers_ = std::make_unique<TQtTimerFactory>();
    timers = ownTimers_.get();
  }
  timers_ = timers;
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Tessaline"));
  // The replaceable hooks start as a critical message box, a modal exec, and Qt file dialogs;
  // every later use goes through these members.
  report_ = [this](const QString& message) { showError(this, message); };
  runDialog_ = [](QDialog& dialog) { dialog.exec(); };
  chooseFile_ = [this](const QString& title, const QString& directory, const QString& filter) {
    QFileDialog dialog(this, title, directory);
    setFileFilter(dialog, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Cancel or an empty selection returns an empty string, which every caller takes as "do
    // nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
  };
  chooseSaveFile_ = [this](const QString& title, const QString& directory, const QString& filter) {
    // Unlike the open chooser, the filter goes straight to the dialog, without setFileFilter's
    // caption handling.
    QFileDialog dialog(this, title, directory, filter);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setAcceptMode(QFileDialog::AcceptSave);  // asks before overwriting
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().constFirst();
  };
  // The clock is shared by all copies of the lambda and starts on the first call. now_ therefore
  // counts milliseconds from its first use, not from construction.
  now_ = [clock = std::make_shared<QElapsedTimer>()] {
    if (!clock->isValid()) clock->start();
    return uint64_t(clock->elapsed());
  };

  // The commands come first: the menus, the tool bar and the terminal's context menu all look
  // their actions up by name.
  buildCommands();
  buildMenus();
  buildToolBar();

  panelSystemTerminal_ = new TTerminalView(this);
  panelSystemTerminal_->setObjectName(QStringLiteral("panelSystemTerminal"));
  panelSystemTerminal_->setFocusPolicy(Qt::StrongFocus);
  setCentralWidget(panelSystemTerminal_);
  panelSystemTerminal_->setFocus();
  // The terminal's context menu: the editing entries that concern it.
  terminalMenu_ = new QMenu(this);
  terminalMenu_->setObjectName(QStringLiteral("popupmenuTerminal"));
  for (const char* name : {"actionPaste", "actionCopyScreen", "actionSaveScreenshot"})
    terminalMenu_->addAction(command(QString::fromLatin1(name)));
  panelSystemTerminal_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(panelSystemTerminal_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { terminalMenu_->popup(panelSystemTerminal_->mapToGlobal(at)); });

  buildStatusBar();
  // Every event in the application passes through eventFilter. That is how keys typed anywhere in
  // this window reach the console.
  qApp->installEventFilter(this);
}

TMainWindow::~TMainWindow() {
  // The filter goes first, so no key is forwarded while the machine is being torn down.
  // shutdownMachine then does the same teardown as closing.
  qApp->removeEventFilter(this);
  shutdownMachine();
}

// --- commands --------------------------------------------------------------

QAction* TMainWindow::addCommand(const char* name, const char* caption, const char* hint, const QKeySequence& shortcut,
                                 int icon) {
  // An icon index of -1 is not a used entry, so imagelist gives an empty icon.
  auto* action = new QAction(imagelist::icon(icon), text(caption), this);
  action->setObjectName(QString::fromLatin1(name));
  action->setToolTip(text(hint));
  action->setStatusTip(text(hint));
  action->setShortcut(shortcut);
  // The views are windows of their own; the commands' keys work there too
  // (a modal dialog still blocks them).
  action->setShortcutContext(Qt::ApplicationShortcut);
  action->setProperty("imageIndex", icon);
  addAction(action);  // the shortcut works whether or not a menu shows the command
  return action;
}

// Linear search by object name, first over the window's own actions and then over the speed items,
// which belong to the speed menu. Returns nullptr when no name matches.
QAction* TMainWindow::command(const QString& name) const {
  for (QAction* a : actions())
    if (a->objectName() == name) return a;
  for (QAction* a : speedItems_)
    if (a != nullptr && a->objectName() == name) return a;
  return nullptr;
}

void TMainWindow::buildCommands() {
  // Ctrl+Alt+key, the form most of the table's commands use.
  const auto ctrlAlt = [](Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::ALT | key); };
  connect(addCommand("actionLoadFileToRam", "Lade Binärdatei ins RAM",
                     "Lädt eine Binärdatei ins RAM. Deaktiviert das Boot-ROM.", ctrlAlt(Qt::Key_L), 2),
          &QAction::triggered, this, [this] { guarded([this] { actionLoadFileToRamExecute(); }); });
  connect(addCommand("actionClose", "Schliessen", "Beendet Quorvex...", ctrlAlt(Qt::Key_Q), 11), &QAction::triggered,
          this, &QWidget::close);
  connect(addCommand("actionMemoryEditor", "Zeige Memory-Editor", "Zeigt den Memory-Editor an.",
                     QKeySequence(Qt::Key_F10), 9),
          &QAction::triggered, this, [this] { toggleView(memoryEditor_); });
  connect(addCommand("actionCpuCoreRegister", "Zeige CPU-Core Register", "Zeigt die CPU-Core Register an.",
                     QKeySequence(Qt::Key_F11), 1),
          &QAction::triggered, this, [this] { toggleView(cpuRegister_); });
  connect(addCommand("actionCpuIoRegister", "Zeige CPU I/O-Register", "Zeigt die CPU internen I/O-Register an.",
                     QKeySequence(Qt::Key_F12), 7),
          &QAction::triggered, this, [this] { toggleView(cpuIoRegister_); });
  connect(addCommand("actionMemorySettings", "Speicher Einstellungen", "Einstellungen für Boot-Rom und System-RAM an. ",
                     ctrlAlt(Qt::Key_M), 8),
          &QAction::triggered, this, [this] { guarded([this] { actionMemorySettingsExecute(); }); });
  connect(addCommand("actionFloppyDrive", "Disketten Laufwerke",
                     "Einstellungen für die virtuellen Disketten Laufwerke an.", ctrlAlt(Qt::Key_F), 4),
          &QAction::triggered, this, [this] { guarded([this] { actionFloppyDriveExecute(); }); });
  // The serial channels' host links: Ctrl+Alt+S, which the table leaves free.
  connect(addCommand("actionSerialPorts", "Serielle Schnittstellen…",
                     "Verbindet die seriellen Schnittstellen mit einem TCP-Port oder einem Pseudo-Terminal.",
                     ctrlAlt(Qt::Key_S), -1),
          &QAction::triggered, this, [this] { actionSerialPortsExecute(); });
  // The hard disk command has no function.
  addCommand("actionHddDrive", "Festplatten Laufwerk", "Einstellungen für das virtuelle Festplatten Laufwerk an.",
             ctrlAlt(Qt::Key_H), 5);
  connect(
      addCommand("actionTerminalSettings", "Terminal Einstellungen", "Terminal Einstellungen", ctrlAlt(Qt::Key_T), 18),
      &QAction::triggered, this, [this] { guarded([this] { actionTerminalSettingsExecute(); }); });

  // Wraps a TRunControl member function into a slot. The slot does nothing until FormShow has made
  // the run control, and it passes file errors through guarded.
  const auto run = [this](void (TRunControl::*handler)()) {
    return [this, handler] {
      if (runControl_) guarded([this, handler] { (runControl_.get()->*handler)(); });
    };
  };
  connect(addCommand("actionStop", "Stop", "Stoppt die Programm ausführung.", QKeySequence(Qt::Key_F5), 16),
          &QAction::triggered, this, run(&TRunControl::stop));
  connect(addCommand("actionReset", "Reset", "Prozessor Rest.", QKeySequence(Qt::CTRL | Qt::Key_F5), 12),
          &QAction::triggered, this, run(&TRunControl::reset));
  connect(addCommand("actionSingleStep", "Single Step", "Führt einen einzelnen Prozessorbefehl aus.",
                     QKeySequence(Qt::Key_F7), 14),
          &QAction::triggered, this, run(&TRunControl::singleStep));
  connect(addCommand("actionSlowRun", "Slow Run", "Langsamer Programmlauf", QKeySequence(Qt::Key_F8), 15),
          &QAction::triggered, this, [this] {
            // Slow Run can change the checked speed and the run state, so the menu check and the
            // speed readout follow it right after.
            if (!runControl_) return;
            runControl_->slowRun();
            syncSpeedMenu();
            followRunState();
          });
  connect(addCommand("actionRun", "Run", "Programm lauf mit maximaler Geschwindigkeit.", QKeySequence(Qt::Key_F9), 13),
          &QAction::triggered, this, [this, run] {
            // Runs the slot that run made for TRunControl::run, then starts or stops the speed
            // readout to match the new state.
            run (&TRunControl::run)();
            followRunState();
          });
  // Real time: Run paced at the board's clock rate; off, Run is the full
  // speed of the table. Ctrl+F9, beside Run's F9.
  QAction* realTime = addCommand("actionRealTime", "Echtzeit",
                                 "Run läuft mit der Taktfrequenz der Platine statt mit maximaler Geschwindigkeit.",
                                 QKeySequence(Qt::CTRL | Qt::Key_F9), -1);
  // Checkable, so the new state comes with toggled rather than triggered. startSerialLinks sets
  // the stored state with signals blocked.
  realTime->setCheckable(true);
  connect(realTime, &QAction::toggled, this, [this](bool on) { actionRealTimeExecute(on); });
  connect(addCommand("actionAbout", "Über Quorvex", "Über Quorvex...", QKeySequence(Qt::CTRL | Qt::Key_F1), 6),
          &QAction::triggered, this, [this] { actionAboutExecute(); });
  // The debugger window: a function key with Shift, which types nothing into
  // the terminal; its picture is not one of the image list's.
  QAction* debugger = addCommand("actionDebugger", "Zeige Debugger",
                                 "Zeigt den Debugger an: Disassembler, Haltepunkte, Überwachungen, Verlauf.",
                                 QKeySequence(Qt::SHIFT | Qt::Key_F12), -1);
  // The icon is set directly from the resources, replacing the empty one that index -1 gave.
  debugger->setIcon(QIcon(QStringLiteral(":/icons/debugger.svg")));
  connect(debugger, &QAction::triggered, this, [this] { actionDebuggerExecute(); });

  // The editing commands (menu "Bearbeiten"): Ctrl+Shift keys, which no
  // command of the table uses; no pictures of the image list.
  const auto ctrlShift = [](Qt::Key key) { return QKeySequence(Qt::CTRL | Qt::SHIFT | key); };
  connect(addCommand("actionPaste", "Einfügen", "Tippt den Text der Zwischenablage in das Terminal.",
                     ctrlShift(Qt::Key_V), -1),
          &QAction::triggered, this, [this] { actionPasteExecute(); });
  connect(addCommand("actionCopyScreen", "Bildschirm kopieren",
                     "Kopiert den Text des Terminal-Bildschirms in die Zwischenablage.", ctrlShift(Qt::Key_C), -1),
          &QAction::triggered, this, [this] { actionCopyScreenExecute(); });
  connect(addCommand("actionSaveScreenshot", "Bildschirmfoto speichern…", "Speichert das Terminal als PNG-Bild.",
                     QKeySequence(), -1),
          &QAction::triggered, this, [this] { guarded([this] { actionSaveScreenshotExecute(); }); });
  connect(addCommand("actionSaveState", "Zustand speichern…",
                     "Speichert den ganzen Zustand der Maschine in eine Datei.", ctrlShift(Qt::Key_S), -1),
          &QAction::triggered, this, [this] { guarded([this] { actionSaveStateExecute(); }); });
  connect(addCommand("actionLoadState", "Zustand laden…", "Lädt einen gespeicherten Zustand der Maschine.",
                     ctrlShift(Qt::Key_O), -1),
          &QAction::triggered, this, [this] { guarded([this] { actionLoadStateExecute(); }); });
  // Loading a program for debugging, beside the table's binary loader.
  connect(addCommand("actionLoadProgram", "Programm laden…",
                     "Lädt ein Programm (Intel HEX an seine Adressen, Binärdatei an eine Adresse), setzt PC auf den "
                     "Start und schaltet das Boot-ROM ab.",
                     ctrlShift(Qt::Key_P), -1),
          &QAction::triggered, this, [this] { guarded([this] { actionLoadProgramExecute(); }); });

  speedMenu_ = new QMenu(this);
  speedMenu_->setObjectName(QStringLiteral("popupmenuSlowRunSpeed"));
  speedGroup_ = new QActionGroup(this);
  speedGroup_->setExclusive(true);
  // Four items in an exclusive group. Item i calls speedItemClick(i), and i is the run control's
  // stored speed index.
  for (int i = 0; i < 4; ++i) {
    QAction* item = speedMenu_->addAction(QString::fromLatin1(SpeedCaptions[i]));
    item->setObjectName(QString::fromLatin1(SpeedNames[i]));
    item->setCheckable(true);
    speedGroup_->addAction(item);
    connect(item, &QAction::triggered, this, [this, i] { speedItemClick(i); });
    speedItems_[i] = item;
  }
  // This check holds only until FormShow syncs the menu with the stored speed.
  speedItems_[0]->setChecked(true);
}

void TMainWindow::buildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("menuMainWindow"));
  // Every entry is looked up by name, so buildCommands must have run first, or command returns
  // nullptr.
  QMenu* file = bar->addMenu(QStringLiteral("Datei"));
  file->addAction(command(QStringLiteral("actionLoadFileToRam")));
  file->addSeparator();
  file->addAction(command(QStringLiteral("actionClose")));

  buildEditMenu(bar);

  QMenu* view = bar->addMenu(QStringLiteral("Ansicht"));
  for (const char* name : {"actionMemoryEditor", "actionCpuCoreRegister", "actionCpuIoRegister"})
    view->addAction(command(QString::fromLatin1(name)));
  view->addSeparator();
  view->addAction(command(QStringLiteral("actionDebugger")));

  QMenu* system = bar->addMenu(QStringLiteral("System"));
  for (const char* name :
       {"actionMemorySettings", "actionFloppyDrive", "actionSerialPorts", "actionHddDrive", "actionTerminalSettings"})
    system->addAction(command(QString::fromLatin1(name)));

  QMenu* control = bar->addMenu(QStringLiteral("Steuerung"));
  control->addAction(command(QStringLiteral("actionStop")));
  control->addAction(command(QStringLiteral("actionReset")));
  control->addSeparator();
  for (const char* name : {"actionSingleStep", "actionSlowRun", "actionRun"})
    control->addAction(command(QString::fromLatin1(name)));
  control->addSeparator();
  control->addAction(command(QStringLiteral("actionRealTime")));

  // The Help menu names the program; the entry is the about command under
  // another caption (the command keeps its own, and its shortcut, which the
  // entry shows after the tab).
  QMenu* help = bar->addMenu(QStringLiteral("Hilfe"));
  QAction* about = command(QStringLiteral("actionAbout"));
  // The caption is built by hand with a tab and the about command's shortcut in native text. The
  // entry has no shortcut of its own, so Qt would show none.
  QAction* entry = help->addAction(
      about->icon(), text("Über Tessaline") + QLatin1Char('\t') + about->shortcut().toString(QKeySequence::NativeText));
  entry->setObjectName(QStringLiteral("menuItemAbout"));
  entry->setToolTip(about->toolTip());
  entry->setStatusTip(about->statusTip());
  // Triggering the entry triggers the about command, so the two share one handler.
  connect(entry, &QAction::triggered, about, &QAction::trigger);
}

void TMainWindow::buildEditMenu(QMenuBar* bar) {
  QMenu* edit = bar->addMenu(QStringLiteral("Bearbeiten"));
  for (const char* name : {"actionPaste", "actionCopyScreen", "actionSaveScreenshot"})
    edit->addAction(command(QString::fromLatin1(name)));
  edit->addSeparator();
  edit->addAction(command(QStringLiteral("actionSaveState")));
  edit->addAction(command(QStringLiteral("actionLoadState")));
  edit->addSeparator();
  edit->addAction(command(QStringLiteral("actionLoadProgram")));
}

void TMainWindow::buildToolBar() {
  toolbar_ = new QToolBar(this);
  toolbar_->setObjectName(QStringLiteral("toolbarMainWindow"));
  toolbar_->setMovable(false);
  toolbar_->setFloatable(false);
  toolbar_->setIconSize(QSize(imagelist::IconSize, imagelist::IconSize));
  toolbar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  toolbar_->setFixedHeight(ToolBarHeight);
  toolbar_->setContextMenuPolicy(Qt::PreventContextMenu);
  // A line along the top and the bottom edge; 1 + 1 + 32 + 1 + 1 = 36.
  toolbar_->setStyleSheet(
      QStringLiteral("QToolBar { border-top: 1px solid palette(mid); "
                     "border-bottom: 1px solid palette(mid); padding: 1px; spacing: 0px; }"));
  addToolBar(Qt::TopToolBarArea, toolbar_);

  // Spacers are disabled blank buttons of button size that keep the gaps. Each gets a numbered
  // name: toolbarSpacer1, toolbarSpacer2, and so on.
  int spacers = 0;
  const auto spacer = [&] {
    auto* blank = new QToolButton(toolbar_);
    blank->setObjectName(QStringLiteral("toolbarSpacer%1").arg(++spacers));
    blank->setEnabled(false);
    blank->setAutoRaise(true);
    blank->setFixedSize(ButtonSize, ButtonSize);
    toolbar_->addWidget(blank);
  };
  const auto button = [&](const char* name) {
    QAction* action = command(QString::fromLatin1(name));
    toolbar_->addAction(action);
    // The bar makes one button per action; that button is fixed to the square size here.
    if (QWidget* w = toolbar_->widgetForAction(action)) w->setFixedSize(ButtonSize, ButtonSize);
  };

  spacer();
  button("actionMemoryEditor");
  button("actionCpuCoreRegister");
  button("actionCpuIoRegister");
  spacer();
  button("actionMemorySettings");
  button("actionFloppyDrive");
  button("actionHddDrive");
  spacer();
  button("actionStop");
  button("actionReset");
  button("actionSingleStep");

  // Slow Run: a button with a drop-down arrow for the speed menu, which is
  // also its context menu.
  slowRunButton_ = new QToolButton(toolbar_);
  slowRunButton_->setObjectName(QStringLiteral("toolbuttonSlowRun"));
  // The default action gives the button its icon, tooltip and enabled state, and clicking it
  // triggers Slow Run.
  slowRunButton_->setDefaultAction(command(QStringLiteral("actionSlowRun")));
  slowRunButton_->setIconSize(QSize(imagelist::IconSize, imagelist::IconSize));
  slowRunButton_->setAutoRaise(true);
  slowRunButton_->setMenu(speedMenu_);
  // MenuButtonPopup: pressing the main part triggers Slow Run, and the arrow part opens the speed
  // menu.
  slowRunButton_->setPopupMode(QToolButton::MenuButtonPopup);
  slowRunButton_->setFixedSize(DropDownButtonWidth, ButtonSize);
  slowRunButton_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(slowRunButton_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { speedMenu_->popup(slowRunButton_->mapToGlobal(at)); });
  toolbar_->addWidget(slowRunButton_);

  button("actionRun");
  spacer();
  button("actionTerminalSettings");

  // The keyboard belongs to the terminal: Tab must not wander onto a button
  // (where Space would press it).
  for (QAction* a : toolbar_->actions())
    if (QWidget* w = toolbar_->widgetForAction(a)) w->setFocusPolicy(Qt::NoFocus);
}

void TMainWindow::buildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("statusbarMainWindow"));
  bar->setSizeGripEnabled(false);
  // Fixed height, so the lamps placed at y = 0 line up with the bar.
  bar->setFixedHeight(StatusBarHeight);
  // The emulated speed, left in the bar (the lamps keep the right edge).
  speedReadout_ = new QLabel(bar);
  speedReadout_->setObjectName(QStringLiteral("labelSpeed"));
  bar->addWidget(speedReadout_);
  // The lamps sit on the bar itself, flush with its right edge; the bar's
  // own layout keeps the hints (status tips) on its left.
  panelFdd0_ = new TDriveLampPanel(0, bar);
  panelFdd0_->setObjectName(QStringLiteral("panelFdd0"));
  panelFdd1_ = new TDriveLampPanel(1, bar);
  panelFdd1_->setObjectName(QStringLiteral("panelFdd1"));
  // The bar's resize events reach eventFilter, which calls placeLamps again.
  bar->installEventFilter(this);
  // Placed once now, for the bar's current width.
  placeLamps();
}

void TMainWindow::placeLamps() {
  const QWidget* bar = statusBar();
  // Drive 1 is flush with the right edge and drive 0 sits directly to its left, both at the top.
  // raise keeps them above the bar's own widgets.
  panelFdd1_->move(bar->width() - panelFdd1_->width(), 0);
  panelFdd0_->move(panelFdd1_->x() - panelFdd0_->width(), 0);
  panelFdd0_->raise();
  panelFdd1_->raise();
}

// --- start-up and shutdown -------------------------------------------------

void TMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show sets up the machine; any later show event only passes through.
  if (shown_) return;
  shown_ = true;
  FormShow();
}

void TMainWindow::FormShow() {
  // The saved position is restored first, then the size is fixed. The window cannot be resized,
  // and its height is the design height plus the menu bar's.
  geometry_.restore();
  // The menu bar is on top of the designed 970 x 616.
  setFixedSize(FixedWidth, FixedHeight + menuBar()->sizeHint().height());

  // From here on the machine exists, and the handlers that check machine_ start working.
  machine_ = std::make_unique<TMachine>(*timers_);
  panelSystemTerminal_->setTerminal(&machine_->terminal());
  // The errors from configure are only collected here; they are reported further down, once the
  // run control exists.
  const std::vector<TFileError> errors = machine_->configure(settings_, panelFdd0_, panelFdd1_);

  // Made before the run control's timer, which is the last the window asks for.
  speedTimer_ = timers_->createTimer();
  // Every 500 ms while the machine runs, speedTick samples the clock, the cycle counter and the
  // steps.
  speedTimer_->setInterval(500);
  speedTimer_->setHandler([this] { speedTick(); });

  runControl_ = std::make_unique<TRunControl>(*machine_, settings_, *timers_);
  runControl_->onRefreshViews = [this] { refreshViews(); };
  // The run-sensitive commands and the speed readout both follow each change of the run control's
  // state.
  runControl_->onCommandsEnabledChanged = [this](bool enabled) {
    setCommandsEnabled(enabled);
    followRunState();
  };
  runControl_->onError = [this](const TFileError& e) { report(e); };
  runControl_->onBreak = [this](const TStopReason& reason) { showBreak(reason); };
  // The debugger's breakpoints (with their conditions), watches and history.
  const std::vector<std::string> debugProblems = loadDebugSettings(settings_, *machine_);
  // The stored slow-run speed is loaded, and the menu check follows it.
  runControl_->loadSlowRunSpeed();
  syncSpeedMenu();

  // Messages come in this order: file errors, then machine warnings, then problems with the debug
  // settings. Each is a message box by default.
  for (const TFileError& e : errors) report(e);
  for (const std::string& w : machine_->warnings()) report_(QString::fromStdString(w));
  for (const std::string& p : debugProblems) report_(QString::fromStdString(p));
  // What start-up did by itself (an image gone missing, a disk of the wrong
  // size): said without stopping the user, and kept on standard error.
  std::string said;
  for (const std::string& n : machine_->notices()) {
    std::cerr << "tessaline: " << n << '\n';
    // Notices are joined with " · " into one status line, which stays three times as long as a
    // normal notice.
    said += (said.empty() ? "" : " · ") + n;
  }
  if (!said.empty()) notify(said, NoticeTime * 3);
  startSerialLinks();
}

void TMainWindow::notify(const std::string& notice, int milliseconds) {
  statusBar()->showMessage(QString::fromStdString(notice), milliseconds);
}

void TMainWindow::startSerialLinks() {
  links_ = std::make_unique<TSerialLinks>(machine_->inOut());
  runControl_->setLinks(links_.get());
  // now_ gives milliseconds, and times 1 000 000 gives nanoseconds: 500 ms becomes 500 000 000.
  runControl_->setWallClock([this] { return now_() * 1'000'000; });
  std::vector<std::string> warnings;
  for (int channel = 0; channel < 2; ++channel) {
    const std::string text = TMachineSettings::readSerialLink(settings_, channel, warnings);
    // A channel with no stored link is skipped.
    if (text.empty()) continue;
    // A failed connect returns its message, which becomes a warning such as "ASCI1: …".
    if (const std::optional<std::string> error = links_->connect(channel, *TSerialTarget::parse(text)))
      warnings.push_back("ASCI" + std::to_string(channel) + ": " + *error);
  }
  const bool realTime = TMachineSettings::read(settings_, TMachineSettings::RealTime);
  // readClockRate may add to the same warnings, which are all reported below.
  runControl_->setRealTime(realTime, TMachineSettings::readClockRate(settings_, warnings));
  {
    // Blocked so that setting the check does not emit toggled, which would write the setting back
    // and set real time a second time.
    const QSignalBlocker quiet(command(QStringLiteral("actionRealTime")));
    command(QStringLiteral("actionRealTime"))->setChecked(realTime);
  }
  for (const std::string& w : warnings) report_(QString::fromStdString(w));
  announceConsoleLink();
}

void TMainWindow::announceConsoleLink() {
  // Once per link: the dialog closed without a change says nothing again.
  const std::string where = links_ ? links_->where(0) : std::string();
  // where is empty when no links exist or channel 0 has none. An unchanged value, even empty after
  // empty, announces nothing.
  if (where == announcedConsole_) return;
  announcedConsole_ = where;
  if (where.empty()) return;
  // CR LF before and after, written into the terminal character by character as if the board had
  // printed them.
  const std::string line = "\r\nKonsole (Kanal 0) auf " + links_->where(0) + "\r\n";
  for (const char c : line) machine_->terminal().writeChar(uint8_t(c));
  // The view is repainted so the new lines appear.
  panelSystemTerminal_->update();
}

void TMainWindow::actionSerialPortsExecute() {
  // Does nothing before FormShow has made the links.
  if (!links_) return;
  TSerialSettings dialog(*links_, settings_, this);
  runDialog_(dialog);
  // The dialog may change the clock rate. Real time keeps its on or off state and takes the new
  // rate.
  runControl_->setRealTime(runControl_->realTime(), dialog.clockRate());
  announceConsoleLink();
}

void TMainWindow::actionRealTimeExecute(bool on) {
  // The choice is stored at once. The run control, if there is one, keeps its current clock rate.
  TMachineSettings::write(settings_, TMachineSettings::RealTime, on);
  if (runControl_) runControl_->setRealTime(on, runControl_->clockRate());
  // The meter starts over and the old reading is cleared, because the readout's form depends on
  // the mode. While the timer runs, the first sample is taken now.
  speedMeter_.restart();
  speedReadout_->clear();
  if (speedTimer_ && speedTimer_->active())
    speedMeter_.sample(now_(), machine_->cpu().elapsedClocks, runControl_->runSteps());
}

void TMainWindow::closeEvent(QCloseEvent* event) {
  // The machine goes first. Geometry is saved only if the window was ever shown, so a window that
  // never showed does not overwrite the stored place.
  shutdownMachine();
  if (shown_) geometry_.save();
  event->accept();
}

// Runs from both closeEvent and the destructor. After the first run every pointer is empty, so the
// second run does nothing.
void TMainWindow::shutdownMachine() {
  // The run timer stops before anything is destroyed.
  if (runControl_) runControl_->shutdown();
  // The speed timer goes before the views and the machine that its handler reads.
  speedTimer_.reset();
  // The views, in this order; each saves its geometry as it closes.
  const auto closeView = [](auto& view) {
    if (!view) return;
    view->close();
    // close lets the view save its geometry; delete then removes it at once, before the machine it
    // shows is destroyed.
    delete view.data();
  };
  closeView(cpuRegister_);
  closeView(memoryEditor_);
  closeView(cpuIoRegister_);
  closeView(debugger_);
  // The view keeps a pointer to the machine's terminal, so it is cleared before machine_ goes.
  if (panelSystemTerminal_ != nullptr) panelSystemTerminal_->setTerminal(nullptr);
  // The run control goes before the links and the machine, which it refers to.
  runControl_.reset();
  links_.reset();    // the channels back to the board's wiring
  machine_.reset();  // processor, I/O decoder, floppy controller, memory, terminal
}

// --- errors ------------------------------------------------------------------

QString TMainWindow::errorText(const TFileError& error) {
  // Two lines: the file as it is shown, then the message.
  return QString::fromStdString(error.shownAs()) + QLatin1Char('\n') + QString::fromStdString(error.message());
}

void TMainWindow::showError(QWidget* parent, const QString& message) {
  QMessageBox::critical(parent, QStringLiteral("Tessaline"), message);
}

void TMainWindow::report(const TFileError& error) { report_(errorText(error)); }

void TMainWindow::guarded(const std::function<void()>& handler) {
  try {
    // Only TFileError is caught; any other exception passes on to the caller.
    handler();
  } catch (const TFileError& e) {
    report(e);
  }
}

bool TMainWindow::saveSettings(TSystemSettings& settings, const TReporter& report) {
  try {
    // On failure the store becomes read-only so later saves don't fail again. The error goes to
    // standard error and, when a reporter is given, to the user.
    settings.save();
    return true;
  } catch (const TFileError& e) {
    std::cerr << "tessaline: the settings could not be saved: " << e.what() << '\n';
    settings.setReadOnly(true);  // reported once; the destructor leaves it
    if (report) report(text("Die Einstellungen konnten nicht gespeichert werden.\n") + errorText(e));
    return false;
  }
}

// --- keys --------------------------------------------------------------------

bool TMainWindow::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ShortcutOverride:
    // Both the shortcut check's event and the key press for the same key come here, and forwardKey
    // hands the key over once.
    case QEvent::KeyPress: forwardKey(watched, static_cast<QKeyEvent*>(event)); break;
    case QEvent::Resize:
      // Resizes of any other widget only pass through.
      if (watched == statusBar()) placeLamps();
      break;
    default: break;
  }
  return false;  // never consumed: widgets and shortcuts still see the key
}

void TMainWindow::forwardKey(QObject* watched, QKeyEvent* event) {
  // A key event travels from the focus widget up to the window and may be
  // preceded by the shortcut check's event for the same press: it is handed
  // over where it starts, and once.
  if (!machine_ || !watched->isWidgetType()) return;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget->window() != this) return;
  // The event is taken only at the widget where it starts: the focus widget, or the window when no
  // widget has focus. Its copies travelling up to parents are ignored.
  QWidget* first = focusWidget() != nullptr ? focusWidget() : this;
  if (widget != first) return;

  const TSeenKey seen{event->key(), event->modifiers(), event->text(), event->isAutoRepeat()};
  if (event->type() == QEvent::ShortcutOverride) {
    // Remembered, so the key press that follows for the same key can be skipped.
    seenOverride_ = seen;
  } else if (seenOverride_ && seenOverride_->key == seen.key && seenOverride_->modifiers == seen.modifiers &&
             seenOverride_->text == seen.text && seenOverride_->autoRepeat == seen.autoRepeat) {
    // Example: pressing A gives an override event, which is forwarded and remembered, then a key
    // press with the same key, modifiers, text and repeat flag, which is dropped. A press with no
    // override before it is forwarded directly.
    seenOverride_.reset();
    return;  // handed over with its shortcut check already
  }
  // Checked for every key handed over, whether or not the console has a code for it.
  noticeUnavailable(*event);
  const std::optional<TConsoleKey> k = THostKeyMap::translate(event->key(), event->modifiers(), event->text());
  if (!k) return;
  // Only the key going down is sent from here.
  machine_->terminal().keyDown(k->key, k->shift);
  // The optional observer gets the same key and shift state after the terminal.
  if (observeKey_) observeKey_(k->key, k->shift);
}

// --- run control -------------------------------------------------------------

void TMainWindow::refreshViews() {
  // Each open view re-reads the machine; closed views (empty pointers) are skipped.
  if (memoryEditor_) memoryEditor_->refreshMemory();
  if (cpuRegister_) cpuRegister_->refreshRegisters();
  if (cpuIoRegister_) cpuIoRegister_->refreshIoRegisters();
  if (debugger_) debugger_->refreshDebugger();
}

namespace {

// The commands that are off while the processor runs.
constexpr const char* RunSensitive[] = {"actionMemorySettings", "actionFloppyDrive", "actionHddDrive",
                                        "actionLoadFileToRam", "actionLoadProgram"};

}  // namespace

void TMainWindow::noticeUnavailable(const QKeyEvent& event) {
  // A disabled command's key reaches no shortcut: it arrives here as a plain
  // key press, and the status bar says why nothing happened.
  const QKeySequence pressed(event.keyCombination());
  for (const char* name : RunSensitive) {
    const QAction* action = command(QString::fromLatin1(name));
    // Enabled commands and commands without a key are skipped. Only the first disabled command
    // whose key matches is named.
    if (action->isEnabled() || action->shortcut().isEmpty() || action->shortcut() != pressed) continue;
    // Mnemonic ampersands are taken out of the caption for the notice.
    notify(notice::notWhileRunning(action->text().remove(QLatin1Char('&')).toStdString()));
    return;
  }
}

void TMainWindow::setCommandsEnabled(bool enabled) {
  // The debugger is told it is running exactly when these commands go off.
  for (const char* name : RunSensitive) command(QString::fromLatin1(name))->setEnabled(enabled);
  if (debugger_) debugger_->setRunning(!enabled);
}

void TMainWindow::syncSpeedMenu() {
  if (!runControl_) return;
  // checkedSpeedItem gives the stored index 0 to 3, which is used directly into speedItems_.
  speedItems_[runControl_->checkedSpeedItem()]->setChecked(true);
}

void TMainWindow::speedItemClick(int index) {
  if (!runControl_) return;
  runControl_->chooseSlowRunSpeed(index);
  syncSpeedMenu();
}

// --- views and dialogs -------------------------------------------------------

TMemoryEditor* TMainWindow::memoryEditor() const { return memoryEditor_.data(); }
TCpuRegister* TMainWindow::cpuRegister() const { return cpuRegister_.data(); }
TCpuIoRegister* TMainWindow::cpuIoRegister() const { return cpuIoRegister_.data(); }
TDebugger* TMainWindow::debugger() const { return debugger_.data(); }

template <class TView>
void TMainWindow::toggleView(QPointer<TView>& view) {
  if (!machine_) return;
  // Views that take machine, settings and parent are made on demand. The debugger also needs the
  // run control, so actionDebuggerExecute makes it, and this only shows or hides it.
  if constexpr (std::is_constructible_v<TView, TMachine&, TSystemSettings&, QWidget*>) {
    if (!view) view = new TView(*machine_, settings_, this);
  }
  if (!view) return;  // a view made by its own command (the debugger)
  // A visible view that is not minimized is closed. A hidden or minimized one is shown again,
  // un-minimized, in front and active.
  if (view->isVisible() && !view->isMinimized()) {
    view->close();  // saves its geometry and deletes itself; the pointer empties
    return;
  }
  view->setWindowState(view->windowState() & ~Qt::WindowMinimized);
  view->show();
  view->raise();
  view->activateWindow();
}

void TMainWindow::actionLoadFileToRamExecute() {
  if (!machine_) return;
  const QString path = chooseFile_(text("Lade Binär-Datei ins RAM"), QDir::homePath(),
                                   text("Binär Dateien (*.bin) (*.bin *.BIN);;Alle Dateien (*.*) (*)"));
  if (path.isEmpty()) return;
  machine_->loadFileToRam(path.toStdString());  // the boot ROM stays off at Reset
  if (memoryEditor_) memoryEditor_->refreshMemory();
  // The notice gets the file's size as read from disk, and the RAM size.
  notify(notice::loadedBinary(path.toStdString(), uint64_t(QFileInfo(path).size()), machine_->memory().getRamSize()));
}

void TMainWindow::actionLoadProgramExecute() {
  if (!machine_) return;
  TLoadProgramDialog dialog(chooseFile_, this);
  runDialog_(dialog);
  // Cancelled, or no file given: nothing happens, even when the address is bad.
  if (dialog.result() != QDialog::Accepted || dialog.path().isEmpty()) return;
  const std::optional<TProgramOptions> options = dialog.options();
  if (!options) {
    // The address is reported as typed, for example "10000".
    report_(text("\"%1\" ist keine Adresse (0000 bis FFFF)").arg(dialog.addressEdit()->text()));
    return;
  }
  try {
    // Only THexError is caught here. Other exceptions leave to the caller, and the command wraps
    // this handler in guarded.
    const TProgramLoad done = loadProgram(*machine_, dialog.path().toStdString(), *options);
    notify("Geladen: " + done.describe());
  } catch (const THexError& e) {
    report_(QString::fromStdString(e.what()));
    return;
  }
  // Views re-read the machine only after a successful load.
  refreshViews();
}

void TMainWindow::actionMemorySettingsExecute() {
  if (!machine_) return;
  {
    // Scoped so the dialog is destroyed as soon as it has closed.
    TMemorySettings dialog(*machine_, settings_, memoryEditor_, this);
    runDialog_(dialog);  // closing applies, the boot-ROM rule included
  }
}

void TMainWindow::actionFloppyDriveExecute() {
  if (!machine_) return;
  TFddSettings dialog(*machine_, settings_, this);
  // The dialog applies its own changes when it closes; only its notices are used here.
  runDialog_(dialog);
  // What the dialog made or found (a new image, a disk of the wrong size)
  // stays in view after it has closed.
  if (!dialog.notices().isEmpty()) notify(dialog.notices().join(QStringLiteral(" · ")).toStdString());
}

void TMainWindow::actionTerminalSettingsExecute() {
  if (!machine_) return;
  int changed = 0;
  {
    TTerminalSettings dialog(settings_, this);
    runDialog_(dialog);
    // Read while the dialog still exists, then passed on as unsigned.
    changed = dialog.changedSettings();
  }
  TMachineSettings::applyTerminalOptions(settings_, machine_->terminal(), unsigned(changed));
}

void TMainWindow::actionAboutExecute() {
  TAboutWindow dialog(settings_, this);
  runDialog_(dialog);
}

void TMainWindow::actionDebuggerExecute() {
  if (!machine_) return;
  // Made on first use, with the run control that toggleView's generic construction cannot supply.
  if (!debugger_) debugger_ = new TDebugger(*machine_, *runControl_, settings_, this);
  toggleView(debugger_);
}

void TMainWindow::showBreak(const TStopReason& reason) {
  if (!machine_) return;
  // A break opens the debugger through its toggle only when it is closed, hidden or minimized. The
  // toggle would close a debugger that is already visible.
  if (!debugger_ || !debugger_->isVisible() || debugger_->isMinimized()) actionDebuggerExecute();
  if (debugger_) debugger_->showStop(reason);
}

// --- editing -----------------------------------------------------------------

void TMainWindow::actionPasteExecute() {
  if (!machine_) return;
  // Handed over at once; the terminal feeds it to the program as it reads.
  const QString clip = QGuiApplication::clipboard()->text();
  // An empty clipboard sends nothing; otherwise the text goes as the UTF-8 bytes of toStdString.
  if (!clip.isEmpty()) machine_->terminal().pasteText(clip.toStdString());
}

void TMainWindow::actionCopyScreenExecute() {
  if (!machine_) return;
  // The screen text is read as Latin-1.
  QGuiApplication::clipboard()->setText(QString::fromLatin1(machine_->terminal().screenText()));
}

void TMainWindow::actionSaveScreenshotExecute() {
  if (!machine_) return;
  QString path = chooseSaveFile_(text("Bildschirmfoto speichern"), QDir::homePath(), text("PNG-Bilder (*.png)"));
  if (path.isEmpty()) return;
  // A name without a suffix gets ".png": "shot" becomes "shot.png". "shot.jpg" keeps its name but
  // still holds PNG.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  // The picture has the terminal surface's full size, whatever size the view has now.
  QImage picture(TTerminalView::SurfaceWidth, TTerminalView::SurfaceHeight, QImage::Format_RGB32);
  panelSystemTerminal_->renderScreen(machine_->terminal(), picture);
  // Encoded in memory, then written like a machine state: through a
  // temporary file, to a link's target, never over a read-only file.
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // An encoding failure is thrown as a TFileError, which guarded reports.
  if (!picture.save(&buffer, "PNG")) throw TFileError(path.toStdString(), "Das Bild konnte nicht erzeugt werden.");
  THostFile::writeReplacing(path.toStdString(),
                            {reinterpret_cast<const uint8_t*>(png.constData()), size_t(png.size())});
}

void TMainWindow::actionSaveStateExecute() {
  if (!machine_) return;
  QString path = chooseSaveFile_(text("Zustand speichern"), QDir::homePath(), text("Tessaline-Zustand (*.tss)"));
  if (path.isEmpty()) return;
  // Like the screenshot: "zustand" becomes "zustand.tss".
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".tss");
  // Between two slices, so at a step boundary; the run goes on.
  machine_->saveState(path.toStdString());
  // The size is read back from the file just written.
  notify(notice::savedState(path.toStdString(), uint64_t(QFileInfo(path).size())));
}

void TMainWindow::actionLoadStateExecute() {
  if (!machine_) return;
  const QString path =
      chooseFile_(text("Zustand laden"), QDir::homePath(), text("Tessaline-Zustand (*.tss);;Alle Dateien (*)"));
  if (path.isEmpty()) return;
  // The run stops before the loaded state replaces the machine's.
  runControl_->stop();
  // A file that cannot be used throws before the machine changes.
  const std::vector<TFileError> problems = machine_->loadState(path.toStdString());
  // The state may bring other memory sizes: the views follow.
  if (memoryEditor_) memoryEditor_->refreshMemoryLayout();
  refreshViews();
  panelSystemTerminal_->update();
  notify(notice::loadedState(path.toStdString(), machine_->cpu().PC));
  // Problems the loaded state brought are reported after the views are up to date.
  for (const TFileError& e : problems) report(e);
}

// --- speed readout -----------------------------------------------------------

void TMainWindow::followRunState() {
  // Before FormShow there is no timer.
  if (!speedTimer_) return;
  const bool running = runControl_ && runControl_->state() == TRunControl::TState::Running;
  // Nothing is done while the timer already matches the run state. A change resets the meter and
  // clears the readout.
  if (running == speedTimer_->active()) return;
  speedMeter_.restart();
  speedReadout_->clear();
  if (!running) {
    speedTimer_->stop();
    return;
  }
  // A first sample at the start, so the tick 500 ms later has two samples for a rate.
  speedMeter_.sample(now_(), machine_->cpu().elapsedClocks, runControl_->runSteps());
  speedTimer_->start();
}

void TMainWindow::speedTick() {
  // A tick that comes after the run stopped shuts the timer down through followRunState.
  if (!runControl_ || runControl_->state() != TRunControl::TState::Running) {
    followRunState();
    return;
  }
  speedMeter_.sample(now_(), machine_->cpu().elapsedClocks, runControl_->runSteps());
  // Nothing is shown until the meter gives a rate. The rate is shown as plain speed, or against
  // the clock rate in real time.
  if (const std::optional<TSpeedMeter::TRate> rate = speedMeter_.rate())
    speedReadout_->setText(QString::fromStdString(runControl_->realTime()
                                                      ? TSpeedMeter::formatRealTime(*rate, runControl_->clockRate())
                                                      : TSpeedMeter::format(*rate)));
}
