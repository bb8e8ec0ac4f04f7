// Qt's own dialogs (file dialogs, message box buttons) in German like the
// rest of the program: Qt's translations as Debian installs them
// (qt6-translations-l10n). Without them Qt stays English; nothing else changes.
#pragma once

class QTranslator;

// Loads Qt's German texts into translator; returns whether they were found.
// The caller installs it (QCoreApplication::installTranslator).
bool loadQtGerman(QTranslator& translator);
