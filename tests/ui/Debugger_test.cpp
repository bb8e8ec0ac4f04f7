// The debugger window inside the main window: its command, following PC,
// the gutter, step over, step out, run to cursor, the breakpoint and watch
// list, the stop reason, the history after a trap, and that refreshing it
// leaves the machine alone.
#include "Debugger.h"

#include "Machine.h"
#include "Memory_Pane.h"
#include "Register_Pane.h"
#include "Main_Window.h"
#include "Run_Control.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QSpinBox>
#include <QTreeView>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A program in RAM at 0000 (no boot ROM):
//   0000 LD SP,8000H      0010 LD A,01H       0020 LD A,05H
//   0003 CALL 0010H       0012 LD (9000H),A   0022 INC A
//   0006 LD A,02H         0015 RET            0023 TRAP (CB 30)
//   0008 LD (9000H),A
//   000B JR 000BH
const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> kProgram = {
    {0x0000, {0x31, 0x00, 0x80, 0xCD, 0x10, 0x00, 0x3E, 0x02, 0x32, 0x00, 0x90, 0x18, 0xFE}},
    {0x0010, {0x3E, 0x01, 0x32, 0x00, 0x90, 0xC9}},
    {0x0020, {0x3E, 0x05, 0x3C, 0xCB, 0x30}},
};

void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

struct TDebuggerFixture {
  // ctest runs the tests of this file in parallel processes: one directory each.
  TDebuggerFixture() {
    settings = std::make_unique<TSystemSettings>(dir / "Quorvex.xml");
    settings->setReadOnly(true);
  }
  ~TDebuggerFixture() {
    window.reset();
    deleteClosedWindows();
  }

  // The main window with the program loaded.
  void openWindow() {
    window = std::make_unique<TMainWindow>(*settings, &clock);
    window->setErrorReporter([this](const QString& text) { errors << text; });
    window->show();
    for (const auto& [at, bytes] : kProgram)
      for (size_t i = 0; i < bytes.size(); ++i) machine().memory().writeByte(at + uint32_t(i), bytes[i]);
  }
  // The same, and the debugger open.
  TDebugger& open() {
    openWindow();
    command("actionDebugger")->trigger();
    return *debugger();
  }

  TDebugger* debugger() {
    TDebugger* d = window->debugger();
    if (d != nullptr) d->setErrorReporter([this](const QString& text) { errors << text; });
    return d;
  }
  QAction* command(const char* name) const { return window->command(QString::fromLatin1(name)); }
  TMachine& machine() const { return *window->machine(); }
  TZ180Cpu& cpu() const { return machine().cpu(); }
  // Lets Run go on for a few slices.
  void runFor(uint64_t ms = 20) { clock.advance(ms); }
  QString pcText() const {
    const TDebugger& d = *window->debugger();
    return d.pcRow() < 0 ? QString() : d.disassembly()->item(d.pcRow(), TDebugger::InstructionColumn)->text();
  }
  int rowOf(uint16_t pc) const { return TDebuggerModel::rowOf(window->debugger()->rows(), pc); }
  QStringList watchRows() const {
    QStringList rows;
    QTreeWidget* list = window->debugger()->watchList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(0) + QLatin1Char(' ') + list->topLevelItem(i)->text(1);
    return rows;
  }

  TTempDir dir{"tess-debugger"};
  std::unique_ptr<TSystemSettings> settings;
  TVirtualClock clock;
  std::unique_ptr<TMainWindow> window;
  QStringList errors;
};

TEST(Debugger, ItsCommandTogglesTheWindowFromTheViewMenu) {
  TDebuggerFixture f;
  f.openWindow();
  QAction* a = f.command("actionDebugger");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->shortcut().toString(QKeySequence::PortableText), QStringLiteral("Shift+F12"));
  // No other command has its key.
  for (QAction* other : f.window->actions()) {
    if (other == a) continue;
    EXPECT_NE(other->shortcut(), a->shortcut()) << other->objectName().toStdString();
  }
  QMenu* view = nullptr;
  for (QAction* m : f.window->menuBar()->actions())
    if (m->text() == QStringLiteral("Ansicht")) view = m->menu();
  ASSERT_NE(view, nullptr);
  ASSERT_GE(view->actions().size(), 5);
  EXPECT_TRUE(view->actions()[3]->isSeparator());
  EXPECT_EQ(view->actions()[4], a);

  a->trigger();
  ASSERT_NE(f.debugger(), nullptr);
  EXPECT_TRUE(f.debugger()->isVisible());
  EXPECT_EQ(f.debugger()->windowTitle(), QStringLiteral("Debugger"));
  f.debugger()->resize(1000, 680);
  a->trigger();
  deleteClosedWindows();
  EXPECT_EQ(f.debugger(), nullptr);
  // It comes back in the size it was closed with.
  a->trigger();
  ASSERT_NE(f.debugger(), nullptr);
  EXPECT_EQ(f.debugger()->size(), QSize(1000, 680));
}

