// The settings store against real files in a scratch directory: the reading
// rules, the changed flag deciding whether "Quorvex.xml" is rewritten,
// damaged files, write failures and the window state text.
#include "System_Settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <expat.h>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "File_Error.h"
#include "Temp_Dir.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as raw bytes. A missing file gives an empty string, since the stream just
// fails.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Truncates and writes the bytes as given, with no newline conversion, so hand-made XML reaches
// the store exactly as written.
void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Returns 0 when stat fails, so a vanished file compares unequal to any real inode.
ino_t inodeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Root ignores directory permissions; cases that rely on them are skipped then.
bool canCreateFileIn(const fs::path& dir) {
  // The probe file is created and removed again, so the answer leaves the directory as it was. A
  // removal failure is swallowed through the error_code.
  const fs::path probe = dir / "probe";
  std::ofstream out(probe);
  const bool ok = static_cast<bool>(out);
  out.close();
  std::error_code ec;
  fs::remove(probe, ec);
  return ok;
}

// An independent check that a text is well-formed XML 1.0 in UTF-8.
bool wellFormed(const std::string& text) {
  // Expat checks the result independently of pugixml, the library under test. XML_TRUE marks the
  // text as the final chunk, so an unfinished document fails too.
  XML_Parser parser = XML_ParserCreate("UTF-8");
  const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

class TFakeForm : public TFormGeometry {
 public:
  // One recorded applyGeometry call. The defaulted == lets whole vectors of them be compared.
  struct TApplied {
    int state;
    TFormBounds bounds;
    bool operator==(const TApplied&) const = default;
  };

  // Used as the element name under Forms. Tests set other names to address other stored states.
  std::string name = "MainWindow";
  TFormBounds current{};
  TFormBounds normal{};
  int state = stateNormal;
  std::vector<TApplied> applied;

  std::string formName() const override { return name; }
  TFormBounds bounds() const override { return current; }
  TFormBounds normalBounds() const override { return normal; }
  int windowState() const override { return state; }
  // Copies the bounds into both current and normal, so a save after a restore writes the same
  // rectangle twice, as an unmoved normal window would.
  void applyGeometry(int newState, const TFormBounds& b) override {
    applied.push_back({newState, b});
    state = newState;
    current = b;
    normal = b;
  }
};

// Each test gets a fresh temporary directory with the settings file path inside it. The starting
// working directory is remembered because some tests change it.
class SystemSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = dir / "Quorvex.xml";
    initialDirectory = fs::current_path();
  }

  // Restores the working directory with an error_code overload, so a failure here cannot throw out
  // of TearDown.
  void TearDown() override {
    std::error_code ec;
    fs::current_path(initialDirectory, ec);
  }

  // Sorted, so comparisons do not depend on the order in which the directory is iterated.
  std::vector<std::string> directoryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TTempDir dir{"tess-settings"};
  fs::path file;
  fs::path initialDirectory;
};

