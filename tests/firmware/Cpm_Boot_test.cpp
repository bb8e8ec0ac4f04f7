// Tessaline CP/M's boot and BIOS on the whole board: B from the monitor to
// the prompt, keys typed before the system was there, the disk parameter
// block against the cpmtools format the images are made with.
#include "Cpm_Session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint16_t kBiosBase = 0xEC00;

TEST(CpmBoot, BootsFromTheMonitorToThePrompt) {
  TCpmSession cpm;
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  EXPECT_EQ(cpm.prompt(), "A>");
  const std::string text = cpm.console();
  EXPECT_NE(text.find("Loading CP/M...\nTessaline CP/M 2.2, 64K"), std::string::npos) << text;
  // Page zero: JP WBOOT at 0, IOBYTE, drive A: user 0, JP BDOS at 5.
  auto& memory = cpm.machine().memory();
  const uint8_t expected[8] = {0xC3, 0x03, 0xEC, 0x00, 0x00, 0xC3, 0x06, 0xD8};
  for (uint32_t a = 0; a < 8; ++a) EXPECT_EQ(memory.readByte(a), expected[a]) << "page zero byte " << a;
  std::printf("[ measured ] B to the A> prompt: %ld slices of 35000 steps\n", cpm.slices());
}

// Keys typed right after B reach CP/M, whether the monitor's receive
// interrupt had already taken them into its ring or not.
TEST(CpmBoot, KeysTypedAfterBReachTheCommandLine) {
  TCpmSession cpm;
  ASSERT_TRUE(cpm.boot("FOO\rBAR\r")) << cpm.console();
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  EXPECT_NE(cpm.console().find("A>FOO\nFOO?"), std::string::npos) << cpm.console();
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  EXPECT_NE(cpm.console().find("A>BAR\nBAR?"), std::string::npos) << cpm.console();
}

// A system disk whose system tracks cannot be read: the boot sector says so
// and goes back to the monitor.
TEST(CpmBoot, AnUnreadableSystemGoesBackToTheMonitor) {
  TCpmSession cpm;
  std::filesystem::resize_file(cpm.image(0), 4096);  // the boot sector and 7 more
  EXPECT_FALSE(cpm.boot("", 1500));
  const std::string text = cpm.console();
  EXPECT_NE(text.find("Loading CP/M...\nCP/M boot: read error, status 10\n"), std::string::npos) << text;
  EXPECT_EQ(cpm.board().sent().substr(cpm.board().sent().size() - std::string(TBoardSession::prompt).size()),
            TBoardSession::prompt);
}

// A warm boot that cannot read the system (drive A:'s image gone) says so
// and tries again after a key, instead of starting a half-loaded CCP.
TEST(CpmBoot, AWarmBootRetriesUntilTheSystemDiskIsBack) {
  TCpmSession cpm;
  ASSERT_TRUE(cpm.boot());
  const std::filesystem::path aside = cpm.dir() / "aside.img";
  std::filesystem::rename(cpm.image(0), aside);
  // ^C at the prompt warm-boots (also when the BDOS reported the missing
  // disk first and waits for a key).
  bool asked = false;
  for (int i = 0; i < 3 && !asked; ++i) {
    cpm.type("\x03");
    asked = cpm.runUntil("Warm boot: cannot read the system from drive A:, any key retries", 600);
  }
  ASSERT_TRUE(asked) << cpm.console();
  cpm.type(" ");
  ASSERT_TRUE(cpm.runUntil("any key retries", 1500)) << "still gone: asks again";
  std::filesystem::rename(aside, cpm.image(0));
  cpm.type(" ");
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  EXPECT_EQ(cpm.command("NOSUCH"), "NOSUCH\nNOSUCH?") << cpm.console();
}

