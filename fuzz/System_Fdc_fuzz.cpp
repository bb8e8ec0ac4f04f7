// The floppy disk controller on two real image files, driven through its
// registers, the drive control latch, the timers and the drive setters.
//
// Invariants:
//   - the image files never change size;
//   - no byte of an image changes outside the sectors a Write Sector
//     transfer addressed: the sector it started at, or any sector of that
//     track side for a multi-sector write, with the geometry, track, side
//     and drive of the moment the transfer started.
#include "System_Fdc.h"
#include "Virtual_Clock.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// FDC_FUZZ_TRACE=1 prints every operation, to follow a reproducer.
const bool trace = std::getenv("FDC_FUZZ_TRACE") != nullptr;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "floppy invariant broken: %s\n", what);
  std::abort();
}

// Image sizes stay small so every run can compare them whole.
constexpr uint32_t MaxImage = 48 * 1024;

const fs::path& scratch() {
  static const fs::path dir = [] {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tess-fdc-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code e;
      fs::remove_all(scratch(), e);
    });
    return fs::path(pattern);
  }();
  return dir;
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes(MaxImage + 1);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  check(f != nullptr, "an image file vanished");
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A geometry value: mostly what the dialog offers, sometimes anything.
int consumeGeometry(FuzzedDataProvider& in, std::initializer_list<int> offered) {
  if (in.ConsumeIntegralInRange<int>(0, 7) != 0) {
    const size_t i = in.ConsumeIntegralInRange<size_t>(0, offered.size() - 1);
    return *(offered.begin() + i);
  }
  return in.ConsumeIntegralInRange<int>(-2, 1100);
}

