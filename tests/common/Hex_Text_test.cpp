// The machine's one hexadecimal writer: the digit count follows the width
// of the value, upper case, leading zeros kept, nothing cut from a value
// that fits.
#include "Hex_Text.h"

#include <gtest/gtest.h>

TEST(HexText, WritesEachWidthWithItsDigitCount) {
  struct TCase {
    std::string text, expected;
  };
  const TCase cases[] = {
      {hex2(0x00), "00"},       {hex2(0x0A), "0A"},       {hex2(0xFF), "FF"},       {hex4(0x0000), "0000"},
      {hex4(0x00BC), "00BC"},   {hex4(0xFFFF), "FFFF"},   {hex5(0x00000), "00000"}, {hex5(0x0ABCD), "0ABCD"},
      {hex5(0xFFFFF), "FFFFF"}, {hex5(0x12345), "12345"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(HexText, PhysicalAddressKeepsTwentyBits) { EXPECT_EQ(hex5(0x1FFFFF), "FFFFF"); }
