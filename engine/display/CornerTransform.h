#pragma once
// Drawing a layer through the animated corners: the four output corners of the old picture (in view pixels, with
// the source pixel that belongs at each), and one output row mapped from a layer image by affine texture mapping
// with 32.32 fixed-point steps (no division per pixel), either as colours for the display or in the image's own
// pixel format for resampling its buffer into the new view. Plain routines; the caller holds the image's lock.

#include <array>
#include <cstdint>

#include "engine/display/AnimatedCorners.h"
#include "foundation/Color.h"

namespace zt {

class TLayerImage;

// How a row is drawn through the corners: at half resolution (every second row and column, the first pass of a
// slow view), at full resolution, at full resolution after a half-resolution pass, or into a buffer of the
// layer's own size and format (the layer's pixels moved into the new view).
enum class TAnimatedUpdateAction : std::uint8_t { uaUpdateFast, uaUpdate, uaRefine, uaUpdateIndex };

struct TUpdatePoint {
  double X = 0;  // output pixels
  double Y = 0;
  std::int32_t OrgX = 0;  // the source pixel that lies there
  std::int32_t OrgY = 0;
};
using TUpdateCorners = std::array<TUpdatePoint, 4>;

// Skew angles are kept within +-0.45 pi.
inline constexpr double kMaxUpdateSkew = 1.413716694115407;

// The corners of a source image of SourceWidth x SourceHeight pixels placed by Corners in a view of ViewWidth x
// ViewHeight pixels (Scale times that many, for resampling into a larger buffer); top-left, top-right,
// bottom-left, bottom-right.
TUpdateCorners ComputeUpdateCorners(const TAnimatedCorners& corners, std::int32_t viewWidth, std::int32_t viewHeight,
                                    std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t scale = 1);
// Ascending by Y, and by X where two Ys lie within 1e-4 of each other.
void SortUpdateCorners(TUpdateCorners& corners);

// Output row Y through the sorted Corners:
// - uaUpdateIndex: Line holds Image.Width() pixels of Image's own format (Corners computed for the image's size);
//   Image mapped through the corners, empty pixels outside them. The view's size and Animated are not used.
// - the others: Line holds ViewWidth colours (ViewWidth / 2 for uaUpdateFast) of a view of ViewWidth x
//   ViewHeight pixels:
//   - Animated: Image mapped through the corners; outside them the colour of empty pixels. With default corners
//     the last row lies outside.
//   - not Animated: Image's own row as it is, scaled to the view nearest-neighbour when its size differs (every
//     second pixel for uaUpdateFast).
void TransformLine(const TUpdateCorners& corners, const TLayerImage& image, std::int32_t y, void* line,
                   std::int32_t viewWidth, std::int32_t viewHeight, TAnimatedUpdateAction action, bool animated);

}  // namespace zt
