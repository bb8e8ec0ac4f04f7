// What the program tells the user about what it did or could not do, in
// one line each: shown on the main window's status bar (never a dialog that
// waits for a click) and, for start-up, on standard error as well. The
// texts are German like the rest of the user interface; the rules behind
// them (when an image is the wrong size, what a load covered) live here so
// that they are the same for the window and the runner.
//
//   for (const std::string& n : machine.notices()) showAndLog(n);
//   if (auto w = notice::imageSize(0, path, geometry)) dialog.warn(*w);
//   status(notice::notWhileRunning("Speicher Einstellungen"));
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct TFloppyGeometry;

namespace notice {

// A ROM image named in the settings that no longer exists (the setting has
// been cleared): "ROM-Image nicht gefunden, Einstellung geleert: PATH".
std::string missingRom(const std::string& path);
// The same for a drive's image: "Disketten-Image für Laufwerk 0 nicht
// gefunden, Einstellung geleert: PATH".
std::string missingDiskImage(int drive, const std::string& path);

// "2 Seiten, 80 Spuren, 9 Sektoren à 512 Bytes"
std::string geometryText(const TFloppyGeometry& geometry);
// An image whose size is not the size the drive's geometry reads from
// (TFloppyGeometry::imageBytes): "Laufwerk 0: PATH hat 368640 Bytes, die
// Geometrie (…) braucht 737280 Bytes". Nothing when the sizes agree.
std::optional<std::string> imageSize(int drive, const std::string& path, uint64_t size,
                                     const TFloppyGeometry& geometry);
// The same for a file on disk; nothing for an empty path or a file whose
// size cannot be read (what goes wrong then is said elsewhere).
std::optional<std::string> imageSize(int drive, const std::string& path, const TFloppyGeometry& geometry);

// "Lade Binärdatei ins RAM": "Geladen: prog.bin nach 00000-003FF physisch
// (1024 Bytes), Boot-ROM aus". ramSize limits what the board takes.
std::string loadedBinary(const std::string& path, uint64_t fileSize, uint32_t ramSize);
// "Zustand gespeichert: PATH (123456 Bytes)"
std::string savedState(const std::string& path, uint64_t bytes);
// "Zustand geladen: PATH, PC = 0173"
std::string loadedState(const std::string& path, uint16_t pc);
// "Neues Disketten-Image: PATH (737280 Bytes, 2 Seiten, …)"
std::string newImage(const std::string& path, const TFloppyGeometry& geometry);
// A command that is off while the processor runs, asked for by its key:
// "Nicht während des Laufs: CAPTION – erst Stop (F5)".
std::string notWhileRunning(const std::string& caption);

}  // namespace notice
