// The three settings dialogs' load and apply rules: what is selected on
// show, what closing writes to the store and hands to the machine.
#include "System_Fdc.h"
#include "System_Memory.h"
#include "Z180_CPU.h"

#include "Fdd_Settings.h"
#include "File_Name_Edit.h"
#include "Memory_Editor.h"
#include "Memory_Grid.h"
#include "Memory_Settings.h"
#include "Register_Views_Fixture.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>

#include <fstream>
#include <functional>

namespace {
// Reads a key with "<missing>" as the fallback, so the tables can tell a key that was never
// written from one written with any value.
std::string stored(TSystemSettings& s, const char* section, const char* key) {
  return s.readString(section, key, "<missing>");
}

// A memory dialog case: stored keys, what the user does, what must follow.
struct TMemoryCase {
  // Used as the test name through the generator at the end of the table.
  const char* name;
  // Key and value pairs written into the "Memory" section before the dialog is built.
  std::vector<std::pair<const char*, const char*>> stored;
  // Expected texts of the ROM and RAM size boxes right after show.
  const char* romShown;
  const char* ramShown;
  // Actions on the open dialog before it closes; null means the user changes nothing.
  std::function<void(TMemorySettings&)> user;
  // Expected "Memory" values after close; "<missing>" means the key must not have been written.
  std::vector<std::pair<const char*, const char*>> after;
  // Checks on the machine after close; null skips them.
  std::function<void(TMachine&)> check;
};

class MemorySettingsRules : public ::testing::TestWithParam<TMemoryCase> {};

// Seeds the store, builds and shows the dialog, checks what it selected, runs the user's actions,
// then closes it. Closing is the step that applies, so every expectation on the store and the
// machine comes after close.
TEST_P(MemorySettingsRules, LoadAndApply) {
  const TMemoryCase& c = GetParam();
  TViewFixture f("64KB", "tess_memory_settings_test.xml");
  for (const auto& [key, value] : c.stored) f.settings->writeString("Memory", key, value);
  TSystemMemory& m = f.machine.memory();
  // Marker byte written before the dialog exists; the checks read it back to show that applying
  // left RAM contents alone, even across a resize.
  m.writeByte(0x100, 0xAB);
  TMemorySettings dialog(f.machine, *f.settings, nullptr);
  QStringList errors;
  // Collects reported errors so the test can require that none was raised.
  dialog.setErrorReporter([&](const QString& e) { errors << e; });
  dialog.show();
  EXPECT_EQ(dialog.romSizeBox()->currentText(), c.romShown);
  EXPECT_EQ(dialog.ramSizeBox()->currentText(), c.ramShown);
  if (c.user) c.user(dialog);
  dialog.close();
  // A clean close raises no error and hides the dialog; the unreadable-path test below expects the
  // dialog to stay visible instead.
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_FALSE(dialog.isVisible());
  for (const auto& [key, value] : c.after) EXPECT_EQ(stored(*f.settings, "Memory", key), value) << key;
  if (c.check) c.check(f.machine);
}

// Each row gives, in order: name, stored keys, shown ROM and RAM sizes, user actions, expected
// keys, machine check. ROM sizes in the checks are bytes: 0x2000 is 8192 (8KB) and 0x4000 is 16384
// (16KB), so the spaced " 16KB " is shown but not applied, while "16kb" is both rewritten and
// applied.
INSTANTIATE_TEST_SUITE_P(
    Table, MemorySettingsRules,
    ::testing::Values(TMemoryCase{"UnchangedWritesNothing",
                                  {},
                                  "8KB",
                                  "64KB",
                                  nullptr,
                                  {{"RomSize", "<missing>"},
                                   {"RamSize", "64KB"},
                                   {"ReloadOnEnable", "<missing>"},
                                   {"FullAdressDecode", "<missing>"},
                                   {"RomImageFile", "<missing>"}},
                                  [](TMachine& m) { EXPECT_EQ(m.memory().readByte(0x100), 0xAB); }},
                      TMemoryCase{
                          "SpacesAreStrippedAndNotRewritten",
                          {{"RomSize", " 16KB "}},
                          "16KB",
                          "64KB",
                          nullptr,
                          {{"RomSize", " 16KB "}},
                          [](TMachine& m) { EXPECT_EQ(m.memory().getRomSize(), 0x2000u) << "nothing applied"; }},
                      TMemoryCase{"CaseIsIgnoredOnLoadButRewritten",
                                  {{"RomSize", "16kb"}},
                                  "16KB",
                                  "64KB",
                                  nullptr,
                                  {{"RomSize", "16KB"}},
                                  [](TMachine& m) { EXPECT_EQ(m.memory().getRomSize(), 0x4000u); }},
                      TMemoryCase{"UnknownTextsFallBack",
                                  {{"RomSize", "2KB"}, {"RamSize", "huge"}},
                                  "8KB",
                                  "64KB",
                                  nullptr,
                                  {{"RomSize", "8KB"}, {"RamSize", "64KB"}},
                                  nullptr},
                      TMemoryCase{"RamSizeAndFlags",
                                  {},
                                  "8KB",
                                  "64KB",
                                  [](TMemorySettings& d) {
                                    // The boxes are set programmatically, with no signal from the
                                    // user; the values are still expected to be read at close.
                                    d.ramSizeBox()->setCurrentText("1024KB");
                                    d.reloadOnEnableBox()->setChecked(true);
                                    d.fullAddressDecodeBox()->setChecked(false);
                                  },
                                  {{"RamSize", "1024KB"}, {"ReloadOnEnable", "True"}, {"FullAdressDecode", "False"}},
                                  [](TMachine& m) {
                                    // 1024KB traced: 1024 * 1024 = 1048576 = 0x100000 bytes.
                                    EXPECT_EQ(m.memory().getRamSize(), 0x100000u);
                                    EXPECT_TRUE(m.memory().getReloadOnEnable());
                                    EXPECT_FALSE(m.memory().getFullAddressDecode());
                                    EXPECT_EQ(m.memory().readByte(0x100), 0xAB) << "resizing keeps the contents";
                                  }},
                      TMemoryCase{"ReloadWithAnEmptyPathZeroFillsTheRom",
                                  {},
                                  "8KB",
                                  "64KB",
                                  [](TMemorySettings& d) { d.reloadButton()->click(); },
                                  {{"RomImageFile", "<missing>"}},
                                  [](TMachine& m) {
                                    // A reload with no image path is expected to leave 0x00 at
                                    // address 0x0005 once the boot ROM is enabled. The last load
                                    // is marked as failed, and RomImageFile stays unwritten.
                                    m.memory().enableBootRom(true);
                                    EXPECT_EQ(m.memory().readByte(0x0005), 0x00);
                                    EXPECT_FALSE(m.memory().getLastLoadOk());
                                  }}),
    [](const auto& row) { return std::string(row.param.name); });

// Writes a three-byte ROM image into its own temporary directory. dir is declared before path, so
// it is constructed first and is ready when path's initialiser calls write. Swapping the two
// fields would call write on an unconstructed directory.
struct TRomFile {
  explicit TRomFile(const char* name) : path(dir.write(name, "\x3E\x41\xD3")) {}
  TTempDir dir{"tess-memory-settings"};
  std::filesystem::path path;
};

// 0x99 at address 0 before the image is set makes the later 0x3E read show that the image replaced
// the ROM contents. PC is moved to 2 after the editor is shown, so the grid reporting 2 afterwards
// shows that the dialog refreshed it.
TEST(MemorySettings, ImagePathLoadsTheRomAndRefreshesTheEditor) {
  TViewFixture f("64KB", "tess_memory_settings_test.xml");
  TRomFile rom("tess_memory_settings_rom.bin");
  f.machine.memory().writeByte(0x0000, 0x99);
  TMemoryEditor editor(f.machine, *f.settings);
  editor.show();
  f.machine.cpu().PC = 0x0002;
  // Passing the editor lets the dialog refresh it on apply; the table cases pass nullptr.
  TMemorySettings dialog(f.machine, *f.settings, &editor);
  dialog.show();
  dialog.imageFileEdit()->setFileName(QString::fromStdString(rom.path.string()));
  dialog.close();
  EXPECT_EQ(stored(*f.settings, "Memory", "RomImageFile"), rom.path.string());
  EXPECT_TRUE(f.machine.memory().getBootRomEnabled());
  EXPECT_TRUE(f.machine.memory().getLastLoadOk());
  EXPECT_EQ(f.machine.memory().readByte(0x0000), 0x3E);
  EXPECT_EQ(editor.grid()->programCounter(), 2u) << "the editor was refreshed";
  editor.close();
}

// An unreadable image path makes close fail. It reports one error naming the path, and the dialog
// stays open. Neither the image step nor the RAM change set after it is applied.
TEST(MemorySettings, AnUnreadablePathIsReportedAndTheDialogStaysOpen) {
  TViewFixture f("64KB", "tess_memory_settings_test.xml");
  TMemorySettings dialog(f.machine, *f.settings, nullptr);
  QStringList errors;
  dialog.setErrorReporter([&](const QString& e) { errors << e; });
  dialog.show();
  // The path lies in a temporary directory the test never writes a file into, so it does not
  // exist.
  const TTempDir dir("tess-memory-settings");
  const std::string missing = (dir / "tess_no_such_rom.bin").string();
  dialog.imageFileEdit()->setFileName(QString::fromStdString(missing));
  dialog.ramSizeBox()->setCurrentText("128KB");  // a step after the failing one
  dialog.close();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QString::fromStdString(missing)));
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(stored(*f.settings, "Memory", "RomImageFile"), "<missing>");
  EXPECT_EQ(f.machine.memory().getRomImageFile(), "");
  // 0x10000 is 65536 bytes, still 64KB.
  EXPECT_EQ(f.machine.memory().getRamSize(), 0x10000u) << "nothing after the failing step";

  // The second close raises no new error and hides the dialog. It also applies the RAM change left
  // pending: 0x20000 is 131072 bytes, 128KB.
  dialog.imageFileEdit()->setFileName("");  // corrected: back to no image
  dialog.close();
  EXPECT_EQ(errors.size(), 1);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(f.machine.memory().getRamSize(), 0x20000u);
}

