/*
 * Moves the floppy geometry and image settings for two drives between the stored settings, the
 * dialog's lists and the disk controller. load must run before apply: it records the stored texts
 * in remembered_. apply then writes and passes on only the fields that differ from them, and
 * updates remembered_, so a second apply with the same values does nothing.
 */
#include "Fdd_Settings_Form.h"

#include "Machine_Settings.h"
#include "Settings_Choice.h"
#include "System_Fdc.h"
#include "System_Settings.h"

namespace {
using S = TMachineSettings;
// drive & 1 keeps the index at 0 or 1 for any drive number.
const char* section(int drive) { return S::FddSections[size_t(drive & 1)]; }
std::string geometryDefault(int field) { return std::to_string(S::FddGeometryDefaults[size_t(field)]); }

// Text stoi rejects, such as "" or "abc", gives 0. "512x" gives 512, because stoi stops at the
// first non-digit.
int toInt(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (...) {
    return 0;  // the controller falls back to its default
  }
}
}  // namespace

// field & 3 maps any index onto the four lists, in geometry order.
const std::vector<std::string>& TFddSettingsForm::entries(int field) {
  static const std::vector<std::string> lists[4] = {
      {"1", "2"}, {"40", "80"}, {"8", "9", "15", "18"}, {"128", "256", "512"}};
  return lists[field & 3];
}

std::string TFddSettingsForm::sizeText(const std::array<std::string, 4>& g) {
  // Example: 2 sides, 80 tracks, 9 sectors and 512 bytes give 737280 bytes, shown as "720KB". Any
  // unreadable field makes the size 0KB. The 1LL makes the product long long from the first
  // factor.
  const long long bytes = 1LL * toInt(g[0]) * toInt(g[1]) * toInt(g[2]) * toInt(g[3]);
  return std::to_string(bytes / 1024) + "KB";
}

std::array<TFddSettingsValues, 2> TFddSettingsForm::load(const TSystemSettings& settings) {
  std::array<TFddSettingsValues, 2> shown;
  for (int d = 0; d < 2; ++d) {
    for (int i = 0; i < 4; ++i) {
      // remembered_ keeps the raw stored text while shown gets a list entry. A stored value the
      // lists lack therefore differs from what is shown, and the next apply writes the shown one
      // back.
      remembered_[size_t(d)].geometry[size_t(i)] =
          settings.readString(section(d), S::FddGeometryKeys[size_t(i)], geometryDefault(i));
      shown[size_t(d)].geometry[size_t(i)] =
          selectChoice(entries(i), remembered_[size_t(d)].geometry[size_t(i)], geometryDefault(i));
    }
    remembered_[size_t(d)].imageFile = shown[size_t(d)].imageFile = S::read(settings, S::fddImageFile(d));
  }
  return shown;
}

void TFddSettingsForm::apply(const std::array<TFddSettingsValues, 2>& shown, TSystemSettings& settings,
                             TSystemFdc& fdc) {
  for (int d = 0; d < 2; ++d) {
    TFddSettingsValues& r = remembered_[size_t(d)];
    const TFddSettingsValues& s = shown[size_t(d)];
    for (int i = 0; i < 4; ++i) {
      if (s.geometry[size_t(i)] == r.geometry[size_t(i)]) continue;
      settings.writeString(section(d), S::FddGeometryKeys[size_t(i)], s.geometry[size_t(i)]);
      const int value = toInt(s.geometry[size_t(i)]);
      // i follows the order Sides, Tracks, Sectors, SectorBytes. A text toInt cannot read reaches
      // the controller as 0.
      switch (i) {
        case 0: fdc.setSides(d, value); break;
        case 1: fdc.setTracks(d, value); break;
        case 2: fdc.setSectors(d, value); break;
        default: fdc.setSectorBytes(d, value); break;
      }
      r.geometry[size_t(i)] = s.geometry[size_t(i)];
    }
    if (s.imageFile != r.imageFile) {
      S::write(settings, S::fddImageFile(d), s.imageFile);
      fdc.setImageFile(d, s.imageFile);
      r.imageFile = s.imageFile;
    }
  }
}
