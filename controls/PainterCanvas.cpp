#include "controls/PainterCanvas.h"

#include <QImage>
#include <QPainter>

namespace zt {

// The bitmap's pixels (blue, green, red, alpha bytes) are Qt's 32-bit RGB layout; as RGB32 their alpha is ignored.
void TPainterCanvas::StretchDraw(const TBackingBitmap& bitmap, const TRect& dest, TStretchMode mode) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0) return;
  const QImage image(reinterpret_cast<const uchar*>(bitmap.ScanLine(0)), bitmap.Width(), bitmap.Height(),
                     bitmap.Width() * static_cast<int>(sizeof(TRGBAColor)), QImage::Format_RGB32);
  const bool smooth = FPainter.testRenderHint(QPainter::SmoothPixmapTransform);
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, mode == TStretchMode::smHalftone);
  FPainter.drawImage(QRect(dest.Left, dest.Top, dest.Right - dest.Left, dest.Bottom - dest.Top), image);
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

}  // namespace zt
