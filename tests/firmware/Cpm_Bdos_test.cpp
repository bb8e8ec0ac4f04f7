// Tessaline CP/M's BDOS on the whole board: test programs of its own
// (firmware/cpm/tests, put on a copy of the system disk) call each group of
// functions on the data disk in B: and print what they saw; the images are
// then checked from the host with cpmtools (file contents, fsck.cpm).
#include "Cpm_Session.h"
#include "Test_Machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

const char* const kPrograms[] = {"TFILE", "TDIR", "TCON", "TERR", "TFULL", "TXFORM", "TSUB", "TBIG"};

std::vector<uint8_t> program(const std::string& name) {
  const std::vector<uint8_t> bytes =
      TCpmSession::readHostFile(std::string(TESS_CPM_BDOS_TESTS_DIR) + "/" + name + ".COM");
  if (bytes.empty()) throw std::runtime_error("no test program " + name + ".COM");
  return bytes;
}

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The record the test programs write as record rec (tlib.c, fill()).
std::vector<uint8_t> record(unsigned rec) {
  std::vector<uint8_t> r(128);
  r[0] = uint8_t(rec);
  r[1] = uint8_t(rec >> 8);
  for (unsigned i = 2; i < 128; ++i) r[i] = uint8_t(rec * 3 + i);
  return r;
}

// A booted session with the test programs on A:; B: is an empty data disk.
class CpmBdos : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kPrograms) cpm.putFile(0, std::string(name) + ".COM", program(name));
    ASSERT_TRUE(cpm.boot()) << cpm.console();
  }

  // The program's output: the text after the echoed command line.
  std::string run(const std::string& line, int maxSlices = 3000) {
    const std::string text = cpm.command(line, maxSlices);
    const size_t eol = text.find('\n');
    return eol == std::string::npos ? text : text.substr(eol + 1);
  }

  void expectClean(int drive) {
    std::string report;
    EXPECT_EQ(cpm.fsck(drive, &report), 0) << report;
    EXPECT_EQ(report.find("Error"), std::string::npos) << report;
  }

  TCpmSession cpm;
};

// ---------------------------------------------------------------- console

struct LineCase {
  const char* what;
  const char* keys;    // typed at the L> prompt
  const char* stored;  // what function 10 returned: count, then the bytes
  const char* echo;    // the echo as sent, up to the CR, or nullptr
};

// Control keys as octal escapes: \b BS, \177 DEL, \025 ^U, \030 ^X, \022 ^R,
// \005 ^E, \020 ^P, \003 ^C, \001 ^A.
const LineCase kLines[] = {
    {"plain text", "Hello\r", "05:48656C6C6F", "Hello"},
    {"LF ends the line too", "ab\n", "02:6162", nullptr},
    {"BS deletes the last character", "abc\bd\r", "03:616264", "abc\b \bd"},
    {"BS on an empty line does nothing", "\ba\r", "01:61", "a"},
    {"DEL deletes and echoes the deleted character", "abc\177d\r", "03:616264", "abccd"},
    {"^U discards the line on a new line", "abc\025xy\r", "02:7879", "abc#\r\n  xy"},
    {"^X erases the line back to the start", "abc\030q\r", "01:71", "abc\b \b\b \b\b \bq"},
    {"^R types the line again", "ab\022c\r", "03:616263", "ab#\r\n  abc"},
    {"^E goes to a new line without ending the input", "ab\005cd\r", "04:61626364", "ab\r\ncd"},
    {"^P switches the printer echo and is not stored", "a\020b\020\r", "02:6162", "ab"},
    {"^C after the first character is stored", "a\003\r", "02:6103", "a^C"},
    {"other control characters are stored and shown as ^X", "a\001b\r", "03:610162", "a^Ab"},
    {"TAB is stored and expanded", "a\tb\r", "03:610962", "a     b"},
    {"BS over a control character erases both columns", "a\001\bb\r", "02:6162", "a^A\b \b\b \bb"},
};

