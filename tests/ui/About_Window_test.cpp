// The about window: its texts with and without version information, its
// look, the picture staying centred, its fixed size and its saved position.
#include "About_Window.h"
#include "System_Settings.h"
#include "Version_Info.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {
// Shows the window with the given version information and puts the
// program's own back afterwards.
class AboutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { saved = TVersionInfo::instance().version(); }
  void TearDown() override { TVersionInfo::instance().setVersion(saved); }

  TTempDir dir{"tess-about"};
  const std::filesystem::path file = dir / "Quorvex.xml";
  std::optional<TFileVersion> saved;
};

// The picture's offset in its panel, as the window's resize rule places it.
QPoint expectedImagePos(const TAboutWindow& w) {
  return {(w.imagePanel()->width() - w.image()->width()) / 2, (w.imagePanel()->height() - w.image()->height()) / 2};
}
}  // namespace

TEST_F(AboutWindowTest, VersionLine) {
  struct TCase {
    std::optional<TFileVersion> version;
    const char* text;
  };
  const TCase cases[] = {
      {TFileVersion{1, 2, 0, 646}, "Version: 1.2.0.646"},
      {TFileVersion{0, 1, 0, 29}, "Version: 0.1.0.29"},
      {TFileVersion{65535, 65535, 65535, 65535}, "Version: 65535.65535.65535.65535"},
      {std::nullopt, "Version: No build information available"},
  };
  TSystemSettings settings(file);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.text);
    TVersionInfo::instance().setVersion(c.version);
    TAboutWindow w(settings);
    w.show();
    EXPECT_EQ(w.versionLabel()->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(versioninfo::fileVersionText(c.version), QString::fromLatin1(c.text).mid(9));
  }
}

TEST_F(AboutWindowTest, BuildEnvironmentLineNamesPlatformQtAndCompiler) {
  TSystemSettings settings(file);
  TAboutWindow w(settings);
  w.show();
  const QString line = w.buildEnvironmentLabel()->text();
  EXPECT_EQ(line, versioninfo::targetPlatformText() + " " + versioninfo::guiLibraryText() + " & " +
                      versioninfo::buildToolText());
  // The real build: this machine's system and processor, the Qt the program
  // was built against, the compiler with its three-part version.
  EXPECT_TRUE(versioninfo::targetPlatformText().startsWith(QSysInfo::kernelType(), Qt::CaseInsensitive));
  EXPECT_TRUE(versioninfo::targetPlatformText().endsWith(QSysInfo::buildCpuArchitecture()));
  EXPECT_EQ(versioninfo::guiLibraryText(), QStringLiteral("Qt " QT_VERSION_STR));
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^(GCC|Clang) \\d+\\.\\d+\\.\\d+$"))
                  .match(versioninfo::buildToolText())
                  .hasMatch())
      << versioninfo::buildToolText().toStdString();
}

TEST_F(AboutWindowTest, CaptionPartsFontsGapsAndColours) {
  struct TCase {
    const char* name;
    const char* text;  // nullptr: set when shown
    int pixelSize;     // 0: not a label
    bool bold;
    int gapAbove;  // pixels between this part and the one above (the window's top)
  };
  const TCase cases[] = {
      {"labelAboutAppName", "Tessaline", 27, true, 8}, {"panelAboutImage", nullptr, 0, false, 4},
      {"labelVersion", nullptr, 16, false, 4},         {"labelAboutText", nullptr, 16, false, 8},
      {"labelProgSystem", nullptr, 13, false, 8},      {"panelClose", nullptr, 0, false, 0},
  };
  TSystemSettings settings(file);
  TAboutWindow w(settings);
  w.show();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Über Tessaline ..."));
  EXPECT_EQ(w.closeButton()->text(), QStringLiteral("Schließen"));
  int top = 0;  // first row below the part above
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* part = w.findChild<QWidget*>(QLatin1String(c.name));
    ASSERT_NE(part, nullptr);
    // One part a line, top to bottom, each as wide as the window.
    EXPECT_EQ(part->y() - top, c.gapAbove);
    EXPECT_EQ(part->x(), 0);
    EXPECT_EQ(part->width(), w.width());
    top = part->geometry().bottom() + 1;
    auto* l = qobject_cast<QLabel*>(part);
    if (c.pixelSize == 0) continue;
    ASSERT_NE(l, nullptr);
    if (c.text) {
      EXPECT_EQ(l->text(), QString::fromUtf8(c.text));
    }
    EXPECT_FALSE(l->text().isEmpty());
    EXPECT_EQ(l->font().pixelSize(), c.pixelSize);
    EXPECT_EQ(l->font().bold(), c.bold);
    EXPECT_EQ(l->alignment(), Qt::AlignCenter);
  }
  EXPECT_EQ(top, w.height());
  // The button in the middle of its panel.
  const QRect button = w.closeButton()->geometry();
  EXPECT_LE(std::abs(button.center().x() - w.closeButton()->parentWidget()->width() / 2), 1);
  const QImage image = w.grab().toImage();
  EXPECT_EQ(image.pixelColor(2, 2), QColor(0x64, 0x94, 0xB0));
  EXPECT_EQ(image.pixelColor(w.width() - 3, w.height() - 3), QColor(0x64, 0x94, 0xB0));
}

// After showing, the window has the size of its content (at least 320 wide)
// and cannot be resized.
TEST_F(AboutWindowTest, FixedSizeAfterSizingToContent) {
  TSystemSettings settings(file);
  TAboutWindow w(settings);
  w.show();
  EXPECT_GE(w.width(), TAboutWindow::MinimumWidth);
  EXPECT_EQ(w.minimumSize(), w.size());
  EXPECT_EQ(w.maximumSize(), w.size());
  EXPECT_GE(w.height(), w.sizeHint().height());
  for (const QLabel* l : w.findChildren<QLabel*>()) {
    EXPECT_LE(l->sizeHint().width(), w.width()) << l->objectName().toStdString() << " is cut";
  }
  w.resize(w.width() + 100, w.height() + 50);
  EXPECT_EQ(w.size(), w.minimumSize());
}

// The picture is 180 x 180 and stays in the middle of its panel whatever the
// width, rounding down on odd widths.
TEST_F(AboutWindowTest, PictureStaysCentred) {
  TSystemSettings settings(file);
  TAboutWindow w(settings);
  w.show();
  EXPECT_EQ(w.image()->size(), QSize(180, 180));
  EXPECT_FALSE(w.image()->pixmap().isNull());
  EXPECT_EQ(w.image()->pos(), expectedImagePos(w));
  EXPECT_EQ(w.image()->pos().x(), (w.width() - 180) / 2);
  for (int width : {600, 601, 320}) {
    SCOPED_TRACE(width);
    w.setFixedWidth(width);
    QApplication::processEvents();
    EXPECT_EQ(w.imagePanel()->width(), width);
    EXPECT_EQ(w.image()->pos(), QPoint((width - 180) / 2, 0));
  }
}

TEST_F(AboutWindowTest, CloseButtonClosesAndPositionIsKept) {
  {
    TSystemSettings settings(file);
    TAboutWindow w(settings);
    w.show();
    w.move(140, 90);
    QTest::mouseClick(w.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_TRUE(settings.save());
  }
  std::ifstream in(file);
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(xml.find("<AboutWindow State=\""), std::string::npos) << xml;
  TSystemSettings settings(file);
  TAboutWindow again(settings);
  again.show();
  EXPECT_EQ(again.pos(), QPoint(140, 90));
  EXPECT_EQ(again.minimumSize(), again.size());
}