// After a RAM change, the open editor's grid and status line follow the new size. The expected
// 8192 rows, counted without one extra row, equal 131072 / 16.
TEST(MemorySettings, RamSizeChangeRelayoutsTheOpenEditor) {
  TViewFixture f("64KB", "tess_memory_settings_test.xml");
  TMemoryEditor editor(f.machine, *f.settings);
  editor.show();
  TMemorySettings dialog(f.machine, *f.settings, &editor);
  dialog.show();
  dialog.ramSizeBox()->setCurrentText("128KB");
  dialog.close();
  EXPECT_EQ(editor.grid()->rowCount() - 1, 8192);
  EXPECT_EQ(editor.statusText(0), "  System-Memory Size : 128KB");
  editor.close();
}

// One floppy dialog case, seeded and checked for drive 1 only.
struct TFddCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> stored1;  // section "Fdd1"
  // Expected texts of drive 1's four geometry boxes in box order: sides, tracks, sectors, sector
  // bytes. This matches the defaults 2, 80, 9, 512 and the keys Sides, Tracks, Sectors,
  // SectorBytes.
  std::array<const char*, 4> shown1;
  // Expected size text, sides * tracks * sectors * bytes: 2 * 80 * 9 * 512 = 737280 shows as
  // 720KB, and 1 * 40 * 8 * 128 = 40960 as 40KB.
  const char* sizeShown1;
  // Actions on the open dialog; null for none.
  std::function<void(TFddSettings&)> user;
  // Expected "Fdd1" values after close; "<missing>" means the key was never written.
  std::vector<std::pair<const char*, const char*>> after1;
  // Checks on drive 1 of the machine's controller after close; null skips them.
  std::function<void(const TFloppyDriveData&)> check1;
};