// The first store writes and saves. A second store on the same path must then read every value
// back, and the file must have the layout other tools expect.
TEST_F(SystemSettingsTest, ValuesSurviveSaveAndReload) {
  // Non-ASCII letters, &, <, > and double quotes all need escaping in an attribute value and must
  // come back unchanged.
  const std::string path = "/home/ute/Disketten/Größe & <Boot> \"A\".img";
  {
    TSystemSettings settings(file);
    EXPECT_FALSE(settings.loadError());
    settings.writeString("Memory", "RomSize", "16KB");
    settings.writeString("Memory", "RomImageFile", "");
    settings.writeString("Fdd0", "ImageFile", path);
    settings.writeInteger("Fdd0", "Tracks", 40);
    // The int32 extremes check that the full range round-trips, including the sign of INT32_MIN.
    settings.writeInteger("Emulation", "Lowest", INT32_MIN);
    settings.writeInteger("Emulation", "Highest", INT32_MAX);
    settings.writeBoolean("Terminal", "LocalEcho", true);
    settings.writeBoolean("Memory", "FullAdressDecode", false);
    // Writing RomSize a second time must replace the first element, not add another. The count
    // check further down proves there is one.
    settings.writeString("Memory", "RomSize", "32KB");  // rewrites in place
    TFakeForm form;
    form.current = form.normal = {100, 50, 465, 583};
    // The form's normal and current bounds are the same, so the expected state text repeats one
    // rectangle.
    settings.saveFormState(form);
    EXPECT_TRUE(settings.save());
    EXPECT_FALSE(settings.changed());
  }

  TSystemSettings settings(file);
  EXPECT_FALSE(settings.loadError());
  EXPECT_EQ(settings.readString("Memory", "RomSize", "8KB"), "32KB");
  EXPECT_EQ(settings.readString("Memory", "RomImageFile", "default"), "");
  EXPECT_EQ(settings.readString("Fdd0", "ImageFile", ""), path);
  EXPECT_EQ(settings.readInteger("Fdd0", "Tracks", 80), 40);
  EXPECT_EQ(settings.readInteger("Emulation", "Lowest", 0), INT32_MIN);
  EXPECT_EQ(settings.readInteger("Emulation", "Highest", 0), INT32_MAX);
  EXPECT_TRUE(settings.readBoolean("Terminal", "LocalEcho", false));
  EXPECT_FALSE(settings.readBoolean("Memory", "FullAdressDecode", true));
  TFakeForm form;
  settings.restoreFormState(form);
  // State 0 with the saved rectangle is applied exactly once.
  EXPECT_EQ(form.applied, (std::vector<TFakeForm::TApplied>{{0, {100, 50, 465, 583}}}));

  // The layout other tools see: CONFIG/Section/Key@Value, Forms/Name@State,
  // one element per key, booleans as "True"/"False".
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_file(file.c_str()));
  const pugi::xml_node root = xml.document_element();
  EXPECT_STREQ(root.name(), "CONFIG");
  EXPECT_STREQ(root.child("Memory").child("RomSize").attribute("Value").value(), "32KB");
  EXPECT_EQ(
      std::distance(root.child("Memory").children("RomSize").begin(), root.child("Memory").children("RomSize").end()),
      1);
  EXPECT_STREQ(root.child("Terminal").child("LocalEcho").attribute("Value").value(), "True");
  EXPECT_STREQ(root.child("Memory").child("FullAdressDecode").attribute("Value").value(), "False");
  EXPECT_STREQ(root.child("Emulation").child("Lowest").attribute("Value").value(), "-2147483648");
  // Nine six-digit hex fields: 100, 50, 465, 583 as 000064, 000032, 0001D1, 000247, then the
  // normal bounds again, then state 000000.
  EXPECT_STREQ(root.child("Forms").child("MainWindow").attribute("State").value(),
               "0000640000320001D10002470000640000320001D1000247000000");
  EXPECT_FALSE(root.child("Forms").child("MainWindow").attribute("Value"));
  // Only the settings file is left after save, so any intermediate file has been renamed or
  // removed.
  EXPECT_EQ(directoryEntries(), std::vector<std::string>{"Quorvex.xml"});  // no temporary left behind
}

// Every case is one key "K<n>" in section "Test"; a missing raw text means the
// key element is absent.
struct TReadCase {
  std::optional<std::string> raw;
  std::string description;
};

// Case i becomes key K<i> in section Test. A nullopt entry gets no element but still uses its
// index, so key numbers stay aligned with the case list. pugixml does the escaping of each raw
// text.
std::string documentWithKeys(const std::vector<std::optional<std::string>>& raws) {
  pugi::xml_document xml;
  pugi::xml_node section = xml.append_child("CONFIG").append_child("Test");
  for (std::size_t i = 0; i < raws.size(); ++i)
    if (raws[i]) section.append_child(("K" + std::to_string(i)).c_str()).append_attribute("Value") = raws[i]->c_str();
  std::ostringstream out;
  xml.save(out);
  return out.str();
}

// From the cases, an integer is read only as an optional minus followed by decimal digits within
// int32. Leading space, trailing junk, hex, a lone sign, an empty text or out-of-range values all
// give the default 77.
TEST_F(SystemSettingsTest, IntegerReadingRules) {
  struct TCase {
    std::optional<std::string> raw;
    int32_t expected;  // read with default 77
  };
  const std::vector<TCase> cases = {
      {"12", 12},
      {"-5", -5},
      {"0", 0},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"x", 77},
      {"", 77},
      {"99999999999", 77},
      {"2147483648", 77},
      {"-2147483649", 77},
      {"12x", 77},
      {" 12", 77},
      {"-", 77},
      {"0x10", 77},
      {std::nullopt, 77},
  };
  // The raw texts are gathered in case order, so key K<i> holds the text of case i.
  std::vector<std::optional<std::string>> raws;
  for (const auto& c : cases) raws.push_back(c.raw);
  writeFile(file, documentWithKeys(raws));

  TSystemSettings settings(file);
  ASSERT_FALSE(settings.loadError());
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(settings.readInteger("Test", "K" + std::to_string(i), 77), cases[i].expected)
        << "text \"" << cases[i].raw.value_or("<missing>") << "\"";
}

