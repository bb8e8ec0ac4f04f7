// Serial channel 1 on host links, with an echo program on the board: the
// pacing of host bytes into the receiver, the bounds of both buffers, and
// the TCP (raw and telnet) and pseudo-terminal endpoints driven by clients
// in the test itself. Every loop is bounded by a count of run slices.
#include "Serial_Echo_Board.h"
#include "Serial_File_Endpoint.h"
#include "Serial_Pty_Endpoint.h"
#include "Serial_Tcp_Endpoint.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(random());
  return s;
}

// The host side in memory: hands out `source` (at most perRead bytes a
// read) and collects what the board sends, taking at most perWrite a write.
class TMemoryEndpoint : public TSerialEndpoint {
 public:
  explicit TMemoryEndpoint(std::string source, size_t perWrite = SIZE_MAX)
      : source_(std::move(source)), perWrite_(perWrite) {}
  size_t read(std::span<uint8_t> to) override {
    const size_t n = std::min({to.size(), source_.size() - position_, perRead});
    std::copy_n(source_.data() + position_, n, to.data());
    position_ += n;
    return n;
  }
  size_t write(std::span<const uint8_t> from) override {
    const size_t n = std::min(from.size(), perWrite_);
    sink.append(reinterpret_cast<const char*>(from.data()), n);
    return n;
  }
  std::string name() const override { return "memory"; }
  bool inputEnded() const override { return position_ == source_.size(); }

  size_t position() const { return position_; }
  size_t perRead = 4096;
  std::string sink;

 private:
  std::string source_;
  size_t position_ = 0;
  size_t perWrite_;
};

TEST(SerialLink, EchoesEveryByteOfAFastSourceWithoutOverrun) {
  const std::string data = randomBytes(100 * 1024, 1);
  auto owned = std::make_unique<TMemoryEndpoint>(data);
  auto& host = *owned;
  host.perRead = 65536;  // far more a slice than the board can take
  TSerialEchoBoard board(std::move(owned));
  for (int i = 0; i < 20000 && host.sink.size() < data.size(); ++i) board.slice();
  EXPECT_EQ(host.sink.size(), data.size());
  EXPECT_TRUE(host.sink == data);
  EXPECT_EQ(board.m.cpu.STAT[1] & 0x40, 0) << "overrun";
  EXPECT_TRUE(board.link.drained());
}

TEST(SerialLink, StopsReadingItsSourceAtTheInboundBound) {
  // The board enables the receiver but never reads RDR1.
  auto owned = std::make_unique<TMemoryEndpoint>(std::string(10 << 20, 'x'));
  auto& host = *owned;
  TSerialLink link(std::move(owned));
  TTestMachine m;
  m.cpu.reset();
  m.load(0x0000, {0x3E, 0x64, 0xED, 0x39, 0x01, 0x3E, 0x07, 0xED, 0x39, 0x03, 0x18, 0xFE});  // ...; jr $
  m.inOut.setLink(1, &link);
  for (int i = 0; i < 1000; ++i) {
    m.cpu.step(35000);
    link.pump();
  }
  EXPECT_EQ(m.cpu.STAT[1] & 0xC0, 0x80) << "one byte in RDR1, no overrun";
  EXPECT_EQ(link.inboundSize(), TSerialLink::InboundLimit);
  EXPECT_EQ(host.position(), TSerialLink::InboundLimit + 1);
  m.inOut.setLink(1, nullptr);
}

TEST(SerialLink, LosesAndCountsWhatAPeerThatNeverReadsCannotTake) {
  // The board sends its transmit register's byte over and over.
  auto owned = std::make_unique<TMemoryEndpoint>(std::string(), 0);
  TSerialLink link(std::move(owned));
  TTestMachine m;
  m.cpu.reset();
  m.load(0x0000, {0x3E, 0x64, 0xED, 0x39, 0x01, 0x3E, 0x07, 0xED, 0x39, 0x03,  //
                  0x3E, 0x55, 0xED, 0x39, 0x07, 0x18, 0xF9});                  // ld a,55h; out0 (TDR1),a; jr
  m.inOut.setLink(1, &link);
  uint64_t steps = 0;
  while (link.lost() == 0 && steps < 100'000'000) {
    m.cpu.step(35000);
    steps += 35000;
    link.pump();
  }
  EXPECT_EQ(link.outboundSize(), TSerialLink::OutboundLimit);
  EXPECT_GT(link.lost(), 0u);
  m.inOut.setLink(1, nullptr);
}