TEST_F(CpmBdos, ConsoleFunctions) {
  cpm.type("TCON\r");
  ASSERT_TRUE(cpm.runUntil("L>")) << cpm.console();
  const std::string head = cpm.console();
  EXPECT_NE(head.find("V=0022\n"), std::string::npos) << head;
  EXPECT_NE(head.find("T:a     b\n"), std::string::npos) << "TAB to column 8, function 2\n" << head;
  EXPECT_NE(head.find("x       y\n"), std::string::npos) << "TAB to column 8, function 9\n" << head;
  EXPECT_NE(head.find(" io=94\n"), std::string::npos) << "IOBYTE set and read back\n" << head;

  for (const LineCase& c : kLines) {
    SCOPED_TRACE(c.what);
    const size_t from = cpm.board().sent().size();
    cpm.type(c.keys);
    ASSERT_TRUE(cpm.runUntil("L>")) << cpm.console();
    const std::string raw = cpm.board().sent().substr(from);
    EXPECT_NE(raw.find(std::string("\r\n=") + c.stored + "\r\n"), std::string::npos) << raw;
    if (c.echo != nullptr) {
      EXPECT_EQ(raw.substr(0, raw.find("\r\r\n=")), c.echo) << raw;
    }
  }
  cpm.type(".\r");

  // A full buffer ends the input without a CR.
  ASSERT_TRUE(cpm.runUntil("S>")) << cpm.console();
  cpm.type("xyz");
  ASSERT_TRUE(cpm.runUntil("=03:78797A\r\n")) << cpm.console();

  // Function 1 echoes and expands TAB.
  ASSERT_TRUE(cpm.runUntil("C>")) << cpm.console();
  cpm.type("q\tr");
  ASSERT_TRUE(cpm.runUntil("K>")) << cpm.console();
  EXPECT_NE(cpm.board().sent().find("C>q71   09r72\r\nK>"), std::string::npos) << cpm.console();

  // Function 11 before and after a key; function 1 then takes it.
  cpm.type("k");
  ASSERT_TRUE(cpm.runUntil("D>")) << cpm.console();
  EXPECT_NE(cpm.console().find("K> st=00 st=FFk in=6B\nD>"), std::string::npos) << cpm.console();

  // Function 6: 0 while no key waits, then the key without echo; output raw.
  cpm.type("z");
  ASSERT_TRUE(cpm.runUntil("E>")) << cpm.console();
  EXPECT_NE(cpm.board().sent().find("D> d=00 d=7A X\tY\r\nE>"), std::string::npos) << cpm.console();

  // ^C as the first character of a line warm-boots.
  cpm.type("\x03");
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  EXPECT_EQ(cpm.console().find("NOBOOT"), std::string::npos) << cpm.console();
  EXPECT_NE(cpm.console().find("E>^C"), std::string::npos) << cpm.console();
}

// ^S stops console output until the next key; that key is not input, and ^C
// as that key warm-boots.
TEST_F(CpmBdos, CtrlSPausesOutput) {
  auto pauseAndPress = [&](const char* key) {
    cpm.type("TCON LOOP\r");
    ASSERT_TRUE(cpm.runUntil("LINE 20\r\n")) << cpm.console();
    cpm.type("\023");
    for (int i = 0; i < 20; ++i) cpm.slice();
    const size_t paused = cpm.board().sent().size();
    for (int i = 0; i < 200; ++i) cpm.slice();
    EXPECT_EQ(cpm.board().sent().size(), paused);
    cpm.type(key);
    ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  };
  pauseAndPress("x");
  EXPECT_NE(cpm.console().find("LINE 150\nDONE\n"), std::string::npos) << cpm.console();
  pauseAndPress("\003");
  EXPECT_EQ(cpm.console().find("DONE"), cpm.console().rfind("DONE")) << cpm.console();
  // The x after the first ^S did not reach the command line.
  EXPECT_NE(cpm.console().find("DONE\n\nA>TCON LOOP\n"), std::string::npos) << cpm.console();
}

// A key typed while a program prints is taken aside by the ^S check; it
// must still be there after the program's warm boot reloaded the BDOS.
TEST_F(CpmBdos, KeyTypedDuringOutputSurvivesTheWarmBoot) {
  cpm.type("TDIR\rTDIR\r");
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  ASSERT_TRUE(cpm.runUntilPrompt()) << cpm.console();
  const std::string text = cpm.console();
  const size_t first = text.find("A>TDIR\ndrv ");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_NE(text.find("A>TDIR\ndrv ", first + 1), std::string::npos) << text;
}

