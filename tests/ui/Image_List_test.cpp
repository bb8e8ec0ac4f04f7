// The main window's image list: which entries have pictures, their size and
// sharpness at device pixel ratios 1 and 2, and the drive lamp pictures.
#include "Image_List.h"

#include <gtest/gtest.h>

#include <QImage>

#include <set>

namespace {
const std::set<int> kUsed{1, 2, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 18, 20, 21, 22, 23};

int opaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) == 255) ++count;
  return count;
}

bool fullyTransparent(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return false;
  return true;
}
}  // namespace

TEST(ImageList, UsedEntriesHavePicturesAndUnusedOnesAreEmpty) {
  for (int index = -1; index <= imagelist::Count; ++index) {
    SCOPED_TRACE(index);
    const bool used = kUsed.count(index) != 0;
    EXPECT_EQ(imagelist::icon(index).isNull(), !used);
    const QPixmap pixmap = imagelist::pixmap(index);
    EXPECT_EQ(pixmap.size(), QSize(24, 24));
    const QImage image = pixmap.toImage();
    if (used) {
      // A picture that fills a good part of its square, not a speck.
      EXPECT_GT(opaquePixels(image), 24 * 24 / 16);
    } else {
      EXPECT_TRUE(fullyTransparent(image));
    }
  }
}

TEST(ImageList, EveryUsedPictureIsDifferent) {
  for (int a : kUsed) {
    for (int b : kUsed) {
      if (b <= a) continue;
      EXPECT_NE(imagelist::pixmap(a).toImage(), imagelist::pixmap(b).toImage()) << a << " and " << b;
    }
  }
}

TEST(ImageList, PixmapHasTheDevicePixelsOfItsRatio) {
  for (qreal dpr : {1.0, 2.0}) {
    SCOPED_TRACE(dpr);
    const QPixmap pixmap = imagelist::pixmap(16, dpr);
    EXPECT_EQ(pixmap.size(), QSize(24, 24) * dpr);
    EXPECT_EQ(pixmap.devicePixelRatio(), dpr);
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(24, 24));
  }
}

// The pictures are drawn on the 24-pixel grid: the Stop square's left edge
// falls exactly on a pixel column at 1x and on two at 2x, with no blurred
// column outside it.
TEST(ImageList, EdgesFallOnPixelBoundaries) {
  for (int dpr : {1, 2}) {
    SCOPED_TRACE(dpr);
    const QImage image = imagelist::pixmap(16, dpr).toImage();
    const int row = 12 * dpr;
    EXPECT_EQ(qAlpha(image.pixel(5 * dpr - 1, row)), 0);
    for (int x = 5 * dpr; x < 6 * dpr; ++x) EXPECT_EQ(qAlpha(image.pixel(x, row)), 255);
  }
}

TEST(ImageList, IconServesTheSamePictureAtToolBarSize) {
  for (int index : kUsed) {
    SCOPED_TRACE(index);
    const QIcon icon = imagelist::icon(index);
    EXPECT_EQ(icon.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32),
              imagelist::pixmap(index, 1.0).toImage().convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(icon.pixmap(QSize(24, 24), 2.0).size(), QSize(48, 48));
  }
}

// Drives with an image show a blue diskette, drives without a grey one.
TEST(ImageList, DriveLampPicturesAreBlueOrGrey) {
  struct TCase {
    int index;
    bool blue;
  };
  for (const TCase& c : {TCase{20, true}, TCase{21, true}, TCase{22, false}, TCase{23, false}}) {
    SCOPED_TRACE(c.index);
    const QColor body = imagelist::pixmap(c.index).toImage().pixelColor(5, 12);
    if (c.blue) {
      EXPECT_GT(body.blue(), body.red() + 100);
      EXPECT_GT(body.hsvSaturation(), 150);
    } else {
      EXPECT_LT(body.hsvSaturation(), 90);
    }
  }
}
