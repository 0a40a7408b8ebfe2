// The display of a fractal window on a real X server: the picture on the screen is the document's bitmap pixel
// for pixel, and the window's frame dragged in steps (xdotool resizing the window as a window manager does while
// the user drags) shows a stretched preview of the unchanged document, one at a time, and resizes the document
// once, when the drag ends, to the window corrected to the image's aspect. Run by CTest on Xvfb (with and
// without a window manager, at 96 and 144 DPI); skipped on other platforms. With ZT_SCREENSHOT_FOLDER set,
// screenshots are stored there.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "controls/settings/UIConfigManager.h"
#include "controls/tests/XcbInput.h"
#include "foundation/ProgramVersion.h"
#include "shell/tests/FractalDisplayWindow.h"
#include "shell/tests/ShellFixture.h"

namespace zt {
namespace {

class XcbFractalDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs a real X server";
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    UIConfigManager()->Fractal().SetOpenGL(false);
  }
  // A shown window whose image follows it, keeping its aspect; its document calculated.
  std::unique_ptr<test::TFractalDisplayWindow> Show() {
    auto window = std::make_unique<test::TFractalDisplayWindow>();
    window->setWindowTitle("Fractal display");
    window->resize(480, 400);
    window->show();
    EXPECT_TRUE(test::WaitFor([&] { return window->isVisible() && window->windowHandle()->isExposed(); }));
    window->MakeFractal(320, 240);
    // Until a window manager has framed and placed it, and the resizes of showing it are over.
    EXPECT_TRUE(testing::Settled(*window));
    window->Display->SetMaintainAspectFlag(true);
    window->Display->SetResizeWithWindow(true);
    EXPECT_TRUE(window->WaitUntilShown());
    // A size the window manager still answers with reaches the document, which is calculated again.
    EXPECT_TRUE(testing::Settled(*window));
    EXPECT_TRUE(window->WaitUntilShown());
    // Until a resize is the user's drag, no longer an answer to showing the window or to its own size.
    EXPECT_TRUE(test::WaitFor([&] { return window->Display->TakesResizeAsDrag(); }, 3000));
    return window;
  }
  // The picture on the screen where the display lies, in device pixels.
  static QImage OnScreen(const test::TFractalDisplayWindow& window) {
    const QPoint at = window.Panel->mapTo(&window, QPoint());
    return window.screen()
        ->grabWindow(window.winId(), at.x(), at.y(), window.Panel->width(), window.Panel->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(XcbFractalDisplay, TheScreenShowsTheBitmapPixelForPixel) {
  const auto window = Show();
  const TDirectBitmap& bitmap = window->Fractal->Bitmap();
  const auto differences = [&](bool report) {
    const QImage shown = OnScreen(*window);
    if (shown.width() < bitmap.Width() || shown.height() < bitmap.Height()) {
      if (report) ADD_FAILURE() << "the display is smaller than the bitmap";
      return -1;
    }
    int count = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x)
        if (shown.pixel(x, y) != window->BitmapPixel(x, y) && ++count <= 5 && report)
          ADD_FAILURE() << "at " << x << ", " << y;
    return count;
  };
  // Once the posted repaints have run (on a busy machine they may come after the document has finished).
  test::WaitFor([&] { return window->WaitUntilShown() && differences(false) == 0; }, 30000);
  test::ShellFixture::Screenshot("fractal-display");
  EXPECT_EQ(differences(true), 0);
}

TEST_F(XcbFractalDisplay, DraggingTheFrameShowsAPreviewAndResizesTheDocumentOnceAtTheEnd) {
  const auto window = Show();
  ASSERT_TRUE(window->Display->ResizeWithWindow());
  const QSize start(window->Fractal->Width(), window->Fractal->Height());
  const double aspect = static_cast<double>(start.width()) / start.height();
  std::vector<QSize> sizes;
  window->Fractal->OnChange = [&](TObject*) {
    const QSize size(window->Fractal->Width(), window->Fractal->Height());
    if (sizes.empty() ? size != start : size != sizes.back()) sizes.push_back(size);
    window->FractalChange();
  };

  // The right edge dragged in steps of the X server's pixels. The display thread is held meanwhile, so that the
  // first preview cannot end before the next size comes: the later sizes wait for it, as one.
  const double ratio = window->devicePixelRatioF();
  const int width = static_cast<int>(window->width() * ratio), height = static_cast<int>(window->height() * ratio);
  std::string steps = "xdotool";
  for (int step = 1; step <= 12; ++step)
    steps += " windowsize " + std::to_string(window->winId()) + " " + std::to_string(width + 15 * step) + " " +
             std::to_string(height) + " sleep 0.03";
  window->Fractal->UpdateManager().SuspendUpdate();
  std::atomic<bool> dragging{true};
  std::thread drag([&] {
    EXPECT_EQ(std::system(steps.c_str()), 0);
    dragging = false;
  });
  bool live = false;
  while (dragging.load()) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    live = live || window->Display->InLiveResize();
  }
  drag.join();
  QApplication::processEvents();
  EXPECT_TRUE(live);
  EXPECT_EQ(window->Display->PreviewLiveResize(), TPreviewLiveResize::lrPending);
  window->Fractal->UpdateManager().ResumeUpdate();
  // Nothing of the document changed while the frame moved.
  EXPECT_TRUE(sizes.empty());

  // A pause shorter than the end of the drag: the preview of the newest size fills the wider display.
  QApplication::processEvents();
  // (A slow build may take longer for the preview than the drag has left: then there is nothing to see.)
  const bool previewed =
      test::WaitFor([&] { return window->Display->PreviewLiveResize() == TPreviewLiveResize::lrIdle; }, 150);
  if (previewed && window->Display->InLiveResize()) {
    const QImage preview = window->Grab();
    const QSize display = window->Display->AvailableDisplaySize();
    EXPECT_GT(display.width(), start.width());
    EXPECT_NE(preview.pixel(display.width() - 3, display.height() / 2), window->ScrollBox->Color().rgb());
    test::ShellFixture::Screenshot("live-resize-preview");
  }

  // The drag ends: the window takes the image's aspect, and the document its size, once.
  ASSERT_TRUE(test::WaitFor([&] { return !window->Display->InLiveResize(); }, 3000));
  // Within the window system's rounding (a logical pixel at a device pixel ratio of 1.5).
  ASSERT_TRUE(test::WaitFor(
      [&] {
        const QSize area = window->Display->AvailableDisplaySize();
        return std::abs(static_cast<double>(area.width()) / area.height() - aspect) < 0.01;
      },
      3000));
  // The document takes the new size; once that is calculated and shown and the window holds still, no other size
  // came after it.
  ASSERT_TRUE(test::WaitFor([&] { return !sizes.empty(); }, 10000));
  EXPECT_TRUE(window->WaitUntilShown());
  EXPECT_TRUE(testing::Settled(*window));
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes.front(), window->Display->AvailableDisplaySize());
  EXPECT_GT(sizes.front().width(), start.width());
  EXPECT_NEAR(static_cast<double>(sizes.front().width()) / sizes.front().height(), aspect, 0.02);
  test::ShellFixture::Screenshot("after-live-resize");
  EXPECT_EQ(window->Fractal->Bitmap().Width(), sizes.front().width());
}

}  // namespace
}  // namespace zt