// ---------------------------------------------------------------- files

// TFILE's report for n records (n > 350, not a multiple of 128) on a disk
// whose directory entries hold `entry` records (128 * (EXM + 1)):
// sequential, random and mixed access over a file of several extents.
std::string tfileReport(unsigned n, unsigned entry) {
  auto rec = [](unsigned r) { return hex(r, 4); };
  auto size = [](unsigned r) { return "00" + hex(r, 4); };
  const unsigned m = n - 50;
  const unsigned s = (n / entry + 2) * entry + 5;
  const unsigned z = (n / entry + 5) * entry;
  const std::string seq = " open=ok good=" + std::to_string(n) + " end=01 next=" + size(n) + "\n";
  return " make=ok written=" + std::to_string(n) + " last=00 close=ok size=" + size(n) + "\n" +  //
         "seq" + seq +
         // records 0, 127, 128 and the last one read; one past the end of the
         // last extent is unwritten (1), an extent never written (4), r2 set (6)
         "rand 0000=00:0000 007F=00:007F 0080=00:0080 " + rec(n - 1) + "=00:" + rec(n - 1) + " " + rec(n) + "=01 " +
         rec(n + 1024) + "=04 0000=06\n" +  //
         "mix " + rec(m) + "=00:" + rec(m) + " " + rec(m) + " " + rec(m + 1) + " w=00 w=00 w=00 close=ok\n" + "mixseq" +
         seq +  //
         "sparse w=00 " + rec(s) + "=00:" + rec(s) + " " + rec(s - entry) + "=04 w6=06 close=ok size=" + size(s + 1) +
         "\n" +  //
         "zero w=00 r=00 b=00 w=00 r=00 b=E5 close=ok size=" + size(z + 3) + "\n";
}

// BIG.DAT as TFILE left it, read from the host: every record where it
// belongs, the sparse record, the zero-filled block.
void expectTfileContents(const std::vector<uint8_t>& bytes, unsigned n, unsigned entry) {
  const unsigned s = (n / entry + 2) * entry + 5;
  const unsigned z = (n / entry + 4) * entry;
  ASSERT_EQ(bytes.size(), size_t(z + entry + 3) * 128);
  auto at = [&](unsigned r) { return std::vector<uint8_t>(bytes.begin() + r * 128, bytes.begin() + (r + 1) * 128); };
  for (unsigned r = 0; r < n; ++r) ASSERT_EQ(at(r), record(r)) << "record " << r;
  for (unsigned r : {s, z + 2, z + entry + 2}) EXPECT_EQ(at(r), record(r)) << "record " << r;
  EXPECT_EQ(at(z), std::vector<uint8_t>(128, 0));
  EXPECT_EQ(at(z + 1), std::vector<uint8_t>(128, 0));
}

class CpmBdosFile : public CpmBdos, public ::testing::WithParamInterface<unsigned> {};

// More than 16 KB (several extents) and more than 256 KB (more extents than
// one directory record holds, block numbers above 255).
TEST_P(CpmBdosFile, MultiExtentRandomAndSequentialAccess) {
  const unsigned n = GetParam();
  const std::string out = run("TFILE B:BIG.DAT " + std::to_string(n), 40000);
  EXPECT_EQ(out, tfileReport(n, 128));
  expectClean(1);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(cpm.getFile(1, "BIG.DAT", bytes));
  expectTfileContents(bytes, n, 128);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CpmBdosFile, ::testing::Values(400u, 2100u));

// Close writes the FCB's rc back also when a program made it smaller: the
// CCP takes batch commands off the end of $$$.SUB this way.
TEST_F(CpmBdos, CloseWritesAShorterRecordCount) {
  EXPECT_EQ(run("TSUB 4"),
            " make=ok close=ok\n"
            " open=ok rc=04 r=00:0003 close=ok\n"
            " open=ok rc=03 r=00:0002 close=ok\n"
            " open=ok rc=02 r=00:0001 close=ok\n"
            " open=ok rc=01 r=00:0000 close=ok era=00\n"
            " open=FF\n");
  expectClean(1);
}

