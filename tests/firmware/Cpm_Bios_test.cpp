// Tessaline CP/M's BIOS seen from programs: small .COM files put on a copy
// of the system disk call its disk entry points directly (jump table at
// 0xEC00) and print the result; the test looks at the image files meanwhile.
// Also the undefined-opcode trap and the warm boot after a program that
// overwrote the CCP.
#include "Cpm_Session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using TBytes = std::vector<uint8_t>;

// BIOS entry points (layout.inc).
constexpr uint16_t kConin = 0xEC09, kList = 0xEC0F, kPunch = 0xEC12, kReader = 0xEC15, kListst = 0xEC2D,
                   kSeldsk = 0xEC1B, kSettrk = 0xEC1E, kSetsec = 0xEC21, kSetdma = 0xEC24, kRead = 0xEC27,
                   kWrite = 0xEC2A;
// Where the programs below keep their data.
constexpr uint16_t kMessage = 0x0180, kData = 0x0200;
constexpr uint8_t kDataFill = 0x5A;
constexpr size_t kImageSector = 512;

void call(TBytes& code, uint16_t address) { code.insert(code.end(), {0xCD, uint8_t(address), uint8_t(address >> 8)}); }
void loadBC(TBytes& code, uint16_t value) { code.insert(code.end(), {0x01, uint8_t(value), uint8_t(value >> 8)}); }

// Selects drive, track and record and the DMA address kData.
TBytes seek(uint8_t drive, uint16_t track, uint16_t record) {
  TBytes code = {0x0E, drive, 0x1E, 0x00};  // LD C,drive; LD E,0
  call(code, kSeldsk);
  loadBC(code, track);
  call(code, kSettrk);
  loadBC(code, record);
  call(code, kSetsec);
  loadBC(code, kData);
  call(code, kSetdma);
  return code;
}

// A .COM file: body leaves a BIOS result in A; then the program prints
// "RESULT <'0' + A>", waits for a key when asked (so the test can look at
// the images before the warm boot), and ends with JP 0. 128 bytes of
// kDataFill wait at kData for a WRITE.
TBytes program(TBytes body, bool waitForKey) {
  const uint16_t digit = kMessage + 7;
  body.insert(body.end(), {0xC6, '0', 0x32, uint8_t(digit), uint8_t(digit >> 8)});  // ADD A,'0'; LD (digit),A
  body.insert(body.end(), {0x11, uint8_t(kMessage), uint8_t(kMessage >> 8), 0x0E, 0x09, 0xCD, 0x05, 0x00});
  if (waitForKey) call(body, kConin);
  body.insert(body.end(), {0xC3, 0x00, 0x00});  // JP 0
  body.resize(kMessage - 0x100, 0x00);
  const std::string message = "RESULT ?$";
  body.insert(body.end(), message.begin(), message.end());
  body.resize(kData - 0x100, 0x00);
  body.resize(kData - 0x100 + 128, kDataFill);
  return body;
}

// Offset of a CP/M record in the image: logical track = cylinder * 2 + side,
// which is the file's order, 36 records a track.
size_t recordOffset(uint16_t track, uint16_t record) { return size_t(track) * 9 * kImageSector + record * 128u; }

TBytes slice(const TBytes& bytes, size_t at, size_t length) {
  return at + length <= bytes.size() ? TBytes(bytes.begin() + long(at), bytes.begin() + long(at + length)) : TBytes();
}

// ---------------------------------------------------------------- writes