TEST(SerialLink, FileLinkGivesTheSameOutputEveryRun) {
  const auto dir = std::filesystem::temp_directory_path() / ("tess_serial_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in").string();
  std::ofstream(in, std::ios::binary) << randomBytes(20000, 2);
  std::string outputs[2];
  for (int run = 0; run < 2; ++run) {
    const std::string out = (dir / ("out" + std::to_string(run))).string();
    std::string error;
    auto endpoint = TSerialFileEndpoint::open(in, out, error);
    ASSERT_TRUE(endpoint) << error;
    TSerialEchoBoard board(std::move(endpoint), 0x00);
    for (int i = 0; i < 5000 && !board.link.drained(); ++i) board.slice();
    board.slice();
    std::ifstream file(out, std::ios::binary);
    outputs[run].assign(std::istreambuf_iterator<char>(file), {});
  }
  EXPECT_EQ(outputs[0].size(), 20000u);
  EXPECT_TRUE(outputs[0] == outputs[1]);
  std::filesystem::remove_all(dir);
}

TEST(SerialLink, FileLinkReportsAnInputItCannotOpen) {
  std::string error;
  EXPECT_FALSE(TSerialFileEndpoint::open("/nonexistent/in", "", error));
  EXPECT_EQ(error, "/nonexistent/in: No such file or directory");
}

TEST(SerialLink, ChannelZeroOnALinkLeavesTheTerminalOut) {
  auto owned = std::make_unique<TMemoryEndpoint>("L");
  auto& host = *owned;
  TSerialLink link(std::move(owned));
  TTestMachine m;
  m.cpu.reset();
  // Channel 0 at the fastest divisor sends 'A' and echoes one byte.
  m.load(0x0000, {0x3E, 0x64, 0xED, 0x39, 0x00, 0x3E, 0x07, 0xED, 0x39, 0x02, 0x3E, 'A',  0xED,
                  0x39, 0x06, 0xED, 0x38, 0x04, 0x07, 0x30, 0xFA, 0xED, 0x38, 0x08, 0x47, 0xED,
                  0x38, 0x04, 0xE6, 0x02, 0x28, 0xF9, 0x78, 0xED, 0x39, 0x06, 0x18, 0xFE});
  m.inOut.setLink(0, &link);
  m.terminal.pasteBytes("K");  // pasted text stays with the terminal
  link.pump();
  for (int i = 0; i < 10; ++i) {
    m.cpu.step(35000);
    link.pump();
  }
  EXPECT_EQ(host.sink, "AL");
  EXPECT_EQ(m.terminal.screenText().find('A'), std::string::npos);
  EXPECT_TRUE(m.terminal.keyAvailable());
  m.inOut.setLink(0, nullptr);
}

// --- TCP ---

int connectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  return fd;
}

// Sends `data` through fd while the board runs and collects `expected`
// bytes back (or what came within the slices allowed).
std::string exchange(TSerialEchoBoard& board, int fd, const std::string& data, size_t expected, int slices = 20000) {
  size_t sent = 0;
  std::string received;
  char buffer[65536];
  for (int i = 0; i < slices && received.size() < expected; ++i) {
    if (sent < data.size()) {
      const ssize_t n = ::write(fd, data.data() + sent, data.size() - sent);
      if (n > 0) sent += size_t(n);
    }
    board.slice();
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) received.append(buffer, size_t(n));
  }
  return received;
}

std::unique_ptr<TSerialTcpEndpoint> listenOnFreePort(bool telnet) {
  std::string error;
  auto endpoint = TSerialTcpEndpoint::open(0, telnet, error);
  EXPECT_TRUE(endpoint) << error;
  return endpoint;
}

TEST(SerialLinkTcp, ExchangesAHundredKilobytesBothWays) {
  auto owned = listenOnFreePort(false);
  const uint16_t port = owned->port();
  TSerialEchoBoard board(std::move(owned));
  const int fd = connectTo(port);
  ASSERT_GE(fd, 0);
  const std::string data = randomBytes(100 * 1024, 3);
  const std::string back = exchange(board, fd, data, data.size());
  EXPECT_EQ(back.size(), data.size());
  EXPECT_TRUE(back == data);
  ::close(fd);
}