// Record 65535 is the last a file can have: its size is then 65536 records
// (r2 = 1), and a sequential write past it fails.
TEST_F(CpmBdos, LargestFile) {
  EXPECT_EQ(run("TBIG B:BIG.DAT"),
            " make=ok w=00 at=00FFFF seqw=00 at=010000 seqw=01 close=ok size=010000\n"
            " r=00 seqr=00:FFFF seqr=01 r=06\n");
  std::string listing;
  cpm.shell("cpmls -f tessaline -l b.img", &listing);
  EXPECT_NE(listing.find(" 8388608 "), std::string::npos) << listing;
}

// A file from the host, changed by a CP/M program, back to the host.
TEST_F(CpmBdos, HostRoundTrip) {
  std::string text;
  std::srand(7);
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,\r\n";
  for (int i = 0; i < 140 * 128; ++i) text += alphabet[size_t(std::rand()) % alphabet.size()];
  cpm.putFile(1, "IN.TXT", text);

  EXPECT_EQ(run("TXFORM B:IN.TXT B:OUT.TXT", 40000), " open=ok make=ok end=01 close=ok records=140\n");

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(cpm.getFile(1, "OUT.TXT", bytes));
  std::string expected = text;
  for (char& c : expected) {
    if (c >= 'a' && c <= 'z') c = char('a' + (c - 'a' + 13) % 26);
    if (c >= 'A' && c <= 'Z') c = char('A' + (c - 'A' + 13) % 26);
  }
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
  expectClean(1);
}

// ---------------------------------------------------------------- directory

TEST_F(CpmBdos, DirectoryAndDriveFunctions) {
  const std::string out = run("TDIR");
  // DPB of the data disk: 36 records a track, 2 KB blocks, DSM 352, 128
  // entries, AL0 C0, CKS 32, 3 reserved tracks.
  EXPECT_EQ(out,
            "drv cur=00 sel=00 cur=01 login=0003 ro=0000 dpb=2400040F0060017F00C00020000300 alv=C0\n"
            " user=03\n"
            "B:*.*: D.X\n"
            "B:*.X: A.X B.X\n"
            "B:*.*: A.X B.X C.Y LONGNAME.TXT\n"
            "B:?.?: A.X B.X C.Y\n"
            "B:A.?: A.X\n"
            "B:LONG*.T?T: LONGNAME.TXT\n"
            "B:NONE.X:\n"
            "?:*.*: 00/A.X 00/B.X 00/C.Y 00/LONGNAME.TXT 03/D.X free=123\n"
            "ren B:A.X =00\n"
            "ren B:A.X =FF\n"
            "B:*.X: E.X B.X\n"
            "attr =00\n"
            "B:E.X: E.X/r/s\n"
            " open=ok t1=80 t2=80 size=01\n"
            "attr =00\n"
            "B:E.X: E.X\n"
            "era =00 again=FF\n"
            "B:*.*: C.Y LONGNAME.TXT\n"
            "B:*.*: D.X\n"
            " user=03 open0=FF open=ok close=ok reopen=ok\n"
            " reset$=FF reset=00 login=0001 cur=00 dma80=01\n"
            "resetdrv =00 login=0001 v=0022 f38=0000 f41=0000 f99=0000\n");
  expectClean(1);
  EXPECT_EQ(cpm.ls(1), "0:\nc.y\nlongname.txt\n\n3:\nd.x\n");
}

// ---------------------------------------------------------------- full

TEST_F(CpmBdos, DirectoryFull) {
  // 128 entries; with one free again, a file gets one extent (128 records)
  // and no second one.
  EXPECT_EQ(run("TFULL DIR", 20000), "made=128 era=00 make=ok written=128 code=01 rand=05 close=ok era=00\n");
  expectClean(1);
}

