#include "controls/PainterCanvas.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace zt {
namespace {

// The bitmap's pixels (blue, green, red, alpha bytes) are Qt's 32-bit RGB layout; as RGB32 their alpha is ignored.
// The image shares the bitmap's memory: Width x Height pixels from (Left, Top).
QImage ImageOf(const TBackingBitmap& bitmap, int left, int top, int width, int height) {
  return QImage(reinterpret_cast<const uchar*>(bitmap.ScanLine(top) + left), width, height,
                bitmap.Width() * static_cast<int>(sizeof(TRGBAColor)), QImage::Format_RGB32);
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
  if (sourceWidth == dest.Right - dest.Left && sourceHeight == dest.Bottom - dest.Top) {
    // Pixel for pixel: the part inside the bitmap is copied in device pixels, whatever the painter's scaling, so
    // no pixel is lost or doubled on a scaled screen.
    const int left = std::max(source.Left, 0), top = std::max(source.Top, 0);
    const int right = std::min(source.Right, bitmap.Width()), bottom = std::min(source.Bottom, bitmap.Height());
    if (left >= right || top >= bottom) return;
    const QImage part = ImageOf(bitmap, left, top, right - left, bottom - top);
    FPainter.save();
    FPainter.setWorldTransform(QTransform::fromScale(1 / FRatio, 1 / FRatio), true);
    FPainter.drawImage(QPoint(dest.Left + left - source.Left, dest.Top + top - source.Top), part);
    FPainter.restore();
    return;
  }
  const QRectF target(dest.Left / FRatio, dest.Top / FRatio, (dest.Right - dest.Left) / FRatio,
                      (dest.Bottom - dest.Top) / FRatio);
  FPainter.drawImage(target, ImageOf(bitmap, 0, 0, bitmap.Width(), bitmap.Height()),
                     QRectF(source.Left, source.Top, sourceWidth, sourceHeight));
}

}  // namespace zt
