// tessaline-run as a process in a test: started by the shell in a directory,
// its standard output and error caught in files there. The test target
// defines TESSALINE_RUN_PATH, the runner's path.
//
//   const TRunnerRun r = runRunnerIn(dir, "--load p.bin --steps 100");
//   EXPECT_EQ(r.exitCode, 0);
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

struct TRunnerRun {
  int exitCode = -1;  // -1: the runner did not exit normally
  std::string out, err;
};

inline std::string readFileText(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// args go to the shell verbatim; feed is a pipeline put before the runner to
// feed its standard input ("printf 'A' | "), or empty.
inline TRunnerRun runRunnerIn(const std::filesystem::path& dir, const std::string& args, const std::string& feed = "") {
  const std::string command =
      "cd '" + dir.string() + "' && " + feed + "'" TESSALINE_RUN_PATH "' " + args + " >out.txt 2>err.txt";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFileText(dir / "out.txt"), readFileText(dir / "err.txt")};
}