// The data disk has 353 blocks of 2 KB, 2 of them the directory. A file from
// the host takes all but 20; the BDOS, logging the disk in, must leave its
// blocks alone and find the 20 others (320 records).
TEST_F(CpmBdos, DiskFull) {
  std::vector<uint8_t> filler(331 * 2048);
  for (size_t i = 0; i < filler.size(); ++i) filler[i] = uint8_t(i * 7 + i / 2048);
  cpm.putFile(1, "FILLER.DAT", filler);
  ASSERT_TRUE(cpm.boot()) << cpm.console();
  EXPECT_EQ(run("TFULL DISK", 20000),
            " make=ok written=320 code=02 close=ok size=0140 rand=02\n"
            " era=00 make=ok written=100 code=00 close=ok\n");
  expectClean(1);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(cpm.getFile(1, "FILLER.DAT", bytes));
  EXPECT_TRUE(bytes == filler) << "the host's file was overwritten";
}

// ---------------------------------------------------------------- errors

struct ErrorCase {
  const char* what;
  const char* args;
  const char* message;  // "Bdos Err On B: ..."
  const char* key;      // typed after each message
  int times;            // messages before the program goes on
  const char* after;    // output after the last message; nullptr: warm boot
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.what; }

const ErrorCase kErrors[] = {
    {"write-protected drive, going on", "RO", "Bdos Err On B: R/O", " ", 4, "\n close=ok\nend\n"},
    {"write-protected drive, ^C", "RO", "Bdos Err On B: R/O", "\x03", 1, nullptr},
    {"read-only file, going on", "FRO", "Bdos Err On B: File R/O", " ", 2, "\n era=00\nend\n"},
    {"read-only file, ^C", "FRO", "Bdos Err On B: File R/O", "\x03", 1, nullptr},
    {"changed medium makes the drive read-only", "CKS", "Bdos Err On B: R/O", "\x03", 1, nullptr},
    {"missing drive: any key warm-boots", "SEL", "Bdos Err On F: Select", "x", 1, nullptr},
    {"bad sector, going on", "BAD", "Bdos Err On B: Bad Sector", " ", 1, "\n r=00\nend\n"},
    {"bad sector, ^C", "BAD", "Bdos Err On B: Bad Sector", "\x03", 1, nullptr},
};

class CpmBdosError : public CpmBdos, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CpmBdosError, ReportsAndWaitsForAKey) {
  const ErrorCase& c = GetParam();
  cpm.type(std::string("TERR ") + c.args + "\r");
  for (int i = 0; i < c.times; ++i) {
    ASSERT_TRUE(cpm.runUntil(c.message)) << "message " << i + 1 << "\n" << cpm.console();
    cpm.type(c.key);
  }
  ASSERT_TRUE(cpm.runUntilPrompt(6000)) << cpm.console();
  const std::string text = cpm.console();
  const size_t last = text.rfind(c.message);
  ASSERT_NE(last, std::string::npos);
  const std::string rest = text.substr(last + std::string(c.message).size());
  if (c.after != nullptr) {
    EXPECT_EQ(rest.substr(0, rest.find("\nA>")), c.after) << text;
  } else {
    EXPECT_EQ(rest.find("end"), std::string::npos) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CpmBdosError, ::testing::ValuesIn(kErrors),
                         [](const ::testing::TestParamInfo<ErrorCase>& p) {
                           return std::string(p.param.args) + (p.param.key[0] == 3 ? "_CtrlC" : "_Key");
                         });

// ---------------------------------------------------------------- other geometries
// The BDOS must take every size from the DPB. Here it runs on the bare
// processor with the BIOS played by the test: a jump table of addresses the
// test catches, one drive A: whose records live in a vector, with the DPB
// and sector translation of the geometry under test. The image is checked
// with cpmtools afterwards, under a diskdef of the same geometry.

struct TGeometry {
  const char* name;
  uint16_t spt;
  uint8_t bsh;
  uint16_t dsm, drm;
  uint8_t al0;
  uint16_t cks, off;
  int skew;             // cpmtools' skew factor, 0 for none
  unsigned bigRecords;  // the larger of the two TFILE files
  unsigned exm() const { return (dsm < 256 ? 1u << (bsh - 3) : 1u << (bsh - 4)) - 1; }
  unsigned entryRecords() const { return 128 * (exm() + 1); }
  unsigned tracks() const { return off + ((unsigned(dsm + 1) << bsh) + spt - 1) / spt; }
};

void PrintTo(const TGeometry& g, std::ostream* os) { *os << g.name; }

class TBdosBench {
 public:
  static constexpr uint16_t kBios = 0xEC00, kDph = 0xF000, kDpb = 0xF010, kDirbuf = 0xF100, kCsv = 0xF200,
                            kAlv = 0xF400, kXlt = 0xF800;

