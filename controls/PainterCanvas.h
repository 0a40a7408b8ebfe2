#pragma once
// The foundation's bitmap canvas over a QPainter: backing bitmaps are drawn onto a window (or image) as opaque
// pixels, plainly (nearest pixel) or smoothly.
//
// Used on the painter's thread only.

#include "foundation/BackingBitmap.h"

class QPainter;

namespace zt {

class TPainterCanvas : public IBitmapCanvas {
 public:
  explicit TPainterCanvas(QPainter& painter) : FPainter(painter) {}

  void StretchDraw(const TBackingBitmap& bitmap, const TRect& dest, TStretchMode mode) override;

 private:
  QPainter& FPainter;
};

}  // namespace zt
