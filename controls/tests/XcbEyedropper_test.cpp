// The eyedropper's mouse watch in a real window on an X server (Xvfb with the xcb platform, with and without a
// window manager, at 96 DPI and at 144 DPI with Qt's scaling): real pointer moves and a real click from xdotool.
// Skipped elsewhere.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>

#include "controls/tests/EyedropperTestSupport.h"
#include "controls/tests/XcbInput.h"

namespace zt {
namespace {

using namespace zt::testing;

// The same with real pointer moves and a real click on an X server.
TEST(XcbEyedropper, RealMovesAndClicksReportThroughTheSurface) {
  if (!OnXcb()) GTEST_SKIP() << "needs an X server";
  TSurfaceWindow w;
  ASSERT_TRUE(testing::Settled(w.window));
  TRequesters requesters;
  Log& log = requesters.log;
  TComplexValue target;
  Eyedropper().StartEyedropper(requesters.Complex("A"), &target);
  auto moveTo = [&](QWidget* widget, QPoint local) {
    testing::MoveTo(testing::ScreenPoint(*widget, local));
    QApplication::processEvents();
  };
  // Where the pointer stood when the window came up is not known: the log starts on the surface.
  moveTo(w.surface, {20, 30});
  log.clear();
  moveTo(w.surfaceChild, {6, 8});
  moveTo(w.surface, {40, 30});
  EXPECT_EQ(log, (Log{"A track 106/108", "A track 40/30"}));
  EXPECT_TRUE(Eyedropper().IsMouseOnSurface());

  for (QWidget* other : {static_cast<QWidget*>(w.refusing), static_cast<QWidget*>(w.disabled), w.plain}) {
    log.clear();
    moveTo(other, {50, 50});
    moveTo(other, {52, 51});
    EXPECT_EQ(log, (Log{"A default", "A default"})) << other->metaObject()->className();
    EXPECT_FALSE(Eyedropper().IsMouseOnSurface());
  }

  // Outside the program's windows nothing reaches the filter: the last report stands.
  log.clear();
  const QRect frame = w.window.frameGeometry();
  moveTo(&w.window, w.window.mapFromGlobal(QPoint(frame.right() + 60, frame.bottom() + 60)));
  EXPECT_TRUE(log.empty());

  // Dragging with the left button reports nothing.
  moveTo(w.plain, {60, 50});
  log.clear();
  testing::ButtonDown();
  moveTo(w.surface, {40, 40});
  moveTo(w.plain, {70, 50});
  testing::ButtonUp();
  EXPECT_TRUE(log.empty()) << log.front();

  testing::SaveScreenshot(w.window, "eyedropper");

  // A real click on the surface picks the value under it and ends the mode.
  moveTo(w.surface, {7, 8});
  log.clear();
  testing::XdoTool({"click", "1"});
  QApplication::processEvents();
  EXPECT_EQ(log, (Log{"A click 7/8 (ended)"}));
  EXPECT_FALSE(Eyedropper().Active());
  moveTo(w.surface, {30, 30});
  EXPECT_EQ(log.size(), 1u);
  Eyedropper().Abort();
}

}  // namespace
}  // namespace zt