TEST(SerialLinkTcp, TakesTheNextClientAfterADisconnect) {
  auto owned = listenOnFreePort(false);
  const uint16_t port = owned->port();
  TSerialEchoBoard board(std::move(owned));
  const int first = connectTo(port);
  EXPECT_EQ(exchange(board, first, "abc", 3), "abc");
  // A second client waits while the first is connected.
  const int second = connectTo(port);
  EXPECT_EQ(exchange(board, second, "xyz", 3, 50), "");
  EXPECT_EQ(exchange(board, first, "d", 1), "d") << "the waiting client's bytes are not read";
  ::close(first);
  EXPECT_EQ(exchange(board, second, "uvw", 6), "xyzuvw");
  EXPECT_TRUE(board.link.endpoint().connected());
  ::close(second);
  for (int i = 0; i < 10; ++i) board.slice();
  EXPECT_FALSE(board.link.endpoint().connected());
  const int third = connectTo(port);
  EXPECT_EQ(exchange(board, third, "123", 3), "123");
  ::close(third);
}

TEST(SerialLinkTcp, TelnetNegotiationNeverReachesTheBoard) {
  auto owned = listenOnFreePort(true);
  const uint16_t port = owned->port();
  TSerialEchoBoard board(std::move(owned));
  const int fd = connectTo(port);
  ASSERT_GE(fd, 0);
  using T = TSerialTelnet;
  const std::string offers = {char(T::Iac),       char(T::Will), char(T::OptionEcho), char(T::Iac),      char(T::Will),
                              char(T::OptionSga), char(T::Iac),  char(T::Do),         char(T::OptionSga)};
  // What a telnet client says first: agreement, an offer of its window size
  // (refused) and the size itself, then typed text with a CR NUL and an
  // escaped 0xFF.
  const std::string client = std::string{char(T::Iac),
                                         char(T::Do),
                                         char(T::OptionEcho),  //
                                         char(T::Iac),
                                         char(T::Will),
                                         31,  //
                                         char(T::Iac),
                                         char(T::Sb),
                                         31,
                                         0,
                                         80,
                                         0,
                                         24,
                                         char(T::Iac),
                                         char(T::Se)} +
                             "hi\r" + std::string{'\0', char(T::Iac), char(T::Iac), char(T::Iac), char(0xF1)} + "!";
  const std::string expected =
      offers + std::string{char(T::Iac), char(T::Dont), 31} + "hi\r" + std::string{char(T::Iac), char(T::Iac)} + "!";
  EXPECT_EQ(exchange(board, fd, client, expected.size()), expected);
  ::close(fd);
}

TEST(SerialLinkTcp, AFloodAgainstASlowReaderStaysWithinTheBounds) {
  // The board echoes at 115200 baud, the client sends 10 MB and never reads.
  auto owned = listenOnFreePort(false);
  const uint16_t port = owned->port();
  TSerialEchoBoard board(std::move(owned), 0x00);
  const int fd = connectTo(port);
  ASSERT_GE(fd, 0);
  const std::string flood(10 << 20, 'f');
  size_t sent = 0;
  for (int i = 0; i < 400; ++i) {
    const ssize_t n = ::write(fd, flood.data() + sent, flood.size() - sent);
    if (n > 0) sent += size_t(n);
    board.slice();
    ASSERT_LE(board.link.inboundSize(), TSerialLink::InboundLimit);
    ASSERT_LE(board.link.outboundSize(), TSerialLink::OutboundLimit);
  }
  EXPECT_GE(board.link.inboundSize(), TSerialLink::InboundLimit - 1000);
  ::close(fd);
  // The client went away in the middle: the board keeps running.
  for (int i = 0; i < 10; ++i) board.slice();
  EXPECT_FALSE(board.link.endpoint().connected());
}

// --- pseudo-terminal ---

TEST(SerialLinkPty, ExchangesAHundredKilobytesBothWays) {
  std::string error;
  auto owned = TSerialPtyEndpoint::open(error);
  ASSERT_TRUE(owned) << error;
  const std::string path = owned->path();
  EXPECT_TRUE(path.starts_with("/dev/pts/")) << path;
  TSerialEchoBoard board(std::move(owned));
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << path;
  const std::string data = randomBytes(100 * 1024, 4);
  const std::string back = exchange(board, fd, data, data.size());
  EXPECT_EQ(back.size(), data.size());
  EXPECT_TRUE(back == data);
  ::close(fd);
  // The client has gone: the board keeps running and the link keeps going.
  for (int i = 0; i < 10; ++i) board.slice();
  const int again = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_EQ(exchange(board, again, "again", 5), "again");
  ::close(again);
}

}  // namespace
