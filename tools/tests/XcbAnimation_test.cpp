// The animation bar and the Color Cycling window on a real X server, driven by xdotool as a person would: Play
// changes the picture until a click on the fractal stops it, a drag of the thumb ends on the frame under the
// pointer, and clicks on the Color Cycling window keep the colours cycling while a click on the fractal stops them.
// Run by CTest on Xvfb at 96 DPI and at 144 DPI with Qt's scaling, with and without a window manager; skipped
// elsewhere. The screenshots stay in the run's artifact folder.

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSlider>
#include <QWindow>
#include <cmath>

#include "controls/tests/XcbInput.h"
#include "controls/widgets/AdvPanel.h"
#include "controls/widgets/AdvSpeedButton.h"
#include "shell/tests/support/CalculationWait.h"
#include "tools/animation/AnimationTimeSlider.h"
#include "tools/tests/AnimationToolsFixture.h"

namespace zt {
namespace {

class XcbAnimation : public test::AnimationToolsFixture {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    AnimationToolsFixture::SetUp();
    UIConfigManager()->Fractal().SetDefaultWidth(160);
    UIConfigManager()->Fractal().SetDefaultHeight(120);
    FWindow = Window();
    FWindow->move(0, 0);
    FWindow->resize(FWindow->screen()->geometry().size() / 2);
    ASSERT_TRUE(test::WaitForCalculation(FWindow->Fractal()));
  }
  // Where xdotool finds a point of Widget: device pixels from the screen's origin.
  static std::string At(const QWidget& widget, QPoint point) {
    const double ratio = widget.devicePixelRatioF();
    const QPoint global = widget.mapToGlobal(point);
    return std::to_string(std::lround(global.x() * ratio)) + " " + std::to_string(std::lround(global.y() * ratio));
  }
  static std::string Centre(const QWidget& widget) { return At(widget, widget.rect().center()); }
  void ClickOnTheFractal() {
    Xdotool("mousemove --sync " + Centre(FWindow->Display()) + " click 1");
    EXPECT_TRUE(test::WaitFor([] { return !AnimationManager().Running(); }));
  }

  TFractalForm* FWindow = nullptr;
};

TEST_F(XcbAnimation, PlayChangesThePictureUntilAClickOnTheFractalStopsIt) {
  TAnimationFrame& bar = Bar(*FWindow);
  Controller(*FWindow).SetFrameIndex(10);
  QApplication::processEvents();
  const QImage first = FWindow->Display().grab().toImage();
  Xdotool("mousemove --sync " + Centre(bar.PlayButton()) + " click 1");
  ASSERT_TRUE(test::WaitFor([&] { return AnimationManager().Status() == TAnimationManagerStatus::amPlay; }));
  EXPECT_TRUE(bar.PlayButton().Down());
  EXPECT_TRUE(test::WaitFor([&] { return FWindow->Display().grab().toImage() != first; }, 20000));
  Screenshot("playing");
  ClickOnTheFractal();
  EXPECT_FALSE(bar.PlayButton().Down());
}

TEST_F(XcbAnimation, ADragOfTheThumbEndsOnTheFrameUnderThePointer) {
  TAnimationTimeSlider& slider = Bar(*FWindow).TrackBar();
  Controller(*FWindow).SetFrameIndex(20);
  QApplication::processEvents();
  const int y = ScaleDpi(slider, 16);
  Xdotool("mousemove --sync " + At(slider, QPoint(slider.FrameX(20), y)) + " mousedown 1");
  ASSERT_TRUE(test::WaitFor([&] { return slider.Dragging(); }));
  // The thumb keeps the pointer's distance from its centre as the press found it.
  const int offset = slider.mapFromGlobal(QCursor::pos()).x() - slider.FrameX(20);
  Xdotool("mousemove --sync " + At(slider, QPoint(slider.FrameX(50), y)));
  Xdotool("mousemove --sync " + At(slider, QPoint(slider.FrameX(66), y)) + " mouseup 1");
  EXPECT_TRUE(test::WaitFor([&] { return !slider.Dragging(); }));
  const int underPointer = slider.FrameAt(slider.mapFromGlobal(QCursor::pos()).x() - offset);
  EXPECT_NEAR(underPointer, 66, 1);
  EXPECT_TRUE(test::WaitFor([&] { return Controller(*FWindow).FrameIndex() == underPointer; }))
      << Controller(*FWindow).FrameIndex() << " " << underPointer;
  EXPECT_TRUE(test::WaitFor([] { return !AnimationManager().Running(); }));
  EXPECT_EQ(slider.FrameIndex(), underPointer);
  Screenshot("dragged");
}

TEST_F(XcbAnimation, ClicksOnTheCyclingWindowKeepItCyclingAClickOnTheFractalStopsIt) {
  TCyclingToolForm& cycling = CyclingWindow();
  const QRect screen = FWindow->screen()->geometry();
  cycling.move(screen.width() / 2 + 40, 0);
  ASSERT_TRUE(test::WaitFor([&] { return cycling.isVisible() && cycling.windowHandle()->isExposed(); }));
  ASSERT_TRUE(test::WaitFor([&] { return cycling.pos() == QPoint(screen.width() / 2 + 40, 0); }));
  // A window manager may still be framing the moved window: its buttons are where they stay once it holds still.
  ASSERT_TRUE(testing::Settled(cycling));
  Xdotool("mousemove --sync " + Centre(cycling.ForwardButton()) + " click 1");
  ASSERT_TRUE(test::WaitFor([] { return AnimationManager().Status() == TAnimationManagerStatus::amCycleForward; }));
  const int speed = cycling.SpeedTrackBar().value();
  QSlider& track = cycling.SpeedTrackBar();
  Xdotool("mousemove --sync " + At(track, QPoint(track.width() - 3, track.height() / 2)) + " click 1");
  ASSERT_TRUE(test::WaitFor([&] { return track.value() != speed; }));
  EXPECT_EQ(AnimationManager().Status(), TAnimationManagerStatus::amCycleForward);
  Xdotool("mousemove --sync " + Centre(cycling.BackwardButton()) + " click 1");
  ASSERT_TRUE(test::WaitFor([] { return AnimationManager().Status() == TAnimationManagerStatus::amCycleBackward; }));
  EXPECT_TRUE(cycling.BackwardButton().Down());
  Screenshot("cycling");
  ClickOnTheFractal();
  EXPECT_FALSE(cycling.BackwardButton().Down());
}

}  // namespace
}  // namespace zt
