// The CP/M command processor and the utilities on the booted system disk:
// each built-in with its messages, programs run with the default FCBs and
// the command tail (as ARGS.COM, a test program, shows them), batch files
// through BATCH.COM, line editing and ^C at the prompt, type-ahead, and the
// main path and an error path of each utility.
#include "Cpm_Session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> utility(const std::string& name) {
  return TCpmSession::readHostFile(std::string(TESS_CPM_UTILS_DIR) + "/" + name);
}

// Text with a CP/M end: CR LF lines, then ^Z and something that must not show.
const std::string kHello =
    "hello world\r\nsecond line\r\n\x1a"
    "after the end";

struct Step {
  const char* line;
  const char* output;  // what follows the echoed line, lines joined by \n
};

void runSteps(TCpmSession& cpm, const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    const std::string expected = std::string(s.line) + (*s.output ? "\n" : "") + s.output;
    const std::string got = cpm.command(s.line);
    EXPECT_EQ(got, expected) << "after " << s.line;
    if (got.rfind("(no prompt", 0) == 0) return;  // nothing after that can be right
  }
}

class Ccp : public ::testing::Test {
 protected:
  TCpmSession cpm;
};

TEST_F(Ccp, DirListsFourALineAndLeavesSystemFilesOut) {
  for (const char* name : {"X.TXT", "Y.TXT", "Z.COM", "A.BAS", "LONGNAME.TXT", "NOTYPE"}) cpm.putFile(1, name, "x");
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  runSteps(cpm, {
                    {"DIR B:",
                     "B: X        TXT : Y        TXT : Z        COM : A        BAS\n"
                     "B: LONGNAME TXT : NOTYPE      "},
                    {"DIR B:*.TXT", "B: X        TXT : Y        TXT : LONGNAME TXT"},
                    {"DIR B:?.*", "B: X        TXT : Y        TXT : Z        COM : A        BAS"},
                    {"DIR B:NOTYPE", "B: NOTYPE      "},
                    {"DIR B:.TXT", "B: X        TXT : Y        TXT : LONGNAME TXT"},
                    {"DIR B:*.DOC", "NO FILE"},
                    {"INFO B:Y.TXT SYS", "B:Y.TXT is a system file\n"},
                    {"DIR B:*.TXT", "B: X        TXT : LONGNAME TXT"},
                    {"B:", ""},
                    {"DIR X.TXT", "B: X        TXT"},
                    {"USER 1", ""},
                    {"DIR", "NO FILE"},
                });
  EXPECT_EQ(cpm.prompt(), "B>");
}

// The messages of the built-ins and their answers to bad input, as a
// session: each line's output, the state carried on to the next.
TEST_F(Ccp, BuiltInsAnswerWithTheirMessages) {
  cpm.putFile(1, "X.TXT", kHello);
  cpm.putFile(1, "Y.TXT", "y");
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  runSteps(cpm, {
                    {"TYPE B:X.TXT", "hello world\nsecond line\n"},
                    {"TYPE B:NONE.TXT", "NO FILE"},
                    {"TYPE B:*.TXT", "B:*.TXT?"},
                    {"B:", ""},
                    {"REN W.TXT=X.TXT", ""},
                    {"REN W.TXT=Y.TXT", "FILE EXISTS"},
                    {"REN Q.TXT=NONE.TXT", "NO FILE"},
                    {"REN A:Q.TXT=B:W.TXT", "A:Q.TXT=B:W.TXT?"},
                    {"REN Q.TXT", "Q.TXT?"},
                    {"DIR", "B: W        TXT : Y        TXT"},
                    {"ERA NONE.TXT", "NO FILE"},
                    {"ERA Y.TXT", ""},
                    {"ERA", "?"},
                    {"SAVE 256 S.BIN", "256?"},
                    {"SAVE X S.BIN", "X?"},
                    {"SAVE 1", "?"},
                    {"SAVE 1 *.BIN", "*.BIN?"},
                    {"USER 16", "16?"},
                    {"USER", "?"},
                    {"USER 2 3", "3?"},
                    {"Q:", "Q:?"},
                    {"FOO", "FOO?"},
                    {"A:FOO", "A:FOO?"},
                    {"FOO.COM", "FOO.COM?"},
                    {"F*", "F*?"},
                    {"DIR X Y", "Y?"},
                    {"  dir  w.txt  ", "B: W        TXT"},
                    {"", ""},
                });
  // *.* asks first: n keeps the files, y erases them.
  cpm.type("ERA *.*\r");
  ASSERT_TRUE(cpm.runUntil("ALL (Y/N)?"));
  EXPECT_EQ(cpm.command("n"), "n");
  EXPECT_EQ(cpm.command("DIR"), "DIR\nB: W        TXT");
  cpm.type("ERA *.*\r");
  ASSERT_TRUE(cpm.runUntil("ALL (Y/N)?"));
  EXPECT_EQ(cpm.command("Y"), "Y");
  EXPECT_EQ(cpm.command("DIR"), "DIR\nNO FILE");
  EXPECT_EQ(cpm.ls(1), "");
  // A drive the BIOS does not have: the BDOS's error, a key, back on A:.
  cpm.type("C:\r");
  ASSERT_TRUE(cpm.runUntil("Bdos Err On C: Select")) << cpm.console();
  cpm.type("x");
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  EXPECT_EQ(cpm.prompt(), "A>");
  EXPECT_EQ(cpm.command("DIR B:"), "DIR B:\nNO FILE");
}

