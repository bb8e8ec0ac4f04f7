// The headless runner end to end, as a process: exact output bytes, exit
// codes, the end-of-run reports, and that it never writes the settings file.
#include "Runner_Options.h"
#include "Temp_Dir.h"

#include "Runner_Process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

using TRun = TRunnerRun;

class RunnerProcess : public ::testing::Test {
 protected:
  void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream f(dir / name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static std::string slurp(const fs::path& p) { return readFileText(p); }

  // Runs tessaline-run in the test's directory (Runner_Process.h).
  TRun run(const std::string& args, const std::string& feed = "") { return runRunnerIn(dir, args, feed); }

  TTempDir dir{"tess-runner"};
};

// Prints "Hello\r\n" through serial channel 0 (160 clocks a bit), then halts
// with interrupts off. The first byte goes into TDR0 before the transmitter is
// enabled, since TDRE is clear until the first reset.
const std::vector<uint8_t> kHello = {
    0x21, 0x24, 0x00,  // 0000 LD HL,msg
    0x7E,              // 0003 LD A,(HL)
    0x23,              // 0004 INC HL
    0xED, 0x39, 0x06,  // 0005 OUT0 (TDR0),A
    0x3E, 0x00,        // 0008 LD A,00
    0xED, 0x39, 0x02,  // 000A OUT0 (CNTLB0),A
    0x3E, 0x64,        // 000D LD A,64: RE, TE, 8 data bits, 1 stop bit
    0xED, 0x39, 0x00,  // 000F OUT0 (CNTLA0),A
    0xED, 0x38, 0x04,  // 0012 loop: IN0 A,(STAT0)
    0xE6, 0x02,        // 0015 AND 02 (TDRE)
    0x28, 0xF9,        // 0017 JR Z,loop
    0x7E,              // 0019 LD A,(HL)
    0xB7,              // 001A OR A
    0x28, 0x06,        // 001B JR Z,done
    0xED, 0x39, 0x06,  // 001D OUT0 (TDR0),A
    0x23,              // 0020 INC HL
    0x18, 0xEF,        // 0021 JR loop
    0x76,              // 0023 done: HALT
    'H',  'e',  'l',  'l', 'o', '\r', '\n', 0x00,
};

// Echoes received characters until it has echoed a 'q', then halts.
const std::vector<uint8_t> kEcho = {
    0x3E, 0x64,        // 0000 LD A,64
    0xED, 0x39, 0x00,  // 0002 OUT0 (CNTLA0),A
    0x3E, 0x00,        // 0005 LD A,00
    0xED, 0x39, 0x02,  // 0007 OUT0 (CNTLB0),A
    0xED, 0x38, 0x04,  // 000A rx: IN0 A,(STAT0)
    0xE6, 0x80,        // 000D AND 80 (RDRF)
    0x28, 0xF9,        // 000F JR Z,rx
    0xED, 0x38, 0x08,  // 0011 IN0 A,(RDR0)
    0x47,              // 0014 LD B,A
    0xED, 0x38, 0x04,  // 0015 tx: IN0 A,(STAT0)
    0xE6, 0x02,        // 0018 AND 02 (TDRE)
    0x28, 0xF9,        // 001A JR Z,tx
    0x78,              // 001C LD A,B
    0xED, 0x39, 0x06,  // 001D OUT0 (TDR0),A
    0xFE, 'q',         // 0020 CP 'q'
    0x20, 0xE6,        // 0022 JR NZ,rx
    0x76,              // 0024 HALT
};

}  // namespace

