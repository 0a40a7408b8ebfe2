// The display of a fractal window, offscreen: the painted display against the document's bitmap (also on the
// screens of device pixel ratio 1.5 and 2 the test command gives these tests), the red corner marks, the drop frame,
// the centring and scrolling of the image, and the window following the image and the image the window.

#include "shell/fractal/FractalDisplay.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include "controls/settings/UIConfigManager.h"
#include "foundation/ProgramVersion.h"
#include "shell/tests/FractalDisplayWindow.h"

namespace zt {
namespace {

class FractalDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeConfigManager(MakeConfigManager<TUIConfigManager>(TProgramInformation({})));
    UIConfigManager()->Fractal().SetOpenGL(false);
  }
  // A shown window of Width x Height with a calculated document of ImageWidth x ImageHeight image pixels, the
  // image not following the window.
  std::unique_ptr<test::TFractalDisplayWindow> Show(int width, int height, int imageWidth, int imageHeight) {
    auto window = std::make_unique<test::TFractalDisplayWindow>();
    window->resize(width, height);
    window->show();
    EXPECT_TRUE(test::WaitFor([&] { return window->isVisible(); }));
    window->MakeFractal(imageWidth, imageHeight);
    EXPECT_TRUE(window->WaitUntilShown());
    return window;
  }
  // Every pixel of the image's area of Grab is the bitmap's, except those Mark tells.
  template <class TMark>
  static int CountDifferences(const test::TFractalDisplayWindow& window, const QImage& grab, TMark mark,
                              bool report = true) {
    int differences = 0;
    const TDirectBitmap& bitmap = window.Fractal->Bitmap();
    for (int y = 0; y < bitmap.Height(); ++y)
      for (int x = 0; x < bitmap.Width(); ++x) {
        const QRgb expected = mark(x, y, window.BitmapPixel(x, y));
        if (grab.pixel(x, y) != expected && ++differences <= 5 && report)
          ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << grab.pixel(x, y) << " for " << expected;
      }
    return differences;
  }
  static QRgb Unmarked(int, int, QRgb pixel) { return pixel; }
};

TEST_F(FractalDisplay, AFinishedDisplayIsTheBitmapPixelForPixelWithTheRedCornerMarks) {
  const auto window = Show(500, 400, 211, 157);
  const double ratio = window->Panel->devicePixelRatioF();
  const QImage grab = window->Grab();
  // One image pixel, one device pixel: the display's logical size is the image's over the ratio, rounded up.
  EXPECT_EQ(window->Panel->size(), LogicalDisplaySize({211, 157}, ratio));
  ASSERT_GE(grab.width(), 211);
  ASSERT_GE(grab.height(), 157);
  EXPECT_EQ(CountDifferences(*window, grab, Unmarked), 0);

  // What the display showed was painted when the update thread asked (once the posted repaints have run): the
  // window's own picture holds it too.
  const auto shown = [&] {
    const QPoint at = window->Panel->mapTo(window.get(), QPoint());
    return window->Panel->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), window->Panel->width(), window->Panel->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  };
  if (shown().size() == grab.size()) {
    test::WaitFor([&] { return CountDifferences(*window, shown(), Unmarked, false) == 0; });
    EXPECT_EQ(CountDifferences(*window, shown(), Unmarked), 0);
  }

  // Animate mode: a red angle of 2 x 48 pixels in each corner.
  window->Display->SetRedBorder(true);
  const int w = 211, h = 157;
  const auto red = [&](int x, int y, QRgb pixel) {
    const bool nearX = x < 48 || x >= w - 48, nearY = y < 48 || y >= h - 48;
    const bool edgeX = x < 2 || x >= w - 2, edgeY = y < 2 || y >= h - 2;
    return (edgeY && nearX) || (edgeX && nearY) ? qRgb(255, 0, 0) : pixel;
  };
  EXPECT_EQ(CountDifferences(*window, window->Grab(), red), 0);
  window->Display->SetRedBorder(false);
  EXPECT_EQ(CountDifferences(*window, window->Grab(), Unmarked), 0);
}

TEST_F(FractalDisplay, TheDropFrameIsInvertedAndDrawnAgainLeavesThePicture) {
  const auto window = Show(500, 400, 160, 120);
  window->Display->SetDropTarget(true);
  const auto inverted = [&](int x, int y, QRgb pixel) {
    const bool edge = x < 2 || y < 2 || x >= 160 - 2 || y >= 120 - 2;
    return edge && ((x ^ y) & 1) != 0 ? qRgb(255 - qRed(pixel), 255 - qGreen(pixel), 255 - qBlue(pixel)) : pixel;
  };
  EXPECT_EQ(CountDifferences(*window, window->Grab(), inverted), 0);
  window->Display->SetDropTarget(false);
  EXPECT_EQ(CountDifferences(*window, window->Grab(), Unmarked), 0);
}

