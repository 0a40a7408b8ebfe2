/*
 * Renders a small color box into an image and compares single pixels with hand-computed colours.
 * Each test first switches to classic drawing, so that frame and colours do not depend on a
 * platform theme, then sets size, colour, opacity and checker size before grabbing.
 */
#include "controls/widgets/ColorBoxes.h"

#include <gtest/gtest.h>

#include "controls/SystemColors.h"

namespace zt::color_boxes {
namespace {

// Scope guard: declared first in a test, it is destroyed after the box and leaves visual styles on
// for later tests, even after an early return.
struct TClassicDrawing {
  TClassicDrawing() { SetVisualStylesActive(false); }
  ~TClassicDrawing() { SetVisualStylesActive(true); }
};

// Each call renders the box anew, so it sees the latest setters; the mask drops alpha.
QRgb PixelAt(TAdvColorBox& box, int x, int y) { return box.grab().toImage().pixel(x, y) & 0xFFFFFF; }

TEST(ColorBoxes, OpacityBlendsTheColourIntoTheCheckerboard) {
  TClassicDrawing classic;
  TAdvColorBox box;
  box.resize(40, 30);
  box.SetColor(RGB(255, 0, 0));
  box.SetCheckerSize(8);
  struct TCase {
    int Opacity;
    QRgb Light, Dark;
  };
  // At 128, red over the dark 192 squares gives 128 + 192 * 127 / 255 = 223 for red and 95 for the
  // rest.
  for (const TCase& c : {TCase{128, qRgb(255, 127, 127), qRgb(223, 95, 95)}, TCase{255, qRgb(255, 0, 0), qRgb(255, 0, 0)},
                         TCase{0, qRgb(255, 255, 255), qRgb(192, 192, 192)}}) {
    SCOPED_TRACE(c.Opacity);
    box.SetOpacity(c.Opacity);
    const QImage image = box.grab().toImage();
    // The sunken frame is two pixels wide; the squares start at its inside corner.
    EXPECT_EQ(image.pixel(2, 2) & 0xFFFFFF, c.Light & 0xFFFFFF);
    EXPECT_EQ(image.pixel(10, 10) & 0xFFFFFF, c.Light & 0xFFFFFF);
    EXPECT_EQ(image.pixel(10, 2) & 0xFFFFFF, c.Dark & 0xFFFFFF);
    EXPECT_EQ(image.pixel(2, 10) & 0xFFFFFF, c.Dark & 0xFFFFFF);
  }
}

TEST(ColorBoxes, DualViewSplitsAtHalfTheWidth) {
  TClassicDrawing classic;
  TAdvColorBox box;
  box.resize(40, 20);
  box.SetColor(RGB(255, 0, 0));
  box.SetOpacity(0);
  box.SetCheckerSize(4);
  box.SetDualView(true);
  EXPECT_EQ(PixelAt(box, 2, 5), qRgb(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(PixelAt(box, 19, 5), qRgb(255, 0, 0) & 0xFFFFFF);
  // Squares count from the frame, not the split: (20 - 2) / 4 = 4 is even, so light; x 24 gives 5,
  // dark.
  EXPECT_EQ(PixelAt(box, 20, 5), qRgb(255, 255, 255) & 0xFFFFFF);
  EXPECT_EQ(PixelAt(box, 24, 5), qRgb(192, 192, 192) & 0xFFFFFF);
}

TEST(ColorBoxes, CheckerSizesOutsideTheAreaAndBelowOne) {
  TClassicDrawing classic;
  TAdvColorBox box;
  box.resize(30, 20);
  box.SetColor(RGB(0, 0, 255));
  box.SetOpacity(0);
  box.SetCheckerSize(100);
  const QImage big = box.grab().toImage();
  for (QPoint p : {QPoint(2, 2), QPoint(27, 2), QPoint(2, 17), QPoint(27, 17)})
    EXPECT_EQ(big.pixel(p) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);

  // Zero acts as one: neighbouring pixels alternate.
  box.SetCheckerSize(0);
  const QImage tiny = box.grab().toImage();
  EXPECT_EQ(tiny.pixel(2, 2) & 0xFFFFFF, qRgb(255, 255, 255) & 0xFFFFFF);
  EXPECT_EQ(tiny.pixel(3, 2) & 0xFFFFFF, qRgb(192, 192, 192) & 0xFFFFFF);
}

TEST(ColorBoxes, DisabledShowsTheWindowColourAndAnEmptyBoxNothing) {
  TClassicDrawing classic;
  TAdvColorBox box;
  box.resize(30, 20);
  box.SetColor(RGB(255, 0, 0));
  box.setEnabled(false);
  EXPECT_EQ(PixelAt(box, 10, 10), SystemColor(TSystemColor::clWindow).rgb() & 0xFFFFFF);
  box.resize(0, 20);
  EXPECT_TRUE(box.grab().isNull());
}

}  // namespace
}  // namespace zt::color_boxes
