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
    {"alu a,r/(hl)", "94DF0297"},
    {"alu a,n", "CCB24C68"},
    {"alu a,(ix/iy+d)", "98A3F571"},
    {"inc/dec r/(hl)", "13E69088"},
    {"inc/dec (ix/iy+d)", "91C46784"},
    {"add hl,rr", "C86A5F6D"},
    {"adc/sbc hl,rr", "3C400C85"},
    {"add ix/iy,rr", "40502761"},
    {"inc/dec rr", "45AE7F10"},
    {"inc/dec ix/iy", "D4A55819"},
    {"rlca/rrca/rla/rra", "A3810D93"},
    {"rlc/rrc/rl/rr/sla/sra/srl r", "60C64CA4"},
    {"rotate/shift (ix/iy+d)", "1EB30D49"},
    {"bit n,r", "2C33A69F"},
    {"bit n,(ix/iy+d)", "304F0CE2"},
    {"res/set n,r", "49141107"},
    {"res/set n,(ix/iy+d)", "E4ACFA82"},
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
    {"ld r,(ix/iy+d)", "245EC47E"},
    {"ld (ix/iy+d),r", "DC7850AE"},
    {"ld (ix/iy+d),n", "43CB2DE3"},
    {"ld a,(bc)/(de)/(bc),a/(de),a", "F17316D0"},
    {"ld hl/a,(nn)/(nn),hl/a", "451E114D"},
    {"ld rr,(nn)/(nn),rr", "0C7398ED"},
    {"ld ix/iy,(nn)/(nn),ix/iy", "6529B68E"},
    {"ld rr,nn", "1DDBB0EC"},
    {"push/pop rr", "3293B559"},
    {"push/pop ix/iy", "F2A543CB"},
    {"ex (sp),hl/ex de,hl/ld sp,hl", "25D677B6"},
    {"ex (sp),ix/iy/ld sp,ix/iy", "8FC7C84F"},
    {"exx/ex af,af'/ex de,hl", "4F13E67A"},
    {"jp cc,nn", "ABFD85E3"},
    {"call cc,nn", "3BB6B70A"},
    {"ret cc", "DDE4C8E0"},
    {"djnz/jr/jr cc", "D9AFA49C"},
    {"jp (ix)/(iy)", "FA1465FB"},
    {"jp nn", "B50AC353"},
    {"call nn", "99F73273"},
    {"ret/jp (hl)", "918171F6"},
    {"crc-32 of 123456789", "CBF43926"},
    {"all groups", "CE2AD94A"},
};

// The full run (level 0): 4.47 thousand million steps, some 15 s in an
// optimised build; the test is off by default (run it with
// --gtest_also_run_disabled_tests after a change to the processor).
const TGroupCrcs kFullRun = {
    {"alu a,r/(hl)", "04F5CDE2"},
    {"alu a,n", "EBCEF395"},
    {"alu a,(ix/iy+d)", "4F2D06E6"},
    {"inc/dec r/(hl)", "3064295B"},
    {"inc/dec (ix/iy+d)", "DAD3F851"},
    {"add hl,rr", "6972E4A1"},
    {"adc/sbc hl,rr", "BE46E2F8"},
    {"add ix/iy,rr", "6CAF5AD1"},
    {"inc/dec rr", "CF54B386"},
    {"inc/dec ix/iy", "20A6312B"},
    {"rlca/rrca/rla/rra", "B86FC852"},
    {"rlc/rrc/rl/rr/sla/sra/srl r", "6D84EB93"},
    {"rotate/shift (ix/iy+d)", "60A57302"},
    {"bit n,r", "1FCB267C"},
    {"bit n,(ix/iy+d)", "FA5871B9"},
    {"res/set n,r", "5338A218"},
    {"res/set n,(ix/iy+d)", "4D9FAD21"},
    {"daa/cpl/scf/ccf", "EE0157DB"},
    {"neg", "3E51C0A8"},
    {"rld/rrd", "EACBAA77"},
    {"ldi/ldd/ldir/lddr", "431D50DB"},
    {"cpi/cpd/cpir/cpdr", "0D8B3FEB"},
    {"mlt rr", "57C6E498"},
    {"tst a,r", "1A57D5A6"},
    {"tst a,n", "56E4C1D0"},
    {"ld r,r", "5B4606C7"},
    {"ld r,n", "AC82673D"},
    {"ld r,(ix/iy+d)", "D7A13753"},
    {"ld (ix/iy+d),r", "278EE81C"},
    {"ld (ix/iy+d),n", "EAAECCDE"},
    {"ld a,(bc)/(de)/(bc),a/(de),a", "E3289A56"},
    {"ld hl/a,(nn)/(nn),hl/a", "9ED0A030"},
    {"ld rr,(nn)/(nn),rr", "6780E192"},
    {"ld ix/iy,(nn)/(nn),ix/iy", "3FF287B3"},
    {"ld rr,nn", "A546841F"},
    {"push/pop rr", "407F6391"},
    {"push/pop ix/iy", "37247C75"},
    {"ex (sp),hl/ex de,hl/ld sp,hl", "1E614499"},
    {"ex (sp),ix/iy/ld sp,ix/iy", "7CD8D440"},
    {"exx/ex af,af'/ex de,hl", "A05E2966"},
    {"jp cc,nn", "BEA92278"},
    {"call cc,nn", "CAE99D7C"},
    {"ret cc", "2FEB69FE"},
    {"djnz/jr/jr cc", "03DAB7C3"},
    {"jp (ix)/(iy)", "172065E4"},
    {"jp nn", "B50AC353"},
    {"call nn", "99F73273"},
    {"ret/jp (hl)", "9A2F0C95"},
    {"crc-32 of 123456789", "CBF43926"},
    {"all groups", "9CD1300E"},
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

void expectRun(const std::string& output, int level, const TGroupCrcs& expected) {
  EXPECT_NE(output.find("Tessaline instruction exerciser, level " + std::to_string(level)), std::string::npos)
      << output;
  const TGroupCrcs found = crcLines(output);
  // A group missing at the end: the run stopped there (an opcode that
  // trapped jumps to 0000H, the warm boot).
  ASSERT_EQ(found.size(), expected.size()) << output;
  for (size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].first, expected[i].first);
    EXPECT_EQ(found[i].second, expected[i].second) << "group " << expected[i].first;
  }
  EXPECT_NE(output.find("Done."), std::string::npos) << output;
}

TEST(Exerciser, ShortRunOnTheStandInGivesTheRecordedCrcs) {
  TTempDir dir("tess-exer");
  const TRunnerRun r =
      runRunnerIn(dir, std::string("--load '") + TESS_EXERCISER + "' --pc 40 --until-halt --steps 100000000");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  expectRun(r.out, 8, kShortRun);
}

TEST(Exerciser, ShortRunUnderCpmGivesTheSameCrcs) {
  TCpmSession cpm;
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  const std::string out = cpm.command("EXER 8");
  expectRun(out, 8, kShortRun);
  EXPECT_EQ(cpm.prompt(), "A>") << "back at the prompt after JP 0";
}

TEST(Exerciser, DISABLED_FullRunOnTheStandInGivesTheRecordedCrcs) {
  TTempDir dir("tess-exer");
  const TRunnerRun r = runRunnerIn(dir, std::string("--load '") + TESS_EXERCISER + "' --until-halt --steps 6000000000");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  expectRun(r.out, 0, kFullRun);
}

}  // namespace