TEST(Debugger, ListingFollowsPcAfterEachStep) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  EXPECT_EQ(f.pcText(), QStringLiteral("LD SP,8000H"));
  const std::vector<std::pair<uint16_t, const char*>> steps = {
      {0x0003, "CALL 0010H"}, {0x0010, "LD A,01H"}, {0x0012, "LD (9000H),A"}, {0x0015, "RET"}, {0x0006, "LD A,02H"}};
  for (const auto& [pc, text] : steps) {
    f.command("actionSingleStep")->trigger();
    SCOPED_TRACE(pc);
    ASSERT_EQ(f.cpu().PC, pc);
    ASSERT_GE(d.pcRow(), 0);
    EXPECT_EQ(d.rows()[size_t(d.pcRow())].pc, pc);
    EXPECT_EQ(f.pcText(), QString::fromLatin1(text));
    EXPECT_EQ(d.disassembly()->currentRow(), d.pcRow());  // the cursor goes with it
  }
  // The row shows logical and physical address and the bytes.
  const int row = d.pcRow();
  EXPECT_EQ(d.disassembly()->item(row, TDebugger::AddressColumn)->text(), QStringLiteral("0006"));
  EXPECT_EQ(d.disassembly()->item(row, TDebugger::PhysicalColumn)->text(), QStringLiteral("00006"));
  EXPECT_EQ(d.disassembly()->item(row, TDebugger::BytesColumn)->text(), QStringLiteral("3E 02"));

  // Each slow-run step refreshes it, and so does Reset.
  f.command("actionSlowRun")->trigger();
  f.runFor(f.window->runControl()->timerInterval());
  EXPECT_EQ(f.pcText(), QStringLiteral("LD (9000H),A"));
  EXPECT_EQ(d.reasonText(), QString::fromUtf8("Läuft …"));
  f.command("actionStop")->trigger();
  f.command("actionReset")->trigger();
  EXPECT_EQ(f.pcText(), QStringLiteral("LD SP,8000H"));
  EXPECT_EQ(d.reasonText(), QStringLiteral("Angehalten bei 0000 (00000)"));
}

TEST(Debugger, GutterClickTogglesABreakpointInTheProcessor) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  const int row = f.rowOf(0x0010);
  ASSERT_GE(row, 0);
  QTableWidget* grid = d.disassembly();
  grid->scrollToItem(grid->item(row, 0));
  const QPoint gutter = grid->visualItemRect(grid->item(row, TDebugger::GutterColumn)).center();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, gutter);
  EXPECT_TRUE(f.cpu().debug.hasBreakpoint(0x0010));
  EXPECT_EQ(f.watchRows(), QStringList({"Haltepunkt 0010"}));
  EXPECT_EQ(f.settings->readString("Debugger", "Breakpoints", ""), "0010");
  // A click elsewhere in the row only moves the cursor.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualItemRect(grid->item(row, TDebugger::InstructionColumn)).center());
  EXPECT_TRUE(f.cpu().debug.hasBreakpoint(0x0010));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, gutter);
  EXPECT_FALSE(f.cpu().debug.hasBreakpoint(0x0010));
  EXPECT_TRUE(f.watchRows().isEmpty());
  EXPECT_EQ(f.settings->readString("Debugger", "Breakpoints", "x"), "");
}

