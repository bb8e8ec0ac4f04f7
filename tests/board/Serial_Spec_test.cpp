// The text of a serial connection: what parses, what is refused, and that
// the text written back parses to the same connection.
#include "Serial_Spec.h"

#include <gtest/gtest.h>

namespace {

using K = TSerialSpec::TKind;

// Each row gives a text and every field its parse must yield. Fields the kind does not use stay
// empty or zero: "pty" leaves in and out empty, and "tcp:0" is accepted with port 0.
TEST(SerialSpec, ParsesTheFourKinds) {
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
    const auto spec = TSerialSpec::parse(c.text);
    // ASSERT ends this case when the parse fails, before the fields below are read through the
    // empty optional.
    ASSERT_TRUE(spec) << c.text;
    EXPECT_EQ(spec->kind, c.kind) << c.text;
    EXPECT_EQ(spec->in, c.in) << c.text;
    EXPECT_EQ(spec->out, c.out) << c.text;
    EXPECT_EQ(spec->port, c.port) << c.text;
    EXPECT_EQ(spec->telnet, c.telnet) << c.text;
    // Round trip: the text written back must parse to an equal value, so "file:/tmp/a,/tmp/b" must
    // come back as the same two paths.
    EXPECT_EQ(TSerialSpec::parse(spec->text()), spec) << c.text;
  }
}

TEST(SerialSpec, RefusesMalformedTexts) {
  // Each text has one flaw: an empty path on either side of the comma, a port above 65535, signed,
  // with trailing letters or padded with zeros, an option other than telnet, an argument after
  // pty, or an unknown or upper-case kind.
  for (const char* text : {"file:", "file:,out", "file:in,", "tcp:", "tcp:65536", "tcp:-1", "tcp:12a", "tcp:2323,raw",
                           "tcp:,telnet", "tcp:0000023", "pty:x", "serial", "TCP:23"}) {
    EXPECT_FALSE(TSerialSpec::parse(text)) << text;
  }
}

}  // namespace
