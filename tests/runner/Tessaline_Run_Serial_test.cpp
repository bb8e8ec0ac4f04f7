// The runner's serial links (--asci0, --asci1) and real-time pacing
// (--paced, --clock-rate), as a process.
#include "Runner_Process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

using TRun = TRunnerRun;

// Each test gets a fresh directory under /tmp. runRunnerIn runs the runner there, so relative
// names in the arguments such as echo.bin and in.bin resolve inside it. TearDown deletes the
// directory together with everything the runner wrote.
class RunnerSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tess-runner-serial-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX of the buffer in place, so pattern holds the created
    // name afterwards. A null result stops the test before dir is used.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string slurp(const std::string& name) { return readFileText(dir / name); }
  TRun run(const std::string& args) { return runRunnerIn(dir, args); }

  fs::path dir;
};

// Echoes every byte serial channel `channel` receives, at 115200 baud.
std::string echoProgram(uint8_t channel) {
  // Each register number is a base plus the channel. For channel 1 the five values come out as
  // 0x01, 0x03, 0x05, 0x07 and 0x09, and they are spliced into the byte sequence below, so one
  // builder serves both channels.
  const uint8_t cntla = channel, cntlb = uint8_t(0x02 + channel), stat = uint8_t(0x04 + channel),
                tdr = uint8_t(0x06 + channel), rdr = uint8_t(0x08 + channel);
  const uint8_t bytes[] = {0x3E, 0x64, 0xED, 0x39, cntla, 0x3E, 0x00, 0xED, 0x39, cntlb, 0xED,
                           0x38, stat, 0x07, 0x30, 0xFA,  0xED, 0x38, rdr,  0x47, 0xED,  0x38,
                           stat, 0xE6, 0x02, 0x28, 0xF9,  0x78, 0xED, 0x39, tdr,  0x18,  0xE9};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string randomBytes(size_t n) {
  // The fixed seed 11 yields the same 5000 bytes on every run, so the expected echo is known in
  // advance. char(random()) keeps only the low byte of each 32-bit draw.
  std::mt19937 random(11);
  std::string s(n, '\0');
  for (char& c : s) c = char(random());
  return s;
}

TEST_F(RunnerSerial, FileLinkOnChannelOneEchoesAndIsReproducible) {
  writeFile("echo.bin", echoProgram(1));
  const std::string data = randomBytes(5000);
  writeFile("in.bin", data);
  // The same run goes twice, into two output files, so the final comparison shows that the output
  // depends only on the inputs.
  for (const char* out : {"out1.bin", "out2.bin"}) {
    const TRun r = run(std::string("--load echo.bin --asci1 file:in.bin,") + out + " --steps 10000000");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("serial channel 1 is on in.bin," + std::string(out)), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The processor starts in its all-zero state, TDRE clear: the power-on
  // TDR1, 0x00, goes out first.
  const std::string first = slurp("out1.bin");
  // The expected output is one zero byte followed by all 5000 input bytes in order, 5001 bytes in
  // all.
  EXPECT_EQ(first, std::string(1, '\0') + data);
  EXPECT_TRUE(first == slurp("out2.bin"));
}

TEST_F(RunnerSerial, ChannelZeroOnALinkLeavesTheConsoleOut) {
  writeFile("echo.bin", echoProgram(0));
  writeFile("in.txt", "over the link\r");
  const TRun r = run("--load echo.bin --asci0 file:in.txt,out.txt2 --input typed --steps 2000000 --screen");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("the console terminal gets nothing from channel 0"), std::string::npos) << r.err;
  EXPECT_EQ(slurp("out.txt2"), std::string(1, '\0') + "over the link\r");
  // With channel 0 taken by the link and the console fed nothing, the screen dump is the header
  // line plus 24 empty lines.
  EXPECT_EQ(r.out, "--- screen ---\n" + std::string(24, '\n')) << "an empty screen";
}

TEST_F(RunnerSerial, RefusesBadLinksAndRates) {
  writeFile("echo.bin", echoProgram(1));
  struct TCase {
    const char* args;
    const char* message;
  };
  const TCase cases[] = {
      {"--asci1 tcp:70000", "--asci1: not a connection"},
      {"--asci0 serial", "--asci0: not a connection"},
      {"--asci1 file:missing.bin", "--asci1: missing.bin: No such file or directory"},
      {"--asci1 file:echo.bin,nodir/out", "--asci1: nodir/out: No such file or directory"},
      {"--clock-rate 18432000", "--clock-rate: only goes with --paced"},
      {"--paced --clock-rate 999", "--clock-rate: not a clock rate"},
      {"--paced --clock-rate 12MHz", "--clock-rate: not a clock rate"},
  };
  // Each case adds --load echo.bin --steps 1, so only the option under test can cause the refusal.
  // Refusal means exit code 2 together with the listed message.
  for (const TCase& c : cases) {
    const TRun r = run(std::string("--load echo.bin --steps 1 ") + c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
}

TEST_F(RunnerSerial, PacedRunDoesNotOutrunTheClockRate) {
  // Only the lower bound: a paced run can never be faster than its rate
  // (beyond one slice), however loaded the host is.
  writeFile("echo.bin", echoProgram(1));
  const TRun r = run("--load echo.bin --paced --clock-rate 10000000 --steps 300000 --stats");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  unsigned long long steps = 0, clocks = 0;
  double seconds = 0;
  // The --stats line on standard error must yield all three fields, or the test stops here rather
  // than compare against zeros.
  ASSERT_EQ(std::sscanf(r.err.c_str(), "steps=%llu clocks=%llu seconds=%lf", &steps, &clocks, &seconds), 3) << r.err;
  // 35000 steps at no more than 10 clocks each allow 350000 clocks of slack.
  const double sliceClocks = 35000.0 * 10;  // generous: at most 10 clocks a step here
  // For example, with clocks = 3350000 the run must have taken at least (3350000 - 350000) / 10e6
  // = 0.3 seconds.
  EXPECT_GE(seconds, (double(clocks) - sliceClocks) / 10e6) << r.err;
}

}  // namespace