TEST_F(RunnerProcess, PrintsExactlyTheProgramsBytesAndStopsAtHalt) {
  writeFile("hello.bin", kHello);
  const TRun r = run("--load hello.bin --until-halt --steps 2000000 --screen");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The first byte sent is the power-on TDR0 content only when TE comes
  // first; this program avoids it, so the output is exactly its message.
  ASSERT_GE(r.out.size(), 7u);
  EXPECT_EQ(r.out.substr(0, 7), "Hello\r\n");
  // The screen follows under its header line.
  ASSERT_EQ(r.out.substr(7, 15), "--- screen ---\n");
  const std::string screen = r.out.substr(7 + 15);
  EXPECT_EQ(screen.substr(0, 6), "Hello\n");
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 24);
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(RunnerProcess, SameInputsGiveTheSameOutput) {
  writeFile("hello.bin", kHello);
  const TRun a = run("--load hello.bin --steps 20000 --regs");
  const TRun b = run("--load hello.bin --steps 20000 --regs");
  EXPECT_EQ(a.exitCode, 0);
  EXPECT_EQ(a.out, b.out);
}

TEST_F(RunnerProcess, TypedInputReachesTheProgram) {
  writeFile("echo.bin", kEcho);
  const TRun r = run("--load echo.bin --input 'ab\\x71' --until-halt --steps 5000000");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The transmitter is enabled before the first TDR0 write and before any
  // reset, so the power-on TDR0 content (0) goes out first.
  EXPECT_EQ(r.out, std::string("\0abq", 4));
}

TEST_F(RunnerProcess, LoopingProgramRunsOutOfSteps) {
  writeFile("loop.bin", {0x18, 0xFE});  // JR $
  TRun r = run("--load loop.bin --until-halt --steps 100000 --regs");
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.out.find("PC=0000"), std::string::npos) << r.out;
  r = run("--load loop.bin --steps 100000");
  EXPECT_EQ(r.exitCode, 0);
}

TEST_F(RunnerProcess, ReportsRegistersMemoryAndStats) {
  writeFile("p.bin", {0x21, 0x34, 0x12, 0x22, 0x00, 0x90, 0x76});  // LD HL,1234; LD (9000),HL; HALT
  const TRun r = run("--load p.bin --until-halt --steps 1000 --regs --peek 9000:3 --peek 0x0:0x2 --stats");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("HL=1234"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PC=0007"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("AF'=0000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("IFF1=0 IFF2=0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("09000: 34 12 00\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("00000: 21 34\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("steps="), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("MHz="), std::string::npos) << r.err;
}

TEST_F(RunnerProcess, BadArgumentsAndFilesExitTwoNamingTheCulprit) {
  writeFile("p.bin", {0x76});
  struct Case {
    const char* args;
    const char* mentions;
  };
  const Case cases[] = {
      {"--bogus", "--bogus"},
      {"--rom-size 2KB", "--rom-size"},
      {"--ram-size 64kb", "--ram-size"},
      {"--load missing.bin", "missing.bin"},
      {"--rom missing.rom", "missing.rom"},
      {"--fdd0 missing.img", "missing.img"},
      {"--input-file missing.txt", "missing.txt"},
      {"--load p.bin --peek 12345", "--peek"},
      {"--load p.bin --peek FFFFF:2", "--peek"},
      {"--load p.bin --input 'x\\q'", "--input"},
      {"--steps many", "--steps"},
      {"--steps -5", "--steps"},
      {"--steps -1", "--steps"},
      {"--steps ''", "--steps"},
      {"--steps 18446744073709551616", "--steps"},
      {"--steps ' 5'", "--steps"},
      {"--input-file .", "--input-file"},
      {"--input-file /dev/zero", "--input-file"},
      {"--input-file big.txt", "--input-file"},
      {"--load p.bin --peek 1:0xFFFFFFFFFFFFFFFF", "--peek"},
  };
  // One byte more than an input file may hold (sparse, so it costs no disk).
  std::ofstream(dir / "big.txt").close();
  fs::resize_file(dir / "big.txt", (16u << 20) + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const TRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

TEST_F(RunnerProcess, InputFileMayBeAPipe) {
  writeFile("echo.bin", kEcho);
  const TRun r = run("--load echo.bin --input-file /dev/stdin --until-halt --steps 5000000", "printf 'abq' | ");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::string("\0abq", 4));
}

TEST_F(RunnerProcess, HelpAndVersion) {
  TRun r = run("--help");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("--until-halt"), std::string::npos);
  r = run("--version");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("tessaline-run"), std::string::npos);
}

