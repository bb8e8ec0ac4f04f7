// Tessaline CP/M's disks as the whole system and cpmtools see them: what the
// system writes is on the image file when the prompt is back and keeps the
// file system clean for fsck.cpm; what cpmtools put there the system lists;
// a disk that went away is reported, not waited for.
#include "Cpm_Session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// "info.com" as cpmls writes it -> "INFO     COM" as DIR shows it.
std::string dirName(const std::string& hostName) {
  std::string name = hostName.substr(0, hostName.find('.'));
  std::string type = hostName.find('.') == std::string::npos ? "" : hostName.substr(hostName.find('.') + 1);
  for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  for (char& ch : type) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  name.resize(8, ' ');
  return name + " " + type;
}

std::vector<std::string> lsNames(const std::string& ls) {
  std::vector<std::string> names;
  std::istringstream lines(ls);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty() && line.back() != ':') names.push_back(line);
  return names;
}

// B followed at once by DIR: the command reaches the CCP (the boot hands
// over the keys the monitor had already received) and lists every file
// cpmtools put on the system disk.
TEST(CpmDisk, DirTypedRightAfterBListsTheSystemDisk) {
  TCpmSession cpm;
  const std::vector<std::string> names = lsNames(cpm.ls(0));
  ASSERT_FALSE(names.empty()) << "the build puts the utilities on cpm.img";
  ASSERT_TRUE(cpm.boot("DIR\r")) << cpm.console();
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  const std::string text = cpm.console();
  const size_t dir = text.find("A>DIR\n");
  ASSERT_NE(dir, std::string::npos) << text;
  for (const std::string& n : names) EXPECT_NE(text.find(dirName(n), dir), std::string::npos) << n << "\n" << text;
}

// SAVE writes and closes a file without any warm boot: when the prompt is
// back the file is on the image, byte for byte, and fsck.cpm finds the
// file system clean; ERA frees it again.
TEST(CpmDisk, SavedFilesAreOnTheImageWhenThePromptReturns) {
  struct TCase {
    int pages;
    const char* name;
  };
  // One page; 40 pages = 5 blocks across a track boundary of the disk.
  const TCase cases[] = {{1, "ONE.BIN"}, {40, "FORTY.BIN"}};
  TCpmSession cpm;
  ASSERT_TRUE(cpm.boot());
  // A pattern in the TPA, different in every 128-byte record.
  for (uint32_t a = 0x100; a < 0x100 + 40 * 256; ++a) cpm.machine().memory().writeByte(a, uint8_t(a * 7 + a / 128));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line = "SAVE " + std::to_string(c.pages) + " B:" + c.name;
    EXPECT_EQ(cpm.command(line), line);
    TBytes saved;
    ASSERT_TRUE(cpm.getFile(1, c.name, saved)) << cpm.ls(1);
    TBytes expected;
    for (uint32_t a = 0x100; a < 0x100 + uint32_t(c.pages) * 256; ++a) expected.push_back(uint8_t(a * 7 + a / 128));
    EXPECT_EQ(saved, expected);
    std::string report;
    EXPECT_EQ(cpm.fsck(1, &report), 0) << report;
  }
  cpm.command("ERA B:ONE.BIN");
  EXPECT_EQ(lsNames(cpm.ls(1)), std::vector<std::string>{"forty.bin"});
  std::string report;
  EXPECT_EQ(cpm.fsck(1, &report), 0) << report;
}

// A file put on the data disk by cpmtools, typed by CP/M.
TEST(CpmDisk, FilesFromTheHostAreReadable) {
  TCpmSession cpm;
  std::string text;
  for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + " of a file copied onto the image\r\n";
  cpm.putFile(1, "HOST.TXT", text + "\x1a");
  ASSERT_TRUE(cpm.boot());
  std::string plain = text;
  for (size_t at; (at = plain.find('\r')) != std::string::npos;) plain.erase(at, 1);
  EXPECT_EQ(cpm.command("TYPE B:HOST.TXT", 6000), "TYPE B:HOST.TXT\n" + plain);
}

// The worked example of docs/cpm.md, as the build assembled it from the
// text: onto the data disk with cpmcp, run from B:, its file typed and
// copied back with cpmcp -t.
TEST(CpmDisk, TheWorkedExampleOfTheDocsRunsAsShown) {
  TCpmSession cpm;
  cpm.putFile(1, "HELLO.COM", TCpmSession::readHostFile(TESS_CPM_DOC_EXAMPLE));
  ASSERT_TRUE(cpm.boot());
  EXPECT_EQ(cpm.command("B:"), "B:");
  EXPECT_EQ(cpm.prompt(), "B>");
  EXPECT_EQ(cpm.command("HELLO"), "HELLO\nHELLO.TXT written.\n");
  EXPECT_EQ(cpm.command("TYPE HELLO.TXT"), "TYPE HELLO.TXT\nHello from CP/M on the Tessaline board.\n");
  std::string out;
  ASSERT_EQ(cpm.shell("cpmcp -f tessaline -t b.img 0:HELLO.TXT hello.txt", &out), 0) << out;
  const TBytes text = TCpmSession::readHostFile(cpm.dir() / "hello.txt");
  EXPECT_EQ(std::string(text.begin(), text.end()), "Hello from CP/M on the Tessaline board.\n");
}

// Another disk put into drive B: while CP/M runs (as the floppy settings
// do): the system reads the new disk, not the one the controller had
// selected before, at once and after ^C.
TEST(CpmDisk, ADiskChangedInDriveBIsTheOneRead) {
  TCpmSession cpm;
  cpm.putFile(1, "FIRST.TXT", "first disk\r\n\x1a");
  const std::filesystem::path second = cpm.dir() / "second.img";
  std::filesystem::copy_file(cpm.image(1), second);
  cpm.shell("cpmrm -f tessaline second.img 0:FIRST.TXT && cpmcp -f tessaline second.img diskdefs 0:SECOND.TXT");
  ASSERT_TRUE(cpm.boot());
  EXPECT_EQ(cpm.command("DIR B:"), "DIR B:\nB: FIRST    TXT");
  ASSERT_TRUE(cpm.machine().fdc().setImageFile(1, second.string()));
  // The controller still has drive 1 selected: the BIOS must select it
  // again to see the new disk.
  EXPECT_EQ(cpm.command("DIR B:"), "DIR B:\nB: SECOND   TXT");
  cpm.type("\x03");
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  EXPECT_EQ(cpm.command("DIR B:"), "DIR B:\nB: SECOND   TXT");
  // Changed back while the controller has drive A: selected (the warm boot
  // read the system and the directory from it).
  cpm.type("\x03");
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  ASSERT_TRUE(cpm.machine().fdc().setImageFile(1, cpm.image(1).string()));
  EXPECT_EQ(cpm.command("DIR B:"), "DIR B:\nB: FIRST    TXT");
}

// The data disk's image file deleted while CP/M runs: the BDOS reports the
// BIOS's error instead of waiting, and ^C goes back to the prompt.
TEST(CpmDisk, AVanishedDiskIsReported) {
  TCpmSession cpm;
  ASSERT_TRUE(cpm.boot());
  std::filesystem::remove(cpm.image(1));
  cpm.type("DIR B:\r");
  EXPECT_TRUE(cpm.runUntil("Bdos Err On B: Bad Sector", 1500)) << cpm.console();
  cpm.type("\x03");
  EXPECT_TRUE(cpm.runUntilPrompt()) << cpm.console();
}

}  // namespace
