/*
 * Builds the one-line German messages that tell the user what the machine did on its own or could
 * not do. Apart from plain formatting, some functions carry small rules of their own. imageSize
 * compares an image's size with its geometry's imageBytes. loadedBinary limits the reported range
 * to the RAM size. geometryText is shared by the size and new-image messages.
 */
#include "Machine_Notice.h"

#include "System_Fdc.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace notice {

namespace {

// Only the file's own name is shown, for example "prog.bin" from a full path.
std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

std::string missingRom(const std::string& path) { return "ROM-Image nicht gefunden, Einstellung geleert: " + path; }

std::string missingDiskImage(int drive, const std::string& path) {
  return "Disketten-Image für Laufwerk " + std::to_string(drive) + " nicht gefunden, Einstellung geleert: " + path;
}

std::string geometryText(const TFloppyGeometry& g) {
  // The singular "Seite" is used only for exactly one side.
  return std::to_string(g.sides) + (g.sides == 1 ? " Seite, " : " Seiten, ") + std::to_string(g.tracks) + " Spuren, " +
         std::to_string(g.sectors) + " Sektoren à " + std::to_string(g.sectorBytes) + " Bytes";
}

std::optional<std::string> imageSize(int drive, const std::string& path, uint64_t size, const TFloppyGeometry& g) {
  const uint64_t wanted = g.imageBytes();
  // Matching sizes give no message at all.
  if (size == wanted) return std::nullopt;
  return "Laufwerk " + std::to_string(drive) + ": " + path + " hat " + std::to_string(size) +
         " Bytes, die Geometrie (" + geometryText(g) + ") braucht " + std::to_string(wanted) + " Bytes";
}

std::optional<std::string> imageSize(int drive, const std::string& path, const TFloppyGeometry& g) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  // A missing path, a path that is not a regular file, or a failed check gives no message, and ec
  // keeps these cases from throwing.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const uint64_t size = std::filesystem::file_size(path, ec);
  // A file size that cannot be read also gives nothing.
  if (ec) return std::nullopt;
  return imageSize(drive, path, size, g);
}

std::string loadedBinary(const std::string& path, uint64_t fileSize, uint32_t ramSize) {
  // For example, a 1200-byte file with 1024 bytes of RAM gives 00000-003FF and reports 176 bytes
  // that did not fit.
  const uint64_t bytes = std::min<uint64_t>(fileSize, ramSize);
  char range[64];
  // An empty file would make bytes - 1 wrap around, so it gets its own text.
  if (bytes == 0)
    std::snprintf(range, sizeof range, "keine Daten");
  else
    std::snprintf(range, sizeof range, "%05X-%05X physisch (%llu Bytes)", 0u, unsigned(bytes - 1),
                  static_cast<unsigned long long>(bytes));
  std::string s = "Geladen: " + fileName(path) + " nach " + range;
  if (fileSize > bytes) s += ", " + std::to_string(fileSize - bytes) + " Bytes passten nicht ins RAM";
  return s + ", Boot-ROM aus";
}

std::string savedState(const std::string& path, uint64_t bytes) {
  return "Zustand gespeichert: " + path + " (" + std::to_string(bytes) + " Bytes)";
}

std::string loadedState(const std::string& path, uint16_t pc) {
  char at[16];
  // The PC is shown as four hex digits, so 173H becomes "0173".
  std::snprintf(at, sizeof at, "%04X", pc);
  return "Zustand geladen: " + path + ", PC = " + at;
}

std::string newImage(const std::string& path, const TFloppyGeometry& g) {
  return "Neues Disketten-Image: " + path + " (" + std::to_string(g.imageBytes()) + " Bytes, " + geometryText(g) + ")";
}

std::string notWhileRunning(const std::string& caption) {
  return "Nicht während des Laufs: " + caption + " – erst Stop (F5)";
}

}  // namespace notice