TEST_F(RunnerProcess, UsesTheSettingsButNeverWritesThem) {
  // The settings name a ROM image that no longer exists; start-up clears the
  // setting in memory, but the runner leaves the file as it was.
  const std::string xml =
      "<?xml version=\"1.0\"?>\n<CONFIG><Memory><RamSize Value=\"128KB\"/>"
      "<RomImageFile Value=\"gone.rom\"/></Memory></CONFIG>\n";
  {
    std::ofstream f(dir / "Quorvex.xml");
    f << xml;
  }
  // 128 KB RAM from the settings: physical 0x1FFFF is RAM (0), not open bus.
  writeFile("p.bin", {0x76});
  const TRun r = run("--load p.bin --until-halt --steps 10 --peek 1FFFF:1");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("1FFFF: 00"), std::string::npos) << r.out;
  EXPECT_EQ(slurp(dir / "Quorvex.xml"), xml);
  EXPECT_FALSE(fs::exists(dir / "Quorvex.xml.bak"));
  // ... and says so on standard error, as the window does.
  EXPECT_NE(r.err.find("tessaline-run: ROM-Image nicht gefunden, Einstellung geleert: gone.rom\n"), std::string::npos)
      << r.err;
}

TEST_F(RunnerProcess, ADiskOfTheWrongSizeInTheSettingsIsNamedAndUsed) {
  {
    std::ofstream f(dir / "Quorvex.xml");
    f << "<?xml version=\"1.0\"?>\n<CONFIG><Fdd1><ImageFile Value=\"half.img\"/></Fdd1>"
         "<Fdd0><ImageFile Value=\"gone.img\"/></Fdd0></CONFIG>\n";
  }
  writeFile("half.img", std::vector<uint8_t>(368640, 0xE5));
  writeFile("p.bin", {0x76});
  const TRun r = run("--load p.bin --until-halt --steps 10");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Disketten-Image für Laufwerk 0 nicht gefunden, Einstellung geleert: gone.img"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Laufwerk 1: half.img hat 368640 Bytes, die Geometrie (2 Seiten, 80 Spuren, 9 Sektoren à 512 "
                       "Bytes) braucht 737280 Bytes"),
            std::string::npos)
      << r.err;
  // The same for an image given on the command line.
  const TRun given = run("--fdd0 half.img --load p.bin --until-halt --steps 10");
  EXPECT_EQ(given.exitCode, 0) << given.err;
  EXPECT_NE(given.err.find("tessaline-run: Laufwerk 0: half.img hat 368640 Bytes"), std::string::npos) << given.err;
}

TEST_F(RunnerProcess, SnapshotAtTheEndContinuesLikeOneLongRun) {
  writeFile("echo.bin", kEcho);
  std::vector<uint8_t> text;
  for (int i = 0; i < 1000; ++i) text.push_back(i % 40 == 39 ? '\r' : uint8_t('a' + i % 16));
  text.push_back('q');
  writeFile("input.txt", text);
  const std::string input = " --input-file input.txt";
  const TRun whole = run("--load echo.bin" + input + " --steps 350000 --regs --screen --save-state whole.tess");
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  ASSERT_EQ(whole.out.substr(0, 1 + text.size()), std::string(1, '\0') + std::string(text.begin(), text.end()));
  // Saved at a slice boundary, so the timers are served at the same points.
  const TRun first = run("--load echo.bin" + input + " --steps 35000 --save-state half.tess");
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_LT(first.out.size(), text.size()) << "saved midway";
  const TRun second = run("--load-state half.tess --steps 315000 --regs --screen --save-state again.tess");
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(first.out + second.out, whole.out);
  EXPECT_EQ(slurp(dir / "again.tess"), slurp(dir / "whole.tess"));

  for (const char* args : {"--load-state missing.tess --steps 1", "--load-state echo.bin --steps 1",
                           "--load echo.bin --steps 1 --save-state nodir/x.tess"}) {
    SCOPED_TRACE(args);
    const TRun bad = run(args);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("state"), std::string::npos) << bad.err;
    EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;
  }
}

