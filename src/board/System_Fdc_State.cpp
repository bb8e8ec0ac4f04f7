// The floppy controller's part of a machine snapshot: section "FDC ".
//
// A snapshot is a file from outside: the only files it may name are the two
// drives' images, and each must be an existing regular file. The selected
// drive's copy and an open sector transfer refer to "drive 0's image" or
// "drive 1's image", never to a path of their own, so loading one never
// opens for writing anything but what the drives then say they hold.
#include "Host_File.h"
#include "State_Stream.h"
#include "System_Fdc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Image sizes are 32-bit numbers for the controller.
constexpr uint64_t kLargestImage = 0xFFFFFFFFu;

bool usableGeometry(int64_t sides, int64_t tracks, int64_t sectors, int64_t sectorBytes) {
  return (sides == 1 || sides == 2) && tracks > 0 && sectors > 0 && sectorBytes > 0 &&
         2 * sectors * sectorBytes < 65536;
}

void putGeometry(TStateWriter& out, const TFloppyDriveData& d) {
  for (int32_t v : {d.sides, d.tracks, d.sectors, d.sectorBytes}) out.i32(v);
}

// A geometry the controller can work with (1 or 2 sides, tracks, sectors
// and bytes positive, a track of both sides below 64 KB). The selected
// drive's copy is all zero until a drive is first selected.
void getGeometry(TStateReader& in, TFloppyDriveData& d, bool mayBeEmpty) {
  const int32_t sides = in.i32(), tracks = in.i32(), sectors = in.i32(), sectorBytes = in.i32();
  const bool empty = sides == 0 && tracks == 0 && sectors == 0 && sectorBytes == 0;
  if (!usableGeometry(sides, tracks, sectors, sectorBytes) && !(mayBeEmpty && empty))
    throw TStateFormatError("a drive has a geometry the controller cannot use");
  d.sides = sides;
  d.tracks = tracks;
  d.sectors = sectors;
  d.sectorBytes = sectorBytes;
}

// Which drive's image a path is: 0 none, 1 drive 0's, 2 drive 1's (the
// preferred drive first when both hold the same file).
uint8_t imageReference(const std::string& path, const TFloppyDriveData& d0, const TFloppyDriveData& d1, int preferred) {
  if (path.empty()) return 0;
  if (preferred == 1 && path == d1.imageFile) return 2;
  if (path == d0.imageFile) return 1;
  if (path == d1.imageFile) return 2;
  return 0;
}

}  // namespace

void TSystemFdc::saveState(TStateWriter& out) const {
  out.beginSection("FDC ");
  out.timer(*commandTimer);
  out.fixedTimer(*motorTimer);
  out.fixedTimer(*lampTimer);
  out.u8(uint8_t(completion));
  out.u8(uint8_t(transferLamp));
  for (uint8_t v : {status, track, targetTrack, sector, data}) out.u8(v);
  out.u16(byteCount);
  out.u8(signals);
  out.u8(driveControl);
  for (bool b : {stepIn, multiSector, reading, writing, commandClearsIntrq}) out.boolean(b);
  for (const TFloppyDriveData* d : {&drive0, &drive1}) {
    putGeometry(out, *d);
    out.path(d->imageFile);
    out.u64(d->imageSize);
    out.boolean(d->mediaChanged);
    out.boolean(d->motorOn);
  }
  // The selected drive's copy holds the image of its drive as it was at the
  // selection; one replaced since then is recorded as no medium.
  putGeometry(out, current);
  out.u8(imageReference(current.imageFile, drive0, drive1, selectedDrive));
  out.boolean(current.mediaChanged);
  out.boolean(current.motorOn);
  out.u32(uint32_t(selectedDrive + 1));  // 0 none, 1 drive 0, 2 drive 1
  // An open sector transfer: on whose image; its next byte is at the
  // sector's offset plus the byte count.
  out.u8(transferFile != nullptr ? imageReference(transferPath, drive0, drive1, transferDrive) : 0);
  out.u64(transferOffset);
  out.u64(transferSideStart);
  out.u64(transferLimit);
  out.i32(transferSectorBytes);
  out.i32(transferSectors);
  out.endSection();
}

