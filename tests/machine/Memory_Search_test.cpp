// The memory pane's search and rows over the logical space.
#include "Memory_Search.h"

#include "Test_Machine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// parsePattern takes hex bytes with or without spaces (a lone digit counts as one byte when spaces
// separate it) or quoted text; an odd digit run like "3E5", a bare word, an unclosed or empty
// quote and empty input all give nullopt and a non-empty error, as the second check requires.
TEST(MemorySearch, ParsesBytesAndText) {
  struct TCase {
    const char* text;
    std::optional<std::vector<uint8_t>> bytes;
  };
  const std::vector<TCase> table = {
      {"3E 05 C9", std::vector<uint8_t>{0x3E, 0x05, 0xC9}},
      {"3E05C9", std::vector<uint8_t>{0x3E, 0x05, 0xC9}},
      {" 3e 5 ", std::vector<uint8_t>{0x3E, 0x05}},
      {"\"Hi there\"", std::vector<uint8_t>{'H', 'i', ' ', 't', 'h', 'e', 'r', 'e'}},
      {"3E5", {}},
      {"Hello", {}},
      {"\"open", {}},
      {"\"\"", {}},
      {"", {}},
  };
  for (const TCase& c : table) {
    std::string error;
    EXPECT_EQ(TMemorySearch::parsePattern(c.text, error), c.bytes) << c.text;
    EXPECT_EQ(error.empty(), c.bytes.has_value()) << c.text << ": " << error;
  }
}

TEST(MemorySearch, FindsNextAndPreviousThroughTheMmuAndRoundTheTop) {
  TTestMachine m("1024KB");
  // With CBAR 0xF1 and BBR 0x30, logical 1000H-EFFFH is physical +30000H, so physical 32000H shows
  // at logical 2000H and 34000H at logical 4000H.
  m.cpu.CBAR = 0xF1;  // logical 1000H-EFFFH at physical +30000H
  m.cpu.BBR = 0x30;
  m.load(0x32000, {'a', 'b', 'c'});
  m.load(0x34000, {'a', 'b', 'c'});
  m.load(0x02000, {'a', 'b', 'c'});  // physical 2000H is not mapped: not found
  m.load(0x0FFFE, {'a', 'b'});       // logical FFFEH: the match runs into 0000H
  m.load(0x00000, {'c'});
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  // find starts at the address after the start, goes up or down and wraps past FFFFH; a match may
  // run over the top (FFFEH, FFFFH, 0000H).
  EXPECT_EQ(TMemorySearch::find(m.cpu, abc, 0x0000, true), 0x2000);
  EXPECT_EQ(TMemorySearch::find(m.cpu, abc, 0x2000, true), 0x4000);
  EXPECT_EQ(TMemorySearch::find(m.cpu, abc, 0x4000, true), 0xFFFE);
  EXPECT_EQ(TMemorySearch::find(m.cpu, abc, 0xFFFE, true), 0x2000);  // round the top
  EXPECT_EQ(TMemorySearch::find(m.cpu, abc, 0x4000, false), 0x2000);
  EXPECT_EQ(TMemorySearch::find(m.cpu, abc, 0x2000, false), 0xFFFE);
  EXPECT_EQ(TMemorySearch::find(m.cpu, {'x', 'y', 'z'}, 0, true), std::nullopt);
  // Only once there: the start itself is looked at last.
  TTestMachine one;
  one.load(0x1234, {0xAA, 0x55});
  // The only match is at the start address, and it is still found, because the start is checked
  // last.
  EXPECT_EQ(TMemorySearch::find(one.cpu, {0xAA, 0x55}, 0x1234, true), 0x1234);
}

// poke writes through the MMU, so logical 2001H is physical 32001H; row shows the address, 16
// bytes in hex and those bytes as text with '.' for unprintable ones.
TEST(MemorySearch, RowsAndEditingAreLogical) {
  TTestMachine m("1024KB");
  m.cpu.CBAR = 0xF1;
  m.cpu.BBR = 0x30;
  TMemorySearch::poke(m.cpu, m.memory, 0x2001, 'H');
  TMemorySearch::poke(m.cpu, m.memory, 0x2002, 'i');
  EXPECT_EQ(m.peek(0x32001), 'H');
  EXPECT_EQ(TMemorySearch::row(m.cpu, 0x2000),
            "2000  00 48 69 00 00 00 00 00 00 00 00 00 00 00 00 00  .Hi.............");
}

}  // namespace
