/*
 * Checks the drawing helpers on bare colours and on small in-memory images, without any widget.
 * The emboss test depends on the application palette, so it installs known button colours and puts
 * the saved palette back at its end.
 */
#include "controls/DrawingRoutines.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

namespace zt {
namespace {

TEST(DrawingRoutines, BlendAndContrastPerChannel) {
  const TColorRef red = RGB(255, 0, 0), white = RGB(255, 255, 255);
  // Opacity counts in 255ths of the first colour: green is (0 * 128 + 255 * 127) / 255 = 127.
  EXPECT_EQ(BlendColors(red, white, 128), RGB(255, 127, 127));
  EXPECT_EQ(BlendColors(red, white, 255), red);
  EXPECT_EQ(BlendColors(RGB(1, 2, 3), white, 0), white);
  EXPECT_EQ(AdjustColorContrast(RGB(0, 255, 100), 300), RGB(0, 255, 96));  // -22 clamps, 96 rounds toward zero
  EXPECT_EQ(AdjustColorContrast(RGB(7, 200, 128), 256), RGB(7, 200, 128));
}

TEST(DrawingRoutines, EmbossMapsGreyToTheButtonColours) {
  const QPalette saved = QApplication::palette();
  QPalette palette = saved;
  palette.setColor(QPalette::Light, QColor(255, 255, 255));
  palette.setColor(QPalette::Button, QColor(192, 192, 192));
  palette.setColor(QPalette::Dark, QColor(128, 128, 128));
  QApplication::setPalette(palette);
  QImage glyph(5, 2, QImage::Format_RGB32);
  const int greys[] = {255, 128, 127, 0};
  // The fill also sets the bottom-left pixel, whose colour the drawing takes as transparent.
  glyph.fill(qRgb(9, 9, 9));
  for (int i = 0; i < 4; ++i) glyph.setPixel(i, 0, qRgb(greys[i], greys[i], greys[i]));
  glyph.setPixel(4, 0, qRgb(9, 9, 9));  // the bottom-left colour: transparent
  QImage canvas(5, 2, QImage::Format_RGB32);
  canvas.fill(qRgb(1, 2, 3));
  DrawEmbossedBitmap(canvas, glyph, 0, 0, 0);
  // Grey 128 lands on the button face 192 and black on the dark 128; white ends one short of the
  // light 255.
  const int expected[] = {254, 192, 191, 128};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(canvas.pixel(i, 0), qRgb(expected[i], expected[i], expected[i])) << i;
  EXPECT_EQ(canvas.pixel(4, 0), qRgb(1, 2, 3));
  DrawEmbossedBitmap(canvas, glyph, 0, 0, kEmbossFillBackground);
  EXPECT_EQ(canvas.pixel(4, 0), qRgb(192, 192, 192));
  QApplication::setPalette(saved);
}

TEST(DrawingRoutines, InvertedPatternFrameDrawnTwiceRestoresThePicture) {
  QImage canvas(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) canvas.setPixel(x, y, qRgb(x * 6, y * 8, 77));
  const QImage before = canvas.copy();
  // Right and bottom are exclusive: the frame's last column is 34 and its last row 25.
  DrawPatternFrame(canvas, {5, 4, 35, 26}, 3, true);
  EXPECT_NE(canvas, before);
  EXPECT_EQ(canvas.pixel(20, 15), before.pixel(20, 15));  // the inside stays
  DrawPatternFrame(canvas, {5, 4, 35, 26}, 3, true);
  EXPECT_EQ(canvas, before);
  DrawPatternFrame(canvas, {5, 4, 35, 26}, 3, false);
  for (const QPoint p : {QPoint(5, 4), QPoint(34, 4), QPoint(34, 25), QPoint(5, 25), QPoint(7, 10)})
    EXPECT_EQ(canvas.pixel(p), qRgb(0, 0, 0));
  // Three pixels thick, the left side covers x 5 to 7 and the top y 4 to 6, so (8, 7) is the first
  // pixel inside.
  EXPECT_EQ(canvas.pixel(8, 7), before.pixel(8, 7));
}

}  // namespace
}  // namespace zt
