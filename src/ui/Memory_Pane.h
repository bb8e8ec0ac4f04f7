// The debugger's memory pane: the logical address space as the processor
// sees it through the MMU, sixteen rows of sixteen bytes with their
// characters; "Gehe zu" by address or symbol, a search for hexadecimal
// bytes or "text" (next and previous, from the cursor), and byte editing
// (double-click a byte, type two hexadecimal digits, Enter). The rules are
// TMemorySearch's; this widget only shows them.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

class QLineEdit;
class QScrollBar;
class QTableWidget;
class TDebugSymbols;
class TSystemMemory;
class TZ180Cpu;

class TMemoryPane : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRows = 16;

  TMemoryPane(TZ180Cpu& cpu, TSystemMemory& memory, const TDebugSymbols& symbols, QWidget* parent = nullptr);

  void refresh();
  void setRunning(bool running);
  // Shows the row of address at the top and puts the cursor on its byte.
  void showAddress(uint16_t address);
  // "Gehe zu" and the search; false (and onError) when the text is no
  // address or pattern, or the pattern is nowhere.
  bool goTo(const QString& text);
  bool search(const QString& text, bool forward);

  uint16_t top() const { return top_; }
  uint16_t cursor() const { return cursor_; }
  QTableWidget* grid() const { return grid_; }
  QLineEdit* searchEdit() const { return searchEdit_; }

  std::function<void(const QString&)> onError;

 private:
  void fill();
  void edited(int row, int column);

  TZ180Cpu& cpu_;
  TSystemMemory& memory_;
  const TDebugSymbols& symbols_;
  QTableWidget* grid_ = nullptr;
  QScrollBar* scroll_ = nullptr;
  QLineEdit* gotoEdit_ = nullptr;
  QLineEdit* searchEdit_ = nullptr;
  uint16_t top_ = 0;
  uint16_t cursor_ = 0;
  bool filling_ = false;
  bool running_ = false;
};
