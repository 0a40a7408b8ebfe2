#include "controls/PainterCanvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "foundation/Color.h"

namespace zt {
namespace {

// Opaque also on a picture with an alpha channel (a thumbnail drawn into a transparent pixmap), where Qt would copy
// an RGB32 pixel's fourth byte as it is.
TEST(PainterCanvas, BitmapsAreDrawnOpaqueAndStretched) {
  TBackingBitmap bitmap;
  bitmap.SetSize(2, 2);
  bitmap.ScanLine(0)[0] = {10, 20, 30, 0};  // blue, green, red, alpha: transparent in the bitmap
  bitmap.ScanLine(0)[1] = {200, 100, 50, 255};
  bitmap.ScanLine(1)[0] = {1, 2, 3, 128};
  bitmap.ScanLine(1)[1] = {255, 255, 255, 255};
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
    SCOPED_TRACE(format);
    QImage target(8, 8, format);
    target.fill(format == QImage::Format_RGB32 ? Qt::black : Qt::transparent);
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
    EXPECT_EQ(target.pixel(3, 3), format == QImage::Format_RGB32 ? qRgb(0, 0, 0) : qRgba(0, 0, 0, 0));
  }
}

// A part of a bitmap drawn at its own size lands pixel for pixel in device pixels, also on a painter scaled by a
// device pixel ratio (a window on a 144-DPI screen); a part reaching beyond the bitmap draws only what it has.
TEST(PainterCanvas, PartsAtTheirOwnSizeAreCopiedPixelForPixelAtEveryRatio) {
  TBackingBitmap bitmap;
  bitmap.SetSize(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      bitmap.ScanLine(y)[x] = {static_cast<std::uint8_t>(x * 30), static_cast<std::uint8_t>(y * 40), 99, 255};
  for (const double ratio : {1.0, 1.5, 2.0}) {
    QImage target(12, 12, QImage::Format_RGB32);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::black);
    {
      QPainter painter(&target);
      TPainterCanvas canvas(painter, ratio);
      canvas.StretchDraw(bitmap, {3, 2, 8, 5}, {1, 1, 6, 4}, TStretchMode::smPlain);
      canvas.StretchDraw(bitmap, {9, 8, 12, 12}, {5, 3, 8, 7}, TStretchMode::smHalftone);
    }
    for (int y = 0; y < 12; ++y) {
      for (int x = 0; x < 12; ++x) {
        QRgb expected = qRgb(0, 0, 0);
        if (x >= 3 && x < 8 && y >= 2 && y < 5) expected = qRgb(99, (y - 1) * 40, (x - 2) * 30);
        if (x >= 9 && x < 11 && y >= 8 && y < 10) expected = qRgb(99, (y - 5) * 40, (x - 4) * 30);
        EXPECT_EQ(target.pixel(x, y), expected) << "ratio " << ratio << " at " << x << ", " << y;
      }
    }
  }
}

}  // namespace
}  // namespace zt