// Lines made of the characters the parser cares about, in any order: each
// comes back to a prompt with an answer, never a hang or a crash.
TEST_F(Ccp, OddCommandLinesAlwaysComeBackToThePrompt) {
  cpm.putFile(1, "X.TXT", "x");
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  // No '>': an answer that begins with "E>" would look like a prompt.
  const std::string alphabet = "  ::..**?=?=,;<[]AB9QXZ1DIRERATYPEUSERSAVEN\t";
  uint32_t seed = 7;
  for (int i = 0; i < 80; ++i) {
    std::string line;
    const size_t n = 1 + (seed = seed * 1103515245u + 12345u) % 24;
    for (size_t k = 0; k < n; ++k)
      line += alphabet[((seed = seed * 1103515245u + 12345u) >> 16 & 0xFF) % alphabet.size()];
    std::string out = cpm.command(line, 600);
    if (out.find("Bdos Err On ") != std::string::npos && out.find(": Select") != std::string::npos) {
      cpm.type("x");  // a drive C: to P: the BIOS does not have; a key goes on
      ASSERT_TRUE(cpm.runUntilPrompt(600)) << cpm.console();
      continue;
    }
    ASSERT_EQ(out.rfind("(no prompt", 0), std::string::npos) << out;
    ASSERT_TRUE(cpm.prompt() == "A>" || cpm.prompt() == "B>") << line << "\n" << cpm.console();
  }
  // Still working: the file and the drive are as they were.
  EXPECT_EQ(cpm.command("DIR B:X.TXT"), "DIR B:X.TXT\nB: X        TXT");
}

TEST_F(Ccp, SaveWritesPagesFromTheTpaAndSaysNoSpaceWhenFull) {
  // A file of 700 KB leaves B: one 2 KB block.
  cpm.putFile(1, "FILL.DAT", std::vector<uint8_t>(700 * 1024, 0x55));
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  auto& memory = cpm.machine().memory();
  for (uint32_t a = 0x100; a < 0x300; ++a) memory.writeByte(a, uint8_t(a * 7));
  EXPECT_EQ(cpm.command("SAVE 2 B:S.BIN"), "SAVE 2 B:S.BIN");
  EXPECT_EQ(cpm.command("SAVE 0 B:EMPTY.BIN"), "SAVE 0 B:EMPTY.BIN");
  EXPECT_EQ(cpm.command("SAVE 20 B:BIG.BIN"), "SAVE 20 B:BIG.BIN\nNO SPACE");
  std::vector<uint8_t> back;
  ASSERT_TRUE(cpm.getFile(1, "S.BIN", back));
  ASSERT_EQ(back.size(), 512u);
  for (uint32_t a = 0x100; a < 0x300; ++a) ASSERT_EQ(back[a - 0x100], uint8_t(a * 7)) << a;
  ASSERT_TRUE(cpm.getFile(1, "EMPTY.BIN", back));
  EXPECT_EQ(back.size(), 0u);
}

// What a program finds at 0x5C-0xFF, as ARGS.COM prints it: page zero from
// 0x5C as hex lines "005C: xx ...", then "ARGS END".
std::vector<uint8_t> pageZeroFromArgs(const std::string& out) {
  std::vector<uint8_t> bytes;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line) && line != "ARGS END") {
    if (line.size() < 5 || line[4] != ':') continue;
    for (size_t p = 5; p + 2 < line.size() + 1 && line[p] == ' '; p += 3)
      bytes.push_back(uint8_t(std::stoi(line.substr(p + 1, 2), nullptr, 16)));
  }
  return bytes;
}

