// Machine snapshots from outside: the input is a snapshot's payload (the
// sections, as they are before packing). The target wraps it in a valid
// header, checksum and zlib stream, so every mutation reaches the sections'
// parser, loads it into a machine that has run a little, then runs the
// loaded machine a few thousand steps with its timers served, and saves it
// again.
//
// The files it may name live in one fixed folder (kFolder): the two disk
// images the seeds were taken with, a ROM image and a file of notes that no
// snapshot may ever change. Relative paths in the payload are taken from that
// folder, the snapshot's own.
//
// Invariants:
//   - no crash, sanitizer report or hang (libFuzzer's -timeout);
//   - a refused load leaves the machine byte-identical (its snapshot);
//   - a successful load runs and saves, and the saved snapshot loads again;
//   - the notes file and the ROM image never change unless a drive holds
//     them as its image, no file of the folder changes size, and no file
//     appears in or vanishes from it.
//
// A mutated path may name any file of the host that happens to exist; an
// input whose drives then hold an image outside the folder is loaded but
// not run, so fuzzing never writes to the host's files.
//
// Seeds: build/fuzz/fuzz/Machine_State_fuzz -write_seeds=DIR writes one
// payload for each of several machine states (fuzz/corpus/Machine_State_fuzz).
// STATE_FUZZ_TRACE=1 prints whether each input loaded, or why not.
#include "Machine.h"
#include "System_Fdc.h"
#include "System_InOut.h"
#include "System_Memory.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"
#include "Z180_CPU.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kFolder = "/tmp/tess-snapshot-fuzz";
constexpr uint64_t kImageBytes = 2 * 9 * 512 * 2;  // tracks 0 and 1 of the default geometry
const std::string kNotes = "notes of the user, never a disk\n";

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "snapshot invariant broken: %s\n", what);
  std::abort();
}

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
void put(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string imageBytes(char fill) { return std::string(kImageBytes, fill); }
std::string romBytes() {
  std::string rom(0x2000, '\0');
  rom[0] = char(0x76);  // HALT
  return rom;
}

// The folder as every run starts: images in their first state, the ROM, the
// notes.
void prepareFolder() {
  fs::create_directories(kFolder);
  put(kFolder / "disk0.img", imageBytes('\x11'));
  put(kFolder / "disk1.img", imageBytes('\x22'));
  put(kFolder / "boot.rom", romBytes());
  put(kFolder / "notes.txt", kNotes);
}

std::set<std::string> folderList() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(kFolder)) names.insert(e.path().filename().string());
  return names;
}

std::vector<uint8_t> wrap(const uint8_t* data, size_t size) {
  uLongf packed = compressBound(uLong(size));
  std::vector<uint8_t> file(24 + packed);
  compress2(file.data() + 24, &packed, data, uLong(size), Z_BEST_SPEED);
  file.resize(24 + packed);
  std::memcpy(file.data(), "TESSSNAP", 8);
  const uint32_t crc = uint32_t(::crc32(::crc32(0, nullptr, 0), data, uInt(size)));
  const uint32_t fields[4] = {TMachine::SnapshotVersion, uint32_t(size), uint32_t(packed), crc};
  for (int f = 0; f < 4; ++f)
    for (int i = 0; i < 4; ++i) file[size_t(8 + 4 * f + i)] = uint8_t(fields[f] >> (8 * i));
  return file;
}
std::vector<uint8_t> payloadOf(const std::vector<uint8_t>& file) {
  uLongf size = uLongf(file[12] | file[13] << 8 | file[14] << 16 | uint32_t(file[15]) << 24);
  std::vector<uint8_t> raw(size);
  uncompress(raw.data(), &size, file.data() + 24, uLong(file.size() - 24));
  return raw;
}

void runSlices(TMachine& m, TVirtualClock& clock, int slices) {
  for (int i = 0; i < slices; ++i) {
    m.cpu().step(1000);
    clock.advance(2);
    m.takePendingError();
  }
}

