// The debugger's symbols: those beside the ROM image in use come by
// themselves, the user's are kept in the settings, a problem is reported
// and the rest still read.
#include "Debug_Symbols.h"

#include "System_Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct TDebugSymbolsFixture : ::testing::Test {
  TDebugSymbolsFixture() : dir(fs::temp_directory_path() / ("tess_symbols_" + std::to_string(getpid()))) {
    fs::create_directories(dir);
    settings = std::make_unique<TSystemSettings>(dir / "Quorvex.xml");
    write("monitor.rom", "\xC3");
    write("monitor.map", "cold = 0x124\nputs = 0x473\n");
    write("prog.noi", "DEF _main 0x2200\nDEF broken\n");
  }
  ~TDebugSymbolsFixture() override {
    settings.reset();
    fs::remove_all(dir);
  }
  std::string write(const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
    return (dir / name).string();
  }
  std::string path(const char* name) const { return (dir / name).string(); }

  fs::path dir;
  std::unique_ptr<TSystemSettings> settings;
  TDebugSymbols symbols;
};

TEST_F(TDebugSymbolsFixture, TheRomsOwnSymbolsComeWithIt) {
  EXPECT_TRUE(symbols.reload(*settings, path("monitor.rom")).empty());
  EXPECT_EQ(symbols.table().find("puts"), 0x473);
  EXPECT_EQ(symbols.files(), std::vector<std::string>{path("monitor.map")});
  // Another ROM without symbols: none.
  write("other.rom", "\x00");
  symbols.reload(*settings, path("other.rom"));
  EXPECT_EQ(symbols.active(), nullptr);
  // No ROM image at all.
  symbols.reload(*settings, "");
  EXPECT_TRUE(symbols.files().empty());
}

TEST_F(TDebugSymbolsFixture, TheUsersFilesAreKeptAndProblemsSaid) {
  std::vector<std::string> problems = symbols.addFile(*settings, path("prog.noi"), path("monitor.rom"));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].rfind(path("prog.noi") + ":2: ", 0), 0u) << problems[0];
  EXPECT_EQ(symbols.table().find("_main"), 0x2200);
  EXPECT_EQ(symbols.table().find("cold"), 0x124);
  EXPECT_EQ(settings->readString("Debugger", "SymbolFiles", ""), path("prog.noi"));

  // A fresh start reads the same list; a file gone is reported by its path.
  TDebugSymbols again;
  fs::remove(dir / "monitor.map");
  symbols.addFile(*settings, path("gone.sym"), path("monitor.rom"));
  problems = again.reload(*settings, path("monitor.rom"));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[1].find(path("gone.sym")), std::string::npos) << problems[1];
  EXPECT_EQ(again.table().find("_main"), 0x2200);
  // Nothing changed: nothing read again, nothing said again.
  EXPECT_TRUE(again.reload(*settings, path("monitor.rom")).empty());

  symbols.clearFiles(*settings, path("monitor.rom"));
  EXPECT_TRUE(TDebugSymbols::userFiles(*settings).empty());
  EXPECT_FALSE(symbols.table().find("_main"));
}

}  // namespace
