// Fractal windows drawn with OpenGL on a real X server (software Mesa held to OpenGL 2.1). The runs say what to
// expect through ZT_EXPECT_OPENGL: 1 where the display must draw with OpenGL, 0 where OpenGL is switched off and
// every picture must come the same from the plain display. Either way the screen shows the document's merged
// picture; Animate mode's corners, the selection box, switching the setting, full screen, a lost context and a
// window closed while it calculates are checked on it. Other runs skip these. With ZT_SCREENSHOT_FOLDER set, the
// states are kept as screenshots.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controls/AdvPanel.h"
#include "document/InteractiveFractal.h"
#include "engine/AcceleratedUpdateManager.h"
#include "engine/MergeEngine.h"
#include "shell/FractalDisplay.h"
#include "shell/FractalForm.h"
#include "shell/FractalInteraction.h"
#include "shell/FullScreenForm.h"
#include "shell/SelectArea.h"
#include "shell/tests/FractalWindowFixture.h"

namespace zt {
namespace {

// 1, 0, or -1 when the run does not test OpenGL.
int ExpectedOpenGL() {
  const char* expected = std::getenv("ZT_EXPECT_OPENGL");
  return expected == nullptr ? -1 : std::string(expected) == "1" ? 1 : 0;
}

// The graphics card rounds apart from the merge engine by this much per channel.
constexpr int kTolerance = 2;

int Distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

int Brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

class OpenGLFractalWindow : public test::XcbSmallFractalFixture {
 protected:
  void SetUp() override {
    if (ExpectedOpenGL() < 0) GTEST_SKIP() << "not an OpenGL run";
    XcbSmallFractalFixture::SetUp();
    if (IsSkipped()) return;
    // The setting is read when the window is made. Anti-aliased documents are left out: their view averages 2 x 2
    // layer pixels, which the graphics card does not.
    UIConfigManager()->Fractal().SetOpenGL(true);
    UIConfigManager()->Fractal().SetDefaultAntiAliasing(false);
  }

  // A shown, active fractal window with its first picture calculated and merged.
  TFractalForm* Window() {
    auto* form = CreateDocumentForm<TFractalForm>();
    form->show();
    Activate(*form);
    EXPECT_TRUE(WaitUntilDrawn(*form));
    return form;
  }
  static bool WaitUntilDrawn(TFractalForm& form) {
    const bool done = test::WaitFor(
        [&] { return form.Fractal().Finished() && form.Fractal().UpdateManager().UpdatesFinished(); }, 60000);
    QApplication::processEvents();
    return done;
  }
  static bool DrawsWithOpenGL(const TFractalForm& form) { return form.DisplayPart().SurfaceManager() != nullptr; }

