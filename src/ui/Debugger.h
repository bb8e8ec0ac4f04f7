// The debugger window (Shift+F12): the disassembly around PC with a gutter
// of breakpoints, the commands Single Step, Step Over, Step Out, Run to
// Cursor, Run and Stop, the list of breakpoints (with conditions and hit
// counts; a condition is edited in place) and watches (memory written or
// read, ports), the history of the last instructions with their registers
// (64 to 100 000 of them), the trace to a file, the reason of the last stop,
// the register pane (editable while stopped) and the memory pane over the
// logical address space.
//
// Symbols (TDebugSymbols: the ROM image's own files and those added with
// "Symbole laden…") name addresses everywhere: label lines in the listing,
// operands, the history, the stop reason, the register pane; and every
// address field takes a name.
//
// Like the other views it is refreshed after Stop, Single Step, Reset and
// each slow-run step, never while Run runs, and reads the machine without
// changing it. Only its commands change something: they go to the run
// control, and the breakpoints and watches go to the processor's debugging
// state (cpu.debug) and at once into the settings store.
//
// Created by the main window on first use and destroyed when closed
// (Qt::WA_DeleteOnClose); the main window holds it in a QPointer.
#pragma once

#include "Debugger_Model.h"
#include "Remembered_Geometry.h"

#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;
class THistoryTable;
class TMachine;
class TSymbolTable;
class TMemoryPane;
class TRegisterPane;
class TRunControl;
class TSystemSettings;

class TDebugger : public QWidget {
  Q_OBJECT

 public:
  // The kinds the add row offers, in the order of its list.
  // (The list shows "Speicher lesen" after "Speicher schreiben".)
  enum TWatchKind { BreakpointKind, MemoryWriteKind, PortReadKind, PortWriteKind, PortReadWriteKind, MemoryReadKind };
  // The columns of the breakpoint and watch list.
  enum TWatchColumn { KindColumn, RangeColumn, ConditionColumn, HitsColumn };
  // The columns of the disassembly.
  enum TColumn { GutterColumn, AddressColumn, PhysicalColumn, BytesColumn, InstructionColumn };

  TDebugger(TMachine& machine, TRunControl& run, TSystemSettings& settings, QWidget* parent = nullptr);

  // After Stop, Single Step, Reset, a slow-run step: the listing follows
  // PC, the history and the list are read again, the reason is cleared.
  void refreshDebugger();
  // A debugging stop: what stopped the processor.
  void showStop(const TStopReason& reason);
  // Run or Slow Run started (true) or ended.
  void setRunning(bool running);
  // Shows the listing from the instruction at pc on (the cursor on it).
  void showAddress(uint16_t pc);

  // The commands (buttons and keys of this window).
  void singleStep();
  void stepOver();
  void stepOut();
  void runToCursor();
  void run();
  void stop();
  // A click into the gutter of a row.
  void toggleBreakpoint(int row);
  // The add row: kind and text as typed (and, for a breakpoint, a
  // condition; empty for none); false (and a report) when the text is no
  // address or range, or the condition does not parse.
  bool addWatch(TWatchKind kind, const QString& text, const QString& condition = QString());
  // Adds a symbol file to the user's list and reads it; problems reach the
  // error reporter.
  void addSymbolFile(const QString& path);
  // Removes the list's current entry.
  void removeWatch();
  // The condition of the breakpoint at pc, as typed (empty: none); false
  // (and a report) when it does not compile.
  bool setBreakCondition(uint16_t pc, const QString& text);
  // The history's length (64 to 100 000; clamped), kept in the settings.
  void setHistoryLength(int length);
  // The trace into a file (created or emptied); false (and a report naming
  // the path and the reason) when the file cannot be made.
  bool startTrace(const QString& path);
  void stopTrace();

  QTableWidget* disassembly() const { return listing_; }
  const std::vector<TListingRow>& rows() const { return rows_; }
  // The row of PC in the listing, -1 when PC is not in it.
  // (The table's row: label lines count.)
  int pcRow() const { return tableRow(TDebuggerModel::rowOf(rows_, pc_)); }
  // The table row of rows()[index] and back (-1 for a label line).
  int tableRow(int index) const;
  int rowIndex(int tableRow) const;
  QTreeWidget* watchList() const { return watches_; }
  QTreeView* historyList() const { return history_; }
  QCheckBox* historyBox() const { return historyBox_; }
  QSpinBox* historyLengthBox() const { return historyLength_; }
  QPushButton* traceButton() const { return traceButton_; }
  QLabel* traceLabel() const { return traceLabel_; }
  QString reasonText() const;
  QComboBox* watchKindBox() const { return kindBox_; }
  QLineEdit* watchEdit() const { return watchEdit_; }
  QLineEdit* conditionEdit() const { return conditionEdit_; }
  QLineEdit* gotoEdit() const { return gotoEdit_; }
  TRegisterPane* registerPane() const { return registers_; }
  TMemoryPane* memoryPane() const { return memoryPane_; }
  // How an error reaches the user; a message box unless replaced (tests).
  void setErrorReporter(std::function<void(const QString&)> report) { report_ = std::move(report); }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QPushButton* addCommand(const QString& caption, const QString& hint, const QKeySequence& key,
                          void (TDebugger::*handler)());
  void buildListing(uint16_t start, bool aroundIt);
  void fillListing();
  void fillWatches();
  void fillHistory();
  void showTraceState();
  void conditionEdited(QTreeWidgetItem* item, int column);
  void markGutter();
  void watchesChanged();
  void setReason(const QString& text, bool alert);
  void reloadSymbols();
  const TSymbolTable* symbols() const;
  // Runs a command, showing a file error it raises.
  void guarded(void (TRunControl::*command)());

  TMachine& machine_;
  TRunControl& run_;
  TSystemSettings& settings_;
  TRememberedGeometry geometry_;
  std::vector<TListingRow> rows_;
  uint16_t pc_ = 0;
  bool running_ = false;

  QLabel* reason_ = nullptr;
  QLineEdit* gotoEdit_ = nullptr;
  QTableWidget* listing_ = nullptr;
  QTreeWidget* watches_ = nullptr;
  QComboBox* kindBox_ = nullptr;
  QLineEdit* watchEdit_ = nullptr;
  QLineEdit* conditionEdit_ = nullptr;
  TRegisterPane* registers_ = nullptr;
  TMemoryPane* memoryPane_ = nullptr;
  std::vector<int> tableRows_;  // rows_ index -> table row
  std::vector<int> indexes_;    // table row -> rows_ index, -1 for a label line
  QPushButton* removeButton_ = nullptr;
  QTreeView* history_ = nullptr;
  THistoryTable* historyTable_ = nullptr;
  QCheckBox* historyBox_ = nullptr;
  QSpinBox* historyLength_ = nullptr;
  QPushButton* traceButton_ = nullptr;
  QLabel* traceLabel_ = nullptr;
  bool filling_ = false;  // fillWatches is at work: no edits to take
  std::vector<TWatchEntry> entries_;
  std::function<void(const QString&)> report_;
};
