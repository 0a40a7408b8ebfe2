#include "controls/PainterCanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "foundation/Color.h"

namespace zt {
namespace {

TEST(PainterCanvas, BitmapsAreDrawnOpaqueAndStretched) {
  TBackingBitmap bitmap;
  bitmap.SetSize(2, 2);
  bitmap.ScanLine(0)[0] = {10, 20, 30, 0};  // blue, green, red, alpha: transparent in the bitmap
  bitmap.ScanLine(0)[1] = {200, 100, 50, 255};
  bitmap.ScanLine(1)[0] = {1, 2, 3, 128};
  bitmap.ScanLine(1)[1] = {255, 255, 255, 255};
  QImage target(8, 8, QImage::Format_RGB32);
  target.fill(Qt::black);
  {
    QPainter painter(&target);
    TPainterCanvas canvas(painter);
    canvas.StretchDraw(bitmap, {0, 0, 2, 2}, TStretchMode::smPlain);
    canvas.StretchDraw(bitmap, {4, 4, 8, 8}, TStretchMode::smPlain);
  }
  EXPECT_EQ(target.pixel(0, 0), qRgb(30, 20, 10));  // its alpha ignored
  EXPECT_EQ(target.pixel(1, 0), qRgb(50, 100, 200));
  EXPECT_EQ(target.pixel(0, 1), qRgb(3, 2, 1));
  for (const QPoint at : {QPoint(4, 4), QPoint(5, 5)}) EXPECT_EQ(target.pixel(at), qRgb(30, 20, 10));
  for (const QPoint at : {QPoint(6, 6), QPoint(7, 7)}) EXPECT_EQ(target.pixel(at), qRgb(255, 255, 255));
  EXPECT_EQ(target.pixel(3, 3), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace zt