// The BIOS's disk parameter block (the bytes at the symbol dpb of bios.bin)
// must say what the format "tessaline" of diskdefs says, or files copied onto
// an image with cpmtools land where CP/M does not look.
TEST(CpmBoot, DiskParameterBlockMatchesTheDiskdef) {
  std::ifstream mapFile(TESS_CPM_BIOS_MAP);
  std::stringstream map;
  map << mapFile.rdbuf();
  std::smatch m;
  const std::string mapText = map.str();
  ASSERT_TRUE(std::regex_search(mapText, m, std::regex("([0-9A-F]{8})\\s+dpb\\s"))) << mapText;
  const uint32_t dpb = uint32_t(std::stoul(m[1], nullptr, 16));
  const std::vector<uint8_t> bios = TCpmSession::readHostFile(TESS_CPM_BIOS_BIN);
  ASSERT_GE(dpb, kBiosBase);
  ASSERT_LE(dpb - kBiosBase + 15, bios.size());
  const uint8_t* b = bios.data() + (dpb - kBiosBase);
  const auto word = [b](int at) { return unsigned(b[at] | b[at + 1] << 8); };

  std::ifstream defsFile(TESS_CPM_DISKDEFS);
  std::map<std::string, std::string> def;
  std::string line;
  bool inside = false;
  while (std::getline(defsFile, line)) {
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    if (key == "diskdef")
      inside = value == "tessaline";
    else if (key == "end")
      inside = false;
    else if (inside && !key.empty() && key[0] != '#')
      def[key] = value;
  }
  ASSERT_EQ(def["os"], "2.2");
  ASSERT_EQ(def["skew"], "0");  // the BIOS translates no sectors
  const unsigned seclen = std::stoul(def["seclen"]), tracks = std::stoul(def["tracks"]);
  const unsigned sectrk = std::stoul(def["sectrk"]), blocksize = std::stoul(def["blocksize"]);
  const unsigned maxdir = std::stoul(def["maxdir"]), boottrk = std::stoul(def["boottrk"]);
  // The disk the drives hold: 2 sides x 80 tracks x 9 sectors x 512 bytes.
  EXPECT_EQ(seclen * sectrk * tracks, 737280u);

  const unsigned records = blocksize / 128;
  unsigned bsh = 0;
  while ((1u << bsh) < records) ++bsh;
  const unsigned dsm = (tracks - boottrk) * sectrk * seclen / blocksize - 1;
  const unsigned dirBlocks = (maxdir * 32 + blocksize - 1) / blocksize;
  const unsigned alloc = (0xFFFFu << (16 - dirBlocks)) & 0xFFFF;
  EXPECT_EQ(word(0), sectrk * seclen / 128) << "SPT";
  EXPECT_EQ(b[2], bsh) << "BSH";
  EXPECT_EQ(b[3], records - 1) << "BLM";
  EXPECT_EQ(b[4], dsm < 256 ? blocksize / 1024 - 1 : blocksize / 2048 - 1) << "EXM";
  EXPECT_EQ(word(5), dsm) << "DSM";
  EXPECT_EQ(word(7), maxdir - 1) << "DRM";
  EXPECT_EQ(b[9], alloc >> 8) << "AL0";
  EXPECT_EQ(b[10], alloc & 0xFF) << "AL1";
  EXPECT_EQ(word(11), maxdir / 4) << "CKS: removable";
  EXPECT_EQ(word(13), boottrk) << "OFF";
}

// A new blank image ("Neu…", --new-image) is an empty CP/M disk: cpmtools
// find a clean, empty directory and can put files on it.
TEST(CpmBoot, ANewBlankImageIsAnEmptyCpmDisk) {
  TCpmSession cpm;
  std::filesystem::remove(cpm.image(1));
  TSystemFdc::createBlankImage(cpm.image(1).string(), TFloppyGeometry{});
  std::string report;
  EXPECT_EQ(cpm.fsck(1, &report), 0) << report;
  EXPECT_EQ(cpm.ls(1), "");
  cpm.putFile(1, "NOTE.TXT", "written on a blank image\r\n\x1a");
  std::vector<uint8_t> back;
  ASSERT_TRUE(cpm.getFile(1, "NOTE.TXT", back));
  EXPECT_EQ(std::string(back.begin(), back.begin() + 24), "written on a blank image");
  EXPECT_EQ(cpm.fsck(1, &report), 0) << report;
}

}  // namespace
