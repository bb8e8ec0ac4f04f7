// "Programm laden…": the file (Intel HEX .ihx/.hex goes to its own
// addresses; anything else is a raw binary), for a raw binary the logical
// address to load it at, and whether PC goes to the program's start and the
// boot ROM is switched off. The loading itself is loadProgram's.
#pragma once

#include "Program_Loader.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLineEdit;

class TLoadProgramDialog : public QDialog {
  Q_OBJECT

 public:
  using TFileChooser = std::function<QString(const QString& title, const QString& directory, const QString& filter)>;

  TLoadProgramDialog(TFileChooser choose, QWidget* parent = nullptr);

  QLineEdit* fileEdit() const { return file_; }
  QLineEdit* addressEdit() const { return address_; }
  QCheckBox* setPcBox() const { return setPc_; }
  QCheckBox* romOffBox() const { return romOff_; }

  QString path() const;
  // The options as chosen; nothing when the address is not one.
  std::optional<TProgramOptions> options() const;

 private:
  void followFile();

  TFileChooser choose_;
  QLineEdit* file_ = nullptr;
  QLineEdit* address_ = nullptr;
  QCheckBox* setPc_ = nullptr;
  QCheckBox* romOff_ = nullptr;
};
