// The boot ROM monitor on the emulated board: start-up, the command line,
// memory commands, breaks and traps, the tick counter, key handling.
#include "Board_Session.h"
#include "System_Memory.h"
#include "Z180_CPU.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace {

class Monitor : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(board.runUntil(TBoardSession::prompt)) << board.sent(); }

  uint8_t peek(uint32_t address) { return board.machine().memory().readByte(address); }
  void poke(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) board.machine().memory().writeByte(address++, b);
  }

  TBoardSession board{TESS_MONITOR_ROM};
};

TEST_F(Monitor, GreetsWithAColouredBannerOnAClearedScreen) {
  const std::string& sent = board.sent();
  // The form feed placed in TDR0 before the transmitter came on is the very
  // first byte: no power-on 0x00 goes out before it.
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], '\x0c');
  EXPECT_NE(sent.find("\x1b[34mTessaline Z180 Monitor"), std::string::npos);
  EXPECT_EQ(board.row(1), "Tessaline Z180 Monitor 1.0");
  EXPECT_EQ(board.row(3), "Type ? for help.");
  EXPECT_EQ(board.row(4), ">");
}

TEST_F(Monitor, HelpListsEveryCommand) {
  for (const char* key : {"?", "H", "h"}) {
    const std::string help = board.command(key);
    for (const char* line :
         {"\nD [from [to]]", "\nE addr byte", "\nF from to byte", "\nG addr", "\nX ", "\nT ",
          "\nR drive track side sector", "\nW drive track side sector addr", "\nB ", "\nC ", "\n? or H"})
      EXPECT_NE(help.find(line), std::string::npos) << key << " lacks " << line << " in\n" << help;
  }
}

TEST_F(Monitor, DumpsMemoryAsHexAndCharacters) {
  poke(0x3000, {'H', 'e', 'l', 'l', 'o', 0x00, 0x7F, 0x1B, 0x80, 0xFF, 0x20, '~', 0x01, 0x02, 0x03, 0x04, 0xA5, 0x5A});
  EXPECT_EQ(board.command("D 3000 3011"),
            "D 3000 3011\n"
            "3000  48 65 6C 6C 6F 00 7F 1B 80 FF 20 7E 01 02 03 04  Hello..... ~....\n"
            "3010  A5 5A" +
                std::string(44, ' ') + ".Z\n");
  // Without arguments the dump goes on where the last one ended, 256 bytes.
  const std::string next = board.command("d");
  EXPECT_NE(next.find("\n3012  "), std::string::npos) << next;
  EXPECT_NE(next.find("\n3102  "), std::string::npos) << next;
  EXPECT_EQ(next.find("\n3112  "), std::string::npos) << next;
}

TEST_F(Monitor, DumpRunsUpToTheTopOfTheAddressSpace) {
  const std::string dump = board.command("D FFF8 FFFF");
  EXPECT_NE(dump.find("\nFFF8  "), std::string::npos) << dump;
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 2) << dump;
}

TEST_F(Monitor, EntersAndFillsBytes) {
  board.command("E 3000 41 42 43");
  EXPECT_EQ(board.command("D 3000 3002"), "D 3000 3002\n3000  41 42 43" + std::string(41, ' ') + "ABC\n");

  board.command("F 3100 310F AA");
  EXPECT_EQ(peek(0x30FF), 0x00);
  for (uint32_t a = 0x3100; a <= 0x310F; ++a) EXPECT_EQ(peek(a), 0xAA) << std::hex << a;
  EXPECT_EQ(peek(0x3110), 0x00);
}

TEST_F(Monitor, EditsTheLineWithBackspaceInEitherCase) {
  // Backspace (0x7F from the keyboard, 0x08 as well) takes the last
  // character back; lower-case hex digits count like upper case.
  board.command(
      "e 3000 4\x7f"
      "4a 4x\x08"
      "b");
  EXPECT_EQ(peek(0x3000), 0x4A);
  EXPECT_EQ(peek(0x3001), 0x4B);
  // Esc drops the line.
  board.type("E 3000 55\x1b");
  board.command("");
  EXPECT_EQ(peek(0x3000), 0x4A);
}

TEST_F(Monitor, RejectsBadInputWithAShortErrorAndPromptsAgain) {
  struct TCase {
    const char* line;
    const char* error;
  };
  const TCase cases[] = {
      {"Z", "Error: unknown command, ? for help"},   {"D 12G4", "Error: bad number"},
      {"D 12345", "Error: number too large"},        {"E 3000", "Error: missing argument"},
      {"E 3000 100", "Error: number too large"},     {"F 3000 3010", "Error: missing argument"},
      {"T 5", "Error: too many arguments"},          {"D 3010 3000", "Error: end before start"},
      {"F 3010 3000 00", "Error: end before start"}, {"G", "Error: missing argument"},
      {"R 2 0 0 1", "Error: drive must be 0 or 1"},  {"W 0 0 2 1 3000", "Error: side must be 0 or 1"},
  };
  for (const TCase& c : cases) {
    const std::string reply = board.command(c.line);
    EXPECT_EQ(reply, std::string(c.line) + "\n" + c.error + "\n") << c.line;
  }
  EXPECT_EQ(peek(0x3000), 0x00);  // nothing was half done
}