// --- seeds -------------------------------------------------------------------

void load(TMachine& m, const std::vector<uint8_t>& program) {
  for (size_t i = 0; i < program.size(); ++i) m.memory().writeByte(uint32_t(i), program[i]);
}

// Echoes channel 0 until 'q', then halts.
const std::vector<uint8_t> kEcho = {0x3E, 0x64, 0xED, 0x39, 0x00, 0x3E, 0x00, 0xED, 0x39, 0x02, 0xED, 0x38, 0x04,
                                    0xE6, 0x80, 0x28, 0xF9, 0xED, 0x38, 0x08, 0x47, 0xED, 0x38, 0x04, 0xE6, 0x02,
                                    0x28, 0xF9, 0x78, 0xED, 0x39, 0x06, 0xFE, 'q',  0x20, 0xE6, 0x76};
// Reads (command 90h) or writes (B0h) sectors 1 to 9 of track 0, drive 0.
std::vector<uint8_t> floppyProgram(uint8_t command) {
  const bool write = command & 0x20;
  std::vector<uint8_t> p = {0x3E, 0x00, 0xED, 0x39, 0x78,    0x3E, 0x08, 0xED, 0x39, 0x78, 0x3E, 0x01,
                            0xED, 0x39, 0x72, 0x3E, command, 0xED, 0x39, 0x70, 0x21, 0x00, 0x80, 0xED,
                            0x38, 0x74, 0xCB, 0x47, 0x20,    0x0B, 0xE6, 0x02, 0x28, 0xF5};
  if (write)
    p.insert(p.end(), {0x7E, 0xED, 0x39, 0x73});
  else
    p.insert(p.end(), {0xED, 0x38, 0x73, 0x77});
  p.insert(p.end(), {0x23, 0x18, 0xEE, 0xED, 0x38, 0x70, 0x32, 0x00, 0x7F, 0x76});
  return p;
}

