// The Qt side of window geometry: bounds and state as the settings store sees
// them, and a round trip through the store.
#include "Form_Geometry.h"
#include "Temp_Dir.h"

#include <gtest/gtest.h>

#include <QWidget>

// Saving from one widget and restoring into a fresh one under the same key "TestWindow" proves the
// bounds go through the store, not through the widget.
TEST(FormGeometry, RoundTripThroughTheStore) {
  const TTempDir dir("tess-form-geometry");
  {
    TSystemSettings settings(dir / "Quorvex.xml");
    QWidget w;
    w.setGeometry(120, 80, 300, 200);
    TWidgetGeometry g(w, "TestWindow");
    EXPECT_EQ(g.windowState(), TFormGeometry::stateNormal);
    settings.saveFormState(g);

    QWidget other;
    TWidgetGeometry h(other, "TestWindow");
    // The other widget has no geometry of its own set, so the restored bounds can only come from
    // what was saved above.
    settings.restoreFormState(h);
    EXPECT_EQ(h.bounds(), (TFormBounds{120, 80, 300, 200}));
  }
}

TEST(FormGeometry, MinimizedWindowComesBackNormalWhereItWas) {
  const TTempDir dir("tess-form-geometry");
  {
    TSystemSettings settings(dir / "Quorvex.xml");
    // The store keeps the values in memory but never writes the file.
    settings.setReadOnly(true);
    QWidget w;
    w.setGeometry(140, 90, 320, 240);
    w.show();
    w.showMinimized();
    TWidgetGeometry g(w, "TestWindow");
    ASSERT_EQ(g.windowState(), TFormGeometry::stateMinimized);
    // A minimized window's own geometry is not what is saved; its normal rectangle is.
    EXPECT_EQ(g.bounds(), (TFormBounds{140, 90, 320, 240})) << "a minimized window reports its normal rectangle";
    settings.saveFormState(g);

    QWidget other;
    other.setGeometry(0, 0, 50, 50);
    TWidgetGeometry h(other, "TestWindow");
    settings.restoreFormState(h);
    // The saved state was minimized, yet the restored window comes back in the normal state at the
    // saved rectangle.
    EXPECT_FALSE(other.isMinimized());
    EXPECT_EQ(h.windowState(), TFormGeometry::stateNormal);
    EXPECT_EQ(h.bounds(), (TFormBounds{140, 90, 320, 240}));
  }
}