// From the cases, only true and false in any letter case count. Digits, yes, padding, extra
// letters and absence fall back to the default.
TEST_F(SystemSettingsTest, BooleanReadingRules) {
  struct TCase {
    std::optional<std::string> raw;
    std::optional<bool> expected;  // nullopt: the default, whichever it is
  };
  const std::vector<TCase> cases = {
      {"TRUE", true},          {"true", true},
      {"True", true},          {"tRuE", true},
      {"FALSE", false},        {"false", false},
      {"False", false},        {"1", std::nullopt},
      {"0", std::nullopt},     {"yes", std::nullopt},
      {"", std::nullopt},      {" true", std::nullopt},
      {"truex", std::nullopt}, {std::nullopt, std::nullopt},
  };
  std::vector<std::optional<std::string>> raws;
  for (const auto& c : cases) raws.push_back(c.raw);
  writeFile(file, documentWithKeys(raws));

  TSystemSettings settings(file);
  ASSERT_FALSE(settings.loadError());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Each case is read with both defaults, which shows whether the store parsed the text or
    // merely returned the default.
    for (const bool defaultValue : {false, true}) {
      EXPECT_EQ(settings.readBoolean("Test", "K" + std::to_string(i), defaultValue),
                cases[i].expected.value_or(defaultValue))
          << "text \"" << cases[i].raw.value_or("<missing>") << "\", default " << defaultValue;
    }
  }
}