  explicit TBdosBench(const TGeometry& g) : g_(g) {
    disk_.assign(size_t(g.tracks()) * g.spt * 128, 0xE5);
    if (g.skew != 0) {
      // The translation cpmtools makes of a skew factor.
      std::vector<int> t(g.spt);
      for (int i = 0, j = 0; i < g.spt; ++i, j = (j + g.skew) % g.spt) {
        for (;;) {
          int k = 0;
          while (k < i && t[k] != j) ++k;
          if (k < i)
            j = (j + 1) % g.spt;
          else
            break;
        }
        t[i] = j;
      }
      xlt_ = t;
    }
    const auto bdosImage =
        TCpmSession::readHostFile(std::filesystem::path(TESS_CPM_BIOS_BIN).parent_path() / "bdos.bin");
    if (bdosImage.size() != 0x1400) throw std::runtime_error("no bdos.bin beside bios.bin");
    bdos_ = bdosImage;
  }

  // Starts program at 0x0100 with the command tail, as after a warm boot
  // (the BDOS loaded again), and runs it until it warm-boots or wants a key
  // when there is none. The console output without CRs.
  std::string run(const std::vector<uint8_t>& program, const std::string& tail, const std::string& keys = "",
                  uint64_t maxSteps = 400000000) {
    keys_ = keys;
    list_.clear();
    punch_.clear();
    TTestMachine& m = *machine_;
    m.load(0xD800, bdos_);
    m.load(0x0000, {0xC3, uint8_t(kBios + 3), uint8_t((kBios + 3) >> 8), 0x00, 0x00, 0xC3, 0x06, 0xD8});
    m.memory.writeByte(BDOS_KBCHAR, 0);
    m.memory.writeByte(0x80, uint8_t(tail.size() + 1));
    m.memory.writeByte(0x81, ' ');
    for (size_t i = 0; i < tail.size(); ++i) m.memory.writeByte(uint32_t(0x82 + i), uint8_t(tail[i]));
    m.load(0x0100, program);
    writeParameters();
    m.cpu.SP = 0xCBFE;
    m.memory.writeByte(0xCBFE, 0);
    m.memory.writeByte(0xCBFF, 0);
    m.cpu.PC = 0x0100;
    std::string out;
    for (uint64_t steps = 0; steps < maxSteps;) {
      const uint16_t pc = m.cpu.PC;
      if (pc >= kBios && pc < kBios + 17 * 3) {
        if (!bios((pc - kBios) / 3, out)) return out;
        continue;
      }
      m.cpu.step(1);
      ++steps;
    }
    return out + "(steps ran out)";
  }

  // The image as a file with a diskdefs entry "bench" beside it, for cpmtools.
  void save(const std::filesystem::path& dir) const {
    TCpmSession::writeHostFile(dir / "bench.img", disk_);
    std::ofstream defs(dir / "diskdefs");
    defs << "diskdef bench\n  seclen 128\n  tracks " << g_.tracks() << "\n  sectrk " << g_.spt << "\n  blocksize "
         << (128u << g_.bsh) << "\n  maxdir " << g_.drm + 1 << "\n  skew " << g_.skew << "\n  boottrk " << g_.off
         << "\n  os 2.2\nend\n";
  }

  unsigned writes(int type) const { return writes_[type]; }
  // From now on READ and WRITE fail (a drive without a medium).
  void failTransfers() { fail_ = true; }
  // What the last run sent to LIST and PUNCH.
  const std::string& list() const { return list_; }
  const std::string& punch() const { return punch_; }

 private:
  static constexpr uint16_t BDOS_KBCHAR = 0xFF02;

  void poke16(uint16_t a, uint16_t v) {
    machine_->memory.writeByte(a, uint8_t(v));
    machine_->memory.writeByte(a + 1u, uint8_t(v >> 8));
  }
  uint16_t peek16(uint16_t a) const { return uint16_t(machine_->peek(a) | machine_->peek(a + 1u) << 8); }

