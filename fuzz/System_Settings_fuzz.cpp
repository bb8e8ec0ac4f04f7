// The settings store reading an arbitrary "Quorvex.xml", then writing values
// and window states chosen by the input, saving and reading the file again.
//
// Invariants:
//   - nothing crashes, and the store accepts a file only when an independent
//     strict parser finds it well-formed;
//   - a file the store could not use survives as "Quorvex.xml.bak", byte for
//     byte, once the store has written its own file;
//   - a file the store wrote is well-formed XML 1.0 in UTF-8 and reads back
//     every value that was accepted, exactly as it was written.
#include "System_Settings.h"

#include <expat.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace fs = std::filesystem;

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "settings invariant broken: %s\n", what);
  std::abort();
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), std::streamsize(content.size()));
}

bool wellFormed(const std::string& text) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  const bool ok = XML_Parse(parser, text.data(), int(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// One scratch directory for the whole run, in memory where there is room
// (the store syncs every file it writes).
const fs::path& scratch() {
  static const fs::path dir = [] {
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "tess-settings-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(scratch(), ec);
    });
    return fs::path(pattern);
  }();
  return dir;
}

class TFuzzForm : public TFormGeometry {
 public:
  std::string name;
  TFormBounds current, normal;
  int state = 0;
  std::string formName() const override { return name; }
  TFormBounds bounds() const override { return current; }
  TFormBounds normalBounds() const override { return normal; }
  int windowState() const override { return state; }
  void applyGeometry(int newState, const TFormBounds& b) override {
    state = newState;
    current = normal = b;
  }
};

// Names the program uses, and now and then one of the input's own.
std::string pickName(FuzzedDataProvider& in, const char* const (&names)[6]) {
  const size_t i = in.ConsumeIntegralInRange<size_t>(0, 6);
  return i < 6 ? names[i] : in.ConsumeRandomLengthString(12);
}

constexpr const char* kSections[6] = {"Memory", "Fdd0", "Fdd1", "Terminal", "Emulation", "Forms"};
constexpr const char* kKeys[6] = {"RomSize", "ImageFile", "Sectors", "LocalEcho", "SlowRunSpeed", "MainWindow"};

TFormBounds consumeBounds(FuzzedDataProvider& in) {
  return {in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<int32_t>(),
          in.ConsumeIntegral<int32_t>()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::cerr.rdbuf(nullptr);  // the store's notes about refused names and values
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const fs::path file = scratch() / "Quorvex.xml";
  fs::path backup = file;
  backup += ".bak";
  std::error_code ec;
  fs::remove(backup, ec);

  const std::string original = in.ConsumeRandomLengthString(4096);
  writeFile(file, original);

  // (section, key, attribute) -> the text accepted for it.
  std::map<std::tuple<std::string, std::string, std::string>, std::string> written;
  bool malformed = false;
  {
    TSystemSettings settings(file);
    malformed = settings.loadError().has_value();
    if (!malformed) check(wellFormed(original), "a file that is not well-formed XML was accepted");

    // Reading never creates anything.
    (void)settings.readString("Memory", "RomSize", "8KB");
    (void)settings.readInteger("Fdd0", "Sectors", 9);
    (void)settings.readBoolean("Terminal", "LocalEcho", false);
    check(!settings.changed(), "a read changed the store");

    // Something new is always written, so the store saves its own file.
    const std::string marker = settings.readString("Fuzz", "Marker", "") + "x";
    check(settings.writeString("Fuzz", "Marker", marker), "a plain value was refused");
    written[{"Fuzz", "Marker", "Value"}] = marker;

    const int operations = in.ConsumeIntegralInRange<int>(0, 16);
    for (int i = 0; i < operations && in.remaining_bytes() > 0; ++i) {
      const std::string section = pickName(in, kSections);
      const std::string key = pickName(in, kKeys);
      switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
        case 1: {
          const std::string value = in.ConsumeRandomLengthString(64);
          if (settings.writeString(section, key, value)) written[{section, key, "Value"}] = value;
          break;
        }
        case 2: {
          const int32_t value = in.ConsumeIntegral<int32_t>();
          settings.writeInteger(section, key, value);
          // Accepted exactly when the names are; a string write of the same text shows whether they are.
          if (settings.writeString(section, key, std::to_string(value)))
            written[{section, key, "Value"}] = std::to_string(value);
          break;
        }
        case 3: {
          TFuzzForm form;
          form.name = key;
          form.current = consumeBounds(in);
          form.normal = consumeBounds(in);
          form.state = in.ConsumeIntegralInRange<int>(-1, 3);
          settings.saveFormState(form);
          TFuzzForm restored;
          restored.name = key;
          settings.restoreFormState(restored);
          break;
        }
        default: {
          TFuzzForm form;
          form.name = key;
          settings.restoreFormState(form);
          (void)settings.readString(section, key, "");
          (void)settings.readInteger(section, key, 0);
          break;
        }
      }
    }
    check(settings.save(), "the store did not write its changes");
  }

  const std::string saved = readFile(file);
  check(wellFormed(saved), "the store wrote a file that is not well-formed XML");
  if (malformed) {
    check(fs::exists(backup), "a malformed file was replaced without a backup");
    check(readFile(backup) == original, "the backup differs from the malformed file");
  } else {
    check(!fs::exists(backup), "a backup was made of a file that was read");
  }

  TSystemSettings reread(file);
  check(!reread.loadError().has_value(), "the store cannot read the file it wrote");
  for (const auto& [where, value] : written) {
    const auto& [section, key, attribute] = where;
    check(reread.readString(section, key, value + "?") == value, "a written value read back differently");
  }
  reread.setReadOnly(true);
  return 0;
}
