/*
 * Splits the filter at ";;" and hands each entry to the dialog. The patterns are hidden only when
 * every entry has a caption that carries its own pattern list.
 */
#include "File_Filter.h"

#include <QFileDialog>
#include <QRegularExpression>

void setFileFilter(QFileDialog& dialog, const QString& filter) {
  static const QRegularExpression captioned(QStringLiteral(R"(\([^()]*\)\s*\([^()]*\)$)"));
  const QStringList entries = filter.split(QStringLiteral(";;"));
  bool allCaptioned = true;
  for (const QString& e : entries) allCaptioned = allCaptioned && captioned.match(e.trimmed()).hasMatch();
  dialog.setOption(QFileDialog::HideNameFilterDetails, allCaptioned);
  dialog.setNameFilters(entries);
}