TEST(Debugger, ItsKeysWorkWhileItHasTheFocusAndTypeNothing) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  QWidget* grid = d.disassembly();
  QTest::keyClick(grid, Qt::Key_F7);  // the main window's Single Step
  ASSERT_EQ(f.cpu().PC, 0x0003);
  QTest::keyClick(grid, Qt::Key_F7, Qt::ShiftModifier);  // Step Over
  f.runFor();
  EXPECT_EQ(f.cpu().PC, 0x0006);
  d.disassembly()->setCurrentCell(f.rowOf(0x000B), TDebugger::InstructionColumn);
  QTest::keyClick(grid, Qt::Key_F2);  // breakpoint at the cursor
  EXPECT_TRUE(f.cpu().debug.hasBreakpoint(0x000B));
  d.disassembly()->setCurrentCell(f.rowOf(0x0008), TDebugger::InstructionColumn);
  QTest::keyClick(grid, Qt::Key_F4);  // Run to Cursor
  f.runFor();
  EXPECT_EQ(f.cpu().PC, 0x0008);
  EXPECT_FALSE(f.machine().terminal().keyAvailable());
}

TEST(Debugger, StepOverRunsTheCalledRoutineUnlessItHoldsABreakpoint) {
  struct TCase {
    const char* name;
    int breakpoint;  // in the routine, or -1
    uint16_t stopsAt;
    const char* reason;
  };
  const TCase cases[] = {
      {"plain", -1, 0x0006, "Ziel erreicht bei 0006 (00006)"},
      {"breakpoint inside", 0x0012, 0x0012, "Haltepunkt bei 0012 (00012)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TDebuggerFixture f;
    TDebugger& d = f.open();
    if (c.breakpoint >= 0) {
      ASSERT_TRUE(d.addWatch(TDebugger::BreakpointKind, QString::number(c.breakpoint, 16)));
    }
    f.command("actionSingleStep")->trigger();
    ASSERT_EQ(f.cpu().PC, 0x0003);
    d.stepOver();
    f.runFor();
    EXPECT_EQ(f.cpu().PC, c.stopsAt);
    EXPECT_EQ(f.window->runControl()->state(), TRunControl::TState::Stopped);
    EXPECT_EQ(d.reasonText(), QString::fromLatin1(c.reason));
    EXPECT_EQ(d.rows()[size_t(d.pcRow())].pc, c.stopsAt);
  }
}

TEST(Debugger, StepOutAndRunToCursor) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  for (int i = 0; i < 2; ++i) f.command("actionSingleStep")->trigger();
  ASSERT_EQ(f.cpu().PC, 0x0010);
  d.stepOut();
  f.runFor();
  EXPECT_EQ(f.cpu().PC, 0x0006);
  EXPECT_EQ(f.cpu().SP, 0x8000);
  EXPECT_EQ(f.machine().memory().readByte(0x9000), 1);

  // The cursor on the store after the call.
  const int row = f.rowOf(0x000B);
  ASSERT_GE(row, 0);
  d.disassembly()->setCurrentCell(row, TDebugger::InstructionColumn);
  d.runToCursor();
  f.runFor();
  EXPECT_EQ(f.cpu().PC, 0x000B);
  EXPECT_EQ(f.machine().memory().readByte(0x9000), 2);
  EXPECT_EQ(d.reasonText(), QStringLiteral("Ziel erreicht bei 000B (0000B)"));
}

TEST(Debugger, AddsAndRemovesWatchesThroughTheList) {
  struct TCase {
    const char* kind;
    const char* typed;
    const char* row;  // "" when refused
  };
  const TCase cases[] = {
      {"Haltepunkt (PC)", "12", "Haltepunkt 0012"},
      {"Haltepunkt (PC)", "10-12", ""},  // a breakpoint is one address
      {"Speicher schreiben", "F102-F105", "Speicher schreiben 0F102-0F105"},
      {"Speicher schreiben", "100000", ""},  // beyond the 1 MB space
      {"Port lesen", "0x08", "Port lesen 0008"},
      {"Port schreiben", "70 - 74", "Port schreiben 0070-0074"},
      {"Port lesen/schreiben", "FF", "Port lesen/schreiben 00FF"},
      {"Port lesen", "8G", ""},
  };
  TDebuggerFixture f;
  TDebugger& d = f.open();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.typed);
    f.errors.clear();
    d.watchKindBox()->setCurrentText(QString::fromUtf8(c.kind));
    QTest::keyClicks(d.watchEdit(), QString::fromLatin1(c.typed));
    d.findChild<QPushButton*>(QStringLiteral("buttonAddWatch"))->click();
    if (*c.row == 0) {
      EXPECT_EQ(f.errors.size(), 1);
      EXPECT_EQ(d.watchEdit()->text(), QString::fromLatin1(c.typed));  // left for correction
      d.watchEdit()->clear();
    } else {
      EXPECT_TRUE(f.errors.isEmpty());
      EXPECT_TRUE(f.watchRows().contains(QString::fromLatin1(c.row))) << f.watchRows().join(", ").toStdString();
    }
  }
  const TZ180Debug& debug = f.cpu().debug;
  EXPECT_EQ(debug.breakpoints(), std::vector<uint16_t>({0x0012}));
  EXPECT_EQ(debug.memoryWatches(), std::vector<TMemoryWatch>({{0xF102, 0xF105}}));
  EXPECT_EQ(debug.portWatches(),
            std::vector<TPortWatch>({{0x08, 0x08, true, false}, {0x70, 0x74, false, true}, {0xFF, 0xFF, true, true}}));
  EXPECT_EQ(f.settings->readString("Debugger", "PortWatches", ""), "0008-0008:R 0070-0074:W 00FF-00FF:RW");

  // Remove the memory watch (the second entry), then the breakpoint.
  d.watchList()->setCurrentItem(d.watchList()->topLevelItem(1));
  d.findChild<QPushButton*>(QStringLiteral("buttonRemoveWatch"))->click();
  EXPECT_TRUE(debug.memoryWatches().empty());
  EXPECT_EQ(f.settings->readString("Debugger", "MemoryWatches", "x"), "");
  d.watchList()->setCurrentItem(d.watchList()->topLevelItem(0));
  d.removeWatch();
  EXPECT_TRUE(debug.breakpoints().empty());
  EXPECT_EQ(f.watchRows(), QStringList({"Port lesen 0008", "Port schreiben 0070-0074", "Port lesen/schreiben 00FF"}));
}

