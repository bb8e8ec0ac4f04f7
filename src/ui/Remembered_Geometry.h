// Where a window was: each window keeps one of these, restores the stored
// geometry under "Forms" when the program shows it and stores it again when
// the window closes.
//
//   TRememberedGeometry geometry_{*this, settings, "MemoryEditor"};
//   showEvent:  if (!geometry_.restore(*event)) return;   // FormShow
//   closeEvent: geometry_.save();                          // FormClose
#pragma once

#include "Form_Geometry.h"

class QShowEvent;
class TSystemSettings;

class TRememberedGeometry {
 public:
  // Fixed windows take the size of their content after the stored position.
  enum class TSizing { Stored, FixedToContent };

  TRememberedGeometry(QWidget& window, TSystemSettings& settings, std::string formName,
                      TSizing sizing = TSizing::Stored);

  // Restores the stored geometry unless the window system shows the window
  // again (after a minimize); returns whether it did, so the window fills its
  // fields only when the program opened it.
  bool restore(const QShowEvent& event);
  void restore();
  void save();

 private:
  QWidget& window_;
  TSystemSettings& settings_;
  TWidgetGeometry geometry_;
  TSizing sizing_;
};
