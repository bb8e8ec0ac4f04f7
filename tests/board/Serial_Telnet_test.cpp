// The telnet filter on its own: sequences split across reads, answers only
// to requests that change an option (so two sides never loop), binary mode.
#include "Serial_Telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using T = TSerialTelnet;

// Filters `input` one read at a time, cut into pieces of `piece` bytes.
std::string filtered(T& telnet, std::string input, size_t piece, std::string& replies) {
  // Only bytes the filter keeps are collected. Any answers it produces go to replies instead.
  std::string data;
  for (size_t at = 0; at < input.size(); at += piece) {
    // substr clamps at the end of the input, so the last piece may be shorter than piece.
    std::string chunk = input.substr(at, piece);
    auto bytes = std::span(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size());
    // The chunk is a private copy, so filter can rewrite it in place. Its result is the number of
    // data bytes left at the front.
    data.append(chunk.data(), telnet.filter(bytes, replies));
  }
  return data;
}

TEST(SerialTelnet, FiltersTheSameWhereverTheReadsAreCut) {
  // 'a' stays. IAC WILL 24 is refused with IAC DONT 24. 'b' stays. IAC SB 24 1 IAC IAC IAC SE is
  // dropped whole, with its doubled IAC. 'c' stays, and CR NUL gives a bare CR. 'd' stays, IAC IAC
  // gives one 0xFF, and CR LF stays. The result is "abc\rd\xFF\r\n".
  const std::string input =
      std::string{'a', char(T::Iac), char(T::Will), 24,           'b',         char(T::Iac), char(T::Sb), 24,
                  1,   char(T::Iac), char(T::Iac),  char(T::Iac), char(T::Se), 'c',          '\r',        '\0',
                  'd', char(T::Iac), char(T::Iac),  '\r',         '\n'};
  // Piece sizes run from 1 to the whole input, so every sequence is split at every position at
  // least once.
  for (size_t piece = 1; piece <= input.size(); ++piece) {
    // A fresh filter for each split, so state from one run never reaches the next.
    T telnet;
    telnet.start();
    std::string replies;
    EXPECT_EQ(filtered(telnet, input, piece, replies), std::string("abc\rd\xFF\r\n")) << "pieces of " << piece;
    EXPECT_EQ(replies, (std::string{char(T::Iac), char(T::Dont), 24})) << "pieces of " << piece;
  }
}

// A refusal leaves the option off, so the same request is refused again.
TEST(SerialTelnet, AnswersOnlyRequestsThatChangeAnOption) {
  struct TCase {
    const char* name;
    std::string request, reply;
  };
  const TCase cases[] = {
      {"DO ECHO, already offered", {char(T::Iac), char(T::Do), T::OptionEcho}, ""},
      {"DO SGA, already offered", {char(T::Iac), char(T::Do), T::OptionSga}, ""},
      {"DO BINARY", {char(T::Iac), char(T::Do), T::OptionBinary}, {char(T::Iac), char(T::Will), T::OptionBinary}},
      {"DO TERMINAL-TYPE", {char(T::Iac), char(T::Do), 24}, {char(T::Iac), char(T::Wont), 24}},
      {"WILL SGA, already asked", {char(T::Iac), char(T::Will), T::OptionSga}, ""},
      {"WILL BINARY", {char(T::Iac), char(T::Will), T::OptionBinary}, {char(T::Iac), char(T::Do), T::OptionBinary}},
      {"WILL LINEMODE", {char(T::Iac), char(T::Will), 34}, {char(T::Iac), char(T::Dont), 34}},
      {"DONT ECHO", {char(T::Iac), char(T::Dont), T::OptionEcho}, {char(T::Iac), char(T::Wont), T::OptionEcho}},
      {"WONT SGA", {char(T::Iac), char(T::Wont), T::OptionSga}, {char(T::Iac), char(T::Dont), T::OptionSga}},
      {"WONT ECHO, never on", {char(T::Iac), char(T::Wont), T::OptionEcho}, ""},
  };
  for (const TCase& c : cases) {
    T telnet;
    telnet.start();
    std::string replies;
    EXPECT_EQ(filtered(telnet, c.request, c.request.size(), replies), "") << c.name;
    EXPECT_EQ(replies, c.reply) << c.name;
    // A WONT or DONT reply to a DO or WILL is a refusal and must be sent again on a repeat.
    // Example: DO TERMINAL-TYPE gets WONT 24 twice. DO BINARY gets WILL, which turns the option
    // on, so its repeat is silent. DONT ECHO gets WONT, but the request is DONT, so echo is now
    // off and the repeat is silent.
    const bool refusal = c.reply.size() == 3 && (uint8_t(c.reply[1]) == T::Wont || uint8_t(c.reply[1]) == T::Dont) &&
                         (uint8_t(c.request[1]) == T::Do || uint8_t(c.request[1]) == T::Will);
    replies.clear();
    filtered(telnet, c.request, c.request.size(), replies);
    EXPECT_EQ(replies, refusal ? c.reply : "") << c.name << ", repeated";
  }
}

TEST(SerialTelnet, BinaryModeKeepsTheByteAfterACr) {
  T telnet;
  telnet.start();
  std::string replies;
  filtered(telnet, {char(T::Iac), char(T::Will), T::OptionBinary}, 3, replies);
  // After WILL BINARY, the NUL after a CR passes through, while without binary mode CR NUL gives a
  // bare CR.
  EXPECT_EQ(filtered(telnet, std::string("\r\0x", 3), 3, replies), std::string("\r\0x", 3));
}

TEST(SerialTelnet, EncodeDoublesIac) {
  std::string out;
  const uint8_t bytes[] = {1, 0xFF, 2};
  // Every 0xFF data byte is doubled so it cannot be read as a command.
  T::encode(bytes, out);
  EXPECT_EQ(out, std::string("\x01\xFF\xFF\x02"));
}

}  // namespace