TEST(Debugger, AMemoryWatchStopsRunAfterTheWrite) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  ASSERT_TRUE(d.addWatch(TDebugger::MemoryWriteKind, QStringLiteral("9000")));
  d.run();
  f.runFor();
  EXPECT_EQ(d.reasonText(), QStringLiteral("Speicher 09000 geschrieben (01) vom Befehl bei 0012 (00012)"));
  EXPECT_EQ(f.cpu().PC, 0x0015);
}

TEST(Debugger, ABreakpointHitDuringRunOpensTheWindowWithTheReason) {
  TDebuggerFixture f;
  f.settings->writeString("Debugger", "Breakpoints", "0010");  // kept from an earlier session
  f.openWindow();
  ASSERT_TRUE(f.cpu().debug.hasBreakpoint(0x0010));
  f.command("actionRun")->trigger();
  EXPECT_EQ(f.window->runControl()->state(), TRunControl::TState::Running);
  f.runFor();
  ASSERT_NE(f.debugger(), nullptr);
  TDebugger& d = *f.debugger();
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(d.reasonText(), QStringLiteral("Haltepunkt bei 0010 (00010)"));
  EXPECT_EQ(f.pcText(), QStringLiteral("LD A,01H"));
  EXPECT_EQ(f.watchRows(), QStringList({"Haltepunkt 0010"}));
  // Run again from the breakpoint: it goes on (and round the loop for ever).
  d.run();
  EXPECT_EQ(d.reasonText(), QString::fromUtf8("Läuft …"));
  f.runFor();
  EXPECT_EQ(f.window->runControl()->state(), TRunControl::TState::Running);
  d.stop();
  EXPECT_EQ(f.cpu().PC, 0x000B);
  EXPECT_EQ(d.reasonText(), QStringLiteral("Angehalten bei 000B (0000B)"));
}

TEST(Debugger, OpenedWhileRunningShowsTheListsAndTheListing) {
  TDebuggerFixture f;
  f.settings->writeString("Debugger", "Breakpoints", "0020");  // never reached
  f.settings->writeBoolean("Debugger", "History", true);
  f.openWindow();
  f.command("actionRun")->trigger();
  f.runFor();
  ASSERT_EQ(f.window->runControl()->state(), TRunControl::TState::Running);
  // Opened, and opened again after closing it, while Run runs.
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    f.command("actionDebugger")->trigger();
    ASSERT_NE(f.debugger(), nullptr);
    TDebugger& d = *f.debugger();
    EXPECT_EQ(f.watchRows(), QStringList({"Haltepunkt 0020"}));
    EXPECT_TRUE(d.historyBox()->isChecked());
    EXPECT_GT(d.historyList()->model()->rowCount(), 0);
    EXPECT_GT(d.disassembly()->rowCount(), 0);
    EXPECT_EQ(d.reasonText(), QString::fromUtf8("Läuft …"));
    f.command("actionDebugger")->trigger();
    deleteClosedWindows();
    ASSERT_EQ(f.debugger(), nullptr);
  }
}

