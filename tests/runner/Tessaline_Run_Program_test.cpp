// The runner's workbench options as a process: a program in Intel HEX away
// from 0000H started with --pc, symbols in --break, --watch, the trace and
// the stop report, --exit-port, the screen's header and --screen-file, and
// what goes wrong with symbol and HEX files.
#include "Runner_Program.h"

#include "Runner_Process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

using TRun = TRunnerRun;

std::string slurp(const fs::path& p) { return readFileText(p); }

// One Intel HEX data record with its checksum.
std::string record(uint16_t offset, const std::vector<uint8_t>& data) {
  char t[16];
  std::snprintf(t, sizeof t, ":%02X%04X00", unsigned(data.size()), offset);
  std::string line = t;
  uint8_t sum = uint8_t(data.size() + (offset >> 8) + offset);
  for (uint8_t b : data) {
    std::snprintf(t, sizeof t, "%02X", b);
    line += t;
    sum = uint8_t(sum + b);
  }
  std::snprintf(t, sizeof t, "%02X\n", uint8_t(-sum));
  return line + t;
}

class RunnerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tess-runner-program-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    write("p.ihx", record(0x2200, {0x06, 0x03, 0x10, 0xFE, 0x3E, 0x42, 0x32, 0x00, 0x90}) +
                       record(0x2209, {0xED, 0x39, 0xF0, 0x76}) + ":00000001FF\n");
    write("p.sym", "main = 0x2200\nloop = 0x2202\nbuf = 0x9000\n");
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }

  TRun run(const std::string& args) { return runRunnerIn(dir, args); }

  // 2200 main: LD B,03H; 2202 loop: DJNZ loop; 2204 LD A,42H;
  // 2206 LD (buf),A; 2209 OUT0 (0F0H),A; 220C HALT.
  static constexpr const char* kProgram = "--load p.ihx --pc main --symbols p.sym";

  fs::path dir;
};

TEST_F(RunnerProgram, HexAwayFromZeroStartsAtPcAndStopsByName) {
  const TRun r = run(std::string(kProgram) + " --break loop+2 --steps 1000 --trace t.txt");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Breakpoint at 2204 (02204) loop+2") << r.out;
  EXPECT_NE(r.out.find("BC=0000"), std::string::npos) << r.out;  // the loop ran out
  const std::string trace = slurp(dir / "t.txt");
  EXPECT_NE(trace.find("02202  10 FE        DJNZ loop "), std::string::npos) << trace;
  EXPECT_TRUE(r.err.empty()) << r.err;

  // The program's own symbol file (p.sym beside p.ihx) comes without
  // --symbols; without one, the same program by number.
  const TRun own = run("--load p.ihx --pc 2200 --watch 9000 --steps 1000");
  EXPECT_EQ(own.exitCode, 0) << own.err;
  EXPECT_EQ(own.out.substr(0, own.out.find('\n')), "Write 42 to 09000 (buf) by the instruction at 2206 (02206) loop+4");
  fs::remove(dir / "p.sym");
  const TRun plain = run("--load p.ihx --pc 2200 --watch 9000 --steps 1000");
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')), "Write 42 to 09000 by the instruction at 2206 (02206)");
}

TEST_F(RunnerProgram, AWatchByNameAndTheExitPort) {
  const TRun watched = run(std::string(kProgram) + " --watch buf --steps 1000");
  EXPECT_EQ(watched.exitCode, 0) << watched.err;
  // The watched byte and the instruction, each by name.
  EXPECT_EQ(watched.out.substr(0, watched.out.find('\n')),
            "Write 42 to 09000 (buf) by the instruction at 2206 (02206) loop+4");

  // The program's write to the exit port ends the run with its value,
  // before the HALT, with no stop report.
  const TRun exited = run(std::string(kProgram) + " --exit-port F0 --steps 1000 --regs");
  EXPECT_EQ(exited.exitCode, 0x42) << exited.err;
  EXPECT_EQ(exited.out.find("Write"), std::string::npos) << exited.out;
  EXPECT_NE(exited.out.find("PC=220C"), std::string::npos) << exited.out;
  // Without --exit-port the board has no such port: the write goes nowhere.
  const TRun board = run(std::string(kProgram) + " --until-halt --steps 1000");
  EXPECT_EQ(board.exitCode, 0) << board.err;
}

TEST_F(RunnerProgram, TheScreenHasAHeaderOrItsOwnFile) {
  // A program that prints "Hi" without a line end and halts.
  write("hi.ihx", record(0, {0x3E, 0x64, 0xED, 0x39, 0x00,              // LD A,64H; OUT0 (CNTLA0),A
                             0x3E, 'H',  0xED, 0x39, 0x06,              // LD A,'H'; OUT0 (TDR0),A
                             0xED, 0x38, 0x04, 0xCB, 0x4F, 0x28, 0xFA,  // wait: IN0 A,(STAT0); BIT 1,A; JR Z,wait
                             0x3E, 'i',  0xED, 0x39, 0x06, 0x76}) +
                      ":00000001FF\n");
  const TRun r = run("--load hi.ihx --until-halt --steps 100000 --screen --screen-file s.txt");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string header = std::string("\n") + runner::ScreenHeader + "\n";
  const size_t at = r.out.find(header);
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_NE(r.out.substr(0, at).find("Hi"), std::string::npos) << r.out;
  const std::string screen = r.out.substr(at + header.size());
  EXPECT_EQ(screen.substr(0, 3), "Hi\n");
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 24);
  EXPECT_EQ(slurp(dir / "s.txt"), screen);

  const TRun fileOnly = run("--load hi.ihx --until-halt --steps 100000 --screen-file s2.txt");
  EXPECT_EQ(fileOnly.out.find(runner::ScreenHeader), std::string::npos);
  EXPECT_EQ(slurp(dir / "s2.txt"), screen);
  EXPECT_EQ(run("--load hi.ihx --steps 10 --screen-file nodir/s.txt").exitCode, 2);
}

TEST_F(RunnerProgram, BadSymbolAndHexFilesSayWhereAndWhy) {
  write("bad.sym", "main = 0x2200\nthis is no symbol\n");
  const TRun warned = run(std::string(kProgram) + " --symbols bad.sym --steps 10");
  EXPECT_EQ(warned.exitCode, 0) << warned.err;
  EXPECT_NE(warned.err.find("bad.sym:2: "), std::string::npos) << warned.err;

  write("bad.ihx", ":03220000C30022F7\n:00000001FF\n");
  struct TCase {
    std::string args, error;
  };
  const std::vector<TCase> table = {
      {"--symbols missing.sym --steps 1", "missing.sym"},
      {std::string(kProgram) + " --break nosuch --steps 1", "--break"},
      {std::string(kProgram) + " --watch nosuch:4 --steps 1", "--watch"},
      {"--load p.ihx --pc nosuch --steps 1", "--pc"},
      {"--exit-port 10000 --steps 1", "--exit-port"},
      {"--load bad.ihx --steps 1", "bad.ihx: Zeile 1: Prüfsumme"},
  };
  for (const TCase& c : table) {
    const TRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.args << ": " << r.err;
  }
}

}  // namespace
