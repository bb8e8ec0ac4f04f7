// File dialog filters whose captions read exactly as the program writes them
// ("Alle Dateien (*.*)") while the dialog matches its own patterns ("*", which
// also finds names without a dot). An entry is "caption (patterns)"; when the
// caption carries a pattern list of its own, only the caption is shown:
//   "Binär Dateien (*.bin) (*.bin *.BIN);;Alle Dateien (*.*) (*)"
#pragma once

#include <QString>

class QFileDialog;

void setFileFilter(QFileDialog& dialog, const QString& filter);