void configureDrive(FuzzedDataProvider& in, TSystemFdc& fdc, int drive) {
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0: fdc.setSides(drive, consumeGeometry(in, {1, 2})); break;
    case 1: fdc.setTracks(drive, consumeGeometry(in, {1, 2, 3, 40, 80})); break;
    case 2: fdc.setSectors(drive, consumeGeometry(in, {1, 2, 8, 9, 15, 18})); break;
    case 3: fdc.setSectorBytes(drive, consumeGeometry(in, {1, 16, 128, 256, 512})); break;
    default:
      fdc.setGeometry(drive, consumeGeometry(in, {1, 2}), consumeGeometry(in, {1, 2, 40, 80}),
                      consumeGeometry(in, {1, 8, 9, 18}), consumeGeometry(in, {16, 128, 256, 512}));
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string paths[2] = {(scratch() / "fdd0.img").string(), (scratch() / "fdd1.img").string()};
  const std::string missing = (scratch() / "missing.img").string();

  // Two images of sizes the input picks, filled with a pattern that differs
  // from image to image and from sector to sector.
  std::vector<uint8_t> before[2];
  for (int i = 0; i < 2; ++i) {
    before[i].resize(in.ConsumeIntegralInRange<uint32_t>(0, MaxImage));
    for (size_t n = 0; n < before[i].size(); ++n) before[i][n] = uint8_t((n * 131) ^ (n >> 7) ^ (i * 0x5A));
    writeFile(paths[i], before[i]);
  }

  // Byte ranges of the images that write transfers were allowed to change.
  std::vector<std::pair<uint64_t, uint64_t>> allowed[2];
  {
    TVirtualClock clock;
    TSystemFdc fdc(clock);
    for (int i = 0; i < 4; ++i) configureDrive(in, fdc, in.ConsumeIntegralInRange<int>(0, 1));
    fdc.setImageFile(0, paths[0]);
    fdc.setImageFile(1, paths[1]);

    bool transferSeen = true;  // the transfer of the last Type II command has been recorded
    int operations = 0;
    while (in.remaining_bytes() > 0 && ++operations < 4000) {
      switch (in.ConsumeIntegralInRange<int>(0, 12)) {
        case 0:
        case 1: {
          const uint8_t command = in.ConsumeIntegral<uint8_t>();
          fdc.writeCommand(command);
          // Write Sector, and Read Sector without bits 1-0, close the image
          // and arm the start of a transfer.
          if ((command >= 0x80 && command < 0xA0 && (command & 0x03) == 0) || (command >= 0xA0 && command < 0xC0))
            transferSeen = false;
          break;
        }
        case 2: fdc.writeTrackRegister(in.ConsumeIntegralInRange<uint8_t>(0, 82)); break;
        case 3: fdc.writeSectorRegister(in.ConsumeIntegralInRange<uint8_t>(0, 19)); break;
        case 4: fdc.writeData(in.ConsumeIntegral<uint8_t>()); break;
        case 5: (void)fdc.readData(); break;
        case 6: (void)fdc.readStatus(); break;
        case 7: (void)fdc.readSignals(); break;
        case 8: fdc.writeDriveControl(in.ConsumeIntegral<uint8_t>()); break;
        case 9: clock.advance(in.ConsumeIntegralInRange<uint64_t>(0, 2200)); break;
        case 10: {  // a run of data accesses, as a sector loop does
          const bool write = in.ConsumeBool();
          const int count = in.ConsumeIntegralInRange<int>(1, 1100);
          const uint8_t value = in.ConsumeIntegral<uint8_t>();
          for (int n = 0; n < count; ++n) {
            if (write) {
              fdc.writeData(uint8_t(value + n));
            } else {
              (void)fdc.readData();
            }
          }
          break;
        }
        case 11: configureDrive(in, fdc, in.ConsumeIntegralInRange<int>(0, 1)); break;
        default: {
          const int drive = in.ConsumeIntegralInRange<int>(0, 1);
          fdc.setImageFile(drive, in.ConsumeIntegralInRange<int>(0, 3) == 0 ? missing : paths[drive]);
          break;
        }
      }

      if (trace) {
        std::fprintf(
            stderr, "op %d: status %02X signals %02X track %u sector %u control %02X open %d w %d r %d m %d count %u\n",
            operations, fdc.getStatus(), fdc.getSignals(), fdc.readTrackRegister(), fdc.readSectorRegister(),
            fdc.getDriveControl(), fdc.getTransferOpen(), fdc.getWriting(), fdc.getReading(), fdc.getMultiSector(),
            fdc.getByteCount());
      }
      // A transfer opens the image when it starts; record what a write may touch.
      if (!transferSeen && fdc.getTransferOpen()) {
        transferSeen = true;
        if (fdc.getWriting()) {
          const TFloppyDriveData& d = fdc.currentDrive();
          const int image = d.imageFile == paths[0] ? 0 : d.imageFile == paths[1] ? 1 : -1;
          check(image >= 0, "a transfer opened a file that is no drive's image");
          const uint64_t sectors = uint64_t(d.sectors), bytes = uint64_t(d.sectorBytes);
          const uint64_t side = (fdc.getDriveControl() & 0x10) && d.sides == 2 ? 1 : 0;
          // A multi-sector write may visit any sector of its track side (the
          // program can rewrite the sector register meanwhile).
          const uint64_t first = fdc.getMultiSector() ? 1 : fdc.readSectorRegister();
          const uint64_t last = fdc.getMultiSector() ? sectors : first;
          const uint64_t offset =
              uint64_t(fdc.readTrackRegister()) * 2 * sectors * bytes + (side * sectors + first - 1) * bytes;
          allowed[image].emplace_back(offset, offset + (last - first + 1) * bytes);
          if (trace) {
            std::fprintf(stderr,
                         "write transfer on image %d (%d sides %d tracks %d x %d, size %llu): bytes %llu to %llu\n",
                         image, d.sides, d.tracks, d.sectors, d.sectorBytes, (unsigned long long)d.imageSize,
                         (unsigned long long)offset, (unsigned long long)allowed[image].back().second);
          }
        }
      }
    }
  }  // the controller closes any open image here

  for (int i = 0; i < 2; ++i) {
    const std::vector<uint8_t> after = readFile(paths[i]);
    check(after.size() == before[i].size(), "an image changed its size");
    if (after == before[i]) continue;
    for (size_t n = 0; n < after.size(); ++n) {
      if (after[n] == before[i][n]) continue;
      bool inside = false;
      for (const auto& [from, to] : allowed[i]) inside = inside || (n >= from && n < to);
      if (!inside && trace) std::fprintf(stderr, "image %d byte %zu changed\n", i, n);
      check(inside, "a byte outside every addressed sector changed");
    }
  }
  return 0;
}