class FddSettingsRules : public ::testing::TestWithParam<TFddCase> {};

// Seeds "Fdd1", shows the dialog and checks drive 1's boxes and both size fields, then applies the
// user's actions and closes. Afterwards it checks the store, that "Fdd0" got no key at all, and
// the drive.
TEST_P(FddSettingsRules, LoadAndApply) {
  const TFddCase& c = GetParam();
  TViewFixture f("64KB", "tess_fdd_settings_test.xml");
  for (const auto& [key, value] : c.stored1) f.settings->writeString("Fdd1", key, value);
  TFddSettings dialog(f.machine, *f.settings);
  dialog.show();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dialog.geometryBox(1, i)->currentText(), c.shown1[size_t(i)]) << i;
  EXPECT_EQ(dialog.sizeField(1)->text(), c.sizeShown1);
  // Drive 0 is never seeded, so it shows the default geometry's 720KB.
  EXPECT_EQ(dialog.sizeField(0)->text(), "720KB");
  if (c.user) c.user(dialog);
  dialog.close();
  for (const auto& [key, value] : c.after1) EXPECT_EQ(stored(*f.settings, "Fdd1", key), value) << key;
  // Closing writes no key for drive 0, whose entries stay as shown in every case.
  for (const char* key : {"Sides", "Tracks", "Sectors", "SectorBytes", "ImageFile"})
    EXPECT_EQ(stored(*f.settings, "Fdd0", key), "<missing>") << "drive 0 untouched: " << key;
  if (c.check1) c.check1(f.machine.fdc().drive(1));
}

