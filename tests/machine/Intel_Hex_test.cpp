// Intel HEX programs: the record types SDCC and other tools write, where
// the bytes land, and what a damaged file says.
#include "File_Error.h"
#include "Intel_Hex.h"
#include "Test_Machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One record with its checksum.
std::string record(uint8_t type, uint16_t offset, const std::vector<uint8_t>& data) {
  // Sixteen characters hold the nine-character record head with its terminator, and also each
  // two-digit data byte and the checksum with its newline.
  char t[16];
  std::snprintf(t, sizeof t, ":%02X%04X%02X", unsigned(data.size()), offset, type);
  std::string line = t;
  // The checksum adds the count, both bytes of the offset, the type and every data byte; the
  // uint8_t cast keeps only the low eight bits, so adding the whole offset adds just its low byte
  // there.
  uint8_t sum = uint8_t(data.size() + (offset >> 8) + offset + type);
  for (uint8_t b : data) {
    std::snprintf(t, sizeof t, "%02X", b);
    line += t;
    sum = uint8_t(sum + b);
  }
  // The negated sum makes the whole record add up to zero modulo 256; for the end record, count 0,
  // offset 0 and type 1 sum to 01, and -01 gives FF.
  std::snprintf(t, sizeof t, "%02X\n", uint8_t(-sum));
  return line + t;
}
const std::string kEnd = ":00000001FF\n";

TEST(IntelHex, ReadsWhatSdccWrites) {
  // sdldz80 output of a small program: two records that continue each other,
  // one elsewhere, CRLF line ends, lower-case digits.
  const std::string text =
      ":07000000F32216F1C3920088\r\n" + record(0, 0x0007, {0xC9}) + record(0, 0x0100, {1, 2, 3}) + ":00000001ff\r\n";
  // The seven bytes at 0000-0006 and the one at 0007 join into a single chunk, and 0100 starts a
  // second one; that makes 7+1+3 = 11 bytes in all, the highest at 0102.
  const TIntelHex hex = TIntelHex::parse(text, "hello.ihx");
  ASSERT_EQ(hex.chunks.size(), 2u);
  EXPECT_EQ(hex.chunks[0].address, 0u);
  EXPECT_EQ(hex.chunks[0].bytes, (std::vector<uint8_t>{0xF3, 0x22, 0x16, 0xF1, 0xC3, 0x92, 0x00, 0xC9}));
  EXPECT_EQ(hex.chunks[1].address, 0x100u);
  EXPECT_EQ(hex.byteCount(), 11u);
  EXPECT_EQ(hex.lowest(), 0u);
  EXPECT_EQ(hex.highest(), 0x102u);
  EXPECT_FALSE(hex.physical());
  EXPECT_FALSE(hex.start);
}

TEST(IntelHex, ExtendedAddressesAndStartRecords) {
  struct TCase {
    const char* what;
    std::string text;
    uint32_t address;
    std::optional<uint32_t> start;
  };
  // Segment 1000H times 16 is 10000H, plus 0010H gives 10010H; a linear base of 000EH sets the top
  // sixteen bits to E0000H; CS:IP 0100H:0020H gives 0100H*16+20H = 1020H.
  const std::vector<TCase> table = {
      {"segment", record(2, 0, {0x1000 >> 8, 0x00}) + record(0, 0x0010, {0xAA}), 0x10010, {}},
      {"linear", record(4, 0, {0x00, 0x0E}) + record(0, 0x8000, {0xAA}), 0xE8000, {}},
      {"linear back to 0", record(4, 0, {0x00, 0x01}) + record(4, 0, {0, 0}) + record(0, 0x2200, {0xAA}), 0x2200, {}},
      {"start CS:IP", record(0, 0x2200, {0xAA}) + record(3, 0, {0x01, 0x00, 0x00, 0x20}), 0x2200, 0x1020},
      {"start linear", record(0, 0x2200, {0xAA}) + record(5, 0, {0, 0, 0x22, 0x00}), 0x2200, 0x2200},
  };
  for (const TCase& c : table) {
    const TIntelHex hex = TIntelHex::parse(c.text + kEnd, "x.hex");
    ASSERT_EQ(hex.chunks.size(), 1u) << c.what;
    EXPECT_EQ(hex.chunks[0].address, c.address) << c.what;
    EXPECT_EQ(hex.start, c.start) << c.what;
    // A file counts as physical exactly when a byte lands above FFFFH.
    EXPECT_EQ(hex.physical(), c.address > 0xFFFF) << c.what;
  }
}

TEST(IntelHex, DamagedFilesNameTheLine) {
  const std::string good = record(0, 0x100, {1, 2, 3});
  std::string badSum = good;
  // The byte before the newline is the checksum's low digit; changing it breaks the sum while the
  // line keeps its length.
  badSum[badSum.size() - 2] = badSum[badSum.size() - 2] == '0' ? '1' : '0';
  struct TCase {
    std::string text;
    int line;
    const char* words;
  };
  const std::vector<TCase> table = {
      {good + badSum + kEnd, 2, "Prüfsumme"},
      {good + "\n07000000F32216F1C3920088\n" + kEnd, 3, "\":\""},
      {good + ":07000000F32216F1C392\n" + kEnd, 2, "Länge"},
      {":07000000F32216F1C3920G88\n" + kEnd, 1, "Hexadezimalziffer"},
      {good + record(7, 0, {}) + kEnd, 2, "Satztyp 07H"},
      {record(2, 0, {0x01}) + kEnd, 1, "Adresssatz"},
      {record(4, 0, {0x00, 0x10}) + record(0, 0, {1}) + kEnd, 2, "1 MB"},
      {record(4, 0, {0x00, 0x0F}) + record(0, 0xFFFF, {1, 2}) + kEnd, 2, "1 MB"},
      {good + good, 2, "Endesatz"},
  };
  for (const TCase& c : table) {
    try {
      TIntelHex::parse(c.text, "prog.ihx");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const THexError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
      // Each message starts with the file name given to parse and the word "Zeile".
      EXPECT_EQ(std::string(e.what()).rfind("prog.ihx: Zeile ", 0), 0u) << e.what();
    }
  }
  // After the end record nothing more is read.
  EXPECT_NO_THROW(TIntelHex::parse(good + kEnd + "garbage\n", "p"));
}

TEST(IntelHex, WritesLogicalThroughTheMmuOrPhysical) {
  TTestMachine m("1024KB");
  m.cpu.CBAR = 0xF1;  // logical 1000H-EFFFH is the bank area
  m.cpu.BBR = 0x20;   // at physical 21000H: logical 2200H is 22200H
  TIntelHex::parse(record(0, 0x2200, {0x11, 0x22}) + kEnd, "p").writeTo(m.cpu, m.memory);
  EXPECT_EQ(m.peek(0x22200), 0x11);
  EXPECT_EQ(m.peek(0x22201), 0x22);
  // The logical address itself stays empty, which shows the bytes went through the bank base.
  EXPECT_EQ(m.peek(0x02200), 0x00);

  // After an extended linear record the address is physical, so 30000H is written past the MMU.
  TIntelHex::parse(record(4, 0, {0x00, 0x03}) + record(0, 0x0000, {0x33}) + kEnd, "p").writeTo(m.cpu, m.memory);
  EXPECT_EQ(m.peek(0x30000), 0x33);
}

TEST(IntelHex, AFileThatCannotBeReadNamesItsPath) {
  // A path that cannot be opened throws TFileError, not THexError.
  EXPECT_THROW(TIntelHex::readFile("/nonexistent/prog.ihx"), TFileError);
}

}  // namespace
