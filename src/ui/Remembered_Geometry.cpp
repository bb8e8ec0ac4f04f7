/*
 * Pairs a window with its TWidgetGeometry and the settings store: restore reads the stored form
 * state into the window, and save writes it back. With FixedToContent, restore then sizes the
 * window to its content and fixes that size.
 */
#include "Remembered_Geometry.h"

#include <QShowEvent>
#include <QWidget>

TRememberedGeometry::TRememberedGeometry(QWidget& window, TSystemSettings& settings, std::string formName,
                                         TSizing sizing)
    : window_(window), settings_(settings), geometry_(window, std::move(formName)), sizing_(sizing) {}

// A spontaneous show comes from the window system, for example after a minimize; it returns false
// so the caller does not refill its fields.
bool TRememberedGeometry::restore(const QShowEvent& event) {
  if (event.spontaneous()) return false;
  restore();
  return true;
}

void TRememberedGeometry::restore() {
  settings_.restoreFormState(geometry_);
  if (sizing_ == TSizing::FixedToContent) {
    // adjustSize runs after the stored state, so the content decides the size; setFixedSize then
    // stops resizing.
    window_.adjustSize();
    window_.setFixedSize(window_.size());
  }
}

void TRememberedGeometry::save() { settings_.saveFormState(geometry_); }