// An unknown sector count "10" is shown as 9 and rewritten as "9". A picked entry writes only its
// own key, so Tracks stays missing while the drive keeps 80 tracks.
INSTANTIATE_TEST_SUITE_P(
    Table, FddSettingsRules,
    ::testing::Values(TFddCase{"UnchangedWritesNothing",
                               {},
                               {"2", "80", "9", "512"},
                               "720KB",
                               nullptr,
                               {{"Sides", "<missing>"}, {"Sectors", "<missing>"}, {"ImageFile", "<missing>"}},
                               nullptr},
                      TFddCase{"UnknownSectorsSelectNineAndAreRewritten",
                               {{"Sectors", "10"}},
                               {"2", "80", "9", "512"},
                               "720KB",
                               nullptr,
                               {{"Sectors", "9"}},
                               [](const TFloppyDriveData& d) { EXPECT_EQ(d.sectors, 9); }},
                      TFddCase{"SmallGeometry",
                               {{"Sides", "1"}, {"Tracks", "40"}, {"Sectors", "8"}, {"SectorBytes", "128"}},
                               {"1", "40", "8", "128"},
                               "40KB",
                               nullptr,
                               {{"Sides", "1"}},
                               nullptr},
                      TFddCase{"PickedEntriesReachTheDrive",
                               {},
                               {"2", "80", "9", "512"},
                               "720KB",
                               [](TFddSettings& d) {
                                 // Set without emitting activated; the picks still reach the store
                                 // and the drive at close.
                                 d.geometryBox(1, 2)->setCurrentText("18");
                                 d.geometryBox(1, 0)->setCurrentText("1");
                               },
                               {{"Sides", "1"}, {"Sectors", "18"}, {"Tracks", "<missing>"}},
                               [](const TFloppyDriveData& d) {
                                 // The drive gets both picks and keeps the unchanged 80 tracks.
                                 EXPECT_EQ(d.sides, 1);
                                 EXPECT_EQ(d.sectors, 18);
                                 EXPECT_EQ(d.tracks, 80);
                               }}),
    [](const auto& row) { return std::string(row.param.name); });

// setCurrentIndex does not emit activated, which Qt sends only for user interaction, so the test
// emits it itself. A pick recomputes the size at once: 1 * 80 * 9 * 512 = 368640 bytes, 360KB. The
// drive keeps 2 sides until close.
TEST(FddSettings, PickingAnEntryUpdatesTheSizeButNotTheDrive) {
  TViewFixture f("64KB", "tess_fdd_settings_test.xml");
  TFddSettings dialog(f.machine, *f.settings);
  dialog.show();
  QComboBox* sides = dialog.geometryBox(1, 0);
  sides->setCurrentIndex(0);   // "1"
  Q_EMIT sides->activated(0);  // as the user's pick
  EXPECT_EQ(dialog.sizeField(1)->text(), "360KB");
  EXPECT_EQ(f.machine.fdc().drive(1).sides, 2) << "nothing before the dialog closes";
  // Drive 0 with 18 sectors: 2 * 80 * 18 * 512 = 1474560 bytes, shown as 1440KB.
  dialog.geometryBox(0, 2)->setCurrentText("18");
  Q_EMIT dialog.geometryBox(0, 2)->activated(3);
  EXPECT_EQ(dialog.sizeField(0)->text(), "1440KB");
  dialog.close();
  EXPECT_EQ(f.machine.fdc().drive(1).sides, 1);
}