TEST_F(Ccp, ProgramsGetTheDefaultFcbsAndTheCommandTail) {
  cpm.putFile(1, "ARGS.COM", utility("ARGS.COM"));
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  struct Case {
    const char* arguments;
    uint8_t drive1;
    const char* name1;
    uint8_t drive2;
    const char* name2;
  };
  const Case cases[] = {
      {"", 0, "           ", 0, "           "},
      {" b:x.txt *.c", 2, "X       TXT", 0, "????????C  "},
      {"  A.B   C", 0, "A       B  ", 0, "C          "},
      {" NEW=OLD.DAT", 0, "NEW        ", 0, "OLD     DAT"},
      {" LONGERNAME.TEXT X?Z.*", 0, "LONGERNATEX", 0, "X?Z     ???"},
      {" P:* A:", 16, "????????   ", 1, "           "},
      {" 1234 /S", 0, "1234       ", 0, "/S         "},
  };
  for (const Case& c : cases) {
    const std::string line = std::string("B:ARGS") + c.arguments;
    const std::string out = cpm.command(line);
    const std::vector<uint8_t> z = pageZeroFromArgs(out);
    ASSERT_EQ(z.size(), 0x100u - 0x5C) << out;
    auto at = [&](int address) { return z[size_t(address - 0x5C)]; };
    auto name = [&](int address) {
      return std::string(z.begin() + (address - 0x5C), z.begin() + (address - 0x5C) + 11);
    };
    EXPECT_EQ(at(0x5C), c.drive1) << line;
    EXPECT_EQ(name(0x5D), c.name1) << line;
    EXPECT_EQ(at(0x6C), c.drive2) << line;
    EXPECT_EQ(name(0x6D), c.name2) << line;
    for (int a : {0x68, 0x69, 0x6A, 0x6B, 0x7C}) EXPECT_EQ(at(a), 0) << line << " byte " << std::hex << a;
    // The tail: its length, then the characters from the blank after the
    // command name, upper case, and a 0.
    std::string tail = c.arguments;
    for (char& ch : tail) ch = char(std::toupper(uint8_t(ch)));
    ASSERT_EQ(at(0x80), tail.size()) << line;
    EXPECT_EQ(std::string(z.begin() + (0x81 - 0x5C), z.begin() + (0x81 - 0x5C) + long(tail.size())), tail) << line;
    EXPECT_EQ(at(0x81 + int(tail.size())), 0) << line;
  }
}

TEST_F(Ccp, LoadsUpToTheCcpAndSaysBadLoadBeyond) {
  // 0x0100-0xCBFF holds 51968 bytes: a program of exactly that size loads
  // and runs (JP 0 at its start); one record more reaches the CCP.
  std::vector<uint8_t> fits(0xCC00 - 0x100, 0x76);
  fits[0] = 0xC3;
  fits[1] = 0x00;
  fits[2] = 0x00;
  fits.back() = 0xEE;
  std::vector<uint8_t> tooBig(fits.size() + 128, 0x76);
  cpm.putFile(1, "FITS.COM", fits);
  cpm.putFile(1, "TOOBIG.COM", tooBig);
  // A program that prints through the BDOS and returns with RET.
  std::vector<uint8_t> ret = {0x0E, 0x09, 0x11, 0x09, 0x01, 0xCD, 0x05, 0x00, 0xC9};
  for (char c : std::string("RET CAME BACK$")) ret.push_back(uint8_t(c));
  cpm.putFile(1, "RET.COM", ret);
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  EXPECT_EQ(cpm.command("B:TOOBIG"), "B:TOOBIG\nBAD LOAD");
  EXPECT_EQ(cpm.command("B:FITS"), "B:FITS\n");
  EXPECT_EQ(cpm.machine().memory().readByte(0xCBFF), 0xEE);
  EXPECT_EQ(cpm.command("B:RET"), "B:RET\nRET CAME BACK");
  EXPECT_EQ(cpm.command("DIR B:RET.COM"), "DIR B:RET.COM\nB: RET      COM");
}