  // The screen where the display lies, in device pixels.
  static QImage OnScreen(const TFractalForm& form) {
    QApplication::processEvents();
    const TAdvPanel& display = form.Display();
    const QPoint at = display.mapToGlobal(QPoint());
    return display.screen()
        ->grabWindow(0, at.x(), at.y(), display.width(), display.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // The document's merged picture as the plain display shows it (on the checkerboard), in image pixels.
  static QImage Merged(const TFractalForm& form) {
    TUpdateManager& updates = form.Fractal().UpdateManager();
    QImage picture(updates.Width(), updates.Height(), QImage::Format_RGB32);
    std::vector<TRGBColor> line(static_cast<std::size_t>(updates.Width()));
    for (int y = 0; y < picture.height(); ++y) {
      updates.GetImageLine(y, line.data(), TMergeBackgroundMode::mbBlocks);
      for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, y, qRgb(line[x].R, line[x].G, line[x].B));
    }
    return picture;
  }
  // Pixels of Shown that differ from Expected by more than the tolerance (-1 when Shown is smaller).
  static int Differences(const QImage& shown, const QImage& expected) {
    if (shown.width() < expected.width() || shown.height() < expected.height()) return -1;
    int count = 0;
    for (int y = 0; y < expected.height(); ++y)
      for (int x = 0; x < expected.width(); ++x)
        if (Distance(shown.pixel(x, y), expected.pixel(x, y)) > kTolerance) ++count;
    return count;
  }
  // Until the screen shows the merged picture (the update thread swaps in its own time).
  static bool ShowsThePicture(const TFractalForm& form) {
    const QImage expected = Merged(form);
    return test::WaitFor([&] { return Differences(OnScreen(form), expected) == 0; }, 10000);
  }
};

TEST_F(OpenGLFractalWindow, AFinishedDocumentShowsItsPicture) {
  TFractalForm* form = Window();
  EXPECT_EQ(DrawsWithOpenGL(*form), ExpectedOpenGL() == 1);
  EXPECT_EQ(form->Display().OpenGLAllocated(), ExpectedOpenGL() == 1);
  EXPECT_TRUE(ShowsThePicture(*form)) << Differences(OnScreen(*form), Merged(*form)) << " pixels differ";
  Screenshot("opengl-finished");
}

TEST_F(OpenGLFractalWindow, AnimateModesCornersShowUntilItEnds) {
  TFractalForm* form = Window();
  const QImage plain = Merged(*form);
  const int w = plain.width(), h = plain.height();
  const QPoint marks[] = {{0, 0}, {47, 1}, {1, 47}, {w - 1, 0}, {w - 48, 1}, {0, h - 1}, {w - 2, h - 48}, {w - 1, h - 1}};
  form->DisplayPart().SetRedBorder(true);
  EXPECT_TRUE(test::WaitFor(
      [&] {
        const QImage shown = OnScreen(*form);
        for (const QPoint& p : marks)
          if (shown.pixel(p) != qRgb(255, 0, 0)) return false;
        // Beside the marks the picture (the OpenGL display scales the marks to the screen's density, the painted
        // one keeps them at 48 by 2 image pixels).
        return Distance(shown.pixel(w / 2, h / 2), plain.pixel(w / 2, h / 2)) <= kTolerance &&
               Distance(shown.pixel(60, 60), plain.pixel(60, 60)) <= kTolerance;
      },
      10000));
  Screenshot("opengl-animate-corners");
  form->DisplayPart().SetRedBorder(false);
  EXPECT_TRUE(ShowsThePicture(*form));
}

TEST_F(OpenGLFractalWindow, TheSelectionBoxFadesInAndOutOverTheOpenGLDisplayAndIsAFrameOtherwise) {
  TFractalForm* form = Window();
  const QImage plain = Merged(*form);
  const int w = plain.width(), h = plain.height();
  // Brightness of the picture well outside the box (its top-left part).
  const auto outside = [&](const QImage& image) {
    long sum = 0;
    for (int y = 2; y < h / 8; ++y)
      for (int x = 2; x < w / 8; ++x) sum += Brightness(image.pixel(x, y));
    return sum;
  };
  ASSERT_EQ(SelectArea().Window(), &form->Interaction());
  SelectArea().Show();
  ASSERT_TRUE(SelectArea().Visible());
  if (ExpectedOpenGL() == 1) {
    // The overlay darkens what lies outside the box as it fades in.
    const long before = outside(plain);
    std::vector<long> grabs;
    for (int i = 0; i < 3; ++i) {
      grabs.push_back(outside(OnScreen(*form)));
      test::WaitFor([] { return false; }, 150);
    }
    test::WaitFor([] { return false; }, 400);
    grabs.push_back(outside(OnScreen(*form)));
    Screenshot("opengl-selection-shown");
    for (std::size_t i = 1; i < grabs.size(); ++i) EXPECT_LE(grabs[i], grabs[i - 1]) << i;
    EXPECT_LT(grabs.back(), before);
    // No frame of the plain display is painted over it: the box's middle shows the picture.
    const QImage shown = OnScreen(*form);
    EXPECT_LE(Distance(shown.pixel(w / 2, h / 2), plain.pixel(w / 2, h / 2)), kTolerance);
  } else {
    // The frame: its top edge inverted over the picture, the rest untouched.
    EXPECT_TRUE(test::WaitFor(
        [&] {
          const QImage shown = OnScreen(*form);
          const QPoint edge = SelectArea().Corners()[TSelectArea::kTopMiddleCorner].X > 0
                                  ? QPoint(SelectArea().Corners()[TSelectArea::kTopMiddleCorner].X - 6,
                                           SelectArea().Corners()[TSelectArea::kTopMiddleCorner].Y)
                                  : QPoint();
          return Distance(shown.pixel(edge), plain.pixel(edge)) > kTolerance &&
                 Differences(shown.copy(0, 0, w, h / 8), plain.copy(0, 0, w, h / 8)) == 0;
        },
        10000));
    Screenshot("plain-selection-shown");
  }
  // Escape fades it out.
  EXPECT_TRUE(SelectArea().KeyDown(Qt::Key_Escape, {}, false));
  EXPECT_FALSE(SelectArea().Visible());
  EXPECT_TRUE(ShowsThePicture(*form));
  Screenshot("selection-hidden");
}

TEST_F(OpenGLFractalWindow, TheSettingSwitchedOffAndOnChangesHowTheWindowDrawsNotWhatItShows) {
  TFractalForm* form = Window();
  UIConfigManager()->Fractal().SetOpenGL(false);
  UIConfigManager()->Notify();
  EXPECT_FALSE(DrawsWithOpenGL(*form));
  EXPECT_FALSE(form->Display().OpenGLAllocated());
  form->Fractal().UpdateManager().Redraw();
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
  UIConfigManager()->Fractal().SetOpenGL(true);
  UIConfigManager()->Notify();
  EXPECT_EQ(DrawsWithOpenGL(*form), ExpectedOpenGL() == 1);
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
}

TEST_F(OpenGLFractalWindow, FullScreenDrawsTheSameWayAndGivesTheDisplayBack) {
  TFractalForm* form = Window();
  TAdvPanel* own = &form->Display();
  bool ran = false;
  QTimer poll;
  poll.setInterval(50);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!form->FullScreenShown() || !form->Display().isVisible()) return;
    poll.stop();
    ran = true;
    EXPECT_NE(&form->Display(), own);
    EXPECT_EQ(DrawsWithOpenGL(*form), ExpectedOpenGL() == 1);
    EXPECT_TRUE(ShowsThePicture(*form));
    Screenshot("opengl-full-screen");
    form->FullScreen();  // leaves
  });
  poll.start();
  form->FullScreen();
  poll.stop();
  EXPECT_TRUE(ran);
  EXPECT_EQ(&form->Display(), own);
  EXPECT_EQ(DrawsWithOpenGL(*form), ExpectedOpenGL() == 1);
  form->Fractal().UpdateManager().Redraw();
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
}

