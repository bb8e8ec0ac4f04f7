// Machine snapshots: a machine saved at a step boundary and loaded into a
// fresh one continues exactly as the uninterrupted machine would have, also
// in the middle of a serial transfer or a floppy read; a file that is not a
// usable snapshot is refused and leaves the running machine as it was.
#include "Machine.h"
#include "Slice_Runner.h"
#include "State_Stream.h"
#include "System_Fdc.h"
#include "System_InOut.h"
#include "System_Memory.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Echoes what it receives on serial channel 0 (160 clocks a bit) until it
// has echoed a 'q', then halts.
const std::vector<uint8_t> kEcho = {
    0x3E, 0x64,        // 0000 LD A,64h
    0xED, 0x39, 0x00,  // 0002 OUT0 (CNTLA0),A
    0x3E, 0x00,        // 0005 LD A,00
    0xED, 0x39, 0x02,  // 0007 OUT0 (CNTLB0),A
    0xED, 0x38, 0x04,  // 000A rx: IN0 A,(STAT0)
    0xE6, 0x80,        // 000D AND 80h (RDRF)
    0x28, 0xF9,        // 000F JR Z,rx
    0xED, 0x38, 0x08,  // 0011 IN0 A,(RDR0)
    0x47,              // 0014 LD B,A
    0xED, 0x38, 0x04,  // 0015 tx: IN0 A,(STAT0)
    0xE6, 0x02,        // 0018 AND 02h (TDRE)
    0x28, 0xF9,        // 001A JR Z,tx
    0x78,              // 001C LD A,B
    0xED, 0x39, 0x06,  // 001D OUT0 (TDR0),A
    0xFE, 'q',         // 0020 CP 'q'
    0x20, 0xE6,        // 0022 JR NZ,rx
    0x76,              // 0024 HALT
};

// Reload timer 0 interrupts every 64 counts and its handler counts at
// logical 9000h (common area 1); the main loop counts through the bank area,
// which the MMU maps from logical 4000h to physical 5000h.
std::vector<uint8_t> timerProgram() {
  std::vector<uint8_t> p = {
      0x31, 0x00, 0xF0,  // 0000 LD SP,F000h
      0x3E, 0x01,        // 0003 LD A,01h
      0xED, 0x47,        // 0005 LD I,A
      0xAF,              // 0007 XOR A
      0xED, 0x39, 0x33,  // 0008 OUT0 (IL),A
      0x3E, 0x40,        // 000B LD A,40h
      0xED, 0x39, 0x0E,  // 000D OUT0 (RLDR0L),A
      0xED, 0x39, 0x0C,  // 0010 OUT0 (TMDR0L),A
      0xAF,              // 0013 XOR A
      0xED, 0x39, 0x0F,  // 0014 OUT0 (RLDR0H),A
      0xED, 0x39, 0x0D,  // 0017 OUT0 (TMDR0H),A
      0x3E, 0x11,        // 001A LD A,11h: TIE0, TDE0
      0xED, 0x39, 0x10,  // 001C OUT0 (TCR),A
      0x3E, 0x84,        // 001F LD A,84h
      0xED, 0x39, 0x3A,  // 0021 OUT0 (CBAR),A
      0x3E, 0x01,        // 0024 LD A,01h
      0xED, 0x39, 0x39,  // 0026 OUT0 (BBR),A
      0x21, 0x00, 0x40,  // 0029 LD HL,4000h
      0xFB,              // 002C EI
      0x34,              // 002D loop: INC (HL)
      0x20, 0xFD,        // 002E JR NZ,loop
      0x23,              // 0030 INC HL
      0x18, 0xFA,        // 0031 JR loop
  };
  p.resize(0x104, 0x00);
  p.insert(p.end(), {0x00, 0x02});  // 0104: PRT0 vector -> 0200h
  p.resize(0x200, 0x00);
  p.insert(p.end(), {
                        0xF5,              // 0200 PUSH AF
                        0xED, 0x38, 0x10,  // 0201 IN0 A,(TCR)
                        0xED, 0x38, 0x0C,  // 0204 IN0 A,(TMDR0L): clears TIF0
                        0x3A, 0x00, 0x90,  // 0207 LD A,(9000h)
                        0x3C,              // 020A INC A
                        0x32, 0x00, 0x90,  // 020B LD (9000h),A
                        0xF1,              // 020E POP AF
                        0xFB,              // 020F EI
                        0xED, 0x4D,        // 0210 RETI
                    });
  return p;
}