TEST(Debugger, HistoryShowsHowATrapWasReached) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  d.historyBox()->setChecked(true);
  EXPECT_TRUE(f.cpu().debug.historyEnabled());
  EXPECT_TRUE(f.settings->readBoolean("Debugger", "History", false));
  ASSERT_TRUE(d.addWatch(TDebugger::BreakpointKind, QStringLiteral("0")));
  f.cpu().PC = 0x0020;
  f.cpu().SP = 0x8000;
  d.run();
  f.runFor();
  ASSERT_EQ(f.cpu().PC, 0x0000);
  EXPECT_EQ(d.reasonText(), QStringLiteral("Haltepunkt bei 0000 (00000)"));
  const QAbstractItemModel* history = d.historyList()->model();
  ASSERT_EQ(history->rowCount(), 3);
  QStringList rows;
  for (int i = 0; i < 3; ++i) {
    QStringList cells;
    for (int c = 0; c < 3; ++c) cells << history->index(i, c).data().toString();
    rows << cells.join(QLatin1Char(' '));
  }
  EXPECT_EQ(rows, QStringList({"0020 00020 LD A,05H", "0022 00022 INC A", "0023 00023 TRAP"}));
  // Each with the registers it left; the trap pushed the return address.
  EXPECT_EQ(history->index(0, 3).data().toString(),
            QStringLiteral("AF=0500 BC=0000 DE=0000 HL=0000 IX=0000 IY=0000 SP=8000"));
  EXPECT_EQ(history->index(2, 3).data().toString(),
            QStringLiteral("AF=0600 BC=0000 DE=0000 HL=0000 IX=0000 IY=0000 SP=7FFE"));
  // Switching the history off empties it.
  d.historyBox()->setChecked(false);
  EXPECT_EQ(history->rowCount(), 0);
  EXPECT_FALSE(f.cpu().debug.historyEnabled());
}

TEST(Debugger, HistoryKeepsTheNewestInSight) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  d.historyBox()->setChecked(true);
  d.run();
  f.runFor();  // round the loop at 000B
  d.stop();
  QTreeView* history = d.historyList();
  ASSERT_EQ(history->model()->rowCount(), 64);
  // The list scrolls once its layout has run: wait for that, not for a time.
  const QModelIndex last = history->model()->index(63, 0);
  const auto lastInSight = [history, last] { return history->viewport()->rect().contains(history->visualRect(last)); };
  EXPECT_TRUE(QTest::qWaitFor(lastInSight, 5000))
      << history->visualRect(last).y() << " " << history->viewport()->height();
}

