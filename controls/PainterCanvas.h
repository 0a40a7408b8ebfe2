#pragma once
// The foundation's bitmap canvas over a QPainter: backing bitmaps are drawn onto a window (or image) as opaque
// pixels, plainly (nearest pixel) or smoothly. The canvas's rectangles are device pixels: at a device pixel ratio
// above 1 (a window on a scaled screen) they are the painter's coordinates times the ratio, so that a bitmap drawn
// at its own size covers one pixel of the screen with each of its pixels.
//
// Used on the painter's thread only.

#include "foundation/images/BackingBitmap.h"

class QPainter;

namespace zt {

class TPainterCanvas : public IBitmapCanvas {
 public:
  // Ratio: the painter's device pixel ratio, 1 where the canvas's pixels are the painter's coordinates.
  explicit TPainterCanvas(QPainter& painter, double devicePixelRatio = 1)
      : FPainter(painter), FRatio(devicePixelRatio) {}

  void StretchDraw(const TBackingBitmap& bitmap, const TRect& dest, TStretchMode mode) override;
  void StretchDraw(const TBackingBitmap& bitmap, const TRect& dest, const TRect& source, TStretchMode mode) override;

 private:
  QPainter& FPainter;
  double FRatio;
};

}  // namespace zt
