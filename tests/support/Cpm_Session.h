// Tessaline CP/M on the whole board: the boot ROM monitor boots it with B
// from a copy of the build's system disk (drive A:) beside a copy of the
// empty data disk (drive B:). Each session has its own temporary directory
// with the two images and the cpmtools format file, so tests running in
// parallel never share an image, and files go onto and come off the images
// with cpmtools before, between and after runs.
//
//   TCpmSession cpm;
//   cpm.putFile(1, "HELLO.COM", bytes);        // onto B: before booting
//   ASSERT_TRUE(cpm.boot());                   // B, then up to the A> prompt
//   std::string out = cpm.command("B:HELLO");  // the echo, the output
//   cpm.ls(1);                                 // cpmls of B:
//
// command() types a line and runs until the next prompt (a drive letter and
// '>' at the start of a line); the text it returns has escape sequences and
// carriage returns removed and begins with the echoed line.
#pragma once

#include "Board_Session.h"
#include "System_Fdc.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class TCpmSession {
 public:
  TCpmSession() {
    char pattern[] = "/tmp/tess-cpm-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    dir_ = pattern;
    std::filesystem::copy_file(TESS_CPM_DISK, image(0));
    std::filesystem::copy_file(TESS_CPM_DATA_DISK, image(1));
    std::filesystem::copy_file(TESS_CPM_DISKDEFS, dir_ / "diskdefs");
  }
  ~TCpmSession() {
    board_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TCpmSession(const TCpmSession&) = delete;
  TCpmSession& operator=(const TCpmSession&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  // The image file of drive 0 (A:) or 1 (B:).
  std::filesystem::path image(int drive) const { return dir_ / (drive == 0 ? "a.img" : "b.img"); }

  // ---- the images through cpmtools (format "tessaline" of firmware/cpm/diskdefs)

  // Runs a shell command in the session's directory; returns its exit status
  // and, in output, what it printed (standard error included).
  int shell(const std::string& command, std::string* output = nullptr) const {
    const std::string line = "cd '" + dir_.string() + "' && " + command + " 2>&1";
    std::FILE* p = popen(line.c_str(), "r");
    if (p == nullptr) throw std::runtime_error("cannot run " + command);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    const int status = pclose(p);
    if (output != nullptr) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Puts bytes on drive's image as NAME.TYP of user 0 (replacing a file of
  // that name).
  void putFile(int drive, const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path host = dir_ / "put.tmp";
    writeHostFile(host, bytes);
    std::string out;
    shell("cpmrm -f tessaline " + imageName(drive) + " '0:" + name + "'");
    if (shell("cpmcp -f tessaline " + imageName(drive) + " put.tmp '0:" + name + "'", &out) != 0)
      throw std::runtime_error("cpmcp " + name + ": " + out);
  }
  void putFile(int drive, const std::string& name, const std::string& text) const {
    putFile(drive, name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  // NAME.TYP of user 0 from drive's image; false when cpmcp cannot get it.
  bool getFile(int drive, const std::string& name, std::vector<uint8_t>& bytes) const {
    std::filesystem::remove(dir_ / "get.tmp");
    if (shell("cpmcp -f tessaline " + imageName(drive) + " '0:" + name + "' get.tmp") != 0) return false;
    bytes = readHostFile(dir_ / "get.tmp");
    return true;
  }

  // cpmls of drive's image (one name a line, as cpmtools writes them).
  std::string ls(int drive) const {
    std::string out;
    shell("cpmls -f tessaline " + imageName(drive), &out);
    return out;
  }

  // fsck.cpm -n of drive's image: exit status, and its report in output.
  int fsck(int drive, std::string* output = nullptr) const {
    return shell("fsck.cpm -f tessaline -n " + imageName(drive), output);
  }

  static void writeHostFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + p.string());
  }
  static std::vector<uint8_t> readHostFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  }

  // ---- the running board

  // Starts the board (monitor ROM, the two images), types B and then
  // typeAhead at once, and runs until the first CP/M prompt. False when it
  // did not come within maxSlices slices of 35000 steps.
  bool boot(const std::string& typeAhead = "", int maxSlices = 3000) {
    board_ = std::make_unique<TBoardSession>(TESS_MONITOR_ROM, image(0).string(), image(1).string());
    mark_ = 0;
    slices_ = 0;
    board_->type("B\r" + typeAhead);
    return runUntilPrompt(maxSlices);
  }

  void type(const std::string& keys) { board_->type(keys); }

  // Runs until the console output after the mark contains text; the mark
  // then moves past it.
  bool runUntil(const std::string& text, int maxSlices = 3000) {
    for (int i = 0;; ++i) {
      const size_t at = board_->sent().find(text, mark_);
      if (at != std::string::npos) {
        mark_ = at + text.size();
        return true;
      }
      if (i == maxSlices) return false;
      slice();
    }
  }

  // Runs until a prompt (CR LF, a drive letter A-P, '>') after the mark; the
  // mark then moves past it.
  bool runUntilPrompt(int maxSlices = 3000) {
    for (int i = 0;; ++i) {
      const size_t at = findPrompt(mark_);
      if (at != std::string::npos) {
        lastPrompt_ = board_->sent().substr(at + 1, 2);
        mark_ = at + 3;
        return true;
      }
      if (i == maxSlices) return false;
      slice();
    }
  }

  // Types a command line and runs until the next prompt; returns the console
  // text in between (beginning with the echoed line), or "(no prompt after
  // LINE)" followed by what came.
  std::string command(const std::string& line, int maxSlices = 3000) {
    const size_t from = mark_;
    type(line + "\r");
    if (!runUntilPrompt(maxSlices))
      return "(no prompt after " + line + ")" + TBoardSession::plain(board_->sent().substr(from));
    return TBoardSession::plain(board_->sent().substr(from, mark_ - 3 - from));
  }

  // The prompt last seen, e.g. "A>".
  const std::string& prompt() const { return lastPrompt_; }

  void slice() {
    board_->slice();
    ++slices_;
  }
  // Slices of TRunControl::SliceSteps steps since boot() began.
  long slices() const { return slices_; }

  // Everything the board sent, as plain text.
  std::string console() const { return TBoardSession::plain(board_->sent()); }
  // What the board sent after the last prompt that was waited for, as plain text.
  std::string sinceMark() const { return TBoardSession::plain(board_->sent().substr(mark_)); }

  TBoardSession& board() { return *board_; }
  TMachine& machine() { return board_->machine(); }

 private:
  static std::string imageName(int drive) { return drive == 0 ? "a.img" : "b.img"; }

  // Position of the LF before a prompt after from, or npos.
  size_t findPrompt(size_t from) const {
    const std::string& s = board_->sent();
    for (size_t at = s.find('\n', from); at != std::string::npos && at + 2 < s.size(); at = s.find('\n', at + 1)) {
      if (s[at + 1] >= 'A' && s[at + 1] <= 'P' && s[at + 2] == '>') return at;
    }
    return std::string::npos;
  }

  std::filesystem::path dir_;
  std::unique_ptr<TBoardSession> board_;
  size_t mark_ = 0;
  long slices_ = 0;
  std::string lastPrompt_;
};