TEST(Debugger, SymbolsNameTheListingTheListAndTheStop) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  { std::ofstream(f.dir / "p.sym") << "main = 0x0000\nsub = 0x0010\nbuf = 0x9000\nnot a symbol\n"; }
  d.addSymbolFile(QString::fromStdString((f.dir / "p.sym").string()));
  ASSERT_EQ(f.errors.size(), 1);  // the bad line, with its number
  EXPECT_TRUE(f.errors[0].endsWith(QStringLiteral("p.sym:4: unbekannte Zeile \"not a symbol\"")))
      << f.errors[0].toStdString();
  EXPECT_EQ(f.settings->readString("Debugger", "SymbolFiles", ""), (f.dir / "p.sym").string());

  // A label line above main, the call by name, PC's row below its label.
  QTableWidget* grid = d.disassembly();
  const int pc = d.pcRow();
  ASSERT_GE(pc, 1);
  EXPECT_EQ(d.rowIndex(pc - 1), -1);
  EXPECT_EQ(grid->item(pc - 1, TDebugger::AddressColumn)->text(), QStringLiteral("main:"));
  // The label line carries none of the marks of the row that had its place.
  EXPECT_TRUE(grid->item(pc - 1, TDebugger::GutterColumn)->icon().isNull());
  EXPECT_EQ(grid->item(pc - 1, TDebugger::AddressColumn)->background(), QBrush());
  EXPECT_EQ(grid->item(pc, TDebugger::AddressColumn)->text(), QStringLiteral("0000"));
  EXPECT_EQ(grid->item(pc + 1, TDebugger::InstructionColumn)->text(), QStringLiteral("CALL sub"));
  EXPECT_EQ(grid->item(pc + 3, TDebugger::InstructionColumn)->text(), QStringLiteral("LD (buf),A"));

  // "Gehe zu" by name; a conditional breakpoint by name stops where it holds.
  d.gotoEdit()->setText(QStringLiteral("sub"));
  QTest::keyClick(d.gotoEdit(), Qt::Key_Return);
  EXPECT_EQ(d.rows()[size_t(d.rowIndex(d.disassembly()->currentRow()))].pc, 0x0010);
  EXPECT_FALSE(d.addWatch(TDebugger::BreakpointKind, QStringLiteral("sub+2"), QStringLiteral("A ==")));
  EXPECT_TRUE(f.errors.last().startsWith(QStringLiteral("Bedingung \"A ==\": Spalte 5")))
      << f.errors.last().toStdString();
  ASSERT_TRUE(d.addWatch(TDebugger::BreakpointKind, QStringLiteral("sub+2"), QStringLiteral("A == 1 && SP < 8000")));
  ASSERT_TRUE(d.addWatch(TDebugger::BreakpointKind, QStringLiteral("0008"), QStringLiteral("A == 7")));  // never
  d.run();
  f.runFor();
  EXPECT_EQ(d.reasonText(), QStringLiteral("Haltepunkt bei sub+2 = 0012 (00012)"));
  QTreeWidget* list = d.watchList();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("0012 sub+2"));
  EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("A == 1 && SP < 8000"));
  EXPECT_EQ(list->topLevelItem(1)->text(3), QStringLiteral("1"));
  EXPECT_EQ(list->topLevelItem(0)->text(3), QStringLiteral("0"));
  // A memory watch by name.
  ASSERT_TRUE(d.addWatch(TDebugger::MemoryWriteKind, QStringLiteral("buf")));
  EXPECT_EQ(f.cpu().debug.memoryWatches().back(), (TMemoryWatch{0x09000, 0x09000}));
}

TEST(Debugger, RegistersAreEditedWhileStoppedAndChangesShow) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  TRegisterPane& pane = *d.registerPane();
  f.command("actionSingleStep")->trigger();  // LD SP,8000H
  EXPECT_TRUE(pane.highlighted("SP"));
  EXPECT_TRUE(pane.highlighted("PC"));
  EXPECT_FALSE(pane.highlighted("AF"));
  EXPECT_EQ(pane.edit("SP")->text(), QStringLiteral("8000"));

  // Typing a value: the machine changes, the listing follows PC.
  pane.edit("PC")->setText(QStringLiteral("20"));
  QTest::keyClick(pane.edit("PC"), Qt::Key_Return);
  EXPECT_EQ(f.cpu().PC, 0x0020);
  EXPECT_EQ(f.pcText(), QStringLiteral("LD A,05H"));
  pane.edit("BC'")->setText(QStringLiteral("1234"));
  QTest::keyClick(pane.edit("BC'"), Qt::Key_Return);
  EXPECT_EQ(f.cpu().BC_.w, 0x1234);
  // What does not fit is refused and said.
  pane.edit("I")->setText(QStringLiteral("100"));
  QTest::keyClick(pane.edit("I"), Qt::Key_Return);
  EXPECT_EQ(pane.edit("I")->text(), QStringLiteral("00"));
  ASSERT_FALSE(f.errors.isEmpty());
  // A flag flips with a click.
  const uint8_t flags = f.cpu().AF.b.l;
  pane.flag('Z')->click();
  EXPECT_EQ(f.cpu().AF.b.l, flags ^ 0x40);
  f.command("actionSingleStep")->trigger();  // LD A,05H
  EXPECT_TRUE(pane.highlighted("AF"));
  EXPECT_FALSE(pane.highlighted("BC'"));
  EXPECT_NE(pane.stackLabel()->text().indexOf(QStringLiteral("SP+0: ")), -1);

  // While Run runs nothing can be typed.
  d.run();
  EXPECT_TRUE(pane.edit("PC")->isReadOnly());
  EXPECT_FALSE(pane.flag('Z')->isEnabled());
  d.stop();
  EXPECT_FALSE(pane.edit("PC")->isReadOnly());
}

