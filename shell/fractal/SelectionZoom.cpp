/*
 * Turns the geometry of the selection box into a zoom, crop or resize of a fractal document. The
 * plan functions compute the new size and a correcting magnification from plain numbers. ApplyZoom
 * and the turned case of CropToSelection take the box's corners, magnify them by the plan and hand
 * them to the document before resizing it. Both hide the box first and rely on it keeping its
 * geometry.
 */
#include "shell/fractal/SelectionZoom.h"

#include <algorithm>
#include <cmath>

#include "document/InteractiveFractal.h"
#include "engine/display/AnimatedCorners.h"
#include "foundation/UpdateBracket.h"
#include "shell/fractal/SelectArea.h"

namespace zt {
namespace {

// The aspect (height to width) the locations' magnification refers to.
constexpr double kReferenceAspect = 0.75;

constexpr const char* kZoomInText = "Zoom In";
constexpr const char* kZoomOutText = "Zoom Out";
constexpr const char* kCropText = "Crop";

void ApplyZoom(TInteractiveFractal& fractal, TSelectArea& area, bool zoomIn) {
  const std::int32_t w = fractal.Width(), h = fractal.Height();
  TUpdateBracket bracket(fractal, zoomIn ? kZoomInText : kZoomOutText);
  area.Hide();
  // Tested after Hide, so an empty document still ends Select mode; the aspect below divides by h.
  if (w <= 0 || h <= 0) return;
  const TSelectionZoomPlan plan =
      zoomIn ? ZoomInPlan(w, h, area.Stretch(), area.Mode()) : ZoomOutPlan(w, h, area.Stretch(), area.Mode());
  TAnimatedCorners corners(static_cast<double>(w) / h);
  area.GetCorners(corners, plan.ApplyStretch);
  corners.Magnify(plan.Magnify);
  if (zoomIn)
    fractal.ZoomIn(corners, plan.Animated, false);
  else
    fractal.ZoomOut(corners, plan.Animated);
  fractal.Resize(plan.Width, plan.Height);
}

}  // namespace

TSelectionZoomPlan ZoomInPlan(std::int32_t width, std::int32_t height, double stretch, TSelectMode mode) {
  const double w = width, h = height, s = stretch;
  TSelectionZoomPlan plan{width, height, mode == TSelectMode::smStretch, 1, false};
  if (mode == TSelectMode::smResize) {
    if (s > 1)
      plan.Height = RoundHalfEven(h / s);
    else
      plan.Width = RoundHalfEven(s * w);
    // With e = h / (0.75 w) for the old size and e' = e / s for the new one, the branches yield
    // max(e', 1) / max(e, 1). On 600 x 800 with stretch 2, e is 1.78 and e' 0.89, so Magnify is
    // 450 / 800 = 0.5625; on 800 x 600 with stretch 0.5 it is 2.
    if (h > kReferenceAspect * w) {
      if (s > 1)
        plan.Magnify = h > kReferenceAspect * w * s ? 1 / s : kReferenceAspect * w / h;
      else
        plan.Magnify = 1 / s;
    } else if (s < 1 && h > kReferenceAspect * w * s) {
      plan.Magnify = h / (kReferenceAspect * w * s);
    }
  }
  plan.Animated = plan.Width == width && plan.Height == height;
  return plan;
}

TSelectionZoomPlan ZoomOutPlan(std::int32_t width, std::int32_t height, double stretch, TSelectMode mode) {
  const double w = width, h = height, s = stretch;
  TSelectionZoomPlan plan{width, height, mode == TSelectMode::smStretch, 1, false};
  if (mode == TSelectMode::smResize) {
    if (s > 1)
      plan.Width = RoundHalfEven(w / s);
    else
      plan.Height = RoundHalfEven(h * s);
    // The inverse of the ratio in ZoomInPlan, with e' = e * s: max(e, 1) / max(e', 1). On 800 x
    // 600 with stretch 2 the size becomes 400 x 600, e' is 2 and Magnify 0.5.
    if (h > kReferenceAspect * w) {
      if (s < 1)
        plan.Magnify = s * h > kReferenceAspect * w ? 1 / s : h / (kReferenceAspect * w);
      else
        plan.Magnify = 1 / s;
    } else if (s > 1 && s * h > kReferenceAspect * w) {
      plan.Magnify = kReferenceAspect * w / (h * s);
    }
  }
  plan.Animated = plan.Width == width && plan.Height == height;
  return plan;
}

TCropPlan CropPlan(std::int32_t width, std::int32_t height, double stretch, double magnification, TPoint center,
                   double angle, double skew) {
  const double w = width, h = height, s = stretch, m = magnification;
  TCropPlan plan;
  plan.Turned = std::fabs(angle) > kCropAngleTolerance || std::fabs(skew) > kCropAngleTolerance;
  if (plan.Turned) {
    // On 800 x 600 with magnification 3 and stretch 2 the size is 533 x 200, r is 600 / 1200 = 0.5
    // and Magnify 1.
    plan.Width = RoundHalfEven(s * w / m);
    plan.Height = RoundHalfEven(h / m);
    const double r = s > 1 ? std::min(h / (s * kReferenceAspect * w), 1.0) : std::max(kReferenceAspect * w / h, 1.0);
    plan.Magnify = 1 / (s * r);
  } else {
    // Recovers the half extents that Recalculate uses: 800 x 600 at magnification 3 and stretch 1
    // gives 100 and 133, a 266 x 200 crop. Doubling the rounded halves keeps the size equal to
    // Rect's extent.
    const double half = h / (2 * m);
    const std::int32_t hw = RoundHalfEven(half * s * w / h), hh = RoundHalfEven(half);
    plan.Rect = {center.X - hw, center.Y - hh, center.X + hw, center.Y + hh};
    plan.Width = 2 * hw;
    plan.Height = 2 * hh;
  }
  return plan;
}

void ZoomInToSelection(TInteractiveFractal& fractal, TSelectArea& area) { ApplyZoom(fractal, area, true); }

void ZoomOutOfSelection(TInteractiveFractal& fractal, TSelectArea& area) { ApplyZoom(fractal, area, false); }

void CropToSelection(TInteractiveFractal& fractal, TSelectArea& area) {
  area.Hide();
  const std::int32_t w = fractal.Width(), h = fractal.Height();
  if (w <= 0 || h <= 0) return;
  const TCropPlan plan =
      CropPlan(w, h, area.Stretch(), area.Magnification(), area.Center(), area.Angle(), area.Skew());
  if (!plan.Turned) {
    fractal.Crop(plan.Rect);
    return;
  }
  TUpdateBracket bracket(fractal, kCropText);
  TAnimatedCorners corners(static_cast<double>(w) / h);
  // The stretch is left out because the plan's width already carries it.
  area.GetCorners(corners, false);
  corners.Magnify(plan.Magnify);
  fractal.ZoomIn(corners, false, true);
  fractal.Resize(plan.Width, plan.Height);
}

}  // namespace zt
