// Which directory the desktop program works in, and the first-start set-up of
// the per-user directory from an installed default machine, against real
// files in a scratch directory: a fake installation (firmware directory with
// a default machine, a ROM and two disk images) and a fake home.
#include "Working_Directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "File_Error.h"
#include "System_Settings.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// What scripts/default-machine writes, with the paths the build had; only the
// file names may count.
const std::string defaultMachine = R"(<?xml version="1.0"?>
<CONFIG>
  <Memory>
    <RomSize Value="8KB"/>
    <RomImageFile Value="/build/firmware/monitor.rom"/>
  </Memory>
  <Fdd0>
    <Sides Value="2"/>
    <Tracks Value="80"/>
    <ImageFile Value="/build/firmware/system.img"/>
  </Fdd0>
  <Fdd1>
    <ImageFile Value="data.img"/>
  </Fdd1>
  <Terminal>
    <LocalEcho Value="False"/>
  </Terminal>
</CONFIG>
)";

class WorkingDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tess-workdir-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    firmware = root / "usr/share/tessaline";
    home = root / "home";
    current = root / "project";
    fs::create_directories(firmware);
    fs::create_directories(home);
    fs::create_directories(current);
    writeFile(firmware / "monitor.rom", "ROM");
    writeFile(firmware / "system.img", "SYSTEM");
    writeFile(firmware / "data.img", "DATA");
    writeFile(firmware / TWorkingDirectory::templateFileName, defaultMachine);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(firmware, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }

  TWorkingDirectory::TChoice choose(const char* xdg = nullptr) {
    return TWorkingDirectory::choose(current, firmware, xdg, home.c_str());
  }
  fs::path userDir() const { return home / ".local/share/tessaline"; }

  fs::path root, firmware, home, current;
};