TEST(Debugger, MemoryPaneGoesToSearchesAndEditsThroughTheMmu) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  TMemoryPane& pane = *d.memoryPane();
  for (uint32_t i = 0; i < 5; ++i) f.machine().memory().writeByte(0x9100 + i, uint8_t("Hallo"[i]));
  EXPECT_TRUE(pane.goTo(QStringLiteral("9000")));
  EXPECT_EQ(pane.top(), 0x9000);
  EXPECT_EQ(pane.grid()->verticalHeaderItem(0)->text(), QStringLiteral("9000"));
  EXPECT_TRUE(pane.search(QStringLiteral("\"Hallo\""), true));
  EXPECT_EQ(pane.cursor(), 0x9100);
  EXPECT_EQ(pane.grid()->item(0, 16)->text().left(5), QStringLiteral("Hallo"));
  EXPECT_TRUE(pane.search(QStringLiteral("32 00 90"), false));  // LD (9000H),A at 0012H, before 9100H
  EXPECT_EQ(pane.cursor(), 0x0012);
  EXPECT_FALSE(pane.search(QStringLiteral("\"nowhere\""), true));
  EXPECT_FALSE(pane.goTo(QStringLiteral("nosuch")));
  // Editing a byte writes where the MMU maps the address.
  f.cpu().CBAR = 0xF1;
  f.cpu().BBR = 0x00;
  f.machine().memory().setRamSize("128KB");
  f.cpu().BBR = 0x10;
  pane.showAddress(0x2000);
  pane.grid()->item(0, 3)->setText(QStringLiteral("A5"));
  EXPECT_EQ(f.machine().memory().readByte(0x12003), 0xA5);
  EXPECT_EQ(pane.grid()->item(0, 3)->text(), QStringLiteral("A5"));
}

TEST(Debugger, RefreshingLeavesTheMachineAlone) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  for (int i = 0; i < 3; ++i) f.command("actionSingleStep")->trigger();
  const auto state = [&f] {
    const TZ180Cpu& cpu = f.cpu();
    std::ostringstream s;
    s << cpu.AF.w << ' ' << cpu.BC.w << ' ' << cpu.DE.w << ' ' << cpu.HL.w << ' ' << cpu.IX << ' ' << cpu.IY << ' '
      << cpu.SP << ' ' << cpu.PC << ' ' << int(cpu.R) << ' ' << cpu.clockCycles << ' ' << cpu.debug.active() << ' '
      << cpu.debug.history().size();
    for (uint8_t v : cpu.ioSnapshot().value) s << ' ' << int(v);
    for (uint32_t a = 0; a < 0x10000; ++a) s << char(f.machine().memory().readByte(a));
    return s.str();
  };
  const std::string before = state();
  d.refreshDebugger();
  f.command("actionStop")->trigger();
  d.showAddress(0x0020);
  d.setRunning(false);
  EXPECT_EQ(state(), before);
  EXPECT_TRUE(f.errors.isEmpty());
}

}  // namespace

namespace {

TEST(Debugger, AReadWatchFromTheAddRowStopsAfterTheRead) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  // RET at 0015H takes the return address 0006H the CALL pushed at 7FFEH.
  d.watchKindBox()->setCurrentText(QStringLiteral("Speicher lesen"));
  QTest::keyClicks(d.watchEdit(), QStringLiteral("7FFE"));
  QTest::keyClick(d.watchEdit(), Qt::Key_Return);
  EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join(", ").toStdString();
  EXPECT_EQ(f.watchRows(), QStringList({"Speicher lesen 07FFE"}));
  EXPECT_EQ(f.cpu().debug.memoryReadWatches(), std::vector<TMemoryWatch>({{0x7FFE, 0x7FFE}}));
  EXPECT_EQ(f.settings->readString("Debugger", "MemoryReadWatches", ""), "07FFE-07FFE");
  EXPECT_TRUE(f.cpu().debug.memoryWatches().empty());  // the CALL's write does not stop it
  d.run();
  f.runFor();
  EXPECT_EQ(d.reasonText(), QStringLiteral("Speicher 07FFE gelesen (06) vom Befehl bei 0015 (00015)"));
  EXPECT_EQ(f.cpu().PC, 0x0006);
}