  void writeParameters() {
    const uint16_t dph[8] = {uint16_t(xlt_.empty() ? 0 : kXlt), 0, 0, 0, kDirbuf, kDpb, kCsv, kAlv};
    for (int i = 0; i < 8; ++i) poke16(uint16_t(kDph + 2 * i), dph[i]);
    const uint8_t blm = uint8_t((1u << g_.bsh) - 1);
    machine_->load(kDpb, {uint8_t(g_.spt), uint8_t(g_.spt >> 8), g_.bsh, blm, uint8_t(g_.exm()), uint8_t(g_.dsm),
                          uint8_t(g_.dsm >> 8), uint8_t(g_.drm), uint8_t(g_.drm >> 8), g_.al0, 0, uint8_t(g_.cks),
                          uint8_t(g_.cks >> 8), uint8_t(g_.off), uint8_t(g_.off >> 8)});
    for (size_t i = 0; i < xlt_.size(); ++i) machine_->memory.writeByte(uint32_t(kXlt + i), uint8_t(xlt_[i]));
  }

  // BIOS entry n; false when the run is over.
  bool bios(unsigned n, std::string& out) {
    TZ180Cpu& cpu = machine_->cpu;
    auto setA = [&](uint8_t v) { cpu.AF.b.h = v; };
    switch (n) {
      case 0:
      case 1: return false;
      case 2: setA(keys_.empty() ? 0 : 0xFF); break;
      case 3:
        if (keys_.empty()) {
          out += "(waiting for a key)";
          return false;
        }
        setA(uint8_t(keys_[0]));
        keys_.erase(0, 1);
        break;
      case 5: list_ += char(cpu.BC.b.l); break;
      case 6: punch_ += char(cpu.BC.b.l); break;
      case 4:
        if (cpu.BC.b.l != '\r') out += char(cpu.BC.b.l);
        break;
      case 7: setA(0x1A); break;
      case 9: cpu.HL.w = cpu.BC.b.l == 0 ? kDph : 0; break;
      case 10: track_ = cpu.BC.w; break;
      case 11: sector_ = cpu.BC.w; break;
      case 12: dma_ = cpu.BC.w; break;
      case 13:
      case 14: {
        const size_t at = (size_t(track_) * g_.spt + sector_) * 128;
        if (fail_ || sector_ >= g_.spt || at + 128 > disk_.size()) {
          setA(1);
          break;
        }
        for (size_t i = 0; i < 128; ++i) {
          if (n == 13)
            machine_->memory.writeByte(uint32_t(dma_ + i), disk_[at + i]);
          else
            disk_[at + i] = machine_->peek(uint32_t(dma_ + i));
        }
        if (n == 14) ++writes_[cpu.BC.b.l & 3];
        setA(0);
        break;
      }
      case 15: setA(0xFF); break;
      case 16: cpu.HL.w = cpu.DE.w != 0 ? machine_->peek(uint32_t(cpu.DE.w + cpu.BC.w)) : cpu.BC.w; break;
      default:  // LIST, PUNCH, HOME
        break;
    }
    cpu.PC = peek16(cpu.SP);
    cpu.SP = uint16_t(cpu.SP + 2);
    return true;
  }

