// The status bar's drive lamps: the diskette picture for the drive and its
// medium, the image path as hint, and the controller's activity light.
#include "Drive_Lamp.h"
#include "Image_List.h"
#include "Virtual_Clock.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {
QImage grabbed(TDriveLampPanel& panel) { return panel.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// The panel shows the picture at (0, 1): every opaque pixel of the picture
// appears there unchanged (outside the light's corner).
void expectShowsIcon(const QImage& panel, int index) {
  const QImage icon = imagelist::pixmap(index).toImage().convertToFormat(QImage::Format_ARGB32);
  int compared = 0;
  for (int y = 0; y < icon.height(); ++y) {
    for (int x = 0; x < icon.width(); ++x) {
      if (qAlpha(icon.pixel(x, y)) != 255 || (x >= 20 && y + 1 <= 10)) continue;
      ASSERT_EQ(panel.pixel(x, y + 1), icon.pixel(x, y)) << "icon " << index << " at " << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 100);
}

bool near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) <= 32 && std::abs(qGreen(a) - qGreen(b)) <= 32 &&
         std::abs(qBlue(a) - qBlue(b)) <= 32;
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};
}  // namespace

TEST(DriveLamp, ShowsTheDiskettePictureForDriveAndMedium) {
  struct TCase {
    int drive;
    bool enabled;
    int icon;
  };
  for (const TCase& c : {TCase{0, true, 20}, TCase{1, true, 21}, TCase{0, false, 22}, TCase{1, false, 23}}) {
    SCOPED_TRACE(testing::Message() << "drive " << c.drive << (c.enabled ? " with" : " without") << " image");
    TDriveLampPanel panel(c.drive);
    EXPECT_EQ(panel.size(), QSize(40, 24));
    panel.setLampEnabled(c.enabled);
    expectShowsIcon(grabbed(panel), c.icon);
  }
}

TEST(DriveLamp, StartsWithoutMediumHintOrLight) {
  TDriveLampPanel panel(1);
  EXPECT_FALSE(panel.isEnabled());
  EXPECT_TRUE(panel.toolTip().isEmpty());
  EXPECT_EQ(panel.lampState(), TLampState::Off);
  expectShowsIcon(grabbed(panel), 23);
}

TEST(DriveLamp, HintIsTheImagePath) {
  TDriveLampPanel panel(0);
  panel.setLampHint("/home/user/Disketten/CP/M 2.2 (Boot).img");
  EXPECT_EQ(panel.toolTip(), QStringLiteral("/home/user/Disketten/CP/M 2.2 (Boot).img"));
  panel.setLampHint("/tmp/Übung.fdd");
  EXPECT_EQ(panel.toolTip(), QStringLiteral("/tmp/Übung.fdd"));
  panel.setLampHint("");
  EXPECT_TRUE(panel.toolTip().isEmpty());
}

// The light is a disc over the diskette's top right corner: filled in the
// light's colour with a darker rim; everything else stays as it was, and
// switching it off restores the picture.
TEST(DriveLamp, ActivityLightOverTheIcon) {
  struct TCase {
    TLampState state;
    QRgb fill;
    QRgb rim;
  };
  TDriveLampPanel panel(0);
  panel.setLampEnabled(true);
  const QImage dark = grabbed(panel);
  for (const TCase& c : {TCase{TLampState::Read, qRgb(0, 255, 0), qRgb(0, 128, 0)},
                         TCase{TLampState::Write, qRgb(255, 0, 0), qRgb(128, 0, 0)}}) {
    SCOPED_TRACE(int(c.state));
    panel.setLampState(c.state);
    EXPECT_EQ(panel.lampState(), c.state);
    const QImage lit = grabbed(panel);
    EXPECT_EQ(lit.pixel(25, 5), c.fill);  // centre
    EXPECT_EQ(lit.pixel(24, 3), c.fill);
    EXPECT_PRED2(near, lit.pixel(25, 1), c.rim);  // top of the rim (smoothed edge)
    EXPECT_PRED2(near, lit.pixel(21, 5), c.rim);  // left of the rim
    // Outside the light's box 21..29 x 1..9 nothing changes.
    for (int y = 0; y < lit.height(); ++y) {
      for (int x = 0; x < lit.width(); ++x) {
        if (x >= 21 && x < 29 && y >= 1 && y < 9) continue;
        ASSERT_EQ(lit.pixel(x, y), dark.pixel(x, y)) << x << "," << y;
      }
    }
    panel.setLampState(TLampState::Off);
    EXPECT_EQ(grabbed(panel), dark);
  }
}

TEST(DriveLamp, RepaintsWhenStateOrMediumChanges) {
  struct TStep {
    const char* what;
    std::function<void(TDriveLampPanel&)> change;
    bool repaint;
  };
  const TStep steps[] = {
      {"medium attached", [](TDriveLampPanel& p) { p.setLampEnabled(true); }, true},
      {"attached again", [](TDriveLampPanel& p) { p.setLampEnabled(true); }, false},
      {"read light", [](TDriveLampPanel& p) { p.setLampState(TLampState::Read); }, true},
      {"write light", [](TDriveLampPanel& p) { p.setLampState(TLampState::Write); }, true},
      {"light out", [](TDriveLampPanel& p) { p.setLampState(TLampState::Off); }, true},
      {"medium removed", [](TDriveLampPanel& p) { p.setLampEnabled(false); }, true},
  };
  TDriveLampPanel panel(0);
  TPaintCounter counter;
  panel.installEventFilter(&counter);
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.what);
    QApplication::processEvents();
    counter.paints = 0;
    step.change(panel);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints > 0, step.repaint);
  }
}

// The floppy controller drives the panel: an attached image enables it with
// its path as hint, a sector read lights it green until 50 ms after the
// transfer, a missing image greys it out.
TEST(DriveLamp, FollowsTheFloppyController) {
  const TTempDir dir("drive-lamp-test");
  const std::string image = (dir / "boot.img").string();
  std::ofstream(image, std::ios::binary) << std::string(80 * 2 * 9 * 512, '\xE5');

  TVirtualClock clock;
  TSystemFdc fdc(clock);
  TDriveLampPanel panel(1);
  fdc.setLamp(1, &panel);
  fdc.setSides(1, 2);
  fdc.setTracks(1, 80);
  fdc.setSectors(1, 9);
  fdc.setSectorBytes(1, 512);
  ASSERT_TRUE(fdc.setImageFile(1, image));
  EXPECT_TRUE(panel.isEnabled());
  EXPECT_EQ(panel.toolTip().toStdString(), image);
  expectShowsIcon(grabbed(panel), 21);

  fdc.writeDriveControl(0x00);
  fdc.writeDriveControl(0x04);  // select drive 1
  fdc.writeSectorRegister(1);
  fdc.writeCommand(0x88);  // Read Sector, motor on without spin-up
  clock.advance(1);
  EXPECT_EQ(panel.lampState(), TLampState::Read);
  EXPECT_EQ(grabbed(panel).pixel(25, 5), qRgb(0, 255, 0));
  for (int i = 0; i < 512; ++i) fdc.readData();
  clock.advance(49);
  EXPECT_EQ(panel.lampState(), TLampState::Read);
  clock.advance(1);
  EXPECT_EQ(panel.lampState(), TLampState::Off);

  EXPECT_FALSE(fdc.setImageFile(1, (dir / "missing.img").string()));
  EXPECT_FALSE(panel.isEnabled());
  EXPECT_TRUE(panel.toolTip().isEmpty());
  expectShowsIcon(grabbed(panel), 23);
}