// Attributes in single quotes and mixed-case names check that section, key and attribute names are
// matched exactly as written, and that comments and processing instructions are skipped.
TEST_F(SystemSettingsTest, TextReadingAndExactNames) {
  writeFile(file,
            "<CONFIG>"
            "<Memory><RomSize Value='16KB'/><RomImageFile Value=''/><RamSize/><romsize Value='lower'/></Memory>"
            "<memory><RomSize Value='wrong section'/></memory>"
            "<Fdd0><Tracks value='40'/></Fdd0>"
            "<Terminal><!-- LocalEcho --><?LocalEcho Value='True'?></Terminal>"
            "</CONFIG>");
  TSystemSettings settings(file);
  ASSERT_FALSE(settings.loadError());

  struct TCase {
    const char* section;
    const char* key;
    const char* expected;  // read with default "default"
  };
  const std::vector<TCase> cases = {
      {"Memory", "RomSize", "16KB"},          {"Memory", "RomImageFile", ""},  // present but empty: not the default
      {"Memory", "RamSize", "default"},                                        // element without "Value"
      {"Memory", "ROMSIZE", "default"},                                        // names are case-sensitive ...
      {"Memory", "romsize", "lower"},                                          // ... both ways
      {"MEMORY", "RomSize", "default"},                                        //
      {"memory", "RomSize", "wrong section"}, {"Fdd0", "Tracks", "default"},   // attribute name is case-sensitive too
      {"Terminal", "LocalEcho", "default"},  // comments and processing instructions are not keys
      {"Missing", "RomSize", "default"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settings.readString(c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
}

// The root element is named Settings, not CONFIG. The file is checked after the store goes out of
// scope, so the write is left to its destructor.
TEST_F(SystemSettingsTest, ExistingRootServesWhateverItsName) {
  writeFile(file, "<Settings><Memory><RomSize Value='4KB'/></Memory></Settings>");
  {
    TSystemSettings settings(file);
    EXPECT_EQ(settings.readString("Memory", "RomSize", "8KB"), "4KB");
    settings.writeString("Memory", "RamSize", "128KB");
  }
  pugi::xml_document xml;
  ASSERT_TRUE(xml.load_file(file.c_str()));
  // Adding a key keeps the existing root name and the existing RomSize beside the new RamSize.
  EXPECT_STREQ(xml.document_element().name(), "Settings");
  EXPECT_STREQ(xml.document_element().child("Memory").child("RomSize").attribute("Value").value(), "4KB");
  EXPECT_STREQ(xml.document_element().child("Memory").child("RamSize").attribute("Value").value(), "128KB");
}

// A run that only reads, or writes what is already stored, leaves the file
// alone (same bytes, same inode); a real change rewrites it.
TEST_F(SystemSettingsTest, ChangedFlagDecidesWhetherFileIsRewritten) {
  // Hand-made layout (single quotes, no declaration): any rewrite would show.
  const std::string original =
      "<CONFIG><Memory><RomSize Value='8KB'/><ReloadOnEnable Value='true'/></Memory>"
      "<Emulation><SlowRunSpeed Value='2'/></Emulation>"
      "<Forms><MainWindow State='0000640000320001D10002470000640000320001D1000247000000'/></Forms></CONFIG>";
  // Each case starts from the same hand-written file, runs one action and states whether a rewrite
  // must follow.
  struct TCase {
    const char* description;
    std::function<void(TSystemSettings&)> action;
    bool rewrites;
  };
  // Writing an equal value counts as no change. Writing true over the stored 'true' does count,
  // because the stored spelling differs from the one written. Writing an empty text for an absent
  // key adds an element, so it counts too.
  const std::vector<TCase> cases = {
      {"reads only",
       [](TSystemSettings& s) {
         s.readString("Memory", "RomSize", "8KB");
         s.readString("Nowhere", "Nothing", "x");
         s.readInteger("Fdd0", "Tracks", 80);
         s.readBoolean("Terminal", "UseCRLF", false);
         TFakeForm form;
         form.name = "MemoryEditor";  // no stored state
         s.restoreFormState(form);
         TFakeForm main;
         s.restoreFormState(main);
       },
       false},
      {"same text", [](TSystemSettings& s) { s.writeString("Memory", "RomSize", "8KB"); }, false},
      {"same integer", [](TSystemSettings& s) { s.writeInteger("Emulation", "SlowRunSpeed", 2); }, false},
      {"unchanged window",
       [](TSystemSettings& s) {
         TFakeForm form;
         s.restoreFormState(form);
         s.saveFormState(form);
       },
       false},
      {"refused name", [](TSystemSettings& s) { s.writeString("Memory", "Rom Size", "4KB"); }, false},
      {"other text", [](TSystemSettings& s) { s.writeString("Memory", "RomSize", "4KB"); }, true},
      {"same boolean, other spelling", [](TSystemSettings& s) { s.writeBoolean("Memory", "ReloadOnEnable", true); },
       true},
      {"empty text for a missing key", [](TSystemSettings& s) { s.writeString("Memory", "RomImageFile", ""); }, true},
      {"moved window",
       [](TSystemSettings& s) {
         TFakeForm form;
         s.restoreFormState(form);
         form.current.left += 1;
         s.saveFormState(form);
       },
       true},
  };
  // The destructor runs at the end of the inner block, so any rewrite has happened before the file
  // is compared.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    writeFile(file, original);
    // The inode is taken before the store opens the file. Comparing it afterwards, as well as the
    // bytes, catches a replacement file that happens to hold identical text.
    const ino_t inode = inodeOf(file);
    {
      TSystemSettings settings(file);
      c.action(settings);
      EXPECT_EQ(settings.changed(), c.rewrites);
    }
    if (c.rewrites) {
      EXPECT_NE(readFile(file), original);
    } else {
      EXPECT_EQ(readFile(file), original);
      EXPECT_EQ(inodeOf(file), inode);
    }
  }
}

// A missing file is not an error. Reading and restoring alone leave the store unchanged, and save
// returns false without creating a file.
TEST_F(SystemSettingsTest, NoFileIsCreatedUnlessSomethingWasWritten) {
  {
    TSystemSettings settings(file);
    EXPECT_FALSE(settings.loadError());  // a missing file is not an error
    EXPECT_EQ(settings.readString("Memory", "RomSize", "8KB"), "8KB");
    TFakeForm form;
    settings.restoreFormState(form);
    EXPECT_FALSE(settings.save());
  }
  EXPECT_FALSE(fs::exists(file));

  TSystemSettings settings(file);
  settings.writeInteger("Emulation", "SlowRunSpeed", 3);
  EXPECT_TRUE(settings.changed());
  EXPECT_TRUE(settings.save());
  EXPECT_FALSE(settings.changed());
  const ino_t inode = inodeOf(file);
  // After a successful save, changed is false, so further saves write nothing. Rewriting the same
  // value 3 keeps it that way, and the inode stays the same.
  EXPECT_FALSE(settings.save());  // nothing new to write
  settings.writeInteger("Emulation", "SlowRunSpeed", 3);
  EXPECT_FALSE(settings.save());
  EXPECT_EQ(inodeOf(file), inode);
}

// The store takes the current directory when it is constructed. A later change of directory does
// not move where the destructor writes.
TEST_F(SystemSettingsTest, PathIsFixedWhenTheStoreIsCreated) {
  const fs::path home = dir / "home";
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directories(home);
  fs::create_directories(elsewhere);
  fs::current_path(home);
  {
    TSystemSettings settings;  // "Quorvex.xml" in the current directory
    EXPECT_EQ(settings.fileName(), home / "Quorvex.xml");
    // The directory changes after construction but before the write, so the test can tell which
    // directory was used.
    fs::current_path(elsewhere);
    settings.writeString("Memory", "RomSize", "4KB");
  }
  fs::current_path(initialDirectory);
  EXPECT_TRUE(fs::exists(home / "Quorvex.xml"));
  EXPECT_FALSE(fs::exists(elsewhere / "Quorvex.xml"));
}

// A damaged file gives the defaults and a load error; it is left alone until
// something is written, and then kept as Quorvex.xml.bak.
TEST_F(SystemSettingsTest, DamagedFileIsReportedAndKeptAsBackup) {
  // A well-formed reference document. The first two cases cut it short, inside the attribute value
  // 512 and just before </Memory>.
  const std::string valid =
      "<?xml version=\"1.0\"?>\n<CONFIG>\n  <Memory>\n    <RomSize Value=\"16KB\"/>\n"
      "    <RamSize Value=\"512KB\"/>\n  </Memory>\n</CONFIG>\n";
  // Every case must be refused. The last one is well-formed but declares an entity, so the store
  // turns down documents with a DTD as well as those that are not well-formed.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"truncated in an attribute", valid.substr(0, valid.find("512") + 2)},
      {"truncated after an element", valid.substr(0, valid.find("</Memory>"))},
      {"empty file", ""},
      {"not XML", "RomSize=16KB\n"},
      {"mismatched end tag", "<CONFIG><Memory><RomSize Value='16KB'/></memory></CONFIG>"},
      {"truncated in a name", "<CONFIG><Memory><RomSi"},
      // Not well-formed, although a lenient parser takes them.
      {"two root elements", "<CONFIG><Memory><RomSize Value='16KB'/></Memory></CONFIG><CONFIG/>"},
      {"text before the root", "junk<CONFIG><Memory><RomSize Value='16KB'/></Memory></CONFIG>"},
      {"bare ampersand", "<CONFIG><Memory><RomSize Value='16KB'/><RomImageFile Value='a&b'/></Memory></CONFIG>"},
      {"control character in an attribute", "<CONFIG><Memory><RomSize Value='16\x04KB'/></Memory></CONFIG>"},
      {"reference to a control character", "<CONFIG><Memory><RomSize Value='16&#1;KB'/></Memory></CONFIG>"},
      {"invalid UTF-8 in a name", "<CONFIG><Memory><RomSize Value='16KB'/><K\xFF Value=''/></Memory></CONFIG>"},
      {"undefined entity", "<CONFIG><Memory><RomSize Value='&sixteen;'/></Memory></CONFIG>"},
      {"not UTF-8", std::string("\xFF\xFE<\0C\0/\0>\0", 10)},
      // Well-formed, but its entities would read differently here than in
      // the tool that wrote them.
      {"entity declaration",
       "<!DOCTYPE CONFIG [<!ENTITY s '16KB'>]><CONFIG><Memory><RomSize Value='&s;'/></Memory></CONFIG>"},
  };
  // Each case is opened twice: once read-only, which must leave the file alone, and once with
  // writes, which must replace it and keep the damaged text as the backup.
  for (const auto& [description, content] : cases) {
    SCOPED_TRACE(description);
    // The backup from the previous case is removed, so the check after the read-only pass sees
    // only what this case did.
    fs::remove(dir / "Quorvex.xml.bak");
    writeFile(file, content);
    {
      TSystemSettings settings(file);
      ASSERT_TRUE(settings.loadError());
      EXPECT_NE(settings.loadError()->find(file.string()), std::string::npos) << *settings.loadError();
      EXPECT_EQ(settings.readString("Memory", "RomSize", "8KB"), "8KB");
      // Nothing was written, so save returns false even though the file could not be loaded.
      EXPECT_FALSE(settings.save());
    }
    EXPECT_EQ(readFile(file), content);  // read-only run: untouched, no backup
    EXPECT_FALSE(fs::exists(dir / "Quorvex.xml.bak"));

    {
      TSystemSettings settings(file);
      settings.writeString("Memory", "RamSize", "128KB");
      EXPECT_TRUE(settings.save());
      // A second save in the same store must not overwrite the backup with the first rewrite. The
      // check below expects the damaged text itself.
      settings.writeString("Memory", "RamSize", "256KB");  // a second save keeps the backup
      EXPECT_TRUE(settings.save());
    }
    EXPECT_EQ(readFile(dir / "Quorvex.xml.bak"), content);

    TSystemSettings reread(file);
    EXPECT_FALSE(reread.loadError());
    EXPECT_EQ(reread.readString("Memory", "RamSize", "64KB"), "256KB");
    // Nothing from the damaged file is carried over: RomSize comes back as the default 8KB, even
    // where the damaged text held 16KB.
    EXPECT_EQ(reread.readString("Memory", "RomSize", "8KB"), "8KB");
  }
}

// The store never writes a file that is not XML 1.0: a value XML cannot
// hold is refused, everything else reads back exactly as it was written.
TEST_F(SystemSettingsTest, WrittenFileIsWellFormedAndReadsBackTheSame) {
  // These values hold whitespace, line breaks, markup characters, a CDATA end marker and multibyte
  // UTF-8. Each must be stored and read back byte for byte.
  const std::vector<std::string> kept = {
      "\t",
      "a\r\nb",
      "\n\n",
      "  spaced  ",
      "&<>\"'",
      "]]>",
      "Gr\xC3\xB6\xC3\x9F\xC3\xA9",
      "\xF0\x9F\x92\xBE disk",
      "\xEF\xBF\xBD",
      "\xED\x9F\xBF",
      "\xEE\x80\x80",
      "\xF4\x8F\xBF\xBF",
  };
  // These values hold control characters, NUL and malformed or disallowed UTF-8. Each write must
  // be refused, both over an existing key and as a new key.
  const std::vector<std::pair<const char*, std::string>> refused = {
      {"control character",
       "a\x04"
       "b"},
      {"escape", "\x1B[0m"},
      {"NUL inside", std::string("a\0b", 3)},
      {"lone continuation byte", "\x80"},
      {"invalid byte", "path\xFF.img"},
      {"truncated sequence", "\xC3"},
      {"overlong encoding", "\xC0\xAF"},
      {"surrogate", "\xED\xA0\x80"},
      {"U+FFFE", "\xEF\xBF\xBE"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
  };
  {
    TSystemSettings settings(file);
    for (std::size_t i = 0; i < kept.size(); ++i)
      EXPECT_TRUE(settings.writeString("Test", "K" + std::to_string(i), kept[i])) << i;
    ASSERT_TRUE(settings.save());
    // Refused writes are reported on standard error. That output is captured here only to keep the
    // test log quiet, and then discarded.
    testing::internal::CaptureStderr();
    for (const auto& [description, value] : refused) {
      SCOPED_TRACE(description);
      EXPECT_FALSE(settings.writeString("Test", "K0", value));
      EXPECT_FALSE(settings.writeString("Test", "New", value));
      // The only save came before these writes, so changed staying false shows that no refused
      // value reached the document.
      EXPECT_FALSE(settings.changed());
    }
    testing::internal::GetCapturedStderr();
  }
  // The file written by the destructor is checked with expat, then reloaded to confirm that every
  // kept value survives and that New was never created.
  EXPECT_TRUE(wellFormed(readFile(file))) << readFile(file);
  TSystemSettings settings(file);
  EXPECT_FALSE(settings.loadError());
  for (std::size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(settings.readString("Test", "K" + std::to_string(i), "?"), kept[i]) << i;
  EXPECT_EQ(settings.readString("Test", "New", "absent"), "absent");
}

// The RomSize attribute quote is never closed, so the parse fails on the third line. The error
// text must name that line.
TEST_F(SystemSettingsTest, LoadErrorNamesTheLine) {
  writeFile(file, "<CONFIG>\n  <Memory>\n    <RomSize Value=\"16KB/>\n");
  TSystemSettings settings(file);
  ASSERT_TRUE(settings.loadError());
  EXPECT_NE(settings.loadError()->find("line 3"), std::string::npos) << *settings.loadError();
}

TEST_F(SystemSettingsTest, FailedWriteThrowsAndKeepsTheOldFile) {
  // The temporary file cannot be created (a directory is in the way): works
  // even for root.
  const std::string original = "<CONFIG><Memory><RomSize Value='8KB'/></Memory></CONFIG>";
  writeFile(file, original);
  // A directory already named Quorvex.xml.tmp stands where save puts its temporary file, so
  // creating that file fails, even for root.
  fs::create_directory(dir / "Quorvex.xml.tmp");
  TSystemSettings settings(file);
  settings.writeString("Memory", "RomSize", "4KB");
  try {
    settings.save();
    FAIL() << "save() did not throw";
  } catch (const TFileError& e) {
    EXPECT_NE(e.path().find(dir.string()), std::string::npos) << e.what();
    EXPECT_FALSE(e.message().empty());
  }
  // A failed save leaves changed set, so the next save still writes the pending change.
  EXPECT_TRUE(settings.changed());
  EXPECT_EQ(readFile(file), original);

  fs::remove(dir / "Quorvex.xml.tmp");
  // Once the blocking directory is gone, save succeeds and a fresh store reads 4KB.
  EXPECT_TRUE(settings.save());  // the next attempt succeeds
  EXPECT_EQ(TSystemSettings(file).readString("Memory", "RomSize", ""), "4KB");
}

// save throws for a file in a missing directory. The destructor retries, then reports the failure
// on standard error instead of throwing, and the captured text must name the missing directory.
TEST_F(SystemSettingsTest, MissingDirectoryFailsAtSaveAndDestructorOnlyReports) {
  const fs::path missing = dir / "gone" / "Quorvex.xml";
  testing::internal::CaptureStderr();
  {
    TSystemSettings settings(missing);
    EXPECT_FALSE(settings.loadError());
    settings.writeString("Memory", "RomSize", "4KB");
    EXPECT_THROW(settings.save(), TFileError);
  }  // the destructor tries again and must not throw
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find((dir / "gone").string()), std::string::npos) << printed;
  // The failed attempts create neither the missing directory nor any file in the test directory.
  EXPECT_EQ(directoryEntries(), std::vector<std::string>{});
}

TEST_F(SystemSettingsTest, ReadOnlyDirectoryAtExit) {
  const fs::path sub = dir / "readonly";
  fs::create_directory(sub);
  const std::string original = "<CONFIG><Memory><RomSize Value='8KB'/></Memory></CONFIG>";
  writeFile(sub / "Quorvex.xml", original);
  // Read and execute without write on the directory, so the file is readable but no new entry can
  // be created beside it.
  fs::permissions(sub, fs::perms::owner_read | fs::perms::owner_exec);
  // Permission checks do not apply to root. The probe detects that, and the test is skipped.
  if (canCreateFileIn(sub)) GTEST_SKIP() << "directory permissions are not enforced for this user";

  TSystemSettings settings(sub / "Quorvex.xml");
  settings.writeString("Memory", "RomSize", "4KB");
  try {
    settings.save();
    FAIL() << "save() did not throw";
  } catch (const TFileError& e) {
    EXPECT_NE(e.path().find(sub.string()), std::string::npos) << e.what();
  }
  EXPECT_TRUE(settings.changed());
  EXPECT_EQ(readFile(sub / "Quorvex.xml"), original);
}

TEST_F(SystemSettingsTest, WriteProtectedFileIsNotReplaced) {
  const std::string original = "<CONFIG><Memory><RomSize Value='8KB'/></Memory></CONFIG>";
  writeFile(file, original);
  fs::permissions(file, fs::perms::owner_read);
  {
    // Opening in append mode neither truncates nor writes, so the probe leaves the original text
    // intact while showing whether write protection is enforced.
    std::ofstream probe(file, std::ios::app);
    if (probe) GTEST_SKIP() << "file permissions are not enforced for this user";
  }
  TSystemSettings settings(file);
  settings.writeString("Memory", "RomSize", "4KB");
  EXPECT_THROW(settings.save(), TFileError);
  EXPECT_EQ(readFile(file), original);
}

// With all permissions removed, loading fails with an error naming the file, reads give defaults,
// and a save attempt throws instead of replacing the unreadable file.
TEST_F(SystemSettingsTest, UnreadableFileIsReportedAndLeftAlone) {
  const std::string original = "<CONFIG><Memory><RomSize Value='16KB'/></Memory></CONFIG>";
  writeFile(file, original);
  fs::permissions(file, fs::perms::none);
  if (std::ifstream(file)) GTEST_SKIP() << "file permissions are not enforced for this user";

  {
    TSystemSettings settings(file);
    ASSERT_TRUE(settings.loadError());
    EXPECT_NE(settings.loadError()->find(file.string()), std::string::npos) << *settings.loadError();
    EXPECT_EQ(settings.readString("Memory", "RomSize", "8KB"), "8KB");
    settings.writeString("Memory", "RomSize", "4KB");
    EXPECT_THROW(settings.save(), TFileError);
  }
  // Read permission is given back only so the test itself can compare the file's content.
  fs::permissions(file, fs::perms::owner_read);
  EXPECT_EQ(readFile(file), original);
}

// --- Window state text ---------------------------------------------------

TEST_F(SystemSettingsTest, FormStateIsStoredAndRestored) {
  struct TCase {
    const char* description;
    TFormBounds bounds;
    TFormBounds normal;
    int state;
    const char* text;
    TFakeForm::TApplied restored;
  };
  // Negative values are stored as 24-bit two's complement, so -8 gives FFFFF8 and -1920 gives
  // FFF880. Values beyond 24 bits are clamped: 20000000 becomes 7FFFFF and -20000000 becomes
  // 800000. Restoring a maximized window applies the normal bounds with state 2. A minimized one
  // comes back in state 0 at the first four fields.
  const std::vector<TCase> cases = {
      {"normal",
       {100, 50, 465, 583},
       {100, 50, 465, 583},
       0,
       "0000640000320001D10002470000640000320001D1000247000000",
       {0, {100, 50, 465, 583}}},
      {"maximized: normal bounds, then maximize",
       {-8, -8, 1936, 1056},
       {200, 100, 800, 600},
       2,
       "FFFFF8FFFFF8000790000420"
       "0000C8000064000320000258000002",
       {2, {200, 100, 800, 600}}},
      {"minimized comes back normal at the first four fields",
       {10, 20, 300, 400},
       {50, 60, 320, 420},
       1,
       "00000A00001400012C000190"
       "00003200003C0001400001A4000001",
       {0, {10, 20, 300, 400}}},
      {"left of the primary screen",
       {-1920, -10, 800, 600},
       {-1920, -10, 800, 600},
       0,
       "FFF880FFFFF6000320000258"
       "FFF880FFFFF6000320000258000000",
       {0, {-1920, -10, 800, 600}}},
      {"beyond 24 bits is clamped",
       {20000000, -20000000, 0, 0},
       {0, 0, 0, 0},
       0,
       "7FFFFF800000000000000000"
       "000000000000000000000000000000",
       {0, {0x7FFFFF, -0x800000, 0, 0}}},
  };
  // The file is removed before each case, so every stored state starts from an empty document and
  // the destructor's save holds only this form.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    fs::remove(file);
    {
      TSystemSettings settings(file);
      TFakeForm form;
      form.name = "CpuRegister";
      form.current = c.bounds;
      form.normal = c.normal;
      form.state = c.state;
      settings.saveFormState(form);
    }
    TSystemSettings settings(file);
    // The window state is stored in a State attribute, not in Value, so readString finds no value
    // and returns its default.
    EXPECT_EQ(settings.readString("Forms", "CpuRegister", "no Value attribute"), "no Value attribute");
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_file(file.c_str()));
    EXPECT_STREQ(xml.document_element().child("Forms").child("CpuRegister").attribute("State").value(), c.text);

    TFakeForm restored;
    restored.name = "CpuRegister";
    settings.restoreFormState(restored);
    EXPECT_EQ(restored.applied, std::vector<TFakeForm::TApplied>{c.restored});
  }
}

