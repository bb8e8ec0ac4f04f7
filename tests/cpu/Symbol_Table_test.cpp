// Symbol files as SDCC and assemblers write them, what goes wrong in them,
// and the lookups the debugger makes.
#include "File_Error.h"
#include "Symbol_Table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// An excerpt of sdldz80 -m output for a ROM assembled with sdasz80 -a: the
// absolute area holds the equates, ROM3 the code.
constexpr const char* kMap = R"(ASxxxx Linker V03.00 + NoICE + sdld,  page 1.
Hexadecimal  [32-Bits]

Area                       Addr        Size        Decimal Bytes (Attributes)
--------------------       ----        ----        ------- ----- ------------
.  .ABS.               00000000    00000000 =           0. bytes (ABS,CON)

        Value  Global            Value  Global            Value  Global
        -----  ------            -----  ------            -----  ------
     00000000  .__.ABS.  |    00000000  l_ROM     |    00000000  STACK
     0000000A  LF        |    0000F10C  why       |    00000000  s__CODE
ASxxxx Linker V03.00 + NoICE + sdld,  page 5.
Hexadecimal  [32-Bits]

Area                       Addr        Size        Decimal Bytes (Attributes)
--------------------       ----        ----        ------- ----- ------------
ROM3                   00000000    00000A5B =        2651. bytes (ABS,CON)

        Value  Global            Value  Global            Value  Global
        -----  ------            -----  ------            -----  ------
     00000080  vectors   |    00000092  entry0    |    0000009A  entry38
     00000473  puts      |    0000047C  cls
)";

// The layout of a C program's map: one symbol a line, then its module.
constexpr const char* kProgramMap = R"(ASxxxx Linker V03.00 + NoICE + sdld,  page 2.
Hexadecimal  [32-Bits]

Area                                    Addr        Size        Decimal Bytes (Attributes)
--------------------------------        ----        ----        ------- ----- ------------
_CODE                               00002200    000006C1 =        1729. bytes (REL,CON)

      Value  Global                              Global Defined In Module
      -----  --------------------------------   ------------------------
     0000222B  _mon_putc                          monitor
     000027FB  _main                              life
     00002877  __divuchar

Files Linked                              [ module(s) ]

/build/demo-crt0.rel
)";

// Every case must parse without any issue, find each expected symbol, drop the absent ones, and
// end with exactly the expected count, so nothing beyond the listed symbols may be loaded. The
// monitor map keeps STACK at 0 but not its linker-made names, the program map does not take the
// area name _CODE as a symbol, and the noi file skips l__CODE, accepts a CRLF line and ignores its
// LOAD line.
TEST(SymbolTable, ReadsEachFormat) {
  struct TCase {
    const char* what;
    const char* text;
    std::vector<std::pair<const char*, uint16_t>> expected;
    std::vector<const char*> absent;
  };
  const std::vector<TCase> table = {
      {"monitor map",
       kMap,
       {{"vectors", 0x80},
        {"entry0", 0x92},
        {"entry38", 0x9A},
        {"STACK", 0},
        {"puts", 0x473},
        {"cls", 0x47C},
        {"why", 0xF10C},
        {"LF", 0x0A}},
       {".__.ABS.", "l_ROM", "s__CODE"}},
      {"program map", kProgramMap, {{"_mon_putc", 0x222B}, {"_main", 0x27FB}, {"__divuchar", 0x2877}}, {"_CODE"}},
      {"noi",
       "DEF .__.ABS. 0x0\nDEF l__CODE 0x6C1\nDEF _main 0x27FB\nDEF buffer 0xC000\r\nLOAD demo.ihx\n",
       {{"_main", 0x27FB}, {"buffer", 0xC000}},
       {"l__CODE", ".__.ABS."}},
      {"equates",
       "; workspace\nRXBUF   = 0xF000        ; ring\nticks=0F102H\nputs: EQU 0473h\n"
       "cls EQU $047C\nLINEMAX = 62\nwhy .equ 0xF10C\nglob == 0x1234\n\n",
       {{"RXBUF", 0xF000},
        {"ticks", 0xF102},
        {"puts", 0x473},
        {"cls", 0x47C},
        {"LINEMAX", 62},
        {"why", 0xF10C},
        {"glob", 0x1234}},
       {}},
  };
  // A fresh table for each case keeps the count from one format out of the next.
  for (const TCase& c : table) {
    TSymbolTable symbols;
    const std::vector<TSymbolIssue> issues = symbols.addText(c.text, "f");
    // issues[0] is read only when the vector is non-empty.
    EXPECT_TRUE(issues.empty()) << c.what << ": " << (issues.empty() ? "" : issues[0].describe());
    for (const auto& [name, address] : c.expected) EXPECT_EQ(symbols.find(name), address) << c.what << " " << name;
    for (const char* name : c.absent) EXPECT_FALSE(symbols.find(name)) << c.what << " " << name;
    EXPECT_EQ(symbols.size(), c.expected.size()) << c.what;
  }
}

// Symbols from the absolute area can be found by name (LF is 0AH in the format test) but are never
// used to name an address, whereas the ROM3 label vectors is.
TEST(SymbolTable, EquatesOfTheAbsoluteAreaNameNoAddress) {
  TSymbolTable symbols;
  symbols.addText(kMap, "monitor.map");
  EXPECT_EQ(symbols.describe(0x000A), "");  // LF is a character, not a place
  EXPECT_EQ(symbols.describe(0xF10C), "");
  EXPECT_EQ(symbols.describe(0x0080), "vectors");
}

