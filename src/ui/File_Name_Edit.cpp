/*
 * Puts a line edit and a "..." tool button in one row with no margins. The button opens an
 * open-file dialog, and the path chosen there replaces the text. That text is what fileName
 * returns and setFileName writes.
 */
#include "File_Name_Edit.h"

#include "File_Filter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TFileNameEdit::TFileNameEdit(const QString& dialogTitle, const QString& filter, QWidget* parent)
    : QWidget(parent), title_(dialogTitle), filter_(filter) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  edit_ = new QLineEdit(this);
  button_ = new QToolButton(this);
  button_->setText(QStringLiteral("..."));
  row->addWidget(edit_, 1);
  row->addWidget(button_);
  // The button is the only way into browse; a typed path is never checked until a dialog is
  // opened.
  connect(button_, &QToolButton::clicked, this, &TFileNameEdit::browse);
}

QString TFileNameEdit::fileName() const { return edit_->text(); }

void TFileNameEdit::setFileName(const QString& path) { edit_->setText(path); }

void TFileNameEdit::browse() {
  QString start = initialDirectory_;
  // A path already in the field wins: the dialog starts in that path's absolute folder. Otherwise
  // it starts in the initial directory, which is empty unless setInitialDirectory was called.
  if (!edit_->text().isEmpty()) start = QFileInfo(edit_->text()).absolutePath();
  QFileDialog dialog(this, title_, start);
  setFileFilter(dialog, filter_);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setViewMode(QFileDialog::Detail);
  dialog.setSizeGripEnabled(true);
  // On cancel, or with no file selected, the field keeps its old text.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    edit_->setText(dialog.selectedFiles().first());
}