TEST_F(OpenGLFractalWindow, AContextLostWithTheNativeWindowIsNoticedAndTheNextFrameIsRight) {
  TFractalForm* form = Window();
  QWindow* surface = form->Display().OpenGLWindow();
  if (ExpectedOpenGL() == 0) {
    EXPECT_EQ(surface, nullptr);
    return;
  }
  ASSERT_NE(surface, nullptr);
  const std::uint64_t generation = form->Display().OpenGLContextGeneration();
  surface->destroy();
  surface->create();
  surface->show();
  EXPECT_NE(form->Display().OpenGLContextGeneration(), generation);
  form->Fractal().UpdateManager().Redraw();
  EXPECT_TRUE(WaitUntilDrawn(*form));
  EXPECT_TRUE(DrawsWithOpenGL(*form));
  EXPECT_TRUE(ShowsThePicture(*form));
}

TEST_F(OpenGLFractalWindow, AWindowClosedWhileItCalculatesLeavesNothingInUse) {
  for (int i = 0; i < 3; ++i) {
    auto* form = CreateDocumentForm<TFractalForm>();
    form->show();
    Activate(*form);
    QPointer<TFractalForm> alive(form);
    // Closed while the first picture is calculated and drawn.
    test::WaitFor([] { return false; }, 20 * i);
    form->Fractal().SetModified(false);
    form->close();
    EXPECT_TRUE(test::WaitFor([&] { return alive == nullptr; }));
  }
}

}  // namespace
}  // namespace zt