TEST_F(Monitor, TickCounterAdvancesBetweenCommands) {
  const std::regex ticks("Ticks ([0-9A-F]{8})");
  std::smatch first, second;
  const std::string a = board.command("T");
  ASSERT_TRUE(std::regex_search(a, first, ticks)) << a;
  board.command("D 0 7FF");
  const std::string b = board.command("t");
  ASSERT_TRUE(std::regex_search(b, second, ticks)) << b;
  EXPECT_GT(std::stoul(second[1], nullptr, 16), std::stoul(first[1], nullptr, 16));
}

TEST_F(Monitor, BreakShowsTheRegistersAndXShowsThemAgain) {
  EXPECT_EQ(board.command("X"), "X\nNo break yet.\n");
  // LD A,5A; LD BC,1234; LD DE,5678; LD IX,9ABC; RST 38h
  board.command("E 3000 3E 5A 01 34 12 11 78 56 DD 21 BC 9A FF");
  const std::string reply = board.command("G 3000");
  EXPECT_NE(reply.find("\nBreak at 300C\n"), std::string::npos) << reply;
  for (const char* reg : {"AF=5A", "BC=1234", "DE=5678", "IX=9ABC", "PC=300C", "SP=FFFE"})
    EXPECT_NE(reply.find(reg), std::string::npos) << reg << " in " << reply;
  const std::string again = board.command("X");
  for (const char* reg : {"AF=5A", "BC=1234", "DE=5678", "IX=9ABC", "PC=300C"})
    EXPECT_NE(again.find(reg), std::string::npos) << reg << " in " << again;
}

TEST_F(Monitor, ProgramReturnsToThePromptWithRet) {
  board.command("E 3000 3E 77 32 00 31 C9");  // LD A,77; LD (3100),A; RET
  EXPECT_EQ(board.command("G 3000"), "G 3000\n\n");
  EXPECT_EQ(peek(0x3100), 0x77);
}

TEST_F(Monitor, ReportsAnUndefinedOpcodeWithItsAddress) {
  struct TCase {
    const char* bytes;
    const char* at;
  };
  const TCase cases[] = {
      {"ED 77", "3000"},        // undefined ED opcode
      {"00 CB 30", "3001"},     // SLL is not a Z180 instruction
      {"00 00 DD 24", "3002"},  // no index-half instructions either
      {"DD CB 05 36", "3000"},  // third opcode byte undefined (UFO)
      {"00 FD CB 05 36", "3001"},
  };
  for (const TCase& c : cases) {
    board.command("F 3000 30FF 00");
    board.command(std::string("E 3000 ") + c.bytes);
    const std::string reply = board.command("G 3000");
    EXPECT_NE(reply.find(std::string("Trap: undefined opcode at ") + c.at + "\n"), std::string::npos)
        << c.bytes << ": " << reply;
    EXPECT_NE(reply.find(std::string("PC=") + c.at), std::string::npos) << reply;
    EXPECT_EQ(board.machine().cpu().ITC & 0x80, 0) << "TRAP was not cleared";
  }
  // The monitor keeps working afterwards.
  EXPECT_NE(board.command("T").find("Ticks "), std::string::npos);
}

TEST_F(Monitor, KeysTypedAheadAreNeverLost) {
  // Far more than the 256-byte ring holds, typed at once: the receive
  // interrupt stops taking keys while the ring is full and the terminal
  // keeps them.
  std::string script;
  for (int i = 0; i < 64; ++i) {
    char line[40];
    std::snprintf(line, sizeof line, "E %04X %02X 5A A5\r", 0x4000 + 3 * i, i);
    script += line;
  }
  board.type(script);
  ASSERT_TRUE(board.runUntil("E 40BD 3F 5A A5"));
  ASSERT_TRUE(board.runUntil(TBoardSession::prompt));
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(peek(0x4000 + 3 * i), i);
    EXPECT_EQ(peek(0x4001 + 3 * i), 0x5A);
    EXPECT_EQ(peek(0x4002 + 3 * i), 0xA5);
  }
}

TEST_F(Monitor, ClearLeavesOnlyThePromptOnWhite) {
  // A program left red backgrounds behind; erasing alone would keep them.
  for (char c : std::string("\x1b[41mRED\r\nRED")) board.machine().terminal().writeChar(uint8_t(c));
  board.command("D 0 FF");
  board.command("C");
  EXPECT_EQ(board.row(1), ">");
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(board.row(r), "") << r;
  const auto& back = board.machine().terminal().getScreenBackColors();
  for (uint32_t colour : back) ASSERT_EQ(colour, rgb::White);
}

}  // namespace
