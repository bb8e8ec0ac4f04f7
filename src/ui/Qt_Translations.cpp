/*
 * Loads Qt's own German translation ("qtbase") from the translations directory of the Qt library
 * in use.
 */
#include "Qt_Translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// QTranslator tries the locale's names in turn after the "qtbase" prefix and "_", e.g.
// qtbase_de_DE and then qtbase_de.
bool loadQtGerman(QTranslator& translator) {
  return translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}