// Selects drive 0 and reads track 0, sectors 1 to 9 (multiple, with
// spin-up) into 8000h, polling the signal latch; stores the final status at
// 7F00h and halts.
const std::vector<uint8_t> kFloppyRead = {
    0x3E, 0x00,        // 0000 LD A,0
    0xED, 0x39, 0x78,  // 0002 OUT0 (78h),A
    0x3E, 0x08,        // 0005 LD A,08h
    0xED, 0x39, 0x78,  // 0007 OUT0 (78h),A: select drive 0
    0x3E, 0x01,        // 000A LD A,1
    0xED, 0x39, 0x72,  // 000C OUT0 (72h),A: sector 1
    0x3E, 0x90,        // 000F LD A,90h: Read Sector, multiple
    0xED, 0x39, 0x70,  // 0011 OUT0 (70h),A
    0x21, 0x00, 0x80,  // 0014 LD HL,8000h
    0xED, 0x38, 0x74,  // 0017 wait: IN0 A,(74h)
    0xCB, 0x47,        // 001A BIT 0,A (INTRQ)
    0x20, 0x0B,        // 001C JR NZ,done
    0xE6, 0x02,        // 001E AND 02h (DRQ)
    0x28, 0xF5,        // 0020 JR Z,wait
    0xED, 0x38, 0x73,  // 0022 IN0 A,(73h)
    0x77,              // 0025 LD (HL),A
    0x23,              // 0026 INC HL
    0x18, 0xEE,        // 0027 JR wait
    0xED, 0x38, 0x70,  // 0029 done: IN0 A,(70h)
    0x32, 0x00, 0x7F,  // 002C LD (7F00h),A
    0x76,              // 002F HALT
};

// The same, writing: sectors 1 to 9 of track 0 from 8000h.
const std::vector<uint8_t> kFloppyWrite = {
    0x3E, 0x00,        // 0000 LD A,0
    0xED, 0x39, 0x78,  // 0002 OUT0 (78h),A
    0x3E, 0x08,        // 0005 LD A,08h
    0xED, 0x39, 0x78,  // 0007 OUT0 (78h),A: select drive 0
    0x3E, 0x01,        // 000A LD A,1
    0xED, 0x39, 0x72,  // 000C OUT0 (72h),A: sector 1
    0x3E, 0xB0,        // 000F LD A,B0h: Write Sector, multiple
    0xED, 0x39, 0x70,  // 0011 OUT0 (70h),A
    0x21, 0x00, 0x80,  // 0014 LD HL,8000h
    0xED, 0x38, 0x74,  // 0017 wait: IN0 A,(74h)
    0xCB, 0x47,        // 001A BIT 0,A (INTRQ)
    0x20, 0x0B,        // 001C JR NZ,done
    0xE6, 0x02,        // 001E AND 02h (DRQ)
    0x28, 0xF5,        // 0020 JR Z,wait
    0x7E,              // 0022 LD A,(HL)
    0xED, 0x39, 0x73,  // 0023 OUT0 (73h),A
    0x23,              // 0026 INC HL
    0x18, 0xEE,        // 0027 JR wait
    0xED, 0x38, 0x70,  // 0029 done: IN0 A,(70h)
    0x32, 0x00, 0x7F,  // 002C LD (7F00h),A
    0x76,              // 002F HALT
};

// A machine on its own virtual clock, run in slices of `Slice` steps with
// the timers served 2 ms a slice, recording what channel 0 sends.
struct TRig {
  static constexpr uint32_t Slice = 1000;

  // The memory sizes a configured machine starts with at the least.
  TRig() : machine(std::make_unique<TMachine>(clock)) {
    machine->memory().setRomSize("8KB");
    machine->memory().setRamSize("64KB");
    tap();
  }

  void tap() {
    machine->inOut().setSendTap([this](uint8_t b) { sent.push_back(char(b)); });
  }
  void slice() { TSliceRunner(*machine, TSliceRunner::advancing(clock), Slice).run(Slice); }

  TVirtualClock clock;
  std::unique_ptr<TMachine> machine;
  std::string sent;
};