// A directory write (C = 1) is on the image when WRITE returns; ordinary
// writes (C = 0) and the first record of a new block (C = 2) wait in the
// host buffer, and the warm boot at the program's end writes them.
TEST(CpmBios, DirectoryWritesGoThroughAtOnceOthersByTheWarmBoot) {
  struct TCase {
    uint8_t type;
    bool atOnce;
  };
  const TCase cases[] = {{1, true}, {0, false}, {2, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "WRITE with C = " << int(c.type));
    TCpmSession cpm;
    TBytes body = seek(1, 3, 5);
    body.insert(body.end(), {0x0E, c.type});  // LD C,type
    call(body, kWrite);
    cpm.putFile(0, "WRT.COM", program(body, true));
    ASSERT_TRUE(cpm.boot());
    cpm.type("WRT\r");
    ASSERT_TRUE(cpm.runUntil("RESULT 0")) << cpm.console();
    const TBytes record(128, kDataFill);
    const TBytes before = slice(TCpmSession::readHostFile(cpm.image(1)), recordOffset(3, 5), 128);
    EXPECT_EQ(before == record, c.atOnce);
    cpm.type(" ");
    ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
    const TBytes image = TCpmSession::readHostFile(cpm.image(1));
    EXPECT_EQ(slice(image, recordOffset(3, 5), 128), record);
    // The other records of that sector: as the blank disk had them.
    EXPECT_EQ(slice(image, recordOffset(3, 4), 128), TBytes(128, 0xE5));
    EXPECT_EQ(slice(image, recordOffset(3, 6), 256), TBytes(256, 0xE5));
  }
}

// A record written into a sector and one read from another sector of the
// same disk: the read makes the BIOS write the first sector out before the
// host buffer takes the second.
TEST(CpmBios, ReadingAnotherSectorWritesTheBufferedOneFirst) {
  TCpmSession cpm;
  TBytes body = seek(1, 10, 35);  // the last record of a track
  body.insert(body.end(), {0x0E, 0x00});
  call(body, kWrite);
  const TBytes reread = seek(1, 159, 0);  // the last track
  body.insert(body.end(), reread.begin(), reread.end());
  call(body, kRead);
  cpm.putFile(0, "WRR.COM", program(body, true));
  ASSERT_TRUE(cpm.boot());
  cpm.type("WRR\r");
  ASSERT_TRUE(cpm.runUntil("RESULT 0")) << cpm.console();
  EXPECT_EQ(slice(TCpmSession::readHostFile(cpm.image(1)), recordOffset(10, 35), 128), TBytes(128, kDataFill));
  // The read brought the blank disk's bytes over the data at kData.
  for (uint32_t i = 0; i < 128; ++i) ASSERT_EQ(cpm.machine().memory().readByte(kData + i), 0xE5) << i;
  cpm.type(" ");
  EXPECT_TRUE(cpm.runUntilPrompt());
}

// ---------------------------------------------------------------- errors

