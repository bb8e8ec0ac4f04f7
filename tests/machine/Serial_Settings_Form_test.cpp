// The serial channels' settings and the dialog's rules without its widgets:
// stored links and clock rates are checked when read (a bad value connects
// nothing or falls back to the default, with a warning), the clock rate is
// read as the list shows it or as typed, the form writes and reconnects only
// what changed, and each channel's line says where its bytes go.
#include "Serial_Settings_Form.h"

#include "Machine.h"
#include "Machine_Settings.h"
#include "Serial_Links.h"
#include "System_Settings.h"
#include "Virtual_Clock.h"

#include <gtest/gtest.h>

namespace {

using S = TMachineSettings;
using TKind = TSerialChannelValues::TKind;

// The settings path does not exist and the settings are read-only, so every read starts with
// nothing stored until the test writes a value itself.
TEST(SerialSettings, StoredLinksAndRatesAreCheckedWhenRead) {
  TSystemSettings settings("/nonexistent/Quorvex.xml");
  settings.setReadOnly(true);
  std::vector<std::string> warnings;
  EXPECT_EQ(S::readSerialLink(settings, 0, warnings), "") << "nothing stored: the board as built";
  EXPECT_EQ(S::readClockRate(settings, warnings), 18'432'000);
  EXPECT_FALSE(S::read(settings, S::RealTime));
  EXPECT_TRUE(warnings.empty());

  // Each stored link reads back as its accepted text, where "none" becomes the empty string. A
  // port out of range, a file target or an unknown word reads back as no link with exactly one
  // warning.
  const struct {
    const char* stored;
    const char* read;  // nullptr: a warning and no link
  } links[] = {{"tcp:2323", "tcp:2323"},
               {"tcp:2323,telnet", "tcp:2323,telnet"},
               {"pty", "pty"},
               {"none", ""},
               {"tcp:0", nullptr},
               {"tcp:70000", nullptr},
               {"file:/etc/passwd", nullptr},
               {"modem", nullptr}};
  for (const auto& c : links) {
    SCOPED_TRACE(c.stored);
    S::write(settings, S::SerialLinks[1], c.stored);
    warnings.clear();
    EXPECT_EQ(S::readSerialLink(settings, 1, warnings), c.read ? c.read : "");
    // ASSERT rather than EXPECT, because the check below indexes warnings[0] and needs that one
    // warning to be there.
    ASSERT_EQ(warnings.size(), c.read ? 0u : 1u);
    if (!c.read) {
      EXPECT_EQ(warnings[0], std::string("Serial: Asci1=") + c.stored +
                                 " is not a serial link (tcp:PORT, tcp:PORT,telnet or pty); channel 1 stays "
                                 "unconnected");
    }
  }
  // A rate below 1000 Hz, zero or a negative rate each fall back to 18432000 with one warning.
  for (const int32_t rate : {999, 0, -5}) {
    S::write(settings, S::ClockRate, rate);
    warnings.clear();
    EXPECT_EQ(S::readClockRate(settings, warnings), 18'432'000);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Serial: ClockRate=" + std::to_string(rate) +
                               " is not a clock rate from 1000 to 1000000000 Hz; the machine uses 18432000");
  }
}