TEST_F(RunnerProcess, NewImagesOfEveryOfferedGeometry) {
  int n = 0;
  for (int sides : {1, 2})
    for (int tracks : {40, 80})
      for (int sectors : {8, 9, 15, 18})
        for (int bytes : {128, 256, 512}) {
          const std::string name = "d" + std::to_string(n++) + ".img";
          const std::string geometry = std::to_string(sides) + "," + std::to_string(tracks) + "," +
                                       std::to_string(sectors) + "," + std::to_string(bytes);
          SCOPED_TRACE(geometry);
          const TRun r = run("--new-image " + name + " --geometry " + geometry);
          ASSERT_EQ(r.exitCode, 0) << r.err;
          // Every track has room for two sides, also on a one-sided drive.
          EXPECT_EQ(fs::file_size(dir / name), uintmax_t(2 * tracks * sectors * bytes));
          const std::string contents = slurp(dir / name);
          // 0xE5 throughout: to CP/M an empty directory.
          EXPECT_EQ(contents.find_first_not_of('\xE5'), std::string::npos);
        }
}

TEST_F(RunnerProcess, NewImageErrorsExitTwoAndNeverOverwrite) {
  writeFile("taken.img", {1, 2, 3});
  struct Case {
    const char* args;
    const char* mentions;
  };
  const Case cases[] = {
      {"--new-image x.img --geometry 2,80,10,512", "--geometry"},
      {"--new-image x.img --geometry 3,80,9,512", "--geometry"},
      {"--new-image x.img --geometry 2,80,9", "--geometry"},
      {"--new-image x.img --geometry 2,80,9,512,1", "--geometry"},
      {"--new-image x.img --geometry two,80,9,512", "--geometry"},
      {"--new-image x.img", "--geometry"},
      {"--geometry 2,80,9,512", "--new-image"},
      {"--new-image taken.img --geometry 2,80,9,512", "taken.img"},
      {"--new-image nodir/x.img --geometry 2,80,9,512", "nodir/x.img"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const TRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "x.img"));
  EXPECT_EQ(slurp(dir / "taken.img"), std::string("\1\2\3"));
}

