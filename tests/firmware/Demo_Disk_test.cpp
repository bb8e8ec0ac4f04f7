// The demo disk booted by the monitor: its first screen, the Life rules seen
// through a known pattern, its keys, and Esc back to a working monitor. Also
// the scripted session run.sh falls back to, through tessaline-run itself.
#include "Board_Session.h"
#include "System_Terminal.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

class DemoDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy, so nothing a test does can touch the built image.
    fs::copy_file(TESS_DEMO_DISK, dir / "demo.img");
    board = std::make_unique<TBoardSession>(TESS_MONITOR_ROM, (dir / "demo.img").string());
    ASSERT_TRUE(board->runUntil(TBoardSession::prompt));
  }
  void TearDown() override { board.reset(); }

  // Population after a generation, read from the status line as sent.
  int cellsAt(int generation) {
    const std::string status = "generation " + std::to_string(generation) + "  cells ";
    if (!board->runUntil(status)) return -1;
    board->runUntil("\x16");  // the status line ends with an erase to its end
    const std::string& sent = board->sent();
    const size_t at = sent.rfind(status);
    return std::atoi(sent.c_str() + at + status.size());
  }
  int liveCellsOnScreen() {
    int n = 0;
    for (int r = 2; r <= 23; ++r)
      for (char c : board->row(r)) n += c == 'O';
    return n;
  }

  TTempDir dir{"tess-demo-disk"};
  std::unique_ptr<TBoardSession> board;
};

TEST_F(DemoDisk, BootsIntoLifeWithTitleFieldAndKeyLine) {
  board->type("B\r");
  ASSERT_TRUE(board->runUntil("Loading the demo")) << board->sent();
  ASSERT_TRUE(board->runUntil("generation 0  cells 36"));
  ASSERT_TRUE(board->runUntil("\x16"));
  // The first screen: title in bold blue, the glider gun, the keys at the bottom.
  EXPECT_NE(board->sent().find("\x1b[1m\x1b[34mConway's Game of Life"), std::string::npos);
  EXPECT_EQ(board->row(1).substr(0, 21), "Conway's Game of Life");
  EXPECT_NE(board->row(1).find("generation 0  cells 36"), std::string::npos) << board->row(1);
  EXPECT_EQ(board->row(24), "Esc monitor  Space pause/run  N next  R random  G glider gun");
  EXPECT_EQ(liveCellsOnScreen(), 36);
  EXPECT_EQ(board->row(9), "   OO        O     O   OO");
}

TEST_F(DemoDisk, GliderGunFollowsTheLifeRules) {
  // Gosper's gun repeats every 30 generations and adds one glider (5 cells)
  // each time; wrong neighbour counts or edge handling break this at once.
  board->type("B\r");
  EXPECT_EQ(cellsAt(0), 36);
  EXPECT_EQ(cellsAt(30), 41);
  EXPECT_EQ(cellsAt(60), 46);
  // What is on the screen is what the status line counts.
  board->type(" ");
  ASSERT_TRUE(board->runUntil("paused"));
  ASSERT_TRUE(board->runUntil("\x16"));
  const std::string row1 = board->row(1);
  const size_t at = row1.find("cells ");
  ASSERT_NE(at, std::string::npos) << row1;
  EXPECT_EQ(liveCellsOnScreen(), std::atoi(row1.c_str() + at + 6)) << row1;
}

TEST_F(DemoDisk, SpacePausesAndNStepsOneGeneration) {
  board->type("B\r");
  ASSERT_TRUE(board->runUntil("generation 3 "));
  board->type(" ");
  ASSERT_TRUE(board->runUntil("paused"));
  const std::regex generation("generation ([0-9]+)");
  std::smatch m;
  std::string row1 = board->row(1);
  ASSERT_TRUE(std::regex_search(row1, m, generation)) << row1;
  const int paused = std::stoi(m[1]);
  for (int i = 0; i < 20; ++i) board->slice();  // paused: nothing moves
  row1 = board->row(1);
  ASSERT_TRUE(std::regex_search(row1, m, generation));
  EXPECT_EQ(std::stoi(m[1]), paused);
  board->type("n");
  ASSERT_TRUE(board->runUntil("generation " + std::to_string(paused + 1) + " "));
  board->type("N");
  ASSERT_TRUE(board->runUntil("generation " + std::to_string(paused + 2) + " "));
  for (int i = 0; i < 20; ++i) board->slice();
  row1 = board->row(1);
  ASSERT_TRUE(std::regex_search(row1, m, generation));
  EXPECT_EQ(std::stoi(m[1]), paused + 2);
}

TEST_F(DemoDisk, EscReturnsToAWorkingMonitorOnAClearScreen) {
  board->type("B\r");
  ASSERT_TRUE(board->runUntil("generation 5 "));
  board->type("\x1b");
  ASSERT_TRUE(board->runUntil(TBoardSession::prompt));
  // The demo cleared the screen; the monitor starts a new line for its prompt.
  EXPECT_EQ(board->row(1), "");
  EXPECT_EQ(board->row(2), ">");
  for (int r = 3; r <= 24; ++r) EXPECT_EQ(board->row(r), "") << r;
  EXPECT_NE(board->command("T").find("Ticks "), std::string::npos);
  // And the disk boots again.
  board->type("b\r");
  EXPECT_TRUE(board->runUntil("generation 0  cells 36"));
}

// A scripted session like the one run.sh shows without a display, through
// the runner as a process.
TEST(DemoDiskRunner, ScriptedSessionBootsTheDemoAndComesBack) {
  const TTempDir dir("tess-demo-run");
  fs::copy_file(TESS_DEMO_DISK, dir / "demo.img");
  const std::string command = "cd '" + dir.string() +
                              "' && '" TESSALINE_RUN_PATH "' --rom '" TESS_MONITOR_ROM
                              "' --fdd0 demo.img --input '?\\rD 0 3F\\rB\\r' --steps 40000000 "
                              "--input '\\e' --screen >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  std::string out;
  {
    std::FILE* f = std::fopen((dir / "out.txt").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  EXPECT_EQ(status, 0);
  const std::string text = TBoardSession::plain(out);
  for (const char* part : {"Tessaline Z180 Monitor", "? or H", "0000  F3", "Loading the demo", "Conway's Game of Life",
                           "generation 0  cells 36"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
  // The screen at the end (its 24 rows close the output): the monitor's
  // prompt on row 2 of a clear screen.
  const std::string screenEnd = "\n>\n" + std::string(22, '\n');
  ASSERT_GE(out.size(), screenEnd.size());
  EXPECT_EQ(out.substr(out.size() - screenEnd.size()), screenEnd);
}

}  // namespace
