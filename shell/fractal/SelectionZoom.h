#pragma once
// Zooming into the selection box, out of it, and cropping to it: how a fractal window turns the box into one
// change of its document ("Zoom In", "Zoom Out", "Crop"). The plans are plain arithmetic on the image size and the
// box, so that they are tested without windows; the Apply functions carry them out on a document. Every rounding
// goes halves to even.
//
// In the resize mode the image takes the box's aspect (one dimension kept, the other scaled by the box's stretch)
// and the corners are magnified so that the zoom keeps its scale against the 4 : 3 aspect the locations are made
// for; in the stretch mode the image keeps its size and the picture is stretched to fit, animated.
//
// Main thread only.

#include <cstdint>

#include "controls/settings/UIConfiguration.h"
#include "foundation/images/BackingBitmap.h"

namespace zt {

class TInteractiveFractal;
class TSelectArea;

struct TSelectionZoomPlan {
  std::int32_t Width = 0;   // the document's new size
  std::int32_t Height = 0;
  bool ApplyStretch = false;  // the corners carry the box's stretch
  double Magnify = 1;         // the factor the box's corners are magnified by
  bool Animated = false;      // the size stays: the zoom is animated
};

// W x H the image, S the box's stretch.
TSelectionZoomPlan ZoomInPlan(std::int32_t width, std::int32_t height, double stretch, TSelectMode mode);
TSelectionZoomPlan ZoomOutPlan(std::int32_t width, std::int32_t height, double stretch, TSelectMode mode);

struct TCropPlan {
  // A box turned or skewed by more than kCropAngleTolerance zooms in to its region (all layers, not animated) and
  // resizes; an upright one crops the rectangle Rect, keeping the calculated pixels.
  bool Turned = false;
  TRect Rect;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  double Magnify = 1;
};
inline constexpr double kCropAngleTolerance = 0.01;

// M the box's magnification, Center its centre.
TCropPlan CropPlan(std::int32_t width, std::int32_t height, double stretch, double magnification, TPoint center,
                   double angle, double skew);

// Each hides the box (ending Select mode) and is one undo step of the document.
void ZoomInToSelection(TInteractiveFractal& fractal, TSelectArea& area);
void ZoomOutOfSelection(TInteractiveFractal& fractal, TSelectArea& area);
void CropToSelection(TInteractiveFractal& fractal, TSelectArea& area);

}  // namespace zt
