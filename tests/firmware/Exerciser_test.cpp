// The instruction exerciser (firmware/exerciser, EXER.COM) in its short run,
// level 8 (about 20 M instructions): on its stand-in, loaded by tessaline-run
// without ROM and disk, and under CP/M, typed at the prompt. Both must print
// the same CRC for every group of instructions.
//
// The CRCs below are what this emulator computed when they were recorded.
// They fold every result of every instruction the exerciser runs (the
// registers, the alternate ones, the flags without the undocumented bits 5
// and 3, the memory operands, SP and whether a jump was taken), so they
// guard against any change of an instruction's result, for example while
// the processor's step loop is being optimised. A group whose CRC changed
// computes something else now: find the instruction with the trace of the
// exerciser (tessaline-run --trace) on the old and the new build, decide
// which one is right, and only then record new values.
#include "Cpm_Session.h"
#include "Runner_Process.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using TGroupCrcs = std::vector<std::pair<std::string, std::string>>;

// The groups in the order the exerciser runs them, then the summary: the
// CRC routine on "123456789" (the standard check value of CRC-32) and the
// CRC over all group CRCs.
const TGroupCrcs kShortRun = {
    {"alu a,r", "94DF0297"},
    {"alu a,n", "CCB24C68"},
    {"alu a,(ix+d)", "98A3F571"},
    {"inc/dec r", "13E69088"},
    {"inc/dec (ix+d)", "91C46784"},
    {"add hl,rr", "C86A5F6D"},
    {"adc/sbc hl,rr", "3C400C85"},
    {"add ix,rr", "40502761"},
    {"inc/dec rr", "45AE7F10"},
    {"inc/dec ix", "D4A55819"},
    {"rlca/rrca/rla/rra", "A3810D93"},
    {"rlc/rrc/rl/rr/sla/sra/srl r", "60C64CA4"},
    {"rotate/shift (ix+d)", "1EB30D49"},
    {"bit n,r", "2C33A69F"},
    {"bit n,(ix+d)", "304F0CE2"},
    {"res/set n,r", "49141107"},
    {"res/set n,(ix+d)", "E4ACFA82"},
    {"daa/cpl/scf/ccf", "E150C2E4"},
    {"neg", "232C323B"},
    {"rld/rrd", "DA71B725"},
    {"ldi/ldd/ldir/lddr", "AB04162B"},
    {"cpi/cpd/cpir/cpdr", "412F12CA"},
    {"mlt rr", "58A871E0"},
    {"tst a,r", "C95D538C"},
    {"tst a,n", "6EC54BDD"},
    {"ld r,r", "A2C2E867"},
    {"ld r,n", "F09DEFE2"},
    {"ld r,(ix+d)", "245EC47E"},
    {"ld (ix+d),r", "DC7850AE"},
    {"ld (ix+d),n", "43CB2DE3"},
    {"ld a,(bc)/(de)/(bc),a/(de),a", "F17316D0"},
    {"ld hl/a,(nn)/(nn),hl/a", "451E114D"},
    {"ld rr,(nn)/(nn),rr", "0C7398ED"},
    {"ld ix,(nn)/(nn),ix", "6529B68E"},
    {"ld rr,nn", "1DDBB0EC"},
    {"push/pop rr", "3293B559"},
    {"push/pop ix", "F2A543CB"},
    {"ex (sp),hl/ex de,hl/ld sp,hl", "25D677B6"},
    {"ex (sp),ix/ld sp,ix", "8FC7C84F"},
    {"exx/ex af,af'/ex de,hl", "4F13E67A"},
    {"jp cc,nn", "ABFD85E3"},
    {"call cc,nn", "3BB6B70A"},
    {"ret cc", "DDE4C8E0"},
    {"djnz/jr/jr cc", "D9AFA49C"},
    {"jp (ix)", "FA1465FB"},
    {"crc-32 of 123456789", "CBF43926"},
    {"all groups", "4AA1E456"},
};

// "name ...... CRC 1A2B3C4D" lines of the output, in order.
TGroupCrcs crcLines(const std::string& output) {
  static const std::regex line(R"(^(.*\S) \.+ CRC ([0-9A-F]{8})\r?$)");
  TGroupCrcs found;
  std::istringstream lines(output);
  std::string text;
  std::smatch m;
  while (std::getline(lines, text))
    if (std::regex_match(text, m, line)) found.emplace_back(m[1], m[2]);
  return found;
}

void expectShortRun(const std::string& output) {
  EXPECT_NE(output.find("Tessaline instruction exerciser, level 8"), std::string::npos) << output;
  const TGroupCrcs found = crcLines(output);
  // A group missing at the end: the run stopped there (an opcode that
  // trapped jumps to 0000H, the warm boot).
  ASSERT_EQ(found.size(), kShortRun.size()) << output;
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].first, kShortRun[i].first);
    EXPECT_EQ(found[i].second, kShortRun[i].second) << "group " << kShortRun[i].first;
  }
  EXPECT_NE(output.find("Done."), std::string::npos) << output;
}

TEST(Exerciser, ShortRunOnTheStandInGivesTheRecordedCrcs) {
  TTempDir dir("tess-exer");
  const TRunnerRun r =
      runRunnerIn(dir, std::string("--load '") + TESS_EXERCISER + "' --pc 40 --until-halt --steps 100000000");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  expectShortRun(r.out);
}

TEST(Exerciser, ShortRunUnderCpmGivesTheSameCrcs) {
  TCpmSession cpm;
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  const std::string out = cpm.command("EXER 8");
  expectShortRun(out);
  EXPECT_EQ(cpm.prompt(), "A>") << "back at the prompt after JP 0";
}

}  // namespace