TEST(Debugger, ConditionsAreEditedInTheListWhichCountsTheHits) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  // 000B JR 000BH runs for ever with A = 02H.
  ASSERT_TRUE(d.addWatch(TDebugger::BreakpointKind, QStringLiteral("B"), QStringLiteral("A == 3")));
  d.run();
  f.runFor();
  EXPECT_EQ(f.window->runControl()->state(), TRunControl::TState::Running);
  d.stop();
  QTreeWidgetItem* item = d.watchList()->topLevelItem(0);
  EXPECT_EQ(item->text(TDebugger::ConditionColumn), QStringLiteral("A == 3"));
  EXPECT_EQ(item->text(TDebugger::HitsColumn), QStringLiteral("0"));
  EXPECT_TRUE(item->flags() & Qt::ItemIsEditable);

  // Edited in place, as the delegate's editor leaves it.
  item->setText(TDebugger::ConditionColumn, QStringLiteral("A == 2"));
  QTRY_COMPARE(f.cpu().debug.condition(0x000B)->text(), std::string("A == 2"));
  EXPECT_EQ(f.settings->readString("Debugger", "BreakConditions", ""), "000B=A == 2");
  d.run();
  f.runFor();
  EXPECT_EQ(d.reasonText(), QStringLiteral("Haltepunkt bei 000B (0000B)"));
  EXPECT_EQ(d.watchList()->topLevelItem(0)->text(TDebugger::HitsColumn), QStringLiteral("1"));

  // A condition that does not compile is reported and changes nothing.
  f.errors.clear();
  EXPECT_FALSE(d.setBreakCondition(0x000B, QStringLiteral("A ==")));
  ASSERT_EQ(f.errors.size(), 1);
  EXPECT_TRUE(f.errors[0].startsWith(QStringLiteral("Bedingung \"A ==\": Spalte"))) << f.errors[0].toStdString();
  EXPECT_EQ(d.watchList()->topLevelItem(0)->text(TDebugger::ConditionColumn), QStringLiteral("A == 2"));
  // An empty one takes it away.
  EXPECT_TRUE(d.setBreakCondition(0x000B, QString()));
  EXPECT_FALSE(f.cpu().debug.condition(0x000B));
  EXPECT_EQ(f.settings->readString("Debugger", "BreakConditions", "x"), "");
}

TEST(Debugger, HistoryLengthAndTraceFromTheWindow) {
  TDebuggerFixture f;
  TDebugger& d = f.open();
  EXPECT_EQ(d.historyLengthBox()->value(), 64);
  EXPECT_EQ(d.historyBox()->text(), QStringLiteral("Die letzten 64 Befehle aufzeichnen"));
  d.historyLengthBox()->setValue(100);
  EXPECT_EQ(f.cpu().debug.historyLength(), 100u);
  EXPECT_EQ(f.settings->readInteger("Debugger", "HistoryLength", 0), 100);
  EXPECT_EQ(d.historyBox()->text(), QStringLiteral("Die letzten 100 Befehle aufzeichnen"));
  EXPECT_EQ(d.historyLengthBox()->maximum(), 100000);
  EXPECT_EQ(d.historyLengthBox()->minimum(), 64);

  // The trace: three single steps, three lines as tessaline-run writes them.
  const std::string path = (f.dir / "trace.txt").string();
  EXPECT_EQ(d.traceLabel()->text(), QStringLiteral("Kein Trace"));
  ASSERT_TRUE(d.startTrace(QString::fromStdString(path)));
  EXPECT_EQ(d.traceButton()->text(), QStringLiteral("Trace beenden"));
  for (int i = 0; i < 3; ++i) f.command("actionSingleStep")->trigger();
  EXPECT_EQ(d.traceLabel()->text(), QString::fromStdString(path + ": 3 Zeilen"));
  d.traceButton()->click();  // ends it
  EXPECT_EQ(d.traceButton()->text(), QString::fromUtf8("Trace in Datei …"));
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "00000  31 00 80     LD SP,8000H        AF=0000 BC=0000 DE=0000 HL=0000 IX=0000 IY=0000 SP=8000\n"
            "00003  CD 10 00     CALL 0010H         AF=0000 BC=0000 DE=0000 HL=0000 IX=0000 IY=0000 SP=7FFE\n"
            "00010  3E 01        LD A,01H           AF=0100 BC=0000 DE=0000 HL=0000 IX=0000 IY=0000 SP=7FFE\n");

  f.errors.clear();
  EXPECT_FALSE(d.startTrace(QStringLiteral("/nonexistent/trace.txt")));
  ASSERT_EQ(f.errors.size(), 1);
  EXPECT_EQ(f.errors[0], QStringLiteral("/nonexistent/trace.txt\nNo such file or directory"));
  EXPECT_EQ(d.traceButton()->text(), QString::fromUtf8("Trace in Datei …"));
}

}  // namespace
