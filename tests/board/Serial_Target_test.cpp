// The text of a serial connection: what parses, what is refused, and that
// the text written back parses to the same connection.
#include "Serial_Target.h"

#include <gtest/gtest.h>

namespace {

using K = TSerialTarget::TKind;

// The rows list every field a parse must fill. Unused fields stay empty or zero, and port 0 is a
// valid tcp port.
TEST(SerialTarget, ParsesTheFourKinds) {
  struct TCase {
    const char* text;
    K kind;
    const char *in, *out;
    uint16_t port;
    bool telnet;
  };
  const TCase cases[] = {
      {"", K::None, "", "", 0, false},
      {"none", K::None, "", "", 0, false},
      {"pty", K::Pty, "", "", 0, false},
      {"file:in.bin", K::File, "in.bin", "", 0, false},
      {"file:/tmp/a,/tmp/b", K::File, "/tmp/a", "/tmp/b", 0, false},
      {"tcp:2323", K::Tcp, "", "", 2323, false},
      {"tcp:65535,telnet", K::Tcp, "", "", 65535, true},
      {"tcp:0", K::Tcp, "", "", 0, false},
  };
  for (const TCase& c : cases) {
    const auto target = TSerialTarget::parse(c.text);
    // A failed parse stops this case here, before the fields are read.
    ASSERT_TRUE(target) << c.text;
    EXPECT_EQ(target->kind, c.kind) << c.text;
    EXPECT_EQ(target->in, c.in) << c.text;
    EXPECT_EQ(target->out, c.out) << c.text;
    EXPECT_EQ(target->port, c.port) << c.text;
    EXPECT_EQ(target->telnet, c.telnet) << c.text;
    // Parsing the written-back text must give an equal optional. This holds for every kind,
    // including None from an empty text.
    EXPECT_EQ(TSerialTarget::parse(target->text()), target) << c.text;
  }
}

TEST(SerialTarget, RefusesMalformedTexts) {
  // "tcp:0000023" is refused although "tcp:0" is accepted, so leading zeros are refused only
  // before other digits. "TCP:23" shows that kind names are case sensitive.
  for (const char* text : {"file:", "file:,out", "file:in,", "tcp:", "tcp:65536", "tcp:-1", "tcp:12a", "tcp:2323,raw",
                           "tcp:,telnet", "tcp:0000023", "pty:x", "serial", "TCP:23"}) {
    EXPECT_FALSE(TSerialTarget::parse(text)) << text;
  }
}

}  // namespace