// Both paths are stored at close. The existing image reaches drive 0, while drive 1 gets no image
// for the missing file.
TEST(FddSettings, ImagePathIsStoredAndHandedToTheDrive) {
  TViewFixture f("64KB", "tess_fdd_settings_test.xml");
  const TTempDir dir("tess-fdd-settings");
  const std::filesystem::path image = dir.write("tess_fdd_settings.img", std::string(1024, '\0'));
  const auto missing = dir / "tess_fdd_missing.img";
  TFddSettings dialog(f.machine, *f.settings);
  dialog.show();
  dialog.imageFileEdit(0)->setFileName(QString::fromStdString(image.string()));
  dialog.imageFileEdit(1)->setFileName(QString::fromStdString(missing.string()));
  dialog.close();
  EXPECT_EQ(stored(*f.settings, "Fdd0", "ImageFile"), image.string());
  EXPECT_EQ(f.machine.fdc().drive(0).imageFile, image.string());
  EXPECT_EQ(stored(*f.settings, "Fdd1", "ImageFile"), missing.string()) << "stored, cleared at the next start";
  EXPECT_EQ(f.machine.fdc().drive(1).imageFile, "");
}
// The default geometry needs 2 * 80 * 9 * 512 = 737280 bytes. The 368640-byte file is half of
// that, so drive 0 gets a warning naming both sizes, while the 737280-byte file fits.
TEST(FddSettings, AnImageOfTheWrongSizeIsNamedWithBothSizesAndStillAttached) {
  TViewFixture f("64KB", "tess_fdd_settings_test.xml");
  const TTempDir dir("tess-fdd-size-warning");
  const std::string small = dir.write("small.img", std::string(368640, '\xE5'));
  const std::string full = dir.write("full.img", std::string(737280, '\xE5'));
  TFddSettings dialog(f.machine, *f.settings);
  dialog.show();
  EXPECT_FALSE(dialog.sizeWarning(0)->isVisible()) << "no image, nothing to say";
  // Height before any warning, to show that the warning line enlarges the dialog.
  const int height = dialog.height();

  dialog.imageFileEdit(0)->setFileName(QString::fromStdString(small));
  ASSERT_TRUE(dialog.sizeWarning(0)->isVisible());
  EXPECT_EQ(dialog.sizeWarning(0)->text().toStdString(),
            "Laufwerk 0: " + small +
                " hat 368640 Bytes, die Geometrie (2 Seiten, 80 Spuren, 9 Sektoren à 512 Bytes) braucht 737280 Bytes");
  EXPECT_GT(dialog.height(), height) << "the dialog grows by the line";
  EXPECT_FALSE(dialog.sizeWarning(1)->isVisible());

  // A geometry that fits the file (40 tracks) ends the warning; the right
  // file under the old geometry too.
  dialog.geometryBox(0, 1)->setCurrentText("40");
  // With 40 tracks the need is 2 * 40 * 9 * 512 = 368640, equal to the small file, so the warning
  // goes; back at 80 tracks it returns.
  Q_EMIT dialog.geometryBox(0, 1)->activated(0);
  EXPECT_FALSE(dialog.sizeWarning(0)->isVisible());
  dialog.geometryBox(0, 1)->setCurrentText("80");
  Q_EMIT dialog.geometryBox(0, 1)->activated(1);
  EXPECT_TRUE(dialog.sizeWarning(0)->isVisible());
  // The full-size file on drive 1 raises no warning there.
  dialog.imageFileEdit(1)->setFileName(QString::fromStdString(full));
  EXPECT_FALSE(dialog.sizeWarning(1)->isVisible());

  dialog.close();
  // A mismatch only warns: the file is attached at close, and the warning text is the dialog's one
  // notice.
  EXPECT_EQ(f.machine.fdc().drive(0).imageFile, small) << "attached all the same";
  ASSERT_EQ(dialog.notices().size(), 1);
  EXPECT_EQ(dialog.notices()[0], dialog.sizeWarning(0)->text());
}

