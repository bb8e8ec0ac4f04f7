// Pasting into the console: what the text becomes, and that the paced feed
// gets every byte, in order and without an overrun, to a program reading
// serial channel 0 by polling or under interrupt, however slowly.
#include "Test_Machine.h"
#include "Allocation_Counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

using testsupport::allocations;

namespace {

TEST(PasteText, LineEndsAndCharactersOutsideAscii) {
  struct Row {
    const char* name;
    std::string in;
    std::string out;
  };
  const Row rows[] = {
      {"plain ASCII stays", "10 PRINT \"HI\"\t;", "10 PRINT \"HI\"\t;"},
      {"LF, CR and CR LF are one CR each", "a\nb\rc\r\nd", "a\rb\rc\rd"},
      {"empty lines keep their line ends", "\r\n\r\n\n\n\r\r", "\r\r\r\r\r\r"},
      {"LF CR is two line ends", "a\n\rb", "a\r\rb"},
      {"NEL and the Unicode separators end lines", "a\u0085b\u2028c\u2029", "a\rb\rc\r"},
      {"German letters become plain", "Grüße aus Köln, Ärger, Öl, Übel", "Gruse aus Koln, Arger, Ol, Ubel"},
      {"accents of Latin-1 and Extended-A", "éèêëçñøåÆœŁłŠžſ", "eeeecnoaAoLlSzs"},
      {"typographic look-alikes", "\u201Ezitiert\u201C \u2013 \u2018so\u2019\u2026\u00A0x", "\"zitiert\" - 'so'... x"},
      {"other characters are dropped", "π≈3 € ✓ 漢字 😀 ×÷", "3     "},
      {"broken UTF-8 is dropped, the rest kept",
       "a\xC3(b\xE2\x82z\xF0\x9F\x98"
       "c\xFF\xC0\xAF",
       "a(bzc"},
  };
  for (const Row& r : rows) EXPECT_EQ(TSystemTerminal::consoleText(r.in), r.out) << r.name;
}

TEST(PasteText, TypedKeysGoFirstPastedOnesWaitForTheReceiver) {
  TVirtualClock clock;
  TSystemTerminal term(clock);
  term.pasteText("ab\n");
  EXPECT_EQ(term.pasteRemaining(), 3u);
  EXPECT_TRUE(term.keyAvailable(false));
  EXPECT_FALSE(term.keyAvailable(true)) << "pasted bytes wait while RDR0 holds a byte";
  term.keyDown(uint16_t(vk::KeyA + ('x' - 'a')), TShiftState());
  EXPECT_TRUE(term.keyAvailable(true)) << "a typed key does not wait";
  std::string got;
  while (term.keyAvailable(false)) got += char(term.readKey());
  EXPECT_EQ(got, "xab\r");

  term.pasteText("more");
  term.resetTerminal();
  EXPECT_EQ(term.pasteRemaining(), 0u) << "reset empties the whole key queue";
  EXPECT_FALSE(term.keyAvailable(false));
}

TEST(PasteText, LocalEchoShowsPastedBytesAsTheyAreTaken) {
  TVirtualClock clock;
  TSystemTerminal term(clock);
  term.setLocalEcho(true);
  term.pasteText("hi\nyo");
  EXPECT_EQ(term.getScreenChars()[0], ' ') << "nothing is shown before the program takes it";
  for (int i = 0; i < 3; ++i) term.readKey();
  EXPECT_EQ(term.getScreenChars()[0], 'h');
  EXPECT_EQ(term.getScreenChars()[1], 'i');
  EXPECT_EQ(term.getCursorCol(), 1) << "the CR was echoed too";
}

TEST(PasteText, LongPastesAreFedWithoutAllocating) {
  TVirtualClock clock;
  TSystemTerminal term(clock);
  const std::string text(100 * 1024, 'x');
  term.pasteBytes(text.substr(0, 50 * 1024));
  for (int i = 0; i < 1000; ++i) term.readKey();
  term.pasteBytes(text.substr(50 * 1024));  // appended while the first is being fed
  size_t taken = 1000;
  const long before = allocations;
  while (term.keyAvailable(false)) {
    term.readKey();
    ++taken;
  }
  EXPECT_EQ(allocations, before);
  EXPECT_EQ(taken, text.size());
}

// Readers of serial channel 0 at 160 clocks a bit (one character per 1600
// clocks), each storing what it receives from 0x8000 on until 10000 bytes
// have come. An overrun (OVRN) leaves a mark at 0x7F00 (and stops the polling
// reader). The interrupt-driven reader takes a byte only with RDRF set, as a
// handler must: the request can outlast the byte it was raised for. `delay` is the
// B register of a DJNZ loop: 1 is quick, 0 (256 rounds, about 2300 clocks) is
// slower than the line.
std::vector<uint8_t> pollingReader(uint8_t delay) {
  return {
      0x3E, 0x64,         // 0000 LD A,64h: RE, TE, 8N1
      0xED, 0x39,  0x00,  // 0002 OUT0 (CNTLA0),A
      0x3E, 0x00,         // 0005 LD A,0
      0xED, 0x39,  0x02,  // 0007 OUT0 (CNTLB0),A
      0x21, 0x00,  0x80,  // 000A LD HL,8000h
      0x11, 0x10,  0x27,  // 000D LD DE,10000
      0xED, 0x38,  0x04,  // 0010 rx: IN0 A,(STAT0)
      0xCB, 0x77,         // 0013 BIT 6,A (OVRN)
      0x20, 0x13,         // 0015 JR NZ,overrun
      0xE6, 0x80,         // 0017 AND 80h (RDRF)
      0x28, 0xF5,         // 0019 JR Z,rx
      0xED, 0x38,  0x08,  // 001B IN0 A,(RDR0)
      0x77,               // 001E LD (HL),A
      0x23,               // 001F INC HL
      0x06, delay,        // 0020 LD B,delay
      0x10, 0xFE,         // 0022 DJNZ $
      0x1B,               // 0024 DEC DE
      0x7A,               // 0025 LD A,D
      0xB3,               // 0026 OR E
      0x20, 0xE7,         // 0027 JR NZ,rx
      0x76,               // 0029 HALT
      0x3E, 0xFF,         // 002A overrun: LD A,FFh
      0x32, 0x00,  0x7F,  // 002C LD (7F00h),A
      0x76,               // 002F HALT
  };
}

std::vector<uint8_t> interruptReader(uint8_t delay) {
  std::vector<uint8_t> p = {
      0x31, 0x00,  0xF0,  // 0000 LD SP,F000h
      0x3E, 0x01,         // 0003 LD A,01h
      0xED, 0x47,         // 0005 LD I,A: vectors at 01xx
      0xAF,               // 0007 XOR A
      0xED, 0x39,  0x33,  // 0008 OUT0 (IL),A
      0xED, 0x39,  0x02,  // 000B OUT0 (CNTLB0),A
      0x3E, 0x64,         // 000E LD A,64h
      0xED, 0x39,  0x00,  // 0010 OUT0 (CNTLA0),A
      0x3E, 0x08,         // 0013 LD A,08h: RIE
      0xED, 0x39,  0x04,  // 0015 OUT0 (STAT0),A
      0x21, 0x00,  0x80,  // 0018 LD HL,8000h
      0x11, 0x10,  0x27,  // 001B LD DE,10000
      0xF3,               // 001E loop: DI (a stretch the handler must wait for)
      0x06, delay,        // 001F LD B,delay
      0x10, 0xFE,         // 0021 DJNZ $
      0xFB,               // 0023 EI
      0x00,               // 0024 NOP
      0x7A,               // 0025 LD A,D
      0xB3,               // 0026 OR E
      0x20, 0xF5,         // 0027 JR NZ,loop
      0xF3,               // 0029 DI
      0x76,               // 002A HALT
  };
  p.resize(0x10E, 0x00);
  p.insert(p.end(), {0x00, 0x02});  // 010E: ASCI0 vector -> 0200h
  p.resize(0x200, 0x00);
  p.insert(p.end(), {
                        0xF5,              // 0200 PUSH AF
                        0xED, 0x38, 0x04,  // 0201 IN0 A,(STAT0)
                        0xCB, 0x77,        // 0204 BIT 6,A (OVRN)
                        0x28, 0x03,        // 0206 JR Z,+3
                        0x32, 0x00, 0x7F,  // 0208 LD (7F00h),A: overrun seen
                        0xE6, 0x80,        // 020B AND 80h (RDRF)
                        0x28, 0x06,        // 020D JR Z,done
                        0xED, 0x38, 0x08,  // 020F IN0 A,(RDR0)
                        0x77,              // 0212 LD (HL),A
                        0x23,              // 0213 INC HL
                        0x1B,              // 0214 DEC DE
                        0xF1,              // 0215 done: POP AF
                        0xFB,              // 0216 EI
                        0xED, 0x4D,        // 0217 RETI
                    });
  return p;
}

TEST(PastedBytes, ReachPollingAndInterruptReadersWithNoneLostOrReordered) {
  struct TReader {
    const char* name;
    std::vector<uint8_t> program;
  };
  const TReader readers[] = {
      {"polling, quick", pollingReader(1)},
      {"polling, slower than the line", pollingReader(0)},
      {"interrupt, quick", interruptReader(1)},
      {"interrupt, held off longer than a character", interruptReader(0)},
  };
  std::mt19937 random(1234);
  std::string text(10000, '\0');
  for (char& c : text) c = char(random());  // every byte value, CR and ESC included

  for (const TReader& r : readers) {
    SCOPED_TRACE(r.name);
    TTestMachine m;
    m.load(0, r.program);
    m.terminal.pasteBytes(text);
    for (int slice = 0; slice < 400 && !m.cpu.halted; ++slice) m.cpu.step(35000);
    ASSERT_TRUE(m.cpu.halted) << "the reader did not get all its bytes";
    EXPECT_EQ(m.peek(0x7F00), 0x00) << "overrun seen";
    EXPECT_EQ(m.cpu.STAT[0] & 0x40, 0) << "OVRN";
    std::string got(text.size(), '\0');
    for (size_t i = 0; i < got.size(); ++i) got[i] = char(m.peek(uint32_t(0x8000 + i)));
    const auto [differs, _] = std::mismatch(got.begin(), got.end(), text.begin());
    EXPECT_EQ(differs - got.begin(), ptrdiff_t(got.size())) << "first byte that differs";
    EXPECT_EQ(m.terminal.pasteRemaining(), 0u);
  }
}

}  // namespace
