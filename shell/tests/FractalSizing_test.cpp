#include "shell/fractal/FractalSizing.h"

#include <gtest/gtest.h>

#include <array>

namespace zt {
namespace {

constexpr TScrollBarSizes kBars{17, 15};

TEST(FractalSizing, ImagePixelsAreDevicePixels) {
  // The display covers the image: rounded up; an area is filled by the image rounded down.
  EXPECT_EQ(LogicalDisplaySize({601, 450}, 1.5), QSize(401, 300));
  EXPECT_EQ(LogicalDisplaySize({600, 450}, 1.5), QSize(400, 300));
  EXPECT_EQ(LogicalDisplaySize({640, 480}, 1), QSize(640, 480));
  EXPECT_EQ(ImageSizeOf({401, 300}, 1.5), QSize(601, 450));
  EXPECT_EQ(ImageSizeOf({0, 0}, 2), QSize(1, 1));
  // A logical rectangle touches the image pixels it overlaps; the rectangle of image pixels covers them.
  const TRect image = ImageRectOf({1, 1, 3, 2}, 1.5);
  EXPECT_EQ((std::array{image.Left, image.Top, image.Right, image.Bottom}), (std::array{1, 1, 6, 5}));
  EXPECT_EQ(LogicalRectOf({1, 1, 6, 5}, 1.5), QRect(0, 0, 4, 4));
  EXPECT_EQ(LogicalRectOf({3, 3, 6, 6}, 1.5), QRect(2, 2, 2, 2));
  EXPECT_EQ(LogicalRectOf({3, 5, 7, 9}, 1), QRect(3, 5, 4, 4));
  // A mouse point: times the ratio, rounded down.
  struct {
    QPointF Point;
    double Ratio;
    int X, Y;
  } points[] = {{{10.4, 3.9}, 1.5, 15, 5}, {{0.6, 0.7}, 1.5, 0, 1}, {{12, 7}, 2.0, 24, 14}, {{5.9, 2}, 1.0, 5, 2}};
  for (const auto& c : points) {
    const TPoint p = DisplayToImage(c.Point, c.Ratio);
    EXPECT_EQ(p.X, c.X) << c.Point.x();
    EXPECT_EQ(p.Y, c.Y) << c.Point.y();
  }
}

TEST(FractalSizing, AnImageFollowsAnAreaItsDisplayDoesNotAlreadyTake) {
  // At 1.5 an image 881 wide shows in 588 logical pixels, which hold 882: the window fitted to it asks nothing of
  // it (the program's own fitting must not change the document); any other area is filled.
  struct {
    QSize Image, Area;
    double Ratio;
    QSize Followed;
  } cases[] = {
      {{881, 661}, {588, 441}, 1.5, {881, 661}},  // both dimensions already taken
      {{882, 661}, {588, 441}, 1.5, {882, 661}},
      {{880, 661}, {588, 441}, 1.5, {882, 661}},  // 880 shows in 587
      {{881, 661}, {589, 440}, 1.5, {883, 660}},  // the user made it a logical pixel wider and lower
      {{881, 661}, {588, 600}, 1.5, {881, 900}},  // only the height changes
      {{641, 480}, {321, 240}, 2.0, {641, 480}},
      {{640, 480}, {641, 480}, 1.0, {641, 480}},  // at 1 the image is the area
      {{640, 480}, {640, 480}, 1.0, {640, 480}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FollowingImageSize(c.Image, c.Area, c.Ratio), c.Followed) << c.Image.width() << " in " << c.Area.width();
}

TEST(FractalSizing, TheAvailableAreaCountsABarThatFits) {
  struct {
    TScrollBoxMetrics Box;
    QSize Available;
  } cases[] = {
      {{{400, 300}, {400, 300}, false, false}, {400, 300}},
      {{{383, 300}, {400, 300}, true, false}, {400, 300}},
      {{{383, 285}, {400, 300}, true, true}, {400, 300}},
      // A bar that does not fit the box's own size is not given back.
      {{{383, 300}, {390, 300}, true, false}, {383, 300}},
      {{{0, -3}, {0, 0}, false, false}, {1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(AvailableDisplaySize(c.Box, kBars), c.Available) << c.Box.ClientSize.width();
  EXPECT_EQ(DecorationSize({500, 420}, {400, 300}), QSize(100, 120));
  EXPECT_EQ(DecorationSize({300, 200}, {400, 300}), QSize(0, 0));
}

TEST(FractalSizing, ASmallerDisplayIsCentredALargerOneScrollsFromTheCorner) {
  struct {
    QSize Display;
    QPoint Scroll;
    QRect Rect;
  } cases[] = {
      {{200, 100}, {0, 0}, {100, 100, 200, 100}},
      {{400, 300}, {0, 0}, {0, 0, 400, 300}},
      // Wider: a horizontal bar takes height from the area, the height stays centred in the rest.
      {{800, 100}, {0, 0}, {0, (300 - 15 - 100) / 2, 800, 100}},
      {{800, 100}, {50, 0}, {-50, (300 - 15 - 100) / 2, 800, 100}},
      // Taller: a vertical bar; then the display no longer fits the narrower width, and a horizontal bar follows.
      {{390, 600}, {0, 20}, {0, -20, 390, 600}},
      {{380, 600}, {0, 0}, {(400 - 17 - 380) / 2, 0, 380, 600}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DisplayRectangle({400, 300}, c.Display, c.Scroll, kBars), c.Rect) << c.Display.width();
}

TEST(FractalSizing, TheWindowTakesTheImagesAspect) {
  // Area 400 x 300 (decoration 100 x 120), image 2 : 1: wider than the area, the height follows.
  EXPECT_EQ(AspectWindowSize({500, 420}, {400, 300}, {800, 400}), QSize(500, 320));
  // Image 1 : 1: the width follows.
  EXPECT_EQ(AspectWindowSize({500, 420}, {400, 300}, {640, 640}), QSize(400, 420));
  EXPECT_EQ(AspectWindowSize({500, 420}, {400, 300}, {0, 0}), QSize(500, 420));
}

TEST(FractalSizing, DraggingTheFrameKeepsTheAspect) {
  const QSize decoration(100, 120), image(400, 300), workArea(1280, 1000);
  struct {
    QSize NewSize;
    TResizeState Before;
    QSize Result;
    TResizeState After;
  } cases[] = {
      // The right edge: the height follows.
      {{600, 420}, 0, {600, 495}, rsWidth},
      // The bottom edge: the width follows.
      {{500, 520}, 0, {633, 520}, rsHeight},
      // A corner: the larger relative change wins.
      {{700, 450}, 0, {700, 570}, rsWidth | rsHeight},
      {{520, 600}, 0, {740, 600}, rsWidth | rsHeight},
      // Width changed earlier in the drag, now only the height: both count.
      {{500, 600}, rsWidth, {740, 600}, rsWidth | rsHeight},
      // The work area: the height follows, and nothing is counted.
      {workArea, 0, {1280, 1000 + 885 - 880}, 0},
  };
  for (const auto& c : cases) {
    TResizeState state = c.Before;
    EXPECT_EQ(AspectResizeSize(c.NewSize, {500, 420}, decoration, image, workArea, state), c.Result)
        << c.NewSize.width() << " x " << c.NewSize.height();
    EXPECT_EQ(state, c.After);
  }
}

TEST(FractalSizing, FittingTheWindowToTheImage) {
  const QSize decoration(100, 120), workArea(1280, 1000);
  struct {
    const char* Name;
    QSize Image;
    bool Maximized;
    QSize Size;
    bool Off, Reset, Set;
  } cases[] = {
      {"fits", {640, 480}, false, {740, 600}, false, true, true},
      {"already so", {400, 300}, false, {500, 420}, false, false, false},
      {"too wide", {1500, 300}, false, {1280, 435}, true, true, true},
      {"too tall", {500, 1200}, false, {617, 1000}, true, true, true},
      // Wide enough to need a horizontal bar, which makes it too tall as well.
      {"both", {1300, 880}, false, {1280, 1000}, true, true, true},
      {"maximized", {640, 480}, true, {740, 600}, true, true, false},
      {"below 400 x 300", {399, 300}, false, {499, 420}, true, true, false},
      {"lower than 300", {640, 299}, false, {740, 419}, true, true, false},
  };
  for (const auto& c : cases) {
    const TWindowFit fit = FitWindow(c.Image, c.Image, 96, decoration, {500, 420}, c.Maximized, workArea, kBars);
    EXPECT_EQ(fit.Size, c.Size) << c.Name;
    EXPECT_EQ(fit.ResizeWithWindowOff, c.Off) << c.Name;
    EXPECT_EQ(fit.ResetScrollPositions, c.Reset) << c.Name;
    EXPECT_EQ(fit.SetWindowSize, c.Set) << c.Name;
  }
  // At 144 DPI the least image is 600 x 450 device pixels (400 x 300 logical).
  EXPECT_TRUE(
      FitWindow({400, 300}, {599, 450}, 144, decoration, {600, 500}, false, workArea, kBars).ResizeWithWindowOff);
  EXPECT_TRUE(FitWindow({400, 300}, {600, 450}, 144, decoration, {600, 500}, false, workArea, kBars).SetWindowSize);
}

}  // namespace
}  // namespace zt
