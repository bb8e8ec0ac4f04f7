// The worked example of docs/board.md, assembled by the build straight from
// the text of the reference, run with the command the reference gives: what
// the reference promises is what the board does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace {

// The linker's Intel HEX output loads the same way as the raw binary.
class BoardExample : public ::testing::TestWithParam<const char*> {};

TEST_P(BoardExample, RunsAsTheReferenceShows) {
  std::string program = TESS_BOARD_EXAMPLE;
  program.replace(program.rfind(".bin"), 4, GetParam());
  const std::string command = std::string("'") + TESSALINE_RUN_PATH + "' --load '" + program +
                              "' --input 'abc\\rdef\\e' --until-halt --steps 10000000 --screen 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "halted with interrupts off, as asked";
  // The screen: the greeting, the echoed lines and the farewell, then empty rows.
  const std::string screen = "Hello from the Z180!\nabc\ndef\nBye.\n" + std::string(20, '\n');
  ASSERT_GE(out.size(), screen.size()) << out;
  EXPECT_EQ(out.substr(out.size() - screen.size()), screen) << out;
  // The greeting went out in green.
  EXPECT_NE(out.find("\x1b[32mHello from the Z180!\x1b[0m"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Formats, BoardExample, ::testing::Values(".bin", ".ihx"));

// The workbench's way: the linker's HEX file and map, a breakpoint by name;
// the map beside the HEX file comes along without --symbols.
class BoardExampleSymbols : public ::testing::TestWithParam<bool> {};

TEST_P(BoardExampleSymbols, StopsAtALabelOfTheMap) {
  std::string base = TESS_BOARD_EXAMPLE;
  base.erase(base.rfind(".bin"));
  const std::string symbols = GetParam() ? " --symbols '" + base + ".map'" : "";
  const std::string command = std::string("'") + TESSALINE_RUN_PATH + "' --load '" + base + ".ihx'" + symbols +
                              " --input 'ab\\e' --break done --steps 10000000 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << out;
  // The stop at done, Esc in A, before "Bye." (the echoed keys are still
  // shifting out of the serial channel at that moment).
  EXPECT_NE(out.find(") done\nAF=1B"), std::string::npos) << out;
  EXPECT_EQ(out.find("Bye."), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(MapGiven, BoardExampleSymbols, ::testing::Values(true, false));

}  // namespace
