// The debugger's register pane: every core register (the alternate set,
// IX, IY, SP, PC, I, R, IM, IFF1/IFF2), the flags as letters, the MMU's
// CBAR, CBR and BBR and the words on top of the stack. While the processor
// is stopped a value can be typed in (Enter takes it) or a flag flipped;
// what changed since the previous refresh is highlighted. The rules are
// TRegisterModel's; this widget only shows them.
#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class TDebugSymbols;
class TZ180Cpu;

class TRegisterPane : public QWidget {
  Q_OBJECT

 public:
  TRegisterPane(TZ180Cpu& cpu, const TDebugSymbols& symbols, QWidget* parent = nullptr);

  // Reads the processor again; changed values are highlighted.
  void refresh();
  // Editing only while stopped.
  void setRunning(bool running);

  // After the user changed a register (PC moves the listing).
  std::function<void()> onChanged;
  // A value that does not fit.
  std::function<void(const QString&)> onError;

  QLineEdit* edit(const char* name) const;
  QToolButton* flag(char letter) const;
  QLabel* stackLabel() const { return stack_; }
  bool highlighted(const char* name) const;

 private:
  void take(size_t field);

  TZ180Cpu& cpu_;
  const TDebugSymbols& symbols_;
  std::vector<QLineEdit*> edits_;
  std::vector<QString> shown_;  // the texts of the previous refresh
  std::vector<bool> changed_;
  std::vector<QToolButton*> flags_;  // bit 7 .. 0
  QLabel* stack_ = nullptr;
  bool running_ = false;
};