void TSystemFdc::loadState(TStateReader& in, std::vector<TFileError>* problems) {
  in.beginSection("FDC ");
  const TStateReader::TTimerState timers[3] = {
      in.timerState(1, LongestCommandDelay, "floppy command timer"),
      in.fixedTimerState(MotorRunOn, "floppy motor timer"),
      in.fixedTimerState(LampAfterGlow, "floppy lamp timer"),
  };
  const uint8_t completionValue = in.u8();
  if (completionValue > uint8_t(TCompletion::RecordNotFound)) throw TStateFormatError("floppy command completion");
  const uint8_t lampValue = in.u8();
  if (lampValue > uint8_t(TLampState::Write)) throw TStateFormatError("floppy lamp state");
  for (uint8_t* v : {&status, &track, &targetTrack, &sector, &data}) *v = in.u8();
  byteCount = in.u16();
  signals = in.u8();
  driveControl = in.u8();
  for (bool* b : {&stepIn, &multiSector, &reading, &writing, &commandClearsIntrq}) *b = in.boolean();

  // The drives' images: existing regular files, measured now.
  int drive = 0;
  bool named[2] = {false, false};
  uint64_t measured[2] = {0, 0};  // the images' sizes now
  for (TFloppyDriveData* d : {&drive0, &drive1}) {
    getGeometry(in, *d, false);
    d->imageFile = in.path();
    const uint64_t declared = in.u64();
    if (declared > kLargestImage || (d->imageFile.empty() && declared != 0))
      throw TStateFormatError("drive " + std::to_string(drive) + " image size out of range");
    d->mediaChanged = in.boolean();
    d->motorOn = in.boolean();
    d->imageSize = 0;
    named[drive] = !d->imageFile.empty();
    if (!d->imageFile.empty()) {
      const std::string shownAs = "drive " + std::to_string(drive) + " image " + d->imageFile + " from the snapshot";
      std::string why;
      if (!THostFile::isRegularFile(d->imageFile, &why)) throw TStateFormatError(shownAs + ": " + why);
      std::error_code ec;
      const uint64_t size = std::filesystem::file_size(d->imageFile, ec);
      if (ec) throw TStateFormatError(shownAs + ": " + ec.message());
      measured[drive] = std::min(size, kLargestImage);
      errno = 0;
      std::FILE* f = std::fopen(d->imageFile.c_str(), "r+b");
      if (f != nullptr) {
        std::fclose(f);
        d->imageSize = std::min(size, kLargestImage);
      } else {
        // Readable but not writable (read-only): the drive stays empty.
        const int e = errno;
        if (problems != nullptr)
          problems->emplace_back(d->imageFile, e != 0 ? std::strerror(e) : "Cannot open the disk image", shownAs);
        d->imageFile.clear();
      }
    }
    ++drive;
  }

  getGeometry(in, current, true);
  const uint8_t currentImage = in.u8();
  if (currentImage > 2 || (currentImage != 0 && !named[currentImage - 1]))
    throw TStateFormatError("the selected drive's image");
  current.mediaChanged = in.boolean();
  current.motorOn = in.boolean();
  selectedDrive = int(in.u32In(0, 2, "selected drive")) - 1;

  const uint8_t transferImage = in.u8();
  if (transferImage > 2 || (transferImage != 0 && !named[transferImage - 1]))
    throw TStateFormatError("the sector transfer's image");
  transferOffset = in.u64();
  transferSideStart = in.u64();
  transferLimit = in.u64();
  // The geometry the transfer started with (0 before the first transfer).
  transferSectorBytes = int32_t(in.u32In(0, 65535, "transfer sector size"));
  transferSectors = int32_t(in.u32In(0, 65535, "transfer sector count"));
  if (transferLimit > kLargestImage || transferOffset > kLargestImage || transferSideStart > kLargestImage)
    throw TStateFormatError("transfer position out of range");
  if (transferImage != 0) {
    // The sector in progress: one of its track side, wholly inside the
    // image as it was when it started and as it is now (a file cut short
    // since the snapshot was taken no longer holds it), the byte count
    // inside the sector.
    transferLimit = std::min(transferLimit, measured[transferImage - 1]);
    const uint64_t bytes = uint64_t(transferSectorBytes);
    const bool inSide = usableGeometry(1, 1, transferSectors, transferSectorBytes) &&
                        transferSideStart <= transferOffset && (transferOffset - transferSideStart) % bytes == 0 &&
                        (transferOffset - transferSideStart) / bytes < uint64_t(transferSectors) &&
                        transferOffset + bytes <= transferLimit && byteCount < bytes;
    if (!inSide) throw TStateFormatError("an open sector transfer lies outside its track side or its image");
  }
  in.endSection();

  completion = TCompletion(completionValue);
  transferLamp = TLampState(lampValue);
  TStateReader::restoreTimer(*commandTimer, timers[0]);
  TStateReader::restoreTimer(*motorTimer, timers[1]);
  TStateReader::restoreTimer(*lampTimer, timers[2]);

  const TFloppyDriveData* drives[2] = {&drive0, &drive1};
  current.imageFile = currentImage != 0 ? drives[currentImage - 1]->imageFile : std::string();
  current.imageSize = currentImage != 0 ? drives[currentImage - 1]->imageSize : 0;
  current.lamp = selectedDrive == 0 ? drive0.lamp : selectedDrive == 1 ? drive1.lamp : nullptr;
  current.imageFile.reserve(std::max(drive0.imageFile.size(), drive1.imageFile.size()));

  // The sector transfer continues where it was, on its drive's image, never
  // beyond the end the file has now.
  closeTransferFile(false);
  transferPath = transferImage != 0 ? drives[transferImage - 1]->imageFile : std::string();
  transferDrive = transferImage != 0 ? transferImage - 1 : -1;
  if (!transferPath.empty()) {
    transferFile = std::fopen(transferPath.c_str(), "r+b");
    if (transferFile != nullptr) {
      if (writing)
        std::setvbuf(transferFile, nullptr, _IONBF, 0);
      else
        std::setvbuf(transferFile, transferBuffer, _IOFBF, sizeof transferBuffer);
      if (std::fseek(transferFile, long(transferOffset + byteCount), SEEK_SET) != 0) closeTransferFile(false);
    }
  }

  // The lamps show what the drives hold, and the selected one whether a
  // transfer is lit.
  for (const TFloppyDriveData* d : {&drive0, &drive1}) {
    if (d->lamp == nullptr) continue;
    d->lamp->setLampState(TLampState::Off);
    d->lamp->setLampHint(d->imageFile);
    d->lamp->setLampEnabled(!d->imageFile.empty());
  }
  if (current.lamp != nullptr)
    current.lamp->setLampState(transferFile != nullptr || lampTimer->active() ? transferLamp : TLampState::Off);
}
