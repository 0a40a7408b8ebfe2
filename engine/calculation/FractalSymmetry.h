#pragma once
// TFractalSymmetry: lets a layer whose formula is symmetric about the real axis, the imaginary axis, both, or the
// origin calculate only the part of its image it needs and mirror the rest. Before the calculation it names the one
// or two rectangles to calculate; after it, it mirrors the calculated pixels into the rest of the image and names
// the rectangles it wrote. Only syXAxis, syYAxis, syXYAxis and syOrigin mirror; every other value means none.
//
// Lives with its layer; the mapping and the image are the layer's. Runs on the thread that starts the layer and on
// the one that finishes it, never while strips write the image.

#include <array>
#include <cstdint>
#include <string>

#include "foundation/images/BackingBitmap.h"
#include "layers/Symmetry.h"

namespace zt {

class TLayerImage;
class TMapping;

class TFractalSymmetry {
 public:
  TFractalSymmetry(TMapping& mapping, TLayerImage& image);

  TSymmetry Symmetry() const { return FSymmetry; }
  void SetSymmetry(TSymmetry value) { FSymmetry = value; }

  // The rectangles to calculate: FullRect and an empty one without an axis to mirror about.
  void GetCalculateRects(const TRect& fullRect, TRect& r1, TRect& r2);
  // Mirrors the calculated part into the rest; R1 and R2 receive the rectangles written (empty when none).
  void ApplySymmetry(const TRect& fullRect, TRect& r1, TRect& r2);

 private:
  void Evaluate(const TRect& fullRect);
  // Whether the axes cross R, from the plane points of its edge pixels.
  bool ImaginaryAxisCrosses(const TRect& r);
  bool RealAxisCrosses(const TRect& r);
  // The image column of the imaginary axis and the row of the real axis; asked only once the axis crosses the
  // image, so they lie near it.
  std::int64_t AxisColumn();
  std::int64_t AxisRow();
  // Round(Coordinate / PixelDist) in the digits the magnification needs; horizontally the stretch scales it.
  std::int64_t PixelsFromCenter(const std::string& coordinate, bool horizontal);
  // The top-bottom mirror on R: the calculate rectangle, and when applying the mirrored part. False when the real
  // axis does not cross R.
  bool MirrorRows(const TRect& r, TRect& calculate, TRect& redraw);
  // Columns From .. From + Count - 1 of row SourceRow, reversed, into columns To .. of row Row.
  void CopyReversed(std::int64_t sourceRow, std::int64_t from, std::int64_t count, std::int64_t row, std::int64_t to);
  void XAxis(const TRect& r);
  void YAxis(const TRect& r);
  void XYAxis(const TRect& r);
  void Origin(const TRect& r);

  TMapping& FMapping;
  TLayerImage& FImage;
  TSymmetry FSymmetry = syNone;
  bool FApplying = false;
  std::array<TRect, 2> FCalcRects{};
  std::array<TRect, 2> FRedrawRects{};
};

}  // namespace zt