TEST_F(FractalDisplay, ASmallerImageIsCentredALargerOneScrollsFromTheCorner) {
  const auto window = Show(500, 400, 100, 80);
  const double ratio = window->Panel->devicePixelRatioF();
  const QSize area = window->ScrollBox->viewport()->size();
  const QSize display = LogicalDisplaySize({100, 80}, ratio);
  EXPECT_EQ(window->Panel->geometry(),
            QRect(QPoint((area.width() - display.width()) / 2, (area.height() - display.height()) / 2), display));
  EXPECT_EQ(window->ScrollBox->DisplayRect(), window->Panel->geometry());

  // Larger than the area: from the corner, with scroll bars; scrolling moves it.
  window->Fractal->Resize(1500, 1200);
  EXPECT_EQ(window->Panel->pos(), QPoint(0, 0));
  EXPECT_EQ(window->Panel->size(), LogicalDisplaySize({1500, 1200}, ratio));
  ASSERT_TRUE(test::WaitFor([&] { return window->ScrollBox->HorzScrollBar().IsScrollBarVisible(); }));
  window->ScrollBox->HorzScrollBar().SetPosition(30);
  window->ScrollBox->VertScrollBar().SetPosition(20);
  window->Display->ScrollBoxResizing();
  EXPECT_EQ(window->Panel->pos(), QPoint(-30, -20));
}

TEST_F(FractalDisplay, SwitchingResizeWithWindowOnWithTheAspectGivesTheWindowTheImagesAspect) {
  const auto window = Show(600, 400, 300, 300);
  window->Display->SetMaintainAspect(true);
  EXPECT_TRUE(UIConfigManager()->Fractal().MaintainAspect());
  int notices = 0;
  window->Display->OnResizeWithWindowChanged = [&] { ++notices; };
  window->Display->SetResizeWithWindow(true);
  EXPECT_EQ(notices, 1);
  EXPECT_TRUE(UIConfigManager()->Fractal().ResizeWithWindow());
  ASSERT_TRUE(test::WaitFor([&] {
    const QSize area = window->ScrollBox->viewport()->size();
    return std::abs(area.width() - area.height()) <= 1;
  }));
  // The image followed: it fills the square area, and the window did not grow.
  EXPECT_EQ(QSize(window->Fractal->Width(), window->Fractal->Height()), window->Display->AvailableDisplaySize());
  EXPECT_LE(window->width(), 600);
  EXPECT_LE(std::abs(window->Fractal->Width() - window->Fractal->Height()), 2);
}

TEST_F(FractalDisplay, TheWindowFollowsTheImageUntilItCannot) {
  const auto window = Show(600, 450, 300, 300);
  window->Display->SetResizeWithWindowFlag(true);
  const double ratio = window->Panel->devicePixelRatioF();
  const int ppi = static_cast<int>(96 * ratio);
  window->Fractal->SetPixelsPerInch(ppi);
  // Within the work area: the window takes the image with its decoration.
  const QSize image(static_cast<int>(420 * ratio), static_cast<int>(330 * ratio));
  window->Fractal->Resize(image.width(), image.height());
  ASSERT_TRUE(test::WaitFor([&] { return window->ScrollBox->viewport()->size() == LogicalDisplaySize(image, ratio); }))
      << window->ScrollBox->viewport()->width() << " x " << window->ScrollBox->viewport()->height();
  EXPECT_TRUE(window->Display->ResizeWithWindow());

  struct {
    const char* Name;
    QSize Image;
  } cases[] = {
      {"below 400 x 300", {static_cast<int>(380 * ratio), static_cast<int>(330 * ratio)}},
      {"beyond the work area", {4000, 3000}},
  };
  for (const auto& c : cases) {
    window->Display->SetResizeWithWindowFlag(true);
    const QSize before = window->size();
    window->Fractal->Resize(c.Image.width(), c.Image.height());
    QApplication::processEvents();
    EXPECT_FALSE(window->Display->ResizeWithWindow()) << c.Name;
    EXPECT_EQ(QSize(window->Fractal->Width(), window->Fractal->Height()), c.Image) << c.Name;
    const QSize workArea = window->screen()->availableGeometry().size();
    EXPECT_TRUE(window->size() == before ||
                (window->width() <= workArea.width() && window->height() <= workArea.height()))
        << c.Name;
  }

  // Maximized: the window stays, the image no longer follows it.
  window->showMaximized();
  ASSERT_TRUE(test::WaitFor([&] { return window->isMaximized(); }));
  window->Display->SetResizeWithWindowFlag(true);
  window->Fractal->Resize(image.width() + 10, image.height());
  QApplication::processEvents();
  EXPECT_FALSE(window->Display->ResizeWithWindow());
  EXPECT_TRUE(window->isMaximized());
}

}  // namespace
}  // namespace zt