  TGeometry g_;
  std::unique_ptr<TTestMachine> machine_ = std::make_unique<TTestMachine>();
  std::vector<uint8_t> disk_, bdos_;
  std::vector<int> xlt_;
  std::string keys_, list_, punch_;
  uint16_t track_ = 0, sector_ = 0, dma_ = 0x80;
  unsigned writes_[4] = {};
  bool fail_ = false;
};

const TGeometry kGeometries[] = {
    // 8" single density: 26 records a track with skew 6, 1 KB blocks, 8-bit pointers
    {"Sssd8Inch1K", 26, 3, 242, 63, 0xC0, 16, 2, 6, 1100},
    // 2 KB blocks and DSM < 256: two logical extents an entry (EXM 1)
    {"Blocks2KByte8Bit", 32, 4, 199, 127, 0xC0, 32, 1, 0, 2100},
    // 4 KB blocks, DSM >= 256: EXM 1 with 16-bit pointers; a file of more
    // than 32 logical extents (s2 = 1)
    {"Blocks4KByte16Bit", 64, 5, 299, 255, 0xC0, 64, 2, 0, 5000},
    // 16 KB blocks: eight logical extents an entry; a fixed disk (CKS 0)
    {"Blocks16KByteFixed", 128, 7, 259, 511, 0x80, 0, 1, 0, 2100},
};

class CpmBdosGeometry : public ::testing::TestWithParam<TGeometry> {};

TEST_P(CpmBdosGeometry, FilesOnTheDiskTheDpbDescribes) {
  const TGeometry& g = GetParam();
  TBdosBench bench(g);
  for (unsigned n : {400u, g.bigRecords}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(bench.run(program("TFILE"), "A:BIG" + std::to_string(n) + ".DAT " + std::to_string(n)),
              tfileReport(n, g.entryRecords()));
  }
  EXPECT_GT(bench.writes(1), 0u) << "directory records written with C = 1";
  EXPECT_GT(bench.writes(2), 0u) << "first records of new blocks written with C = 2";

  TCpmSession host;  // for its directory and shell
  bench.save(host.dir());
  std::string report;
  EXPECT_EQ(host.shell("fsck.cpm -f bench -n bench.img", &report), 0) << report;
  EXPECT_EQ(report.find("Error"), std::string::npos) << report;
  for (unsigned n : {400u, g.bigRecords}) {
    std::filesystem::remove(host.dir() / "get.tmp");
    ASSERT_EQ(host.shell("cpmcp -f bench bench.img '0:BIG" + std::to_string(n) + ".DAT' get.tmp", &report), 0)
        << report;
    expectTfileContents(TCpmSession::readHostFile(host.dir() / "get.tmp"), n, g.entryRecords());
  }
}

// All directory entries used, then one extent more than one entry holds.
TEST_P(CpmBdosGeometry, DirectoryFull) {
  const TGeometry& g = GetParam();
  TBdosBench bench(g);
  EXPECT_EQ(bench.run(program("TFULL"), "DIR A"), "made=" + std::to_string(g.drm + 1) +
                                                      " era=00 make=ok written=" + std::to_string(g.entryRecords()) +
                                                      " code=01 rand=05 close=ok era=00\n");
  TCpmSession host;
  bench.save(host.dir());
  std::string report;
  EXPECT_EQ(host.shell("fsck.cpm -f bench -n bench.img", &report), 0) << report;
}

// The printer echo (^P) and the other devices; the keys are all there when
// the program starts.
TEST(CpmBdosBench, PrinterEchoAndDevices) {
  TBdosBench bench(kGeometries[0]);
  // ^P in a line: the characters between the two ^P reach the printer too.
  bench.run(program("TCON"), "", "a\020bc\020d\r.\r");
  EXPECT_EQ(bench.list(), "bc");
  // ^P while output runs: from then on everything also goes to the printer.
  const std::string out = bench.run(program("TCON"), "LOOP", "\020");
  EXPECT_NE(out.find("LINE 150\nDONE\n"), std::string::npos) << out;
  EXPECT_EQ(bench.list().substr(bench.list().size() - 16), "LINE 150\r\nDONE\r\n");
  EXPECT_GT(bench.list().size(), 150u * 8);
  // Functions 5, 4 and 3: raw to LIST and PUNCH; the reader at its end gives ^Z.
  EXPECT_EQ(bench.run(program("TCON"), "DEV"), " rdr=1A\n");
  EXPECT_EQ(bench.list(), "L\t");
  EXPECT_EQ(bench.punch(), "P");
}

// A drive whose every record fails: one Bad Sector report a call, not one
// for each directory record of the login.
TEST(CpmBdosBench, BadSectorIsReportedOnceACall) {
  TBdosBench bench(kGeometries[0]);
  bench.failTransfers();
  const std::string out = bench.run(program("TFILE"), "A:X.DAT 400", " ");
  EXPECT_EQ(out, "\nBdos Err On A: Bad Sector\n\nBdos Err On A: Bad Sector(waiting for a key)") << out;
}

INSTANTIATE_TEST_SUITE_P(Disks, CpmBdosGeometry, ::testing::ValuesIn(kGeometries),
                         [](const ::testing::TestParamInfo<TGeometry>& p) { return std::string(p.param.name); });

}  // namespace
