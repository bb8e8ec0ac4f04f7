// The terminal settings dialog: what it loads, what closing writes, the mask.
#include "Terminal_Settings.h"

#include "System_Settings.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <QCheckBox>

#include <filesystem>

namespace {
// stored holds the flags before the dialog opens, ticked the states the user leaves, and mask the
// expected changedSettings. Bit i is set when flag i changed, so 6 is bits 1 and 2, 1 is bit 0,
// and 7 is all three.
struct TCase {
  const char* name;
  std::array<bool, 3> stored;
  std::array<bool, 3> ticked;
  int mask;
};

// Key order matches the checkbox index and the mask bit.
const char* kKeys[] = {"UseCRLF", "LocalEcho", "Loggin"};

class TerminalSettingsTest : public ::testing::TestWithParam<TCase> {};

TEST_P(TerminalSettingsTest, ClosingWritesExactlyWhatChanged) {
  const TCase& c = GetParam();
  const TTempDir dir("tess-terminal-settings");
  TSystemSettings settings(dir / "Quorvex.xml");
  settings.setReadOnly(true);
  for (int i = 0; i < 3; ++i) settings.writeBoolean("Terminal", kKeys[i], c.stored[size_t(i)]);
  // Raw text of each key before the dialog opens, so keys left unchanged can be shown not to be
  // rewritten.
  const std::string before[] = {settings.readString("Terminal", "UseCRLF", "-"),
                                settings.readString("Terminal", "LocalEcho", "-"),
                                settings.readString("Terminal", "Loggin", "-")};

  TTerminalSettings dialog(settings);
  dialog.show();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dialog.checkbox(i)->isChecked(), c.stored[size_t(i)]) << kKeys[i];
    dialog.checkbox(i)->setChecked(c.ticked[size_t(i)]);
  }
  dialog.close();

  EXPECT_EQ(dialog.changedSettings(), c.mask);
  for (int i = 0; i < 3; ++i) {
    // The fallback is the opposite of the expected value, so a missing key fails.
    EXPECT_EQ(settings.readBoolean("Terminal", kKeys[i], !c.ticked[size_t(i)]), c.ticked[size_t(i)]) << kKeys[i];
    if (c.stored[size_t(i)] == c.ticked[size_t(i)]) {
      EXPECT_EQ(settings.readString("Terminal", kKeys[i], "-"), before[i]) << "unchanged key rewritten";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalSettingsTest,
                         ::testing::Values(TCase{"Unchanged", {false, true, false}, {false, true, false}, 0},
                                           TCase{"EchoAndLogging", {false, false, false}, {false, true, true}, 6},
                                           TCase{"CrLfOff", {true, false, false}, {false, false, false}, 1},
                                           TCase{"AllFlipped", {true, false, true}, {false, true, false}, 7}),
                         [](const auto& row) { return std::string(row.param.name); });
}  // namespace
