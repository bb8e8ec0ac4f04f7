// The runner's debugging options as a process: --break, --watch,
// --watch-read, --watch-port, --history, --history-length, --trace and
// --trace-limit.
#include "Runner_Debug.h"
#include "Temp_Dir.h"

#include "Runner_Process.h"

#include <gtest/gtest.h>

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

class RunnerDebug : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ofstream f(dir / "p.bin", std::ios::binary);
    f.write(reinterpret_cast<const char*>(kProgram.data()), std::streamsize(kProgram.size()));
  }

  TRun run(const std::string& args) { return runRunnerIn(dir, "--load p.bin " + args); }

  // A loop with a call, an indexed store and an undefined opcode, whose trap
  // starts it all over again from 0000H.
  static inline const std::vector<uint8_t> kProgram = {
      0x31, 0x00, 0x01,        // 0000 LD SP,0100H
      0x06, 0x02,              // 0003 LD B,02H
      0xCD, 0x18, 0x00,        // 0005 loop: CALL 0018H
      0x10, 0xFB,              // 0008 DJNZ loop
      0xDD, 0x21, 0x20, 0x00,  // 000A LD IX,0020H
      0xDD, 0x77, 0x05,        // 000E LD (IX+05H),A
      0xED, 0x70,              // 0011 undefined: traps to 0000H
      0x00, 0x00, 0x00, 0x00,  // 0013
      0x00,                    // 0017
      0x3C,                    // 0018 INC A
      0xC9,                    // 0019 RET
  };

  TTempDir dir{"tess-runner-debug"};
};

TEST_F(RunnerDebug, BreakStopsBeforeTheInstructionAndPrintsTheRegisters) {
  const TRun r = run("--break 0x0008 --break 0E --steps 1000 --regs");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // LD SP, LD B, CALL, INC A, RET: the first break reached is DJNZ's,
  // before it runs.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Breakpoint at 0008 (00008)");
  EXPECT_NE(r.out.find("AF=0100 BC=0200"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PC=0008"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;  // registers once

  const TRun atZero = run("--break 0 --steps 1000");
  EXPECT_EQ(atZero.exitCode, 0);
  EXPECT_NE(atZero.out.find("Breakpoint at 0000 (00000)"), std::string::npos);
  EXPECT_NE(atZero.out.find("SP=0000 PC=0000"), std::string::npos) << atZero.out;  // nothing ran

  for (const char* bad : {"--break 10000", "--break xyz", "--watch 100000", "--watch-port 1:2"}) {
    const TRun b = run(std::string(bad) + " --steps 10");
    EXPECT_EQ(b.exitCode, 2) << bad;
    EXPECT_NE(b.err.find(std::string(bad).substr(0, std::string(bad).find(' '))), std::string::npos) << b.err;
  }
}

TEST_F(RunnerDebug, WatchesStopAfterTheAccessWithTheHistory) {
  TRun r = run("--watch 25 --steps 1000 --history");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Write 02 to 00025 by the instruction at 000E (0000E)");
  EXPECT_NE(r.out.find("PC=0011"), std::string::npos) << r.out;
  // Each history line carries the registers as its instruction left them.
  const std::string tail =
      "0000A  000A  LD IX,0020H        AF=0200 BC=0000 DE=0000 HL=0000 IX=0020 IY=0000 SP=0100\n"
      "0000E  000E  LD (IX+05H),A      AF=0200 BC=0000 DE=0000 HL=0000 IX=0020 IY=0000 SP=0100\n";
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);

  // The return address the CALL pushes.
  r = run("--watch 0xFE:2 --steps 1000");
  EXPECT_NE(r.out.find("Write 00 to 000FF by the instruction at 0005 (00005)"), std::string::npos) << r.out;

  r = run("--watch-port 1234 --steps 1000");  // nothing goes there
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(RunnerDebug, ReadWatchStopsAfterTheReadNotAtFetches) {
  // RET takes the return address 0008H the CALL pushed at 00FEH.
  TRun r = run("--watch-read FE --steps 1000");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Read 08 from 000FE by the instruction at 0019 (00019)");
  EXPECT_NE(r.out.find("PC=0008"), std::string::npos) << r.out;

  // The program's own bytes are fetched, never read as data; 0025H is
  // only written.
  r = run("--watch-read 0:0x20 --watch-read 25 --steps 1000");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");

  r = run("--watch-read 100000 --steps 10");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--watch-read"), std::string::npos) << r.err;
}

TEST_F(RunnerDebug, HistoryLengthTakes64To100000AndMatchesTheTrace) {
  struct TRow {
    const char* length;
    bool accepted;
  };
  const TRow rows[] = {{"63", false}, {"64", true}, {"100000", true}, {"100001", false}, {"", false}, {"x", false}};
  for (const TRow& row : rows) {
    const TRun r = run(std::string("--watch 25 --steps 1000 --history-length '") + row.length + "'");
    EXPECT_EQ(r.exitCode, row.accepted ? 0 : 2) << row.length << ": " << r.err;
    if (!row.accepted) {
      EXPECT_NE(r.err.find("--history-length"), std::string::npos) << r.err;
    }
  }

  // --history-length implies --history. The 12 instructions up to the watch
  // are all there, and each line's registers are its trace line's.
  const TRun r = run("--watch 25 --steps 1000 --history-length 100 --trace t.txt");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::istringstream out(r.out), trace(slurp(dir / "t.txt"));
  std::vector<std::string> history, traced;
  for (std::string line; std::getline(out, line);)
    if (line.size() > 14 && line[5] == ' ' && line[12] == ' ') history.push_back(line);
  for (std::string line; std::getline(trace, line);) traced.push_back(line);
  ASSERT_EQ(history.size(), 12u) << r.out;
  ASSERT_EQ(traced.size(), 12u);
  for (size_t i = 0; i < history.size(); ++i) {
    EXPECT_EQ(history[i].substr(0, 5), traced[i].substr(0, 5));  // physical PC
    EXPECT_EQ(history[i].substr(history[i].find("AF=")), traced[i].substr(traced[i].find("AF="))) << i;
  }
}

TEST_F(RunnerDebug, TraceOfASmallProgramMatchesTheExpectedFile) {
  const TRun r = run("--trace trace.txt --trace-limit 14 --steps 40");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const fs::path expected = fs::path(TESS_TESTS_DIR) / "runner" / "Tessaline_Run_trace.txt";
  EXPECT_EQ(slurp(dir / "trace.txt"), slurp(expected));

  const TRun unwritable = run("--trace /nonexistent/trace.txt --steps 10");
  EXPECT_EQ(unwritable.exitCode, 2);
  EXPECT_NE(unwritable.err.find("/nonexistent/trace.txt"), std::string::npos) << unwritable.err;
}

TEST(RunnerDebugOptions, WordsAndWatchRanges) {
  EXPECT_EQ(runner::parseWord("0x1234"), 0x1234);
  EXPECT_EQ(runner::parseWord("ffff"), 0xFFFF);
  for (const char* bad : {"", "0x", "10000", "12g", "-1", " 12"}) EXPECT_FALSE(runner::parseWord(bad)) << bad;
  EXPECT_EQ(runner::parseMemoryWatch("8000"), (TMemoryWatch{0x8000, 0x8000}));
  EXPECT_EQ(runner::parseMemoryWatch("FFFF0:16"), (TMemoryWatch{0xFFFF0, 0xFFFFF}));
  EXPECT_FALSE(runner::parseMemoryWatch("FFFF0:17"));
}

}  // namespace
