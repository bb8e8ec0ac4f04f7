// The channels' host links as the window and the runner hold them: a link
// that cannot be opened leaves its channel on the board's wiring with an
// error naming the endpoint and the system's reason; connecting, replacing
// and disconnecting rewire the I/O decoder, and the links leave it as they
// found it when they go.
#include "Serial_Links.h"

#include "Machine.h"
#include "System_InOut.h"
#include "Temp_Dir.h"
#include "Virtual_Clock.h"

#include <gtest/gtest.h>

namespace {

struct TLinksRig {
  TVirtualClock clock;
  TMachine machine{clock};
  TTempDir dir{"tess-links"};
};

TEST(SerialLinks, AnEndpointThatCannotBeOpenedLeavesTheChannelAlone) {
  TLinksRig rig;
  TSerialLinks links(rig.machine.inOut());
  const std::string missing = (rig.dir.path() / "missing.bin").string();
  const std::optional<std::string> error = links.connect(1, *TSerialTarget::parse("file:" + missing));
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, missing + ": No such file or directory");
  EXPECT_FALSE(links.linked(1));
  EXPECT_EQ(links.target(1).kind, TSerialTarget::TKind::None);
  EXPECT_EQ(links.where(1), "");
  EXPECT_EQ(rig.machine.inOut().link(1), nullptr);
}

TEST(SerialLinks, ConnectingReplacingAndDisconnectingRewireTheChannels) {
  TLinksRig rig;
  const std::string in = rig.dir.write("in.bin", "x");
  TSystemInOut& io = rig.machine.inOut();
  {
    TSerialLinks links(io);
    EXPECT_FALSE(links.any());
    ASSERT_FALSE(links.connect(0, *TSerialTarget::parse("file:" + in)));
    EXPECT_TRUE(links.linked(0));
    EXPECT_EQ(io.link(0), links.link(0));
    EXPECT_EQ(links.where(0), in);
    EXPECT_TRUE(io.asci0HasData(false)) << "what waits is there at once";

    ASSERT_FALSE(links.connect(0, *TSerialTarget::parse("tcp:0,telnet")));
    EXPECT_EQ(io.link(0), links.link(0));
    EXPECT_EQ(links.target(0).kind, TSerialTarget::TKind::Tcp);
    EXPECT_TRUE(links.where(0).starts_with("127.0.0.1:")) << links.where(0);
    EXPECT_TRUE(links.where(0).ends_with(" (telnet)")) << links.where(0);

    ASSERT_FALSE(links.connect(1, *TSerialTarget::parse("file:" + in)));
    links.disconnect(0);
    EXPECT_EQ(io.link(0), nullptr);
    EXPECT_FALSE(links.linked(0));
    EXPECT_TRUE(links.any());
    ASSERT_FALSE(links.connect(1, TSerialTarget{}));  // None disconnects
    EXPECT_EQ(io.link(1), nullptr);
    ASSERT_FALSE(links.connect(1, *TSerialTarget::parse("file:" + in)));
  }
  EXPECT_EQ(io.link(0), nullptr);
  EXPECT_EQ(io.link(1), nullptr) << "the links are gone with their owner";
}

}  // namespace
