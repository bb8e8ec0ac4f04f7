// The file dialogs' filter captions read as the program writes them, while
// the dialog matches the patterns behind them; and Qt's own texts in the
// dialogs are German.
#include "File_Filter.h"
#include "Qt_Translations.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QTranslator>

namespace {
QStringList shownFilters(QFileDialog& dialog) {
  QStringList shown;
  auto* box = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (box == nullptr) return shown;
  for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
  return shown;
}
}  // namespace

TEST(FileFilter, CaptionsReadAsWrittenAndPatternsStayBehindThem) {
  const struct {
    const char* filter;
    QStringList shown;
  } cases[] = {
      {"Binär Dateien (*.bin) (*.bin *.BIN);;Alle Dateien (*.*) (*)",
       {QString::fromUtf8("Binär Dateien (*.bin)"), QStringLiteral("Alle Dateien (*.*)")}},
      {"Disketten Image Dateien (*.fdd , *.img) (*.fdd *.FDD *.img *.IMG);;Alle Dateien (*.*) (*)",
       {QStringLiteral("Disketten Image Dateien (*.fdd , *.img)"), QStringLiteral("Alle Dateien (*.*)")}},
      // Entries without a caption of their own show their patterns as before.
      {"Tessaline-Zustand (*.tss);;Alle Dateien (*)",
       {QStringLiteral("Tessaline-Zustand (*.tss)"), QStringLiteral("Alle Dateien (*)")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    setFileFilter(dialog, QString::fromUtf8(c.filter));
    EXPECT_EQ(shownFilters(dialog), c.shown);
    EXPECT_EQ(dialog.nameFilters().join(QStringLiteral(";;")), QString::fromUtf8(c.filter))
        << "the patterns stay with the entries";
  }
}

TEST(QtTranslations, QtsOwnButtonsSpeakGerman) {
  QTranslator translator;
  if (!loadQtGerman(translator)) GTEST_SKIP() << "Qt's translations are not installed (scripts/setup)";
  QCoreApplication::installTranslator(&translator);
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
  QCoreApplication::removeTranslator(&translator);
}