TEST_F(Ccp, BatchFileRunsWithParametersAndDisappears) {
  cpm.putFile(1, "X.TXT", kHello);
  cpm.putFile(1, "JOB.SUB", "dir $1\r\n\r\nTYPE $2\r\nERA $2\r\nREN $3=$$1.TXT\r\n");
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  const std::string out = cpm.command("BATCH B:JOB B: B:X.TXT");
  EXPECT_EQ(out, "BATCH B:JOB B: B:X.TXT\n");
  // Each command after its prompt as the file has it (the CCP reads it in
  // upper case); $$ stays one $, $3 is empty.
  const char* expected[] = {"dir B:\nB: X        TXT : JOB      SUB", "TYPE B:X.TXT\nhello world\nsecond line\n",
                            "ERA B:X.TXT", "REN =$1.TXT\n=$1.TXT?"};
  for (size_t i = 0; i < std::size(expected); ++i) ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  const std::string all = cpm.console();
  for (const char* e : expected)
    EXPECT_NE(all.find(std::string("A>") + e + "\nA>"), std::string::npos) << e << "\n" << all;
  EXPECT_EQ(cpm.ls(0).find("$$$"), std::string::npos) << cpm.ls(0);
  EXPECT_EQ(cpm.command("DIR B:"), "DIR B:\nB: JOB      SUB");
}

// BATCH started from a batch: its commands run first, then the rest.
TEST_F(Ccp, BatchInsideABatchRunsBeforeTheRest) {
  cpm.putFile(1, "OUTER.SUB", "DIR B:O*.SUB\r\nBATCH B:INNER $1\r\nDIR B:I*.SUB\r\n");
  cpm.putFile(1, "INNER.SUB", "USER $1\r\nDIR B:\r\nUSER 0\r\n");
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  cpm.type("BATCH B:OUTER 7\r");
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  const std::string all = cpm.console();
  EXPECT_NE(all.find("A>DIR B:O*.SUB\nB: OUTER    SUB\nA>BATCH B:INNER 7\n\n"
                     "A>USER 7\nA>DIR B:\nNO FILE\nA>USER 0\nA>DIR B:I*.SUB\nB: INNER    SUB\nA>"),
            std::string::npos)
      << all;
  EXPECT_EQ(cpm.ls(0).find("$$$"), std::string::npos) << cpm.ls(0);
}

TEST_F(Ccp, AKeyTypedWhileABatchRunsEndsIt) {
  std::string job;
  for (int i = 0; i < 6; ++i) job += "DIR A:*.COM\r\n";
  cpm.putFile(1, "JOB.SUB", job);
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  cpm.type("BATCH B:JOB\r");
  ASSERT_TRUE(cpm.runUntil("A>DIR A:*.COM")) << cpm.console();
  cpm.type("x");
  ASSERT_TRUE(cpm.runUntilPrompt());
  // The next prompt waits for the console: the batch file is gone.
  EXPECT_EQ(cpm.command("DIR B:"), "DIR B:\nB: JOB      SUB");
  const std::string all = cpm.console();
  size_t runs = 0;
  for (size_t at = all.find("A>DIR A:*.COM"); at != std::string::npos; at = all.find("A>DIR A:*.COM", at + 1)) ++runs;
  EXPECT_EQ(runs, 1u) << all;
  EXPECT_EQ(cpm.ls(0).find("$$$"), std::string::npos) << cpm.ls(0);
}

TEST_F(Ccp, LineEditingAndCtrlCAtThePrompt) {
  cpm.putFile(1, "X.TXT", "x");
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  struct Case {
    const char* keys;
    const char* result;  // what the command line must have done
  };
  const Case cases[] = {
      {"DIQ\bR B:\r", "B: X        TXT"},    // backspace
      {"DIQ\x7fR B:\r", "B: X        TXT"},  // DEL
      {"FOO\x15"
       "DIR B:\r",
       "B: X        TXT"},  // ^U: a new line
      {"FOO\x18"
       "DIR B:\r",
       "B: X        TXT"},                   // ^X: erased
      {"dir b:x.txt\r", "B: X        TXT"},  // upper case
  };
  for (const Case& c : cases) {
    const size_t before = cpm.console().size();
    cpm.type(c.keys);
    ASSERT_TRUE(cpm.runUntilPrompt()) << c.keys << "\n" << cpm.console();
    const std::string got = cpm.console().substr(before);
    EXPECT_NE(got.find(c.result), std::string::npos) << c.keys << "\n" << got;
    EXPECT_EQ(got.find('?'), std::string::npos) << c.keys << "\n" << got;
  }
  // ^C warm-boots; the drive stays the current one.
  EXPECT_EQ(cpm.command("B:"), "B:");
  cpm.type("\x03");
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  EXPECT_EQ(cpm.prompt(), "B>");
  EXPECT_EQ(cpm.command("DIR"), "DIR\nB: X        TXT");
}