// Each row sets one drive's geometry and makes a new image through the chooser. It expects a file
// of the derived size, the path in that drive's field, one notice and no size warning. The drive
// gets the image only at close.
TEST(FddSettings, NewImageHasTheShownGeometryAndGoesIntoTheField) {
  TViewFixture f("64KB", "tess_fdd_settings_test.xml");
  const TTempDir dir("tess-fdd-new-images");
  struct TRow {
    int drive;
    std::array<const char*, 4> geometry;
    // Worked case: the one-sided row 1, 40, 8, 128 yields 2 * 40 * 8 * 128 = 81920 bytes, not
    // 40960.
    uintmax_t bytes;  // every track has room for two sides
  };
  const TRow rows[] = {
      {0, {"2", "80", "9", "512"}, 737280},  {1, {"2", "80", "18", "512"}, 1474560},
      {0, {"1", "80", "9", "512"}, 737280},  {1, {"1", "40", "8", "128"}, 81920},
      {0, {"2", "40", "15", "256"}, 307200},
  };
  // Numbers the files new0.img, new1.img and so on, so each row makes a distinct file.
  int n = 0;
  for (const TRow& r : rows) {
    SCOPED_TRACE(testing::Message() << "drive " << r.drive << " " << r.geometry[1] << " tracks " << r.geometry[2]);
    TFddSettings dialog(f.machine, *f.settings);
    // Any reported error fails the row.
    dialog.setErrorReporter([](const QString& e) { ADD_FAILURE() << e.toStdString(); });
    const QString path = QString::fromStdString((dir / ("new" + std::to_string(n++) + ".img")).string());
    int asked = -1;
    // Records which drive asked and returns the path with false. That is enough here, since the
    // file does not exist yet.
    dialog.setNewImageChooser([&](int drive) {
      asked = drive;
      return TFddSettings::TNewImageChoice{path, false};
    });
    dialog.show();
    // All four boxes are set before the click, without activated, and the new file still follows
    // them.
    for (int i = 0; i < 4; ++i) dialog.geometryBox(r.drive, i)->setCurrentText(r.geometry[size_t(i)]);
    dialog.newImageButton(r.drive)->click();
    EXPECT_EQ(asked, r.drive);
    EXPECT_EQ(std::filesystem::file_size(path.toStdString()), r.bytes);
    EXPECT_EQ(dialog.imageFileEdit(r.drive)->fileName(), path);
    EXPECT_EQ(dialog.imageFileEdit(1 - r.drive)->fileName(), "");
    ASSERT_EQ(dialog.notices().size(), 1);
    EXPECT_TRUE(dialog.notices()[0].startsWith(QStringLiteral("Neues Disketten-Image: ") + path + " (" +
                                               QString::number(r.bytes) + " Bytes, "))
        << dialog.notices()[0].toStdString();
    EXPECT_FALSE(dialog.sizeWarning(r.drive)->isVisible()) << "a new image has the shown geometry";
    EXPECT_EQ(f.machine.fdc().drive(r.drive).imageFile, "") << "nothing before the dialog closes";
    dialog.close();
    EXPECT_EQ(f.machine.fdc().drive(r.drive).imageFile, path.toStdString());
    EXPECT_EQ(f.machine.fdc().drive(r.drive).imageSize, r.bytes);
    // Clears the drive and the stored path so the next row's dialog starts with both fields empty,
    // as the other-field check needs.
    f.machine.fdc().setImageFile(r.drive, "");
    f.settings->writeString(r.drive == 0 ? "Fdd0" : "Fdd1", "ImageFile", "");
  }
  // Checked on a dialog that is never shown: the button label, and that the button is not
  // auto-default.
  TFddSettings fresh(f.machine, *f.settings);
  EXPECT_EQ(fresh.newImageButton(0)->text(), QString::fromUtf8("Neu…"));
  EXPECT_FALSE(fresh.newImageButton(1)->autoDefault()) << "Enter in a field must not create a file";
}

// The chooser's second field grants replacing an existing file; without it the file is kept and an
// error names it.
TEST(FddSettings, NewImageNeverReplacesAFileUnasked) {
  TViewFixture f("64KB", "tess_fdd_settings_test.xml");
  const TTempDir dir("tess-fdd-settings");
  const std::filesystem::path taken = dir.write("tess_fdd_taken.img", "keep");
  TFddSettings dialog(f.machine, *f.settings);
  QStringList errors;
  dialog.setErrorReporter([&](const QString& e) { errors << e; });
  TFddSettings::TNewImageChoice choice{QString::fromStdString(taken.string()), false};
  // Captures choice by reference, so each later assignment changes what the next click receives.
  dialog.setNewImageChooser([&](int) { return choice; });
  dialog.show();

  dialog.newImageButton(1)->click();  // the chooser did not ask: refused
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QString::fromStdString(taken.string())));
  // Still 4 bytes, the length of "keep".
  EXPECT_EQ(std::filesystem::file_size(taken), 4u);
  EXPECT_EQ(dialog.imageFileEdit(1)->fileName(), "");

  // An empty path acts as a cancel: no error, no file, and the field stays empty.
  choice.path.clear();  // cancelled
  dialog.newImageButton(1)->click();
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(dialog.imageFileEdit(1)->fileName(), "");

  choice = {QString::fromStdString(taken.string()), true};  // the user agreed to replace it
  dialog.newImageButton(1)->click();
  EXPECT_EQ(errors.size(), 1);
  // Replaced with the default geometry's 2 * 80 * 9 * 512 = 737280 bytes, and the path is put in
  // drive 1's field.
  EXPECT_EQ(std::filesystem::file_size(taken), 737280u);
  EXPECT_EQ(dialog.imageFileEdit(1)->fileName(), choice.path);
  dialog.close();
}
}  // namespace