// A malformed line is reported with its 1-based number, and reading continues past it, so both
// good lines around the bad ones are kept and only those two count.
TEST(SymbolTable, ReportsMalformedLinesWithTheirNumber) {
  TSymbolTable symbols;
  const std::vector<TSymbolIssue> issues = symbols.addText(
      "DEF good 0x100\n"
      "DEF broken\n"            // 2: too short
      "DEF bad 0xZZ\n"          // 3: no number
      "just some words here\n"  // 4: no form at all
      "far = 0x12345\n"         // 5: beyond the logical space
      "9lives = 0x10\n"         // 6: not a name
      "also_good = 0x200 ; fine\n",
      "prog.noi");
  std::vector<int> lines;
  for (const TSymbolIssue& i : issues) lines.push_back(i.line);
  EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 5, 6}));
  EXPECT_EQ(symbols.find("good"), 0x100);
  EXPECT_EQ(symbols.find("also_good"), 0x200);
  EXPECT_EQ(symbols.size(), 2u);
  ASSERT_FALSE(issues.empty());
  // describe() starts with the file name and the line number, each followed by a colon and a
  // space.
  EXPECT_EQ(issues[0].describe().rfind("prog.noi:2: ", 0), 0u) << issues[0].describe();
}

// The first address of a name is kept. A repeat with the same address is not an issue, even from
// another file, but a different address is one issue on the repeat's line, with both addresses in
// four hex digits.
TEST(SymbolTable, DuplicatesKeepTheFirstAddressAndAreReported) {
  TSymbolTable symbols;
  EXPECT_TRUE(symbols.addText("DEF puts 0x473\n", "a.noi").empty());
  // The same symbol from the map of the same build: no complaint.
  EXPECT_TRUE(symbols.addText("puts = 0x473\n", "a.sym").empty());
  const std::vector<TSymbolIssue> issues = symbols.addText("x = 1\nputs = 0x500\n", "b.sym");
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].line, 2);
  EXPECT_NE(issues[0].message.find("0473"), std::string::npos) << issues[0].message;
  EXPECT_NE(issues[0].message.find("0500"), std::string::npos) << issues[0].message;
  EXPECT_EQ(symbols.find("puts"), 0x473);
}

// describe() names an address by the nearest label at or below it plus a hexadecimal offset
// without prefix; C400H, 400H past buffer, is still named, but C401H is past the allowed distance
// and gets an empty name, as does anything below the lowest label.
TEST(SymbolTable, NamesAddressesByTheNearestLabelBelow) {
  TSymbolTable symbols;
  symbols.addText("puts = 0x473\ncls = 0x47C\nalias = 0x47C\nbuffer = 0xC000\ntop = 0xFFFF\n", "s");
  struct TCase {
    uint16_t address;
    const char* text;
  };
  const std::vector<TCase> table = {
      {0x0000, ""},
      {0x0472, ""},
      {0x0473, "puts"},
      {0x0476, "puts+3"},
      {0x047C, "cls"},
      {0x047D, "cls+1"},
      {0xC000 + 0x400, "buffer+400"},
      {0xC000 + 0x401, ""},  // too far to be part of it
      {0xFFFF, "top"},
  };
  for (const TCase& c : table) EXPECT_EQ(symbols.describe(c.address), c.text) << std::hex << c.address;
  // labelAt() matches only an exact address, and of two labels at 47CH it returns the one added
  // first.
  ASSERT_NE(symbols.labelAt(0x47C), nullptr);
  EXPECT_EQ(symbols.labelAt(0x47C)->name, "cls");  // the first one given
  EXPECT_EQ(symbols.labelAt(0x47D), nullptr);
}

// Names are tried before numbers, so BEEF reads as the symbol's 10H. Bare digits are hexadecimal,
// as is the offset in " msg + 10 " (1000H + 10H), spaces around the parts are allowed, and 10000,
// beyond sixteen bits, is rejected.
TEST(SymbolTable, ParsesTypedAddresses) {
  TSymbolTable symbols;
  symbols.addText("puts = 0x473\nmsg = 0x1000\nBEEF = 0x10\n", "s");
  struct TCase {
    const char* text;
    std::optional<uint16_t> address;
  };
  const std::vector<TCase> table = {
      {"puts", 0x473},  {"msg+2", 0x1002},  {" msg + 10 ", 0x1010}, {"msg-1", 0x0FFF}, {"0x1234", 0x1234},
      {"1234", 0x1234}, {"0FFFFH", 0xFFFF}, {"$C000", 0xC000},      {"BEEF", 0x10},  // names before numbers
      {"10000", {}},    {"nosuch", {}},     {"msg+zz", {}},         {"", {}},
  };
  for (const TCase& c : table) EXPECT_EQ(symbols.parseAddress(c.text), c.address) << c.text;
}

// addFile() on a path that cannot be opened must throw TFileError carrying that path and a
// non-empty message; returning normally fails the test.
TEST(SymbolTable, AFileThatCannotBeReadNamesItsPath) {
  TSymbolTable symbols;
  try {
    symbols.addFile("/nonexistent/monitor.noi");
    FAIL() << "no error";
  } catch (const TFileError& e) {
    EXPECT_EQ(e.path(), "/nonexistent/monitor.noi");
    EXPECT_FALSE(e.message().empty());
  }
}

}  // namespace