void writeSeeds(const fs::path& out) {
  fs::create_directories(out);
  auto save = [&out](const char* name, const TMachine& m) {
    const std::vector<uint8_t> raw = payloadOf(m.snapshot());
    std::ofstream(out / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
  };
  auto machine = [](TVirtualClock& clock) {
    auto m = std::make_unique<TMachine>(clock);
    m->memory().setRomSize("8KB");
    m->memory().setRamSize("64KB");
    m->fdc().setImageFile(0, (kFolder / "disk0.img").string());
    m->fdc().setImageFile(1, (kFolder / "disk1.img").string());
    return m;
  };
  {
    TVirtualClock clock;
    auto m = machine(clock);
    load(*m, kEcho);
    m->terminal().pasteText("abcdefghij\rklmnopq");
    for (int i = 0; i < 200 && !(!m->cpu().asciTsrEmpty[0] && m->cpu().asciRxBitCount[0] != 0); ++i)
      runSlices(*m, clock, 1);
    save("serial-transfer", *m);
  }
  for (uint8_t command : {uint8_t(0x90), uint8_t(0xB0)}) {
    TVirtualClock clock;
    auto m = machine(clock);
    load(*m, floppyProgram(command));
    for (int i = 0; i < 1500 && !(m->fdc().getTransferOpen() && m->fdc().getByteCount() > 100); ++i)
      runSlices(*m, clock, 1);
    save(command == 0x90 ? "floppy-read" : "floppy-write", *m);
  }
  {
    TVirtualClock clock;
    auto m = machine(clock);
    m->memory().setRamSize("1024KB");
    m->memory().setRomSize("32KB");
    m->memory().setRomImageFile((kFolder / "boot.rom").string());
    m->memory().setReloadOnEnable(true);
    m->bootRomAtReset = true;
    for (uint32_t a = 0xF0000; a < 0xF0100; ++a) m->memory().writeByte(a, uint8_t(a));
    runSlices(*m, clock, 3);
    save("ram-1mb-rom-file", *m);
  }
  {
    TVirtualClock clock;
    auto m = machine(clock);
    load(*m, kEcho);
    m->cpu().debug.setBreakpoint(0x0011, true);
    m->terminal().pasteText(std::string(4000, 'x') + "q");
    runSlices(*m, clock, 30);
    save("long-paste-breakpoint", *m);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  prepareFolder();
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp((*argv)[i], "-write_seeds=", 13) == 0) {
      writeSeeds((*argv)[i] + 13);
      std::exit(0);
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::set<std::string> names = folderList();
  static const std::string rom = romBytes();
  static const bool trace = std::getenv("STATE_FUZZ_TRACE") != nullptr;
  // Guest writes from an earlier run change the images' contents; every run
  // starts from the same files.
  put(kFolder / "disk0.img", imageBytes('\x11'));
  put(kFolder / "disk1.img", imageBytes('\x22'));

  TVirtualClock clock;
  TMachine machine(clock);
  machine.memory().setRomSize("8KB");
  machine.memory().setRamSize("64KB");
  machine.memory().writeByte(0x100, 0x42);
  machine.terminal().writeChar('A');
  machine.cpu().step(100);
  const std::vector<uint8_t> before = machine.snapshot();

  bool loaded = false;
  try {
    machine.restore(wrap(data, size), (kFolder / "fuzz.tss").string());
    loaded = true;
  } catch (const TFileError& e) {
    if (trace) std::fprintf(stderr, "refused: %s\n", e.what());
    check(machine.snapshot() == before, "a refused load changed the machine");
  }
  if (trace && loaded) std::fprintf(stderr, "loaded\n");
  // The folder's files that no drive holds must not change; one a drive
  // does hold is the guest's to write (but not to grow). A drive image
  // outside the folder (a path mutated to some file of the host) is not run:
  // the guest would write to it, rightly, and the host's files are not for
  // fuzzing.
  auto attached = [&machine](const fs::path& p) {
    return machine.fdc().drive(0).imageFile == p.string() || machine.fdc().drive(1).imageFile == p.string();
  };
  if (loaded) {
    for (int d = 0; d < 2; ++d) {
      const std::string& image = machine.fdc().drive(d).imageFile;
      if (!image.empty() && fs::path(image).parent_path() != kFolder) return 0;
    }
  }
  if (loaded) {
    runSlices(machine, clock, 5);
    try {
      machine.reset();  // reloads a ROM image with reload-on-enable
    } catch (const TFileError&) {
    }
    runSlices(machine, clock, 3);
    clock.advance(2000);  // command, motor and lamp timers run out
    runSlices(machine, clock, 2);
    const std::vector<uint8_t> saved = machine.snapshot();
    TVirtualClock againClock;
    TMachine again(againClock);
    try {
      again.restore(saved, (kFolder / "again.tss").string());
    } catch (const TFileError& e) {
      std::fprintf(stderr, "%s\n", e.what());
      check(false, "a snapshot the machine saved does not load");
    }
  }

  check(attached(kFolder / "notes.txt") || slurp(kFolder / "notes.txt") == kNotes, "the notes file changed");
  check(attached(kFolder / "boot.rom") || slurp(kFolder / "boot.rom") == rom, "the ROM image changed");
  check(fs::file_size(kFolder / "notes.txt") == kNotes.size(), "the notes file changed its size");
  check(fs::file_size(kFolder / "boot.rom") == rom.size(), "the ROM image changed its size");
  check(fs::file_size(kFolder / "disk0.img") == kImageBytes, "disk image 0 changed its size");
  check(fs::file_size(kFolder / "disk1.img") == kImageBytes, "disk image 1 changed its size");
  if (attached(kFolder / "notes.txt")) put(kFolder / "notes.txt", kNotes);
  if (attached(kFolder / "boot.rom")) put(kFolder / "boot.rom", rom);
  check(folderList() == names, "a file appeared in or vanished from the snapshot's folder");
  return 0;
}
