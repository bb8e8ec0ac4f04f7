// The version numbers compiled into the program: the header the build writes
// from the project version and the build number (given, or the commit count
// of the checkout), and the file version text made from them.
#include "Version_Info.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Runs the build's header generator on a source directory.
class VersionHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir / "src"); }

  std::string generate(const std::string& version, const std::string& buildNumber, const fs::path& source = "src") {
    const fs::path out = dir / "Version_Build.h";
    fs::remove(out);
    const std::string command = std::string("'") + TESS_CMAKE_COMMAND + "' -DSOURCE_DIR='" + (dir / source).string() +
                                "' -DOUTPUT='" + out.string() + "' -DTEMPLATE='" + TESS_UI_SOURCE_DIR +
                                "/Version_Build.h.in' -DVERSION=" + version +
                                " '-DPLATFORM=Linux x86_64' -DBUILD_NUMBER=" + buildNumber + " -P '" +
                                TESS_UI_SOURCE_DIR + "/Version_Build.cmake'";
    EXPECT_EQ(run(command), 0) << command;
    return readFile(out);
  }

  TTempDir dir{"tess-version"};
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
}  // namespace

TEST(VersionInfo, FileVersionText) {
  EXPECT_EQ(versioninfo::fileVersionText(TFileVersion{1, 2, 0, 646}), QStringLiteral("1.2.0.646"));
  EXPECT_EQ(versioninfo::fileVersionText(TFileVersion{0, 0, 0, 0}), QStringLiteral("0.0.0.0"));
  EXPECT_EQ(versioninfo::fileVersionText(std::nullopt), QStringLiteral("No build information available"));
}

TEST_F(VersionHeaderTest, GivenBuildNumber) {
  const std::string header = generate("1.2.0", "646");
  EXPECT_TRUE(has(header, "#define TESS_VERSION_AVAILABLE 1")) << header;
  EXPECT_TRUE(has(header, "#define TESS_VERSION_MAJOR 1"));
  EXPECT_TRUE(has(header, "#define TESS_VERSION_MINOR 2"));
  EXPECT_TRUE(has(header, "#define TESS_VERSION_RELEASE 0"));
  EXPECT_TRUE(has(header, "#define TESS_VERSION_BUILD 646"));
  EXPECT_TRUE(has(header, "#define TESS_TARGET_PLATFORM \"Linux x86_64\""));
}

// Sources outside a git checkout, or numbers that do not fit, give a build
// without version information.
TEST_F(VersionHeaderTest, NoNumbersNoVersion) {
  struct TCase {
    const char* version;
    const char* build;
  };
  for (const TCase& c : {TCase{"1.2.0", ""}, TCase{"1.2.0", "70000"}, TCase{"1.2", "5"}, TCase{"1.2.0", "12a"}}) {
    SCOPED_TRACE(std::string(c.version) + " / " + c.build);
    const std::string header = generate(c.version, c.build);
    EXPECT_TRUE(has(header, "#define TESS_VERSION_AVAILABLE 0")) << header;
  }
}

// In a checkout the build number is its commit count.
TEST_F(VersionHeaderTest, CommitCountOfTheCheckout) {
  const std::string git =
      "git -C '" + (dir / "src").string() + "' -c user.name=t -c user.email=t@t -c commit.gpgsign=false ";
  if (run("git --version") != 0) GTEST_SKIP() << "git is not installed";
  ASSERT_EQ(run(git + "init -q"), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(run(git + "commit -q --allow-empty -m c"), 0);
  const std::string header = generate("0.1.0", "");
  EXPECT_TRUE(has(header, "#define TESS_VERSION_AVAILABLE 1")) << header;
  EXPECT_TRUE(has(header, "#define TESS_VERSION_BUILD 3")) << header;

  // A directory inside the checkout is not the checkout itself.
  fs::create_directory(dir / "src" / "inner");
  EXPECT_TRUE(has(generate("0.1.0", "", "src/inner"), "#define TESS_VERSION_AVAILABLE 0"));
}
