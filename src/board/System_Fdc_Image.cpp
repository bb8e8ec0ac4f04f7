// New, empty disk images.
#include "Host_File.h"
#include "System_Fdc.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace {

bool oneOf(int32_t v, std::initializer_list<int32_t> values) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

}  // namespace

bool TFloppyGeometry::offered() const {
  return oneOf(sides, {1, 2}) && oneOf(tracks, {40, 80}) && oneOf(sectors, {8, 9, 15, 18}) &&
         oneOf(sectorBytes, {128, 256, 512});
}

void TSystemFdc::createBlankImage(const std::string& path, const TFloppyGeometry& geometry, bool replaceExisting) {
  if (!geometry.offered()) throw std::invalid_argument("not a floppy geometry the drives offer");
  // 0xE5 everywhere: what a formatted floppy holds, and to CP/M an empty
  // directory; the monitor's sector commands read any content alike. Written
  // in full to a temporary file first: a failed write leaves no half image
  // behind and the file that was there untouched.
  const std::vector<uint8_t> blank(geometry.imageBytes(), BlankImageByte);
  THostFile::writeReplacing(path, blank, replaceExisting);
}