// READ and WRITE report a floppy that cannot serve them with A = 1, at
// once or after the controller's search for the sector, never hanging and
// never pretending success.
TEST(CpmBios, FloppyErrorsComeBackAsOne) {
  enum class TDisk { Blank, Gone, Directory, ReadOnly, Short, Empty };
  struct TCase {
    const char* what;
    TDisk disk;
    bool write;
    uint16_t track;
    const char* result;
  };
  const TCase cases[] = {
      {"read from the blank data disk", TDisk::Blank, false, 3, "RESULT 0"},
      {"read, the image file deleted", TDisk::Gone, false, 3, "RESULT 1"},
      {"write, the image file deleted", TDisk::Gone, true, 3, "RESULT 1"},
      {"write, a directory where the image was", TDisk::Directory, true, 3, "RESULT 1"},
      {"write, the image file read-only", TDisk::ReadOnly, true, 3, "RESULT 1"},
      {"read beyond a short image: record not found", TDisk::Short, false, 159, "RESULT 1"},
      {"read, no image in the drive", TDisk::Empty, false, 3, "RESULT 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.disk == TDisk::ReadOnly && geteuid() == 0) continue;  // root writes read-only files
    TCpmSession cpm;
    TBytes body = seek(1, c.track, 0);
    if (c.write) body.insert(body.end(), {0x0E, 0x00});
    call(body, c.write ? kWrite : kRead);
    if (c.write) {  // C = 0 waits in the buffer: reading elsewhere must write it
      const TBytes other = seek(1, 4, 0);
      body.insert(body.end(), {0xB7, 0x20, uint8_t(other.size() + 3)});  // OR A; JR NZ,over
      body.insert(body.end(), other.begin(), other.end());
      call(body, kRead);
    }
    cpm.putFile(0, "ERR.COM", program(body, false));
    if (c.disk == TDisk::Short) std::filesystem::resize_file(cpm.image(1), 100 * 1024);
    ASSERT_TRUE(cpm.boot());
    switch (c.disk) {
      case TDisk::Gone: std::filesystem::remove(cpm.image(1)); break;
      case TDisk::Directory:
        std::filesystem::remove(cpm.image(1));
        std::filesystem::create_directory(cpm.image(1));
        break;
      case TDisk::ReadOnly: std::filesystem::permissions(cpm.image(1), std::filesystem::perms::owner_read); break;
      case TDisk::Empty: cpm.machine().fdc().setImageFile(1, ""); break;
      default: break;
    }
    cpm.type("ERR\r");
    EXPECT_TRUE(cpm.runUntil(c.result, 1500)) << cpm.console();
    EXPECT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  }
}

TEST(CpmBios, OnlyDrivesAAndBExist) {
  for (uint8_t drive : {0, 1, 2, 15}) {
    SCOPED_TRACE(testing::Message() << "drive " << int(drive));
    TCpmSession cpm;
    TBytes body = {0x0E, drive, 0x1E, 0x00};
    call(body, kSeldsk);
    body.insert(body.end(), {0x7C, 0xB5, 0x28, 0x02, 0x3E, 0x01});  // LD A,H; OR L; JR Z,+2; LD A,1
    cpm.putFile(0, "SEL.COM", program(body, false));
    ASSERT_TRUE(cpm.boot());
    cpm.type("SEL\r");
    EXPECT_TRUE(cpm.runUntil(drive < 2 ? "RESULT 1" : "RESULT 0")) << cpm.console();
  }
}

// ---------------------------------------------------------------- console

// Pasted text longer than the key ring, while the program is busy: the ring
// fills, the rest waits in the terminal, and CONIN then delivers every key
// in order.
TEST(CpmBios, PastedTextLongerThanTheRingArrivesWhole) {
  TCpmSession cpm;
  const TBytes body = {
      0x16, 0x08,              // LD D,8           about 2 million steps
      0x01, 0x00, 0x00,        // outer: LD BC,0     without reading a key
      0x0B, 0x78, 0xB1,        // inner: DEC BC; LD A,B; OR C
      0x20, 0xFB,              // JR NZ,inner
      0x15, 0x20, 0xF5,        // DEC D; JR NZ,outer
      0x21, 0x00, 0x04,        // LD HL,0x0400
      0x01, 0x2C, 0x01,        // LD BC,300
      0xC5, 0xE5,              // loop: PUSH BC; PUSH HL
      0xCD, 0x09, 0xEC,        // CALL CONIN
      0xE1, 0x77, 0x23, 0xC1,  // POP HL; LD (HL),A; INC HL; POP BC
      0x0B, 0x78, 0xB1,        // DEC BC; LD A,B; OR C
      0x20, 0xF2,              // JR NZ,loop       A = 0 at the end
  };
  cpm.putFile(0, "PASTE.COM", program(body, false));
  ASSERT_TRUE(cpm.boot());
  std::string text;
  for (int i = 0; text.size() < 300; ++i) text += "word" + std::to_string(i * 37 % 1000) + " ";
  text.resize(300);
  cpm.type("PASTE\r");
  ASSERT_TRUE(cpm.runUntil("PASTE")) << cpm.console();
  for (int i = 0; i < 10; ++i) cpm.slice();  // the program runs, busy
  cpm.type(text);
  for (int i = 0; i < 15; ++i) cpm.slice();  // still busy: the ring is full, the terminal holds the rest
  auto& memory = cpm.machine().memory();
  EXPECT_EQ(uint8_t(memory.readByte(0xFF00) - memory.readByte(0xFF01)), 255) << "keys in the ring";
  EXPECT_FALSE(cpm.machine().terminal().keyQueue.empty());
  ASSERT_TRUE(cpm.runUntil("RESULT 0", 500)) << cpm.console();
  std::string got;
  for (uint32_t i = 0; i < 300; ++i) got.push_back(char(cpm.machine().memory().readByte(0x0400 + i)));
  EXPECT_EQ(got, text);
}

// A program that switched interrupts off still gets its keys from CONST and
// CONIN: they then ask the serial channel instead of the ring.
TEST(CpmBios, ConsoleInputWithInterruptsOff) {
  TCpmSession cpm;
  TBytes body = {0xF3};  // DI
  const size_t wait = body.size();
  call(body, 0xEC06);                                                        // CONST
  body.insert(body.end(), {0xB7, 0x28, uint8_t(wait - (body.size() + 3))});  // OR A; JR Z,wait
  call(body, kConin);
  body.insert(body.end(), {0xD6, '0', 0xFB});  // SUB '0'; EI
  cpm.putFile(0, "KEY.COM", program(body, false));
  ASSERT_TRUE(cpm.boot());
  cpm.type("KEY\r");
  ASSERT_TRUE(cpm.runUntil("KEY")) << cpm.console();
  for (int i = 0; i < 20; ++i) cpm.slice();  // the program waits with interrupts off
  cpm.type("7");
  EXPECT_TRUE(cpm.runUntil("RESULT 7", 100)) << cpm.console();
  EXPECT_TRUE(cpm.runUntilPrompt()) << cpm.console();
}

// ---------------------------------------------------------------- ASCI1

// LIST and PUNCH send on ASCI1, which goes nowhere on this board: they take
// a burst of characters without hanging and LISTST finds the channel ready
// again a character time later; READER has nothing and says 0x1A (end of file) at once.
TEST(CpmBios, ReaderPunchAndListNeverHang) {
  struct TCase {
    const char* what;
    uint16_t last;  // the entry whose A is printed
    const char* result;
  };
  const TCase cases[] = {
      {"LISTST after 40 characters: ready soon", kListst, "RESULT /"},  // '0' + 0xFF
      {"READER with nothing there: 0x1A", kReader, "RESULT J"},         // '0' + 0x1A
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TCpmSession cpm;
    TBytes body = {0x06, 20};  // LD B,20
    const size_t loop = body.size();
    body.insert(body.end(), {0xC5, 0x0E, 'L'});  // PUSH BC; LD C,'L'
    call(body, kList);
    body.insert(body.end(), {0x0E, 'P'});
    call(body, kPunch);
    body.insert(body.end(), {0xC1, 0x10, uint8_t(loop - (body.size() + 3))});  // POP BC; DJNZ loop
    call(body, c.last);
    if (c.last == kListst) body.insert(body.end(), {0xB7, 0x28, 0xFA});  // OR A; JR Z,back to the CALL
    cpm.putFile(0, "AUX.COM", program(body, false));
    ASSERT_TRUE(cpm.boot());
    cpm.type("AUX\r");
    EXPECT_TRUE(cpm.runUntil(c.result, 100)) << cpm.console();
  }
}

// ---------------------------------------------------------------- warm boot

// An undefined opcode lands at 0 like JP 0; the warm boot tells them apart
// and names the instruction's first byte: the processor pushed the address
// 2 bytes past it, or 4 past it for DD CB d op / FD CB d op (UFO).
TEST(CpmBios, AnUndefinedOpcodeIsReportedThenWarmBoots) {
  struct TCase {
    TBytes code;
    const char* message;
  };
  const TCase cases[] = {
      {{0xCB, 0x30}, "Illegal instruction at 0100"},                    // SLL B: no Z180 instruction
      {{0x00, 0x00, 0xDD, 0x00}, "Illegal instruction at 0102"},        // DD before a NOP
      {{0x00, 0xDD, 0xCB, 0x05, 0x36}, "Illegal instruction at 0101"},  // SLL (IX+5)
      {{0x00, 0xFD, 0xCB, 0x80, 0x37}, "Illegal instruction at 0101"},  // undefined final byte
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.message);
    TCpmSession cpm;
    cpm.putFile(0, "TRAP.COM", c.code);
    TBytes quiet = {0xC3, 0x00, 0x00};  // JP 0
    cpm.putFile(0, "QUIET.COM", quiet);
    ASSERT_TRUE(cpm.boot());
    EXPECT_EQ(cpm.command("TRAP"), std::string("TRAP\n\n") + c.message + "\n");
    EXPECT_EQ(cpm.machine().cpu().ITC & 0x80, 0) << "TRAP cleared";
    // Quiet after that: JP 0 is no trap.
    EXPECT_EQ(cpm.command("QUIET"), "QUIET\n");
  }
}