TEST_F(Ccp, KeysTypedWhileAProgramRunsWaitForTheNextPrompt) {
  cpm.putFile(1, "ARGS.COM", utility("ARGS.COM"));
  cpm.putFile(1, "X.TXT", "x");
  ASSERT_TRUE(cpm.boot("B:ARGS\rDIR B:X.TXT\rINFO B:X.TXT\rDIR B:X.TXT\r")) << cpm.console();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  const std::string all = cpm.console();
  EXPECT_NE(all.find("ARGS END\n\nA>DIR B:X.TXT\nB: X        TXT\nA>INFO B:X.TXT\n"), std::string::npos) << all;
  EXPECT_NE(all.find("used\n\nA>DIR B:X.TXT\nB: X        TXT\nA>"), std::string::npos) << all;
}

TEST_F(Ccp, CopyCopiesBetweenDrivesAndUserAreas) {
  cpm.putFile(1, "X.TXT", kHello);
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  const std::string out = cpm.command("COPY B:=A:*.COM");
  EXPECT_NE(out.find("A:COPY.COM -> B:COPY.COM\n"), std::string::npos) << out;
  EXPECT_NE(out.find("7 files copied"), std::string::npos) << out;
  for (const char* name : {"COPY.COM", "INFO.COM", "BATCH.COM", "DUMP.COM", "LIFE.COM", "XMODEM.COM", "EXER.COM"}) {
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(cpm.getFile(0, name, a));
    ASSERT_TRUE(cpm.getFile(1, name, b)) << name;
    // CP/M keeps whole records: the copy ends with the rest of the last one.
    ASSERT_EQ(b.size(), (a.size() + 127) / 128 * 128) << name;
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << name;
  }
  runSteps(cpm, {
                    {"COPY B:X.TXT B:Y.TXT", "B:X.TXT -> B:Y.TXT\n1 file copied\n"},
                    {"COPY B3:=B:X.TXT [V]", "B:X.TXT -> B3:X.TXT - verified\n1 file copied\n"},
                    {"COPY B:*.BAK=B:X.TXT", "B:X.TXT -> B:X.BAK\n1 file copied\n"},
                    {"COPY B:X.TXT B:", "B:X.TXT -> B:X.TXT - the same file\n0 files copied\n"},
                    {"COPY B:NONE.TXT A:", "No file\n"},
                    {"COPY B:*.TXT B:ONE.TXT", "Several files need a drive or a pattern as destination\n"},
                    {"COPY", "Usage: COPY dest=source [V]  or  COPY source dest [V]\n"},
                    {"COPY Q:X.TXT B:", "Usage: COPY dest=source [V]  or  COPY source dest [V]\n"},
                    {"USER 3", ""},
                    {"TYPE B:X.TXT", "hello world\nsecond line\n"},
                });
}

// A 200 KB file from A: to B:, plain and with verify, and the time it takes.
TEST_F(Ccp, CopyOfA200KbFileWithVerify) {
  std::vector<uint8_t> big(200 * 1024);
  uint32_t seed = 12345;
  for (auto& b : big) b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  cpm.putFile(0, "BIG.DAT", big);
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  struct Case {
    const char* line;
    const char* output;
    const char* copy;
  };
  const Case cases[] = {
      {"COPY B:=A:BIG.DAT", "A:BIG.DAT -> B:BIG.DAT\n1 file copied\n", "BIG.DAT"},
      {"COPY B:=A:BIG.DAT [V]", "A:BIG.DAT -> B:BIG.DAT - verified\n1 file copied\n", "BIG.DAT"},
  };
  for (const Case& c : cases) {
    const long before = cpm.slices();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(cpm.command(c.line, 100000), std::string(c.line) + "\n" + c.output);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ measured ] %s (200 KB): %ld slices of 35000 steps, %.2f s wall\n", c.line, cpm.slices() - before,
                seconds);
    std::vector<uint8_t> back;
    ASSERT_TRUE(cpm.getFile(1, c.copy, back));
    EXPECT_TRUE(back == big) << c.copy;
    std::string report;
    EXPECT_EQ(cpm.fsck(1, &report), 0) << report;
    EXPECT_EQ(cpm.command("ERA B:BIG.DAT"), "ERA B:BIG.DAT");  // the next copy to an empty B: again
  }
}

