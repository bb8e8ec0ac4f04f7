// What every window does with its place on the screen: stored when it closes,
// back where it was when the program shows it again; a fixed window keeps the
// stored position but takes the size of its content.
#include "Remembered_Geometry.h"
#include "System_Settings.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <QShowEvent>
#include <QVBoxLayout>
#include <QWidget>

TEST(RememberedGeometry, WindowComesBackWhereItWasClosed) {
  const TTempDir dir("tess-remembered-geometry");
  TSystemSettings settings(dir / "Quorvex.xml");
  settings.setReadOnly(true);
  {
    QWidget first;
    TRememberedGeometry geometry(first, settings, "TestWindow");
    first.setGeometry(130, 70, 310, 220);
    geometry.save();
  }
  QWidget again;
  again.setGeometry(0, 0, 50, 50);
  TRememberedGeometry geometry(again, settings, "TestWindow");
  QShowEvent shown;
  EXPECT_TRUE(geometry.restore(shown)) << "the program showed the window";
  EXPECT_EQ(again.geometry(), QRect(130, 70, 310, 220));
}

TEST(RememberedGeometry, FixedWindowTakesTheStoredPositionAndTheSizeOfItsContent) {
  const TTempDir dir("tess-remembered-geometry");
  TSystemSettings settings(dir / "Quorvex.xml");
  settings.setReadOnly(true);
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* content = new QWidget(&window);
  content->setFixedSize(200, 120);
  layout->addWidget(content);
  window.setGeometry(90, 60, 600, 500);
  TRememberedGeometry geometry(window, settings, "Fixed", TRememberedGeometry::TSizing::FixedToContent);
  geometry.save();

  window.setGeometry(0, 0, 700, 700);
  geometry.restore();
  EXPECT_EQ(window.pos(), QPoint(90, 60));
  EXPECT_EQ(window.size(), window.sizeHint()) << "the content's size, not the stored one";
  EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed";
}
