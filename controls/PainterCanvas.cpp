#include "controls/PainterCanvas.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace zt {
namespace {

// Width x Height pixels of the bitmap from (Left, Top) as opaque RGB32. The bitmap's pixels (blue, green, red, alpha
// bytes) are Qt's 32-bit RGB layout, but Qt takes the fourth byte of an RGB32 pixel to be 0xFF and copies it as it is
// onto a picture with an alpha channel: the bitmap's own alpha (0 where the checkerboard of transparent parts shows)
// would leave such pixels invalid there. So the copy's fourth byte is 0xFF.
QImage OpaqueImageOf(const TBackingBitmap& bitmap, int left, int top, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const TRGBAColor* from = bitmap.ScanLine(top + y) + left;
    auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) to[x] = from[x].Value() | 0xFF000000u;
  }
  return image;
}

// Sets the painter's smoothing for one drawing and restores it.
class TSmoothingScope {
 public:
  TSmoothingScope(QPainter& painter, TStretchMode mode)
      : FPainter(painter), FOld(painter.testRenderHint(QPainter::SmoothPixmapTransform)) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, mode == TStretchMode::smHalftone);
  }
  ~TSmoothingScope() { FPainter.setRenderHint(QPainter::SmoothPixmapTransform, FOld); }

 private:
  QPainter& FPainter;
  bool FOld;
};

}  // namespace

void TPainterCanvas::StretchDraw(const TBackingBitmap& bitmap, const TRect& dest, TStretchMode mode) {
  StretchDraw(bitmap, dest, {0, 0, bitmap.Width(), bitmap.Height()}, mode);
}

void TPainterCanvas::StretchDraw(const TBackingBitmap& bitmap, const TRect& dest, const TRect& source,
                                 TStretchMode mode) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return;
  const int sourceWidth = source.Right - source.Left, sourceHeight = source.Bottom - source.Top;
  if (sourceWidth <= 0 || sourceHeight <= 0) return;
  const TSmoothingScope smoothing(FPainter, mode);
  // Only the part of the bitmap that the source covers is copied.
  const int left = std::max(source.Left, 0), top = std::max(source.Top, 0);
  const int right = std::min(source.Right, bitmap.Width()), bottom = std::min(source.Bottom, bitmap.Height());
  if (left >= right || top >= bottom) return;
  const QImage part = OpaqueImageOf(bitmap, left, top, right - left, bottom - top);
  if (sourceWidth == dest.Right - dest.Left && sourceHeight == dest.Bottom - dest.Top) {
    // Pixel for pixel: copied in device pixels, whatever the painter's scaling, so no pixel is lost or doubled on a
    // scaled screen.
    FPainter.save();
    FPainter.setWorldTransform(QTransform::fromScale(1 / FRatio, 1 / FRatio), true);
    FPainter.drawImage(QPoint(dest.Left + left - source.Left, dest.Top + top - source.Top), part);
    FPainter.restore();
    return;
  }
  const QRectF target(dest.Left / FRatio, dest.Top / FRatio, (dest.Right - dest.Left) / FRatio,
                      (dest.Bottom - dest.Top) / FRatio);
  FPainter.drawImage(target, part, QRectF(source.Left - left, source.Top - top, sourceWidth, sourceHeight));
}

}  // namespace zt