class MachineState : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return (dir / name).string(); }

  TTempDir dir{"tess-state"};
};

struct TProgramCase {
  const char* name;
  std::function<void(TMachine&, const std::string& image)> setUp;
  // Where to take the snapshot: the first slice boundary (after `after`
  // slices) at which this holds.
  int after;
  std::function<bool(TMachine&)> splitHere;
  int slices;  // in all
  std::function<void(TMachine&, const std::string& image)> check;
};

std::vector<uint8_t> fileBytes(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST_F(MachineState, ContinuesByteForByteAsTheUninterruptedMachine) {
  // A disk of random bytes for the floppy program.
  const std::string image = path("disk.img");
  {
    std::mt19937 random(77);
    std::vector<char> bytes(TFloppyGeometry{}.imageBytes());
    for (char& b : bytes) b = char(random());
    std::ofstream(image, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  const std::string typed = "Copy this line, then that one.\rAnd 0123456789 x 3 -- the end: q";

  const TProgramCase cases[] = {
      {"serial echo, a character shifting in or out",
       [&](TMachine& m, const std::string&) {
         for (size_t i = 0; i < kEcho.size(); ++i) m.memory().writeByte(uint32_t(i), kEcho[i]);
         m.terminal().pasteText(typed);
       },
       4, [](TMachine& m) { return !m.cpu().asciTsrEmpty[0] && m.cpu().asciRxBitCount[0] != 0; }, 40,
       [&](TMachine& m, const std::string&) {
         EXPECT_TRUE(m.cpu().halted);
         EXPECT_EQ(m.terminal().getScreenChars()[0], 'A') << "the second line over the first";
       }},
      {"reload timer interrupts and the MMU",
       [](TMachine& m, const std::string&) {
         const std::vector<uint8_t> p = timerProgram();
         for (size_t i = 0; i < p.size(); ++i) m.memory().writeByte(uint32_t(i), p[i]);
       },
       37, [](TMachine& m) { return m.cpu().TMDR[0] != 0x40; }, 80,
       [](TMachine& m, const std::string&) {
         EXPECT_NE(m.memory().readByte(0x9000), 0) << "the handler ran";
         EXPECT_EQ(m.cpu().translateAddress(0x4000), 0x5000u) << "the bank area is mapped";
         EXPECT_GT(m.cpu().HL.w, 0x4000) << "the main loop went on";
       }},
      {"floppy read, in the middle of a sector",
       [](TMachine& m, const std::string& img) {
         for (size_t i = 0; i < kFloppyRead.size(); ++i) m.memory().writeByte(uint32_t(i), kFloppyRead[i]);
         ASSERT_TRUE(m.fdc().setImageFile(0, img));
       },
       0,
       [](TMachine& m) {
         return m.fdc().getTransferOpen() && m.fdc().getByteCount() > 100 && m.fdc().readSectorRegister() == 3;
       },
       1500,
       [](TMachine& m, const std::string& img) {
         const std::vector<uint8_t> disk = fileBytes(img);
         ASSERT_TRUE(m.cpu().halted);
         for (uint32_t i = 0; i < 9 * 512; ++i)
           ASSERT_EQ(m.memory().readByte(0x8000 + i), disk[i]) << "byte " << i << " of the read";
         EXPECT_FALSE(m.fdc().currentDrive().motorOn) << "the motor ran out on the restored timer";
       }},
  };

  for (const TProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Uninterrupted.
    TRig whole;
    whole.machine->memory().setRamSize("128KB");
    c.setUp(*whole.machine, image);
    for (int i = 0; i < c.slices; ++i) whole.slice();

    // Saved midway, then continued in a fresh machine.
    TRig first;
    first.machine->memory().setRamSize("128KB");
    c.setUp(*first.machine, image);
    int done = 0;
    while (done < c.slices && (done < c.after || !c.splitHere(*first.machine))) {
      first.slice();
      ++done;
    }
    ASSERT_LT(done, c.slices) << "never reached the point to save at";
    const std::string file = path("midway.tess");
    first.machine->saveState(file);
    first.machine.reset();

    TRig second;
    EXPECT_TRUE(second.machine->loadState(file).empty());
    for (int i = done; i < c.slices; ++i) second.slice();

    EXPECT_EQ(first.sent + second.sent, whole.sent);
    EXPECT_TRUE(second.machine->snapshot() == whole.machine->snapshot()) << "the final states differ";
    c.check(*second.machine, image);
  }
}

// The payload of a snapshot file, and a file around a payload.
std::vector<uint8_t> unpack(const std::vector<uint8_t>& file) {
  const uint32_t size = file[12] | file[13] << 8 | file[14] << 16 | uint32_t(file[15]) << 24;
  std::vector<uint8_t> raw(size);
  uLongf n = size;
  EXPECT_EQ(uncompress(raw.data(), &n, file.data() + 24, uLong(file.size() - 24)), Z_OK);
  return raw;
}
std::vector<uint8_t> pack(const std::vector<uint8_t>& raw, const std::vector<uint8_t>* checksummed = nullptr) {
  uLongf n = compressBound(uLong(raw.size()));
  std::vector<uint8_t> file(24 + n);
  compress(file.data() + 24, &n, raw.data(), uLong(raw.size()));
  file.resize(24 + n);
  const std::vector<uint8_t> sig = {'T', 'E', 'S', 'S', 'S', 'N', 'A', 'P'};
  std::copy(sig.begin(), sig.end(), file.begin());
  const std::vector<uint8_t>& summed = checksummed != nullptr ? *checksummed : raw;
  const uint32_t crc = uint32_t(crc32(crc32(0, nullptr, 0), summed.data(), uInt(summed.size())));
  for (int i = 0; i < 4; ++i) {
    file[size_t(8 + i)] = uint8_t(TMachine::SnapshotVersion >> (8 * i));
    file[size_t(12 + i)] = uint8_t(raw.size() >> (8 * i));
    file[size_t(16 + i)] = uint8_t(n >> (8 * i));
    file[size_t(20 + i)] = uint8_t(crc >> (8 * i));
  }
  return file;
}
// Offset of a section's first field in a payload.
size_t sectionData(const std::vector<uint8_t>& raw, const char* tag) {
  const std::string s(raw.begin(), raw.end());
  return s.find(tag) + 8;
}

TEST_F(MachineState, UnusableFilesAreRefusedAndChangeNothing) {
  TRig donor;
  donor.machine->memory().setRamSize("64KB");
  donor.machine->memory().writeByte(0x1234, 0x56);
  donor.machine->cpu().PC = 0x4321;
  const std::vector<uint8_t> good = donor.machine->snapshot();

  std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
  files.emplace_back("empty", std::vector<uint8_t>{});
  files.emplace_back("not a snapshot", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
  {
    std::vector<uint8_t> f = good;
    f[8] = 1;  // the first format, whose paths were not checked
    files.emplace_back("an older version", f);
    f[8] = 3;
    files.emplace_back("a newer version", f);
  }
  files.emplace_back("cut after the header", std::vector<uint8_t>(good.begin(), good.begin() + 24));
  files.emplace_back("cut short", std::vector<uint8_t>(good.begin(), good.end() - 10));
  {
    std::vector<uint8_t> f = good;
    f.push_back(0);
    files.emplace_back("bytes after the end", f);
  }
  {
    std::vector<uint8_t> f = good;
    f.back() ^= 0x20;  // in the packed stream's own check value
    files.emplace_back("packed data damaged", f);
  }
  {
    std::vector<uint8_t> f = good;
    f[20] ^= 0x01;
    files.emplace_back("wrong checksum", f);
  }
  // Sound containers around payloads no machine can hold.
  const std::vector<uint8_t> raw = unpack(good);
  {
    std::vector<uint8_t> r = raw;
    // sizes, flags, an empty ROM path, the 8 KB ROM, then RAM byte 1234h
    r[sectionData(r, "MEM ") + 4 + 4 + 4 + 4 + (4 + 0x2000) + 4 + 0x1234] ^= 0x01;
    files.emplace_back("contents changed under the checksum", pack(r, &raw));
  }
  {
    std::vector<uint8_t> r = raw;
    r[sectionData(r, "CPU ") + 2 * 12 + 2 + 2] = 7;  // after the 12 register words, I, R, IFF1, IFF2
    files.emplace_back("interrupt mode 7", pack(r));
  }
  {
    std::vector<uint8_t> r = raw;
    r[sectionData(r, "MEM ")] = 0x01;  // ROM size 0x2001
    files.emplace_back("a ROM size the board does not offer", pack(r));
  }
  {
    std::vector<uint8_t> r = raw;
    r.resize(r.size() - 1);
    files.emplace_back("last section cut short", pack(r));
  }
  {
    std::vector<uint8_t> r = raw;
    r[sectionData(r, "TERM") - 8] = 'X';
    files.emplace_back("a section missing", pack(r));
  }
  ASSERT_TRUE(TMachine(donor.clock).restore(pack(raw), "ok").empty()) << "repacking keeps a good file good";

  TRig live;
  live.machine->memory().setRamSize("128KB");
  live.machine->memory().writeByte(0x1234, 0x99);
  live.machine->terminal().writeChar('Z');
  live.machine->cpu().step(100);
  const std::vector<uint8_t> before = live.machine->snapshot();
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string file = path("bad.tess");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    try {
      live.machine->loadState(file);
      ADD_FAILURE() << "loaded";
    } catch (const TFileError& e) {
      EXPECT_EQ(e.path(), file);
      EXPECT_NE(e.message().find("snapshot"), std::string::npos) << e.message();
    }
    EXPECT_TRUE(live.machine->snapshot() == before) << "the machine changed";
  }
  try {
    live.machine->loadState(path("missing.tess"));
    ADD_FAILURE() << "loaded a missing file";
  } catch (const TFileError& e) {
    EXPECT_EQ(e.path(), path("missing.tess"));
  }
  try {
    live.machine->saveState(path("no/such/dir/x.tess"));
    ADD_FAILURE() << "saved into a missing directory";
  } catch (const TFileError& e) {
    EXPECT_EQ(e.path(), path("no/such/dir/x.tess"));
  }
}

// Offset just behind the n-th string field holding `text` (its u32 length
// and bytes) in a payload, or npos.
size_t stringField(const std::vector<uint8_t>& raw, const std::string& text, int nth = 0) {
  std::string needle(4, '\0');
  for (int i = 0; i < 4; ++i) needle[size_t(i)] = char(text.size() >> (8 * i));
  needle += text;
  const std::string s(raw.begin(), raw.end());
  size_t at = s.find(needle);
  for (int k = 0; k < nth && at != std::string::npos; ++k) at = s.find(needle, at + 1);
  return at == std::string::npos ? at : at + needle.size();
}

// The payload with the n-th string field holding `from` changed to `to`, the
// length of the section around it adjusted.
std::vector<uint8_t> replaceString(std::vector<uint8_t> raw, const std::string& from, const std::string& to,
                                   int nth = 0) {
  const size_t end = stringField(raw, from, nth);
  EXPECT_NE(end, std::string::npos) << from;
  if (end == std::string::npos) return raw;
  const size_t start = end - from.size() - 4;
  size_t section = 0;
  for (;;) {  // the section holding the field
    const uint32_t length =
        raw[section + 4] | raw[section + 5] << 8 | raw[section + 6] << 16 | uint32_t(raw[section + 7]) << 24;
    if (start < section + 8 + length) break;
    section += 8 + length;
  }
  std::vector<uint8_t> field(4);
  for (int i = 0; i < 4; ++i) field[size_t(i)] = uint8_t(to.size() >> (8 * i));
  field.insert(field.end(), to.begin(), to.end());
  raw.erase(raw.begin() + std::ptrdiff_t(start), raw.begin() + std::ptrdiff_t(end));
  raw.insert(raw.begin() + std::ptrdiff_t(start), field.begin(), field.end());
  uint32_t length =
      raw[section + 4] | raw[section + 5] << 8 | raw[section + 6] << 16 | uint32_t(raw[section + 7]) << 24;
  length = uint32_t(length + to.size() - from.size());
  for (int i = 0; i < 4; ++i) raw[section + 4 + size_t(i)] = uint8_t(length >> (8 * i));
  return raw;
}

void putU32At(std::vector<uint8_t>& raw, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) raw[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A machine in the middle of a multi-sector write to drive 0, on an image
// in the test's folder.
struct TMidWrite {
  explicit TMidWrite(const std::string& image) {
    std::ofstream(image, std::ios::binary) << std::string(TFloppyGeometry{}.imageBytes(), '\x11');
    TMachine& m = *rig.machine;
    for (size_t i = 0; i < kFloppyWrite.size(); ++i) m.memory().writeByte(uint32_t(i), kFloppyWrite[i]);
    for (uint32_t i = 0; i < 9 * 512; ++i) m.memory().writeByte(0x8000 + i, 0xEE);
    EXPECT_TRUE(m.fdc().setImageFile(0, image));
    for (int i = 0; i < 1500 && !(m.fdc().getTransferOpen() && m.fdc().readSectorRegister() == 2); ++i) rig.slice();
    EXPECT_TRUE(m.fdc().getTransferOpen() && m.fdc().getWriting()) << "never reached the middle of the write";
  }
  TRig rig;
};

// A shared snapshot names its files freely. Whatever path in it is changed,
// the machine writes only to the images its drives say they hold.
TEST_F(MachineState, EditedPathsNeverWriteAFileThatIsNotADrivesImage) {
  const std::string image = path("disk.img");
  const std::string victim = path("note.txt");  // as long as the image's path
  ASSERT_EQ(image.size(), victim.size());
  TMidWrite saved(image);
  const std::vector<uint8_t> raw = unpack(saved.rig.machine->snapshot());

  int edits = 0;
  for (int nth = 0; stringField(raw, image, nth) != std::string::npos; ++nth, ++edits) {
    SCOPED_TRACE("path field " + std::to_string(nth));
    const std::string notes = "my notes, not a disk\n";
    std::ofstream(victim, std::ios::binary | std::ios::trunc) << notes;
    TRig loaded;
    try {
      loaded.machine->restore(pack(replaceString(raw, image, victim, nth)), path("edited.tss"));
    } catch (const TFileError&) {
      continue;  // refusing is fine
    }
    for (int i = 0; i < 1500; ++i) loaded.slice();
    const bool attached =
        loaded.machine->fdc().drive(0).imageFile == victim || loaded.machine->fdc().drive(1).imageFile == victim;
    if (!attached) {
      EXPECT_EQ(fileBytes(victim), std::vector<uint8_t>(notes.begin(), notes.end()));
    }
  }
  EXPECT_GE(edits, 1);
}

// A relative image path is taken from the snapshot's folder, never from the
// current directory, and the file's real size counts, not the one declared.
TEST_F(MachineState, ImagePathsAreTakenFromTheSnapshotsFolderAndMeasured) {
  const std::string image = path("disk.img");
  TMidWrite saved(image);
  const std::vector<uint8_t> raw = unpack(saved.rig.machine->snapshot());
  const std::string file = path("relative.tss");
  {
    const std::vector<uint8_t> bytes = pack(replaceString(raw, image, "disk.img"));
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A decoy of the same name in the current directory.
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directory(elsewhere);
  std::ofstream(elsewhere / "disk.img", std::ios::binary) << std::string(TFloppyGeometry{}.imageBytes(), '\x22');
  const fs::path before = fs::current_path();
  fs::current_path(elsewhere);
  TRig loaded;
  try {
    loaded.machine->loadState(file);
  } catch (const TFileError& e) {
    ADD_FAILURE() << e.what();
  }
  for (int i = 0; i < 1500; ++i) loaded.slice();
  fs::current_path(before);
  EXPECT_EQ(loaded.machine->fdc().drive(0).imageFile, image);
  const std::vector<uint8_t> decoy = fileBytes((elsewhere / "disk.img").string());
  EXPECT_EQ(std::count(decoy.begin(), decoy.end(), 0x22), std::ptrdiff_t(decoy.size())) << "the decoy was written";
}

TEST_F(MachineState, ADeclaredImageSizeNeverGrowsTheFile) {
  const std::string image = path("disk.img");
  const uint64_t real = TFloppyGeometry{}.imageBytes();
  std::ofstream(image, std::ios::binary) << std::string(real, '\0');
  TRig saved;
  saved.machine->fdc().setTracks(0, 160);  // a drive that could hold twice as much
  ASSERT_TRUE(saved.machine->fdc().setImageFile(0, image));
  std::vector<uint8_t> raw = unpack(saved.machine->snapshot());
  const size_t size = stringField(raw, image);
  ASSERT_NE(size, std::string::npos);
  putU32At(raw, size, uint32_t(2 * real));  // the u64 size behind the drive's path
  TRig loaded;
  try {
    loaded.machine->restore(pack(raw), path("declared.tss"));
  } catch (const TFileError&) {
    return;  // refusing is fine
  }
  EXPECT_EQ(loaded.machine->fdc().drive(0).imageSize, real) << "the file's real size wins";
  // Write Sector at track 100, inside the declared size, behind the real one.
  TSystemFdc& fdc = loaded.machine->fdc();
  fdc.writeDriveControl(0);
  fdc.writeDriveControl(0x08);
  fdc.writeTrackRegister(100);
  fdc.writeSectorRegister(1);
  fdc.writeCommand(0xA0);
  loaded.clock.advance(1100);
  for (int i = 0; i < 512; ++i) fdc.writeData(0x33);
  EXPECT_EQ(fs::file_size(image), real);
  EXPECT_EQ(fdc.readStatus() & TSystemFdc::StatusSeekError, TSystemFdc::StatusSeekError);
}

// The image of an open transfer was cut short after the snapshot was taken
// (found by Machine_State_fuzz): a sector in progress that is no longer in
// the file refuses the load; otherwise the machine continues, and what it
// saves loads again.
TEST_F(MachineState, AnOpenTransferMustStillLieInsideItsImage) {
  const std::string image = path("disk.img");
  TMidWrite saved(image);  // in sector 2: bytes 512 to 1023
  const std::vector<uint8_t> file = saved.rig.machine->snapshot();
  TRig live;
  const std::vector<uint8_t> before = live.machine->snapshot();
  fs::resize_file(image, 1000);
  EXPECT_THROW(live.machine->restore(file, path("s.tss")), TFileError);
  EXPECT_TRUE(live.machine->snapshot() == before);

  fs::resize_file(image, 1024);
  ASSERT_NO_THROW(live.machine->restore(file, path("s.tss")));
  for (int i = 0; i < 1500; ++i) live.slice();
  EXPECT_EQ(fs::file_size(image), 1024u);
  TRig again;
  EXPECT_NO_THROW(again.machine->restore(live.machine->snapshot(), path("again.tss")));
}

// An image named in a snapshot must be an existing regular file; anything
// else refuses the whole load, naming the drive and the path.
TEST_F(MachineState, AnUnusableImageRefusesTheLoad) {
  const std::string image = path("disk.img");
  std::ofstream(image, std::ios::binary) << std::string(TFloppyGeometry{}.imageBytes(), '\0');
  TRig saved;
  saved.machine->fdc().setSectors(1, 18);
  ASSERT_TRUE(saved.machine->fdc().setImageFile(1, image));
  const std::vector<uint8_t> raw = unpack(saved.machine->snapshot());
  fs::create_directory(path("folder.img"));
  ASSERT_EQ(mkfifo(path("fifo.img").c_str(), 0600), 0);
  TRig live;
  live.machine->memory().writeByte(0x10, 0x42);
  const std::vector<uint8_t> before = live.machine->snapshot();
  for (const char* name : {"gone.img", "folder.img", "fifo.img"}) {
    SCOPED_TRACE(name);
    try {
      live.machine->restore(pack(replaceString(raw, image, path(name))), path("s.tss"));
      ADD_FAILURE() << "loaded";
    } catch (const TFileError& e) {
      EXPECT_EQ(e.path(), path("s.tss"));
      EXPECT_NE(e.message().find("drive 1 image " + path(name) + " from the snapshot: "), std::string::npos)
          << e.message();
    }
    EXPECT_TRUE(live.machine->snapshot() == before) << "the machine changed";
  }
}

// An image that exists but cannot be opened for writing leaves its drive
// empty and is reported with the drive and the path. The program's own
// executable, running, is such a file even for root ("Text file busy").
TEST_F(MachineState, AnImageThatCannotBeWrittenLeavesItsDriveEmpty) {
  const std::string image = path("disk.img");
  std::ofstream(image, std::ios::binary) << std::string(TFloppyGeometry{}.imageBytes(), '\0');
  TRig saved;
  saved.machine->fdc().setSectors(1, 18);
  ASSERT_TRUE(saved.machine->fdc().setImageFile(1, image));
  const std::string busy = fs::read_symlink("/proc/self/exe").string();
  TRig loaded;
  const std::vector<TFileError> problems =
      loaded.machine->restore(pack(replaceString(unpack(saved.machine->snapshot()), image, busy)), path("s.tss"));
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].path(), busy);
  EXPECT_EQ(std::string(problems[0].what()).rfind("drive 1 image " + busy + " from the snapshot: ", 0), 0u)
      << problems[0].what();
  EXPECT_EQ(loaded.machine->fdc().drive(1).imageFile, "");
  EXPECT_EQ(loaded.machine->fdc().drive(1).sectors, 18) << "the geometry is restored all the same";
}

// The timers' intervals are the machine's own; a snapshot cannot set them.
// (The fixed intervals of repaint, blink, motor and lamp are no longer in the
// file: a repaint interval of 0 hung the machine, one of 2^32 - 1 stopped
// the screen.)
TEST_F(MachineState, TimerValuesNoMachineProducesAreRefused) {
  TRig saved;
  const std::vector<uint8_t> raw = unpack(saved.machine->snapshot());
  const size_t term = sectionData(raw, "TERM");
  const uint32_t termLength = raw[term - 4] | raw[term - 3] << 8 | raw[term - 2] << 16 | uint32_t(raw[term - 1]) << 24;
  const size_t termEnd = term + termLength;
  const size_t fdc = sectionData(raw, "FDC ");
  struct TCase {
    const char* name;
    size_t at;
    uint32_t value;
  };
  // The terminal ends with its repaint and blink timers (flag, time left);
  // the floppy controller starts with its command timer (flag, interval,
  // time left), then the motor and lamp timers (flag, time left).
  const TCase cases[] = {
      {"repaint time left beyond 50 ms", termEnd - 10 + 1, 51},
      {"blink time left 2^32-1", termEnd - 5 + 1, 0xFFFFFFFF},
      {"floppy command interval 0", fdc + 1, 0},
      {"floppy command interval 2^32-1", fdc + 1, 0xFFFFFFFF},
      {"floppy command interval beyond the longest command", fdc + 1, TSystemFdc::LongestCommandDelay + 1},
      {"floppy command time left beyond its interval", fdc + 5, 1001},
      {"floppy motor time left beyond 1800 ms", fdc + 9 + 1, 1801},
      {"floppy lamp time left 2^32-1", fdc + 14 + 1, 0xFFFFFFFF},
  };
  TRig live;
  const std::vector<uint8_t> before = live.machine->snapshot();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> r = raw;
    putU32At(r, c.at, c.value);
    EXPECT_THROW(live.machine->restore(pack(r), "t.tss"), TFileError);
    EXPECT_TRUE(live.machine->snapshot() == before);
  }
  EXPECT_NO_THROW(live.machine->restore(pack(raw), "t.tss")) << "the unchanged payload loads";
}

// A FIFO, a device or a folder as snapshot is refused at once, without
// waiting for a writer.
TEST_F(MachineState, OnlyRegularFilesAreRead) {
  const std::string fifo = path("fifo.tss");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TRig live;
  for (const std::string& name : {fifo, std::string("/dev/null"), dir.string()}) {
    SCOPED_TRACE(name);
    auto load = std::async(std::launch::async, [&] { live.machine->loadState(name); });
    if (load.wait_for(std::chrono::seconds(5)) == std::future_status::timeout) {
      ADD_FAILURE() << "blocked";
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // lets the reader go
    }
    EXPECT_THROW(load.get(), TFileError);
  }
}

// Saving replaces a file atomically, follows a symbolic link to its target
// and never replaces a read-only file.
TEST_F(MachineState, SavingKeepsLinksAndReadOnlyFiles) {
  TRig rig;
  const std::string target = path("target.tss");
  std::ofstream(target) << "old";
  const std::string link = path("link.tss");
  fs::create_symlink("target.tss", link);
  rig.machine->saveState(link);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fileBytes(target) == rig.machine->snapshot());

  const std::string readOnly = path("read-only.tss");
  std::ofstream(readOnly) << "keep";
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
  try {
    rig.machine->saveState(readOnly);
    ADD_FAILURE() << "replaced a read-only file";
  } catch (const TFileError& e) {
    EXPECT_EQ(e.path(), readOnly);
  }
  EXPECT_EQ(fileBytes(readOnly), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));
  EXPECT_THROW(rig.machine->saveState(dir.string()), TFileError);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tss."), std::string::npos) << "a temporary file was left";
}

}  // namespace
