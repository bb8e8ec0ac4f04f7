// The debugger's symbols: those beside the ROM image in use come by
// themselves, the user's are kept in the settings, a problem is reported
// and the rest still read.
#include "Debug_Symbols.h"

#include "Machine.h"
#include "Program_Loader.h"
#include "System_Fdc.h"
#include "System_Memory.h"
#include "System_Settings.h"
#include "Virtual_Clock.h"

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

TEST_F(TDebugSymbolsFixture, ANoiceFilesEquatesAreToldByTheMapBesideIt) {
  const std::string noi = write("hello.noi",
                                "DEF CNTLA0 0x0\nDEF start 0x0\nDEF FDC_DRIVE0 0x8\nDEF STAT0 0x4\nDEF loop 0x1C\n"
                                "DEF print_a_long_name 0x30\nDEF counter 0xF102\n");
  TSymbolTable table;
  // Alone, a NoICE file makes every name a label.
  EXPECT_TRUE(TDebugSymbols::readInto(table, {noi}).empty());
  ASSERT_NE(table.labelAt(0), nullptr);
  EXPECT_EQ(table.labelAt(0)->name, "CNTLA0");
  EXPECT_EQ(table.describe(8), "FDC_DRIVE0");

  // With the map of the same link: equates below 100H (names cut to nine
  // characters) stay typeable but label nothing; a variable placed with "="
  // still names its place; long labels keep their whole names.
  write("hello.map",
        "ASxxxx Linker V03.00\nArea\n----\n.  .ABS.\n 00000000  CNTLA0 | 00000004  STAT0\n"
        " 00000008  FDC_DRIVE\nArea\n----\nCODE\n 00000000  start | 0000001C  loop\n"
        " 00000030  print_a_l\nArea\n----\n.  .ABS.\n 0000F102  counter\n");
  table.clear();
  EXPECT_TRUE(TDebugSymbols::readInto(table, {noi}).empty());
  ASSERT_NE(table.labelAt(0), nullptr);
  EXPECT_EQ(table.labelAt(0)->name, "start");
  EXPECT_EQ(table.describe(8), "start+8");
  EXPECT_EQ(table.describe(0x31), "print_a_long_name+1");
  EXPECT_EQ(table.find("FDC_DRIVE0"), 8);
  EXPECT_EQ(table.find("STAT0"), 4);
  EXPECT_EQ(table.describe(0xF103), "counter+1");
}

TEST_F(TDebugSymbolsFixture, TheRomsWhileItIsOnTheSystemDisksOnceItIsOffAndTheProgramsFirst) {
  write("cpm.img", std::string(737280, '\xE5'));
  write("cpm.noi", "DEF bdos_entry 0xD809\nDEF boot 0xEC75\nDEF puts 0xD136\n");
  write("data.img", std::string(737280, '\xE5'));
  write("hello.ihx", ":03010000C3000138\n:00000001FF\n");
  write("hello.map",
        "ASxxxx Linker V03.00\nArea\n----\n.  .ABS.\n 00000004  STAT0\nArea\n----\nCODE\n 00000100  "
        "start\n 00000110  puts\n");
  TVirtualClock clock;
  TMachine machine(clock);
  TDebugSymbols& own = machine.debugSymbols;
  const auto reload = [&] { return own.reload(*settings, path("monitor.rom")); };
  machine.memory().setRomImageFile(path("monitor.rom"));  // switches the boot ROM on

  // The monitor runs: its names, not those of the system on the disk,
  // whichever drive holds it.
  machine.fdc().setImageFile(1, path("cpm.img"));
  machine.fdc().setImageFile(0, path("cpm.img"));
  EXPECT_TRUE(reload().empty());
  EXPECT_EQ(own.table().find("puts"), 0x473);
  EXPECT_FALSE(own.table().find("boot"));
  // The ROM switched off, as the system does once booted: the system's.
  machine.memory().enableBootRom(false);
  EXPECT_TRUE(reload().empty());
  EXPECT_EQ(own.table().find("boot"), 0xEC75);
  EXPECT_EQ(own.table().find("puts"), 0xD136);
  EXPECT_FALSE(own.table().find("cold"));
  // Drive 1 is not where the system boots from.
  machine.fdc().setImageFile(0, path("data.img"));
  reload();
  EXPECT_FALSE(own.table().find("boot"));
  machine.fdc().setImageFile(0, path("cpm.img"));

  // A program brings its own, says so, and comes first: its "puts" is the
  // one, and the system's quietly gives way.
  const TProgramLoad done = loadProgram(machine, path("hello.ihx"), {});
  EXPECT_EQ(done.symbols, path("hello.map"));
  EXPECT_NE(done.describe().find(", Symbole aus hello.map"), std::string::npos) << done.describe();
  EXPECT_TRUE(reload().empty());
  EXPECT_EQ(own.table().find("puts"), 0x110);
  EXPECT_EQ(own.table().describe(0x104), "start+4");
  EXPECT_EQ(own.table().find("boot"), 0xEC75);
  EXPECT_EQ(own.files(), (std::vector<std::string>{path("hello.map"), path("cpm.noi")}));
  // The next program replaces them.
  write("other.bin", "\x76");
  EXPECT_TRUE(loadProgram(machine, path("other.bin"), {}).symbols.empty());
  reload();
  EXPECT_FALSE(own.table().find("start"));
  EXPECT_EQ(own.table().find("puts"), 0xD136);
}

}  // namespace
