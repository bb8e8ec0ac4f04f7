// The floppy controller's part of a machine snapshot: section "FDC ".
#include "State_Stream.h"
#include "System_Fdc.h"

#include <algorithm>

namespace {

void putDrive(TStateWriter& out, const TFloppyDriveData& d) {
  for (int32_t v : {d.sides, d.tracks, d.sectors, d.sectorBytes}) out.i32(v);
  out.string(d.imageFile);
  out.u64(d.imageSize);
  out.boolean(d.mediaChanged);
  out.boolean(d.motorOn);
}

// Reads a drive record over d (the lamp stays): a geometry the controller
// can work with (1 or 2 sides, tracks, sectors and bytes positive, a track
// of both sides below 64 KB). The selected drive's copy is all zero until a
// drive is first selected.
void getDrive(TStateReader& in, TFloppyDriveData& d, bool mayBeEmpty) {
  TFloppyGeometry g;
  g.sides = in.i32();
  g.tracks = in.i32();
  g.sectors = in.i32();
  g.sectorBytes = in.i32();
  const bool empty = g.sides == 0 && g.tracks == 0 && g.sectors == 0 && g.sectorBytes == 0;
  const bool usable = (g.sides == 1 || g.sides == 2) && g.tracks > 0 && g.sectors > 0 && g.sectorBytes > 0 &&
                      2 * int64_t(g.sectors) * g.sectorBytes < 65536;
  if (!usable && !(mayBeEmpty && empty)) throw TStateFormatError("a drive has a geometry the controller cannot use");
  d.sides = g.sides;
  d.tracks = g.tracks;
  d.sectors = g.sectors;
  d.sectorBytes = g.sectorBytes;
  d.imageFile = in.string();
  d.imageSize = in.u64();
  d.mediaChanged = in.boolean();
  d.motorOn = in.boolean();
}

// An image named in a snapshot must still open for reading and writing, as
// when it was attached; otherwise the drive has no medium.
void checkImage(TFloppyDriveData& d, std::vector<TFileError>* problems) {
  if (d.imageFile.empty()) return;
  std::FILE* f = std::fopen(d.imageFile.c_str(), "r+b");
  if (f != nullptr) {
    std::fclose(f);
    return;
  }
  if (problems != nullptr) problems->push_back(TFileError::fromErrno(d.imageFile, "Cannot open the disk image"));
  d.imageFile.clear();
  d.imageSize = 0;
}

}  // namespace

void TSystemFdc::saveState(TStateWriter& out) const {
  out.beginSection("FDC ");
  out.timer(*commandTimer);
  out.timer(*motorTimer);
  out.timer(*lampTimer);
  out.u8(uint8_t(completion));
  out.u8(uint8_t(transferLamp));
  for (uint8_t v : {status, track, targetTrack, sector, data}) out.u8(v);
  out.u16(byteCount);
  out.u8(signals);
  out.u8(driveControl);
  for (bool b : {stepIn, multiSector, reading, writing, commandClearsIntrq}) out.boolean(b);
  putDrive(out, drive0);
  putDrive(out, drive1);
  putDrive(out, current);
  out.u32(uint32_t(selectedDrive + 1));  // 0 none, 1 drive 0, 2 drive 1
  // An open sector transfer: the file and where in it the next byte is.
  out.boolean(transferFile != nullptr);
  const long position = transferFile != nullptr ? std::ftell(transferFile) : 0;
  out.string(transferPath);
  out.u64(position > 0 ? uint64_t(position) : 0);
  out.u64(transferOffset);
  out.u64(transferSideStart);
  out.u64(transferLimit);
  out.i32(transferSectorBytes);
  out.i32(transferSectors);
  out.endSection();
}

void TSystemFdc::loadState(TStateReader& in, std::vector<TFileError>* problems) {
  in.beginSection("FDC ");
  const TStateReader::TTimerState timers[3] = {in.timerState(), in.timerState(), in.timerState()};
  const uint8_t completionValue = in.u8();
  if (completionValue > uint8_t(TCompletion::RecordNotFound)) throw TStateFormatError("floppy command completion");
  const uint8_t lampValue = in.u8();
  if (lampValue > uint8_t(TLampState::Write)) throw TStateFormatError("floppy lamp state");
  for (uint8_t* v : {&status, &track, &targetTrack, &sector, &data}) *v = in.u8();
  byteCount = in.u16();
  signals = in.u8();
  driveControl = in.u8();
  for (bool* b : {&stepIn, &multiSector, &reading, &writing, &commandClearsIntrq}) *b = in.boolean();
  getDrive(in, drive0, false);
  getDrive(in, drive1, false);
  getDrive(in, current, true);
  selectedDrive = int(in.u32In(0, 2, "selected drive")) - 1;
  const bool transferOpen = in.boolean();
  const std::string path = in.string();
  const uint64_t position = in.u64();
  transferOffset = in.u64();
  transferSideStart = in.u64();
  transferLimit = in.u64();
  // The geometry the transfer started with (0 before the first transfer).
  transferSectorBytes = int32_t(in.u32In(0, 65535, "transfer sector size"));
  transferSectors = int32_t(in.u32In(0, 65535, "transfer sector count"));
  in.endSection();
  completion = TCompletion(completionValue);
  transferLamp = TLampState(lampValue);
  TStateReader::restoreTimer(*commandTimer, timers[0]);
  TStateReader::restoreTimer(*motorTimer, timers[1]);
  TStateReader::restoreTimer(*lampTimer, timers[2]);

  checkImage(drive0, problems);
  checkImage(drive1, problems);
  checkImage(current, nullptr);  // reported with its drive
  current.lamp = selectedDrive == 0 ? drive0.lamp : selectedDrive == 1 ? drive1.lamp : nullptr;
  current.imageFile.reserve(std::max(drive0.imageFile.size(), drive1.imageFile.size()));

  // The sector transfer continues where it was.
  closeTransferFile(false);
  transferPath = path;
  if (transferOpen) {
    transferFile = std::fopen(transferPath.c_str(), "r+b");
    if (transferFile != nullptr) {
      if (writing)
        std::setvbuf(transferFile, nullptr, _IONBF, 0);
      else
        std::setvbuf(transferFile, transferBuffer, _IOFBF, sizeof transferBuffer);
      if (std::fseek(transferFile, long(position), SEEK_SET) != 0) closeTransferFile(false);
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