// A program may use memory up to the BDOS; the warm boot at its end brings
// the CCP back from the system tracks.
TEST(CpmBios, WarmBootReloadsACcpAProgramOverwrote) {
  TCpmSession cpm;
  const TBytes clobber = {
      0x21, 0x00, 0xCC,  // LD HL,CCP_BASE
      0x11, 0x01, 0xCC,  // LD DE,CCP_BASE+1
      0x01, 0xFF, 0x0B,  // LD BC,CCP_SIZE-1
      0x36, 0x76,        // LD (HL),HALT
      0xED, 0xB0,        // LDIR
      0xC3, 0x00, 0x00,  // JP 0
  };
  cpm.putFile(0, "CLOBBER.COM", clobber);
  ASSERT_TRUE(cpm.boot());
  std::vector<uint8_t> ccpStart;
  for (uint32_t a = 0xCC00; a < 0xCC10; ++a) ccpStart.push_back(cpm.machine().memory().readByte(a));
  const long before = cpm.slices();
  EXPECT_EQ(cpm.command("CLOBBER"), "CLOBBER\n");
  std::printf("[ measured ] CLOBBER with its warm boot, prompt to prompt: %ld slices of 35000 steps\n",
              cpm.slices() - before);
  for (uint32_t a = 0xCC00; a < 0xCC10; ++a) EXPECT_EQ(cpm.machine().memory().readByte(a), ccpStart[a - 0xCC00]);
  EXPECT_EQ(cpm.command("NOSUCH"), "NOSUCH\nNOSUCH?");
}

// Keys typed while a program prints: the BDOS takes the first of them aside
// while it looks for ^S, and the warm boot at the program's end (which
// reloads the BDOS) must not lose it.
TEST(CpmBios, KeysTypedAheadSurviveAProgramsWarmBoot) {
  TCpmSession cpm;
  TBytes talk = {0x11, 0x09, 0x01, 0x0E, 0x09, 0xCD, 0x05, 0x00, 0xC3, 0x00, 0x00};  // LD DE,text; C = 9; JP 0
  const std::string text = "a line of output\r\n$";
  talk.insert(talk.end(), text.begin(), text.end());
  cpm.putFile(0, "TALK.COM", talk);
  ASSERT_TRUE(cpm.boot());
  cpm.type("TALK\rNOSUCH\r");
  ASSERT_TRUE(cpm.runUntilPrompt());  // after TALK
  ASSERT_TRUE(cpm.runUntilPrompt());  // after NOSUCH
  EXPECT_NE(cpm.console().find("a line of output\n\nA>NOSUCH\nNOSUCH?\n"), std::string::npos) << cpm.console();
}

}  // namespace