// A FIFO, a device or a folder as ROM, binary or snapshot is an error at
// once; the runner never waits for a writer.
TEST_F(RunnerProcess, OnlyRegularFilesAreReadAsRomBinaryOrSnapshot) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const char* args : {"--rom fifo", "--load fifo", "--load-state fifo", "--rom /dev/null", "--load /dev/zero",
                           "--load-state /dev/null", "--rom .", "--load-state ."}) {
    SCOPED_TRACE(args);
    const TRun r = run(std::string(args) + " --steps 10", "timeout 10 ");
    EXPECT_EQ(r.exitCode, 2) << "124 is a hang";
    EXPECT_NE(r.err.find("regular file"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// An empty file name is an error naming the option, not "no file".
TEST_F(RunnerProcess, EmptyFileNamesAreErrors) {
  for (const char* option : {"--save-state", "--rom", "--fdd0", "--fdd1", "--load-state", "--load", "--new-image",
                             "--input-file", "--trace"}) {
    SCOPED_TRACE(option);
    const TRun r = run(std::string(option) + " '' --steps 10 --geometry 2,80,9,512");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(option), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

// --save-state writes through a symbolic link to its target and refuses a
// read-only file; --new-image likewise never replaces anything.
TEST_F(RunnerProcess, SavingKeepsLinksAndReadOnlyFiles) {
  writeFile("p.bin", {0x76});
  fs::create_directory(dir / "real");
  fs::create_symlink("real/state.tss", dir / "link.tss");
  TRun r = run("--load p.bin --steps 10 --save-state link.tss");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.tss"));
  EXPECT_EQ(slurp(dir / "real/state.tss").substr(0, 8), "TESSSNAP");

  writeFile("ro.tss", {'k', 'e', 'e', 'p'});
  fs::permissions(dir / "ro.tss", fs::perms::owner_read);
  r = run("--load p.bin --steps 10 --save-state ro.tss");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("ro.tss"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
  EXPECT_EQ(slurp(dir / "ro.tss"), "keep");
}

// Settings the store does not know and a log file that cannot be written
// are used as the defaults say, and reported on standard error.
TEST_F(RunnerProcess, UnusableSettingsAreReported) {
  {
    std::ofstream f(dir / "Quorvex.xml");
    f << "<?xml version=\"1.0\"?>\n<CONFIG><Memory><RamSize Value=\"9999KB\"/></Memory>"
         "<Terminal><Loggin Value=\"True\"/></Terminal></CONFIG>\n";
  }
  fs::create_directory(dir / "Terminal.log");
  writeFile("p.bin", {0x76});
  const TRun r = run("--load p.bin --until-halt --steps 10 --peek 10000:1");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("RamSize=9999KB"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("64KB"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Terminal.log"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("10000: FF"), std::string::npos) << "64 KB RAM: physical 10000h is open bus; " << r.out;
}

TEST(RunnerOptions, EscapesDecodeLikeC) {
  struct Row {
    const char* text;
    std::vector<uint8_t> bytes;
  };
  const Row rows[] = {
      {"ab", {'a', 'b'}},          {"\\r\\n\\t\\e", {0x0D, 0x0A, 0x09, 0x1B}},
      {"\\x41\\x7", {0x41, 0x07}}, {"\\x4142", {0x41, '4', '2'}},
      {"\\101\\0", {0x41, 0x00}},  {"\\\\\\\"", {'\\', '"'}},
  };
  for (const Row& r : rows) EXPECT_EQ(runner::decodeEscapes(r.text), r.bytes) << r.text;
  for (const char* bad : {"\\", "abc\\", "\\xg", "\\q", "\\777"}) EXPECT_FALSE(runner::decodeEscapes(bad)) << bad;
}

TEST(RunnerOptions, PeekRangesStayInsidePhysicalMemory) {
  EXPECT_EQ(runner::parsePeek("9000:16")->address, 0x9000u);
  EXPECT_EQ(runner::parsePeek("9000:16")->length, 16u);
  EXPECT_EQ(runner::parsePeek("0x9000:0x10")->length, 16u);
  EXPECT_EQ(runner::parsePeek("FFFFF:1")->address, 0xFFFFFu);
  EXPECT_EQ(runner::parsePeek("0:0x100000")->length, 0x100000u);
  for (const char* bad : {"", "9000", ":4", "9000:", "9000:0", "FFFFF:2", "100000:1", "xyz:1", "9000:1x",
                          "1:0xFFFFFFFFFFFFFFFF", "FFFFF:0xFFFFFFFFFFFFFFFF", "1:18446744073709551615"})
    EXPECT_FALSE(runner::parsePeek(bad)) << bad;
}

TEST(RunnerOptions, CountsAreWholeNumbersInRange) {
  struct Row {
    const char* text;
    uint64_t max;
    std::optional<uint64_t> value;
  };
  const Row rows[] = {
      {"0", UINT64_MAX, 0},
      {"35000", UINT64_MAX, 35000},
      {"007", UINT64_MAX, 7},
      {"18446744073709551615", UINT64_MAX, UINT64_MAX},
      {"18446744073709551616", UINT64_MAX, std::nullopt},
      {"99999999999999999999", UINT64_MAX, std::nullopt},
      {"255", 255, 255},
      {"256", 255, std::nullopt},
      {"", UINT64_MAX, std::nullopt},
      {"-1", UINT64_MAX, std::nullopt},
      {"+1", UINT64_MAX, std::nullopt},
      {" 1", UINT64_MAX, std::nullopt},
      {"1 ", UINT64_MAX, std::nullopt},
      {"0x10", UINT64_MAX, std::nullopt},
      {"1e3", UINT64_MAX, std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(runner::parseCount(r.text, r.max), r.value) << r.text;
}