TEST_F(Ccp, InfoShowsSpaceSizesAndSetsAttributes) {
  cpm.putFile(1, "X.TXT", std::vector<uint8_t>(3000, 'x'));
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  runSteps(cpm, {
                    {"INFO B:", "B: R/W, 698K free of 702K, 1 of 128 directory entries used\n"},
                    {"INFO B:*.*",
                     "Name            Records    Size  Attributes\n"
                     "B:X.TXT              24      3K  R/W DIR\n"
                     "1 file, 3K\n"
                     "B: R/W, 698K free of 702K, 1 of 128 directory entries used\n"},
                    {"INFO B:X.TXT RO", "B:X.TXT is read-only\n"},
                    {"INFO B:NONE.*", "No file\n"},
                    {"INFO B:X.TXT ZAP", "Attributes: RO, RW, SYS or DIR\n"},
                    {"INFO B:X.TXT Y.TXT", "Attributes: RO, RW, SYS or DIR\n"},
                    {"INFO Q:", "Usage: INFO [d:] | INFO [du:]afn [RO|RW|SYS|DIR]\n"},
                });
  // Read-only: the BDOS refuses to erase it.
  cpm.type("ERA B:X.TXT\r");
  ASSERT_TRUE(cpm.runUntil("Bdos Err On B: File R/O")) << cpm.console();
  cpm.type("\x03");
  ASSERT_TRUE(cpm.runUntilPrompt());
  EXPECT_EQ(cpm.command("INFO B:X.TXT RW"), "INFO B:X.TXT RW\nB:X.TXT is read-write\n");
  EXPECT_EQ(cpm.command("ERA B:X.TXT"), "ERA B:X.TXT");
  EXPECT_EQ(cpm.ls(1), "");
}

TEST_F(Ccp, DumpShowsHexAndText) {
  cpm.putFile(1, "X.TXT", kHello);
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  const std::string out = cpm.command("DUMP B:X.TXT");
  EXPECT_EQ(out.substr(0, out.find('\n', out.find('\n') + 1)),
            "DUMP B:X.TXT\n000000  68 65 6C 6C 6F 20 77 6F 72 6C 64 0D 0A 73 65 63  hello world..sec");
  EXPECT_NE(out.find("\n000070 "), std::string::npos) << out;  // one record: 8 lines
  EXPECT_EQ(out.find("\n000080 "), std::string::npos) << out;
  runSteps(cpm, {
                    {"DUMP B:NONE.TXT", "NONE.TXT not found\n"},
                    {"DUMP", "Usage: DUMP [du:]name.typ\n"},
                    {"BATCH B:NONE", "NONE.SUB not found\n"},
                    {"BATCH", "Usage: BATCH name [parameters]\n"},
                });
}

// TYPE and DUMP stop at a key; the key does not reach the next command line.
TEST_F(Ccp, TypeAndDumpStopAtAKey) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\r\n";
  cpm.putFile(1, "LONG.TXT", text);
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  struct Case {
    const char* line;
    const char* early;  // seen before the key (as sent, with CR)
    const char* late;   // never seen: the end of the file
  };
  const Case cases[] = {{"TYPE B:LONG.TXT", "line 20\r\n", "line 399"}, {"DUMP B:LONG.TXT", "\n000100 ", "\n0010A0 "}};
  for (const Case& c : cases) {
    cpm.type(std::string(c.line) + "\r");
    ASSERT_TRUE(cpm.runUntil(c.early)) << cpm.console();
    cpm.type("x");
    ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
    EXPECT_EQ(cpm.console().find(c.late), std::string::npos) << c.line;
    EXPECT_EQ(cpm.command("DIR B:"), "DIR B:\nB: LONG     TXT");
  }
}

// The program of docs/cpm.md ("Writing programs in C"), built as it says.
TEST_F(Ccp, TheDocumentedCProgramRuns) {
  cpm.putFile(1, "HELLO.COM", utility("HELLO.COM"));
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  EXPECT_EQ(cpm.command("B:HELLO"), "B:HELLO\nHello from C\n");
}

TEST_F(Ccp, LifeRunsAndEscOrCtrlCEndsIt) {
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  for (const char* key : {"\x1b", "\x03"}) {
    cpm.type("LIFE\r");
    ASSERT_TRUE(cpm.runUntil("generation 3  cells ")) << cpm.console();
    EXPECT_EQ(cpm.board().row(1).substr(0, 21), "Conway's Game of Life");
    EXPECT_EQ(cpm.board().row(24), "Esc quit  Space pause/run  N next  R random  G glider gun");
    cpm.type(key);
    ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
    EXPECT_EQ(cpm.command("DIR LIFE.COM"), "DIR LIFE.COM\nA: LIFE     COM");
  }
}

}  // namespace
