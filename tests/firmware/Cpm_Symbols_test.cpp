// The CP/M system's symbols as the build writes them (cpm.noi beside
// cpm.img): the labels of CCP, BDOS and BIOS at the addresses the system
// has its code, each part's in its own range, and names the system disk in
// drive 0 brings to the debugger by itself.
#include "Cpm_Session.h"
#include "Debug_Symbols.h"
#include "Machine.h"
#include "Symbol_Table.h"
#include "System_Settings.h"
#include "Z180_CPU.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

TEST(CpmSymbols, TheBuildWritesTheLabelsOfAllThreePartsInTheirRanges) {
  TSymbolTable symbols;
  const std::vector<TSymbolIssue> issues = symbols.addFile(TESS_CPM_SYMBOLS);
  EXPECT_TRUE(issues.empty()) << issues.front().describe();
  struct TPart {
    uint16_t low, high;
    std::vector<const char*> names;
  };
  const TPart parts[] = {
      {0xCC00, 0xD7FF, {"ccp", "prompt", "ccp.crlf"}},
      {0xD800, 0xEBFF, {"BDOS_ENTRY", "bdos_entry", "warm_boot", "bdos.conin"}},
      {0xEC00, 0xFFFF, {"BIOS_BASE", "BIOS_CONIN", "boot", "wboot", "bios.conin"}},
  };
  for (const TPart& p : parts)
    for (const char* name : p.names) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(symbols.find(name));
      EXPECT_GE(*symbols.find(name), p.low);
      EXPECT_LE(*symbols.find(name), p.high);
    }
  // A name two parts share is written with its part: a bare "conin" would
  // name only one of them.
  EXPECT_FALSE(symbols.find("conin"));
  // Nothing names the page zero or the TPA: ports and characters that every
  // part includes stay out.
  for (const TSymbol& s : symbols.symbols()) EXPECT_GE(s.address, 0xCC00) << s.name;
  EXPECT_FALSE(symbols.find("CNTLA0"));
}

TEST(CpmSymbols, TheBiosJumpTableJumpsWhereTheNamesSay) {
  TSymbolTable symbols;
  symbols.addFile(TESS_CPM_SYMBOLS);
  std::ifstream in(TESS_CPM_BIOS_BIN, std::ios::binary);
  const std::vector<uint8_t> bios((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bios.size(), 51u);
  const char* targets[] = {"boot",   "wboot",  "const", "bios.conin", "bios.conout", "list",
                           "punch",  "reader", "home",  "seldsk",     "settrk",      "setsec",
                           "setdma", "read",   "write", "listst",     "sectran"};
  for (size_t i = 0; i < std::size(targets); ++i) {
    SCOPED_TRACE(targets[i]);
    ASSERT_TRUE(symbols.find(targets[i]));
    EXPECT_EQ(bios[3 * i], 0xC3);
    EXPECT_EQ(bios[3 * i + 1] | bios[3 * i + 2] << 8, *symbols.find(targets[i]));
  }
}

TEST(CpmSymbols, TheSystemDiskInDriveZeroNamesWhereTheRunningSystemIs) {
  TCpmSession cpm;
  // The symbols go with the disk by its name, as the working directories'
  // copies take them along.
  std::filesystem::copy_file(TESS_CPM_SYMBOLS, std::filesystem::path(cpm.image(0)).replace_extension(".noi"));
  ASSERT_TRUE(cpm.boot());
  TMachine& machine = cpm.machine();
  TSystemSettings settings(std::filesystem::path(cpm.image(0)).parent_path() / "Quorvex.xml");
  settings.setReadOnly(true);
  EXPECT_TRUE(machine.debugSymbols.reload(settings, "").empty());
  // At the prompt the system waits for a key in the BIOS's console input.
  const std::string where = machine.debugSymbols.table().describe(machine.cpu().PC);
  EXPECT_FALSE(where.empty());
  EXPECT_GE(machine.cpu().PC, *machine.debugSymbols.table().find("BIOS_BASE")) << where;
}

}  // namespace