TEST(SerialSettingsForm, ClockRatesAreReadAsShownOrTyped) {
  // The entries use a decimal comma, and clockRateText drops trailing zeros, so 33000000 becomes
  // "33 MHz" and 1000 becomes "0,001 MHz".
  EXPECT_EQ(TSerialSettingsForm::clockRateEntries().size(), 7u);
  EXPECT_EQ(TSerialSettingsForm::clockRateEntries()[3], "18,432 MHz");
  EXPECT_EQ(TSerialSettingsForm::clockRateText(33'000'000), "33 MHz");
  EXPECT_EQ(TSerialSettingsForm::clockRateText(1'000), "0,001 MHz");
  // The parser takes a comma or a point, MHz in any case with spaces around it, or bare hertz.
  // "1000 Hz" and "1000 MHz" are the two ends of the range; one step past either end is refused,
  // and so are other units and stray commas.
  const struct {
    const char* text;
    std::optional<int32_t> hz;
  } cases[] = {
      {"18,432 MHz", 18'432'000}, {"18.432 MHz", 18'432'000},  {" 4 mhz ", 4'000'000},      {"18432000", 18'432'000},
      {"1000 Hz", 1'000},         {"1000 MHz", 1'000'000'000}, {"999 Hz", std::nullopt},    {"1001 MHz", std::nullopt},
      {"", std::nullopt},         {"MHz", std::nullopt},       {"1,2,3 MHz", std::nullopt}, {"-5 MHz", std::nullopt},
      {"12 kHz", std::nullopt},   {",", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TSerialSettingsForm::parseClockRate(c.text), c.hz) << c.text;
  // Round trip: each list entry parses to a rate whose text is that same entry again.
  for (const std::string& entry : TSerialSettingsForm::clockRateEntries())
    EXPECT_EQ(TSerialSettingsForm::clockRateText(*TSerialSettingsForm::parseClockRate(entry)), entry);
}

TEST(SerialSettingsForm, ChecksPortsAndTheRateBeforeAnythingIsApplied) {
  TSerialSettingsValues values;
  values.clockRate = "18,432 MHz";
  EXPECT_FALSE(TSerialSettingsForm::check(values));
  // For check, an empty result means the values are acceptable; otherwise it holds the message.
  // Here Telnet on port 0 gives the message naming ASCI1.
  values.channels[1] = {TKind::Telnet, "0"};
  EXPECT_EQ(TSerialSettingsForm::check(values), "ASCI1: \"0\" ist kein TCP-Port (1 bis 65535).");
  values.channels[1] = {TKind::Tcp, "65536"};
  EXPECT_TRUE(TSerialSettingsForm::check(values));
  values.channels[1] = {TKind::Tcp, "x"};
  EXPECT_TRUE(TSerialSettingsForm::check(values));
  // The port text is checked only for the Tcp and Telnet kinds.
  values.channels[1] = {TKind::Pty, "x"};  // the port of another kind does not matter
  EXPECT_FALSE(TSerialSettingsForm::check(values));
  values.clockRate = "schnell";
  EXPECT_EQ(TSerialSettingsForm::check(values),
            "\"schnell\" ist keine Taktfrequenz (1 kHz bis 1000 MHz, z. B. \"18,432 MHz\").");
}

TEST(SerialSettingsForm, AppliesOnlyWhatChangedAndSaysWhereTheBytesGo) {
  TSystemSettings settings("/nonexistent/Quorvex.xml");
  settings.setReadOnly(true);
  TVirtualClock clock;
  TMachine machine(clock);
  TSerialLinks links(machine.inOut());
  std::vector<std::string> writes;
  // The observer records the key of each write ('w'), so the test sees exactly which settings an
  // apply touched.
  settings.setAccessObserver([&writes](char kind, const std::string&, const std::string& key) {
    if (kind == 'w') writes.push_back(key);
  });

  TSerialSettingsForm form;
  TSerialSettingsValues values = form.load(settings);
  EXPECT_EQ(values.channels[0].kind, TKind::None);
  EXPECT_EQ(values.clockRate, "18,432 MHz");
  writes.clear();
  // Two empty strings mean that neither channel reported an error.
  EXPECT_EQ(form.apply(values, settings, links), (std::array<std::string, 2>{}));
  EXPECT_TRUE(writes.empty()) << "nothing changed";
  EXPECT_EQ(TSerialSettingsForm::statusText(links, 0), "nicht verbunden");

  values.channels[1] = {TKind::Pty, ""};
  values.clockRate = "9,216 MHz";
  EXPECT_EQ(form.apply(values, settings, links), (std::array<std::string, 2>{}));
  // Only the changed keys are written, the channel's before the rate.
  EXPECT_EQ(writes, (std::vector<std::string>{"Asci1", "ClockRate"}));
  EXPECT_EQ(S::read(settings, S::SerialLinks[1]), "pty");
  EXPECT_EQ(S::read(settings, S::ClockRate), 9'216'000);
  // The form also keeps the applied rate in hertz.
  EXPECT_EQ(form.clockRate(), 9'216'000);
  ASSERT_TRUE(links.linked(1));
  EXPECT_EQ(TSerialSettingsForm::statusText(links, 1), "Pseudo-Terminal " + links.where(1));
  EXPECT_TRUE(links.where(1).starts_with("/dev/pts/")) << links.where(1);

  // A port that is taken: the error names it; the channel stays unconnected.
  TSerialLinks other(machine.inOut());
  ASSERT_FALSE(other.connect(1, *TSerialTarget::parse("tcp:0")));
  const std::string busy = other.where(1).substr(10);  // "127.0.0.1:" PORT
  values.channels[0] = {TKind::Telnet, busy};
  writes.clear();
  // The bind fails because other holds the port. The error lands in slot 0, while channel 1 is
  // unchanged, so its slot stays empty and Asci1 is not written again.
  const std::array<std::string, 2> errors = form.apply(values, settings, links);
  EXPECT_EQ(errors[0], "127.0.0.1:" + busy + ": Address already in use");
  EXPECT_EQ(errors[1], "");
  EXPECT_FALSE(links.linked(0));
  EXPECT_EQ(writes, (std::vector<std::string>{"Asci0"})) << "the setting is written all the same";
  // Freeing the port lets the next apply bind it.
  other.disconnect(1);

  // Going from Telnet to Tcp on the same port counts as a change, so apply connects again, this
  // time without error.
  values.channels[0] = {TKind::Tcp, busy};
  EXPECT_EQ(form.apply(values, settings, links)[0], "");
  EXPECT_EQ(TSerialSettingsForm::statusText(links, 0), "127.0.0.1:" + busy + ", wartet auf einen Client");
}

}  // namespace
