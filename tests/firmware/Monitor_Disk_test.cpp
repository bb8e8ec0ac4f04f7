// The monitor's floppy commands against image files: sector reads matching
// the image's bytes, writes reaching the file, errors, a changed disk, boot.
#include "Board_Session.h"
#include "System_Fdc.h"
#include "System_Memory.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The default geometry: 2 sides, 80 tracks, 9 sectors of 512 bytes.
constexpr uint32_t kSector = 512;
constexpr uint32_t kImageSize = 80 * 2 * 9 * kSector;

uint32_t offsetOf(uint32_t track, uint32_t side, uint32_t sector) {
  return track * (2 * 9 * kSector) + (side * 9 + sector - 1) * kSector;
}

class MonitorDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    image.resize(kImageSize);
    // Every sector differs from its neighbours and from every other sector.
    for (uint32_t i = 0; i < kImageSize; ++i) image[i] = uint8_t(i * 7 + i / kSector * 13 + i / 65536);
    writeFile(dir / "test.img", image);
    board = std::make_unique<TBoardSession>(TESS_MONITOR_ROM, (dir / "test.img").string());
    ASSERT_TRUE(board->runUntil(TBoardSession::prompt));
  }
  void TearDown() override { board.reset(); }

  static void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::vector<uint8_t> readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }
  std::vector<uint8_t> memory(uint32_t address, uint32_t length) {
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < length; ++i) bytes.push_back(board->machine().memory().readByte(address + i));
    return bytes;
  }
  std::vector<uint8_t> sectorOf(const std::vector<uint8_t>& img, uint32_t track, uint32_t side, uint32_t sector) {
    const auto from = img.begin() + offsetOf(track, side, sector);
    return {from, from + kSector};
  }

  TTempDir dir{"tess-monitor-disk"};
  std::vector<uint8_t> image;
  std::unique_ptr<TBoardSession> board;
};

TEST_F(MonitorDisk, ReadsSectorsMatchingTheImage) {
  struct TCase {
    uint32_t track, side, sector;
  };
  // In this order: a seek outward, the last sector of the disk (the track
  // register then stands on the last track, from where the controller's
  // seek takes its slow path) and back inward.
  const TCase cases[] = {{0, 0, 1}, {1, 1, 2}, {79, 1, 9}, {2, 0, 3}, {2, 1, 3}};
  for (const TCase& c : cases) {
    char line[40];
    std::snprintf(line, sizeof line, "R 0 %X %X %X 3000", c.track, c.side, c.sector);
    const std::string reply = board->command(line);
    EXPECT_EQ(memory(0x3000, kSector), sectorOf(image, c.track, c.side, c.sector)) << line;
    // The dump shows what arrived: first and last line.
    const std::vector<uint8_t> s = sectorOf(image, c.track, c.side, c.sector);
    char first[16], last[16];
    std::snprintf(first, sizeof first, "\n3000  %02X %02X", s[0], s[1]);
    std::snprintf(last, sizeof last, "\n31F0  %02X %02X", s[0x1F0], s[0x1F1]);
    EXPECT_NE(reply.find(first), std::string::npos) << line << reply;
    EXPECT_NE(reply.find(last), std::string::npos) << line << reply;
  }
}

TEST_F(MonitorDisk, ReadsIntoItsOwnBufferWithoutAnAddress) {
  const std::string reply = board->command("R 0 0 1 9");
  EXPECT_EQ(memory(0xF200, kSector), sectorOf(image, 0, 1, 9));
  EXPECT_NE(reply.find("\nF200  "), std::string::npos) << reply;
}

TEST_F(MonitorDisk, WritesASectorIntoTheImageFileAndReadsItBack) {
  board->command("F 4000 41FF 00");
  board->command("E 4000 57 52 49 54 45");  // "WRITE"
  board->command("E 41FE 55 AA");
  EXPECT_EQ(board->command("W 0 2 1 3 4000"), "W 0 2 1 3 4000\nOK\n");

  std::vector<uint8_t> expected = image;
  std::vector<uint8_t> written = memory(0x4000, kSector);
  std::copy(written.begin(), written.end(), expected.begin() + offsetOf(2, 1, 3));
  EXPECT_EQ(readFile(dir / "test.img"), expected) << "only that sector may change";

  board->command("F 5000 51FF EE");
  board->command("R 0 2 1 3 5000");
  EXPECT_EQ(memory(0x5000, kSector), written);
}

TEST_F(MonitorDisk, ReportsControllerErrors) {
  struct TCase {
    const char* line;
    const char* error;
  };
  const auto expectError = [&](const TCase& c) {
    EXPECT_EQ(board->command(c.line), std::string(c.line) + "\n" + c.error + "\n") << c.line;
  };
  const TCase onTheDisk[] = {
      {"R 0 0 0 A", "Error: disk status 10"},  // no sector 10 on a 9-sector track
      {"R 0 0 0 0", "Error: disk status 10"},  // sectors count from 1
      {"W 0 0 0 A 3000", "Error: disk status 10"},
  };
  for (const TCase& c : onTheDisk) expectError(c);
  // A failed write leaves the controller ready for the next command.
  board->command("R 0 3 0 4 3000");
  EXPECT_EQ(memory(0x3000, kSector), sectorOf(image, 3, 0, 4));
  EXPECT_EQ(readFile(dir / "test.img"), image);

  expectError({"R 0 50 0 1", "Error: disk status 10"});  // beyond the 80 tracks
  expectError({"R 1 0 0 1", "Error: disk status 10"});   // no disk in drive 1
}

TEST_F(MonitorDisk, UsesADiskChangedInTheSelectedDrive) {
  board->command("R 0 0 0 1 3000");
  std::vector<uint8_t> other(kImageSize, 0x3C);
  writeFile(dir / "other.img", other);
  ASSERT_TRUE(board->machine().fdc().setImageFile(0, (dir / "other.img").string()));
  board->command("R 0 0 0 1 3000");
  EXPECT_EQ(memory(0x3000, kSector), std::vector<uint8_t>(kSector, 0x3C));
}

TEST_F(MonitorDisk, BootsOnlyASectorThatEndsIn55AA) {
  EXPECT_EQ(board->command("B"), "B\nBooting from drive 0...\nError: no boot sector (no 55 AA at its end)\n");

  // A boot sector that stores A (the boot drive) and returns to the monitor.
  std::vector<uint8_t> boot(kSector, 0x00);
  const uint8_t code[] = {0x32, 0x00, 0x30, 0x3E, 0x99,
                          0x32, 0x01, 0x30, 0xC9};  // LD (3000),A; LD A,99; LD (3001),A; RET
  std::copy(std::begin(code), std::end(code), boot.begin());
  boot[510] = 0x55;
  boot[511] = 0xAA;
  std::copy(boot.begin(), boot.end(), image.begin());
  writeFile(dir / "boot.img", image);
  ASSERT_TRUE(board->machine().fdc().setImageFile(0, (dir / "boot.img").string()));
  board->command("E 3000 FF FF");
  EXPECT_EQ(board->command("B"), "B\nBooting from drive 0...\n\n");
  EXPECT_EQ(memory(0x3000, 2), (std::vector<uint8_t>{0x00, 0x99}));
  EXPECT_EQ(memory(0x2000, kSector), boot);
}

}  // namespace
