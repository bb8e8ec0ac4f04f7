// XMODEM.COM against Debian's lrzsz through a pseudo-terminal on serial
// channel 1: sx into a file on B: (CRC and checksum, 128-byte and 1 KB
// blocks) and back to the host with rx, byte for byte apart from the 0x1A
// padding of the last block. Also the program's own errors.
#include "Cpm_Session.h"
#include "Serial_Link.h"
#include "Serial_Pty_Endpoint.h"
#include "Z180_CPU.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// A shell command of the host in the session's directory, started at once.
class THostProcess {
 public:
  explicit THostProcess(const std::string& command) {
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
  }
  ~THostProcess() {
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Exit status, waiting at most timeoutMs; -1 when it did not end.
  int wait(int timeoutMs) {
    for (int waited = 0; pid_ > 0 && waited <= timeoutMs; waited += 10) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        done_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool done_ = false;
};

// A booted CP/M with channel 1 on a pseudo-terminal.
struct TXmodemRig {
  TXmodemRig() {
    std::string error;
    auto endpoint = TSerialPtyEndpoint::open(error);
    if (!endpoint) throw std::runtime_error(error);
    pty = endpoint->path();
    link = std::make_unique<TSerialLink>(std::move(endpoint));
    booted = cpm.boot();
    if (!booted) return;
    cpm.machine().inOut().setLink(1, link.get());
    // The board runs far faster than real time and lrzsz counts its own
    // timeouts on the wall clock. XMODEM takes turns: once the board has
    // said its piece (it sent something and its transmitter is idle again),
    // it is the host's turn, and the board waits for the answer up to 2 s of
    // wall time before its own time goes on, so a loaded host that is slow
    // to answer never runs into the board's timeouts. A turn the host lets
    // pass (the last ACK needs no answer) is waited for once; without a host
    // program (waitReady) nobody answers and the board's time goes on.
    cpm.board().afterSlice = [this] {
      if (link->outboundSize() != 0) hostsTurn = true;
      link->pump();
      if (link->inboundSize() != 0) hostsTurn = false;
      if (!hostsTurn || !hostStarted || cpm.machine().cpu().asciSending(1)) return;
      for (int ms = 0; ms < 2000 && link->inboundSize() == 0; ++ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        link->pump();
      }
      hostsTurn = false;
    };
  }
  ~TXmodemRig() {
    if (booted) {
      cpm.board().afterSlice = nullptr;
      cpm.machine().inOut().setLink(1, nullptr);
    }
  }
  // lrzsz's command with the pseudo-terminal as its standard input and
  // output, its messages into NAME.log.
  // A byte the board sent after the last host program had gone (a repeated
  // EOT whose answer came late) would wait in the terminal's input for the
  // next one: each starts with the input empty.
  std::string host(const std::string& program, const std::string& log) const {
    std::filesystem::remove(cpm.dir() / (log + ".log"));
    const int fd = ::open(pty.c_str(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {
      ::tcflush(fd, TCIFLUSH);
      ::close(fd);
    }
    return "cd '" + cpm.dir().string() + "' && exec " + program + " <" + pty + " >" + pty + " 2>" + log + ".log";
  }
  // Waits until the host program has set up its terminal and said its
  // first words (a loaded host may take a while to start it).
  void waitReady(const std::string& name) {
    hostStarted = true;
    for (int ms = 0; ms < 10000 && log(name).empty(); ms += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string log(const std::string& name) const {
    const std::vector<uint8_t> text = TCpmSession::readHostFile(cpm.dir() / (name + ".log"));
    return std::string(text.begin(), text.end());
  }

  TCpmSession cpm;
  std::string pty;
  std::unique_ptr<TSerialLink> link;
  bool booted = false;
  bool hostsTurn = false, hostStarted = false;
};

std::vector<uint8_t> randomFile(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) b = uint8_t(random());
  bytes.back() = 0x55;  // not the padding byte, so the padding shows where the file ends
  return bytes;
}

// The file with XMODEM's padding: 0x1A up to the next multiple of 128.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes) {
  while (bytes.size() % 128 != 0) bytes.push_back(0x1A);
  return bytes;
}

TEST(CpmXmodem, ReceivesFromSxAndSendsBackToRx) {
  TXmodemRig rig;
  ASSERT_TRUE(rig.booted);
  struct TCase {
    const char* name;
    size_t size;
    const char* sx;       // the host's sender
    const char* receive;  // XMODEM's command line
  };
  const TCase receiving[] = {
      {"CRC, 128-byte blocks", 20000, "sx -b", "XMODEM R B:CRC.BIN"},
      {"CRC, 1 KB blocks", 30000, "sx -b -k", "XMODEM R B:ONEK.BIN"},
      {"checksum, 128-byte blocks", 5000, "sx -b", "XMODEM R B:SUM.BIN N"},
  };
  uint32_t seed = 1;
  for (const TCase& c : receiving) {
    const std::vector<uint8_t> data = randomFile(c.size, seed++);
    TCpmSession::writeHostFile(rig.cpm.dir() / "send.bin", data);
    THostProcess sx(rig.host(std::string(c.sx) + " send.bin", "sx"));
    rig.waitReady("sx");
    const std::string out = rig.cpm.command(c.receive, 40000);
    EXPECT_EQ(sx.wait(10000), 0) << c.name << ": " << rig.log("sx");
    EXPECT_NE(out.find(std::to_string((c.size + 127) / 128) + " records received"), std::string::npos)
        << c.name << ": " << out;
    std::vector<uint8_t> got;
    const std::string name = std::string(c.receive).substr(11, std::string(c.receive).find(' ', 11) - 11);
    ASSERT_TRUE(rig.cpm.getFile(1, name, got)) << c.name;
    EXPECT_TRUE(got == padded(data)) << c.name;
  }

  // And back: the 30000-byte file, by checksum and by CRC in 1 KB blocks.
  const std::vector<uint8_t> data = randomFile(30000, 2);
  struct TBack {
    const char* name;
    const char* send;  // XMODEM's command line
    const char* rx;    // the host's receiver
  };
  const TBack sending[] = {
      {"checksum, 128-byte blocks", "XMODEM S B:ONEK.BIN", "rx -b back.bin"},
      {"CRC, 1 KB blocks", "XMODEM S B:ONEK.BIN K", "rx -b -c back.bin"},
  };
  for (const TBack& c : sending) {
    std::filesystem::remove(rig.cpm.dir() / "back.bin");
    THostProcess rx(rig.host(c.rx, "rx"));
    rig.waitReady("rx");
    const std::string out = rig.cpm.command(c.send, 40000);
    EXPECT_EQ(rx.wait(10000), 0) << c.name << ": " << rig.log("rx");
    EXPECT_NE(out.find("235 records sent"), std::string::npos) << c.name << ": " << out << rig.log("rx");
    EXPECT_TRUE(TCpmSession::readHostFile(rig.cpm.dir() / "back.bin") == padded(data)) << c.name;
  }
}

TEST(CpmXmodem, ReportsUsageAMissingFileAndASilentHost) {
  TXmodemRig rig;
  ASSERT_TRUE(rig.booted);
  const std::string usage = "Usage: XMODEM R [du:]name.typ [N]";
  for (const char* line : {"XMODEM", "XMODEM X B:A.BIN", "XMODEM R", "XMODEM R B:*.BIN", "XMODEM S B:A.BIN N",
                           "XMODEM R B:A.BIN K", "XMODEM R B:A.BIN N X"})
    EXPECT_NE(rig.cpm.command(line).find(usage), std::string::npos) << line;
  EXPECT_NE(rig.cpm.command("XMODEM S B:NONE.BIN").find("NONE.BIN not found"), std::string::npos);
  // Nobody answers on the host: the receiver gives up after its ten calls
  // (30 s of the board's time) and leaves no file behind.
  const std::string out = rig.cpm.command("XMODEM R B:QUIET.BIN", 60000);
  EXPECT_NE(out.find("Transfer failed"), std::string::npos) << out;
  EXPECT_EQ(rig.cpm.ls(1).find("quiet"), std::string::npos) << rig.cpm.ls(1);
}

}  // namespace