// The state text is 54 hex digits in nine six-digit fields. withField replaces field n at offset
// n*6, so each damaged case breaks exactly one rule: length, hex digits, sign, decimal state or
// non-negative size.
TEST_F(SystemSettingsTest, MissingStatePlacesWindowAtOriginAndDamagedStateLeavesIt) {
  const std::string good = "0000640000320001D10002470000640000320001D1000247000000";
  auto withField = [&](int field, const std::string& text) {
    std::string s = good;
    s.replace(static_cast<std::size_t>(field) * 6, 6, text);
    return s;
  };
  struct TCase {
    const char* description;
    std::string state;
  };
  const std::vector<TCase> damaged = {
      {"empty", ""},
      {"short", good.substr(0, 53)},
      {"long", good + "0"},
      {"not hex", withField(1, "00003G")},
      {"sign", withField(0, "-00064")},
      {"blank", withField(3, "      ")},
      {"state not decimal", withField(8, "00000A")},
      {"negative width", withField(2, "FFFFFF")},
      {"negative normal height", withField(7, "FFFF00")},
  };
  pugi::xml_document xml;
  pugi::xml_node forms = xml.append_child("CONFIG").append_child("Forms");
  for (std::size_t i = 0; i < damaged.size(); ++i)
    forms.append_child(("Window" + std::to_string(i)).c_str()).append_attribute("State") = damaged[i].state.c_str();
  // The same state as good, written with lowercase hex digits. It must restore like the uppercase
  // form.
  forms.append_child("Lower").append_attribute("State") = "0000640000320001d10002470000640000320001d1000247000000";
  ASSERT_TRUE(xml.save_file(file.c_str()));

  TSystemSettings settings(file);
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(damaged[i].description);
    TFakeForm form;
    form.name = "Window" + std::to_string(i);
    settings.restoreFormState(form);
    EXPECT_TRUE(form.applied.empty());
  }

  TFakeForm lower;
  lower.name = "Lower";  // lowercase hex digits are still numbers
  settings.restoreFormState(lower);
  EXPECT_EQ(lower.applied, (std::vector<TFakeForm::TApplied>{{0, {100, 50, 465, 583}}}));

  // A window with no stored state is placed at the top-left corner with size 0 by 0. A state that
  // is present but damaged is not applied at all.
  TFakeForm fresh;  // never saved: top-left corner, size 0 by 0
  fresh.name = "AboutWindow";
  settings.restoreFormState(fresh);
  EXPECT_EQ(fresh.applied, (std::vector<TFakeForm::TApplied>{{0, {0, 0, 0, 0}}}));
  // Restoring, whether it succeeds, fails or falls back, never marks the store changed.
  EXPECT_FALSE(settings.changed());
}

// An empty form name, a section starting with a digit and a key containing a slash are refused.
// Only the valid RomSize write reaches the file, which reloads without a load error.
TEST_F(SystemSettingsTest, InvalidNamesAreRefusedSoTheFileStaysReadable) {
  testing::internal::CaptureStderr();
  {
    TSystemSettings settings(file);
    TFakeForm unnamed;
    unnamed.name = "";
    settings.saveFormState(unnamed);
    settings.writeString("1Memory", "RomSize", "4KB");
    settings.writeString("Memory", "Rom/Size", "4KB");
    EXPECT_FALSE(settings.changed());
    settings.writeString("Memory", "RomSize", "4KB");
  }
  testing::internal::GetCapturedStderr();
  TSystemSettings settings(file);
  EXPECT_FALSE(settings.loadError());
  EXPECT_EQ(settings.readString("Memory", "RomSize", ""), "4KB");
}

}  // namespace