TEST(WorkingDirectoryPlaces, UserDirectoryFollowsXdgDataHomeThenHome) {
  struct TCase {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const TCase cases[] = {
      {"/data", "/home/u", "/data/tessaline"},
      {nullptr, "/home/u", "/home/u/.local/share/tessaline"},
      {"", "/home/u", "/home/u/.local/share/tessaline"},
      {"relative/data", "/home/u", "/home/u/.local/share/tessaline"},  // not absolute: ignored
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
      {"/data", nullptr, "/data/tessaline"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TWorkingDirectory::userDirectory(c.xdg, c.home), fs::path(c.expected))
        << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
}

TEST_F(WorkingDirectoryTest, FirstStartOfAnInstalledProgramSetsUpThePerUserDirectory) {
  const auto choice = choose();
  EXPECT_EQ(choice.directory, userDir());
  EXPECT_TRUE(choice.created);

  TSystemSettings settings(userDir() / "Quorvex.xml");
  ASSERT_FALSE(settings.loadError());
  // The ROM is used where it is installed; the disks are copies of their own.
  EXPECT_EQ(settings.readString("Memory", "RomImageFile", "?"), (firmware / "monitor.rom").string());
  EXPECT_EQ(settings.readString("Fdd0", "ImageFile", "?"), (userDir() / "system.img").string());
  EXPECT_EQ(settings.readString("Fdd1", "ImageFile", "?"), (userDir() / "data.img").string());
  // Everything else comes over as the default machine has it.
  EXPECT_EQ(settings.readString("Memory", "RomSize", "?"), "8KB");
  EXPECT_EQ(settings.readInteger("Fdd0", "Tracks", 0), 80);
  EXPECT_FALSE(settings.readBoolean("Terminal", "LocalEcho", true));
  EXPECT_EQ(readFile(userDir() / "system.img"), "SYSTEM");
  EXPECT_EQ(readFile(userDir() / "data.img"), "DATA");

  // Writing the user's disk leaves the installed one as it was.
  writeFile(userDir() / "system.img", "CHANGED");
  EXPECT_EQ(readFile(firmware / "system.img"), "SYSTEM");
  EXPECT_FALSE(fs::exists(current / "Quorvex.xml"));
  EXPECT_FALSE(fs::exists(userDir() / "Quorvex.xml.new"));
}

TEST_F(WorkingDirectoryTest, XdgDataHomeDecidesWhereThePerUserDirectoryGoes) {
  const fs::path data = root / "data";
  const auto choice = choose(data.c_str());
  EXPECT_EQ(choice.directory, data / "tessaline");
  EXPECT_TRUE(fs::exists(data / "tessaline/Quorvex.xml"));
  EXPECT_FALSE(fs::exists(userDir()));
}

TEST_F(WorkingDirectoryTest, ASettingsFileInTheCurrentDirectoryWins) {
  writeFile(current / "Quorvex.xml", "<CONFIG/>");
  const auto choice = choose();
  EXPECT_EQ(choice.directory, current);
  EXPECT_FALSE(choice.created);
  EXPECT_FALSE(fs::exists(userDir()));
}

TEST_F(WorkingDirectoryTest, AProgramThatIsNotInstalledWorksInTheCurrentDirectory) {
  // Started from the build tree: no firmware directory, or one without a default machine.
  EXPECT_EQ(TWorkingDirectory::choose(current, {}, nullptr, home.c_str()).directory, current);
  fs::remove(firmware / TWorkingDirectory::templateFileName);
  EXPECT_EQ(choose().directory, current);
  EXPECT_FALSE(fs::exists(userDir()));
}

TEST_F(WorkingDirectoryTest, LaterStartsKeepTheUsersSettingsAndDisks) {
  choose();
  writeFile(userDir() / "Quorvex.xml", "<CONFIG><Memory><RamSize Value=\"1MB\"/></Memory></CONFIG>");
  writeFile(userDir() / "data.img", "MY DATA");

  const auto again = choose();
  EXPECT_EQ(again.directory, userDir());
  EXPECT_FALSE(again.created);
  EXPECT_EQ(readFile(userDir() / "Quorvex.xml"), "<CONFIG><Memory><RamSize Value=\"1MB\"/></Memory></CONFIG>");

  // Starting over (settings removed) makes a new settings file but never
  // overwrites a disk the user has written.
  fs::remove(userDir() / "Quorvex.xml");
  EXPECT_TRUE(choose().created);
  EXPECT_EQ(readFile(userDir() / "data.img"), "MY DATA");
  EXPECT_EQ(readFile(userDir() / "system.img"), "SYSTEM");
}

TEST_F(WorkingDirectoryTest, ADisksSymbolsGoAlongWithAFreshCopyOnly) {
  writeFile(firmware / "system.noi", "DEF boot 0xEC75\n");
  choose();
  EXPECT_EQ(readFile(userDir() / "system.noi"), "DEF boot 0xEC75\n");
  EXPECT_FALSE(fs::exists(userDir() / "data.noi"));
  EXPECT_FALSE(fs::exists(userDir() / "monitor.noi"));  // the ROM is used where it lies

  // A disk the user kept keeps what it had: symbols of another build would
  // name the wrong places.
  fs::remove(userDir() / "Quorvex.xml");
  fs::remove(userDir() / "system.noi");
  writeFile(firmware / "data.noi", "DEF x 0x1\n");
  EXPECT_TRUE(choose().created);
  EXPECT_FALSE(fs::exists(userDir() / "system.noi"));
  EXPECT_FALSE(fs::exists(userDir() / "data.noi"));
}

TEST_F(WorkingDirectoryTest, ReadOnlyInstalledImagesGiveWritableCopies) {
  fs::permissions(firmware / "system.img", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  choose();
  const fs::perms perms = fs::status(userDir() / "system.img").permissions();
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
}

TEST_F(WorkingDirectoryTest, AMissingInstalledImageIsReportedAndLeavesNoSettingsFile) {
  fs::remove(firmware / "data.img");
  try {
    choose();
    FAIL() << "no error";
  } catch (const TFileError& e) {
    EXPECT_EQ(e.path(), (firmware / "data.img").string());
    EXPECT_FALSE(e.message().empty());
  }
  // Nothing that would make the next start skip the set-up.
  EXPECT_FALSE(fs::exists(userDir() / "Quorvex.xml"));
  writeFile(firmware / "data.img", "DATA");
  EXPECT_TRUE(choose().created);
}

TEST_F(WorkingDirectoryTest, ADamagedDefaultMachineIsReportedWithItsPath) {
  writeFile(firmware / TWorkingDirectory::templateFileName, "<CONFIG><Memory>");
  try {
    choose();
    FAIL() << "no error";
  } catch (const TFileError& e) {
    EXPECT_EQ(e.path(), (firmware / TWorkingDirectory::templateFileName).string());
  }
  EXPECT_FALSE(fs::exists(userDir() / "Quorvex.xml"));
}

TEST_F(WorkingDirectoryTest, ValuesThatNameNoFileAreRefused) {
  for (const char* value : {"/", "..", "/build/firmware/."}) {
    writeFile(firmware / TWorkingDirectory::templateFileName,
              std::string("<CONFIG><Fdd0><ImageFile Value=\"") + value + "\"/></Fdd0></CONFIG>");
    EXPECT_THROW(choose(), TFileError) << value;
    EXPECT_FALSE(fs::exists(userDir() / "Quorvex.xml")) << value;
  }
}

TEST_F(WorkingDirectoryTest, NoUsableHomeIsReported) {
  EXPECT_THROW(TWorkingDirectory::choose(current, firmware, nullptr, nullptr), TFileError);
  EXPECT_THROW(TWorkingDirectory::choose(current, firmware, "", "relative"), TFileError);
}

TEST_F(WorkingDirectoryTest, AnUnwritablePlaceIsReportedWithThePath) {
  const fs::path blocked = root / "blocked";
  writeFile(blocked, "a file where the data directory should be");
  try {
    TWorkingDirectory::choose(current, firmware, blocked.c_str(), home.c_str());
    FAIL() << "no error";
  } catch (const TFileError& e) {
    EXPECT_NE(e.path().find("blocked"), std::string::npos) << e.what();
  }
}

}  // namespace
