/*
 * Turns drags, zoom commands, pans and touch gestures into one currency, a set of transformed
 * window corners, and passes it down a short chain. ZoomAt, DoAction, Pan and HandleGesture build
 * the corners, ApplyCorners decides between preview and commit, and CommitCorners moves first the
 * display's picture and then the layers' locations. A preview touches only the display, so
 * cancelling needs no undo. Drags rebuild their corners from the start position on each move,
 * whereas a gesture keeps changing one stored set. Crop stands apart: it rewrites each layer's
 * centre and magnification directly and then resizes the document.
 */
#include "document/InteractiveFractal.h"

#include <array>
#include <cmath>
#include <numbers>

#include "engine/LayerVisitors.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/ExtendedText.h"
#include "foundation/NumberRoutines.h"
#include "foundation/ScopeExit.h"
#include "foundation/UpdateBracket.h"
#include "values/ValueHolders.h"

namespace zt {
namespace {

constexpr double kQuarterPi = std::numbers::pi / 4;
// Significant digits of a magnification the system computes.
constexpr int kMagnificationDigits = 8;

// The token that makes pans in a row one undo step.
constexpr char kPanOrigin = 0;

// Gives every layer it visits the location whose left-top, right-top and right-bottom corners lie at the three
// corners of a transformation of the document's view. The corners' pixel positions are taken once; each layer
// turns them into plane points with its own mapping before that changes.
class TZoomOutAction : public TLayerEnumerator {
 public:
  // Converts corners from window-height units to layer pixels, which are finer than window pixels
  // by the anti-aliasing scale. In an 800 x 600 window at scale 2, corner (-1/3, -0.25) becomes 2
  // * (400 - 200), 2 * (300 - 150), that is (400, 300).
  TZoomOutAction(const TCustomFractal& fractal, const TAnimatedCorners& corners, TLayerEnumOptions options)
      : TLayerEnumerator(options) {
    const double scale = fractal.AntiAliasingScale();
    for (int i = 0; i < TAnimatedCorners::kCorners; ++i) {
      const TAnimatedPoint c = corners.Corner(i);
      FPixelCorners[static_cast<std::size_t>(i)] = {scale * (fractal.Width() / 2 + fractal.Height() * c.X),
                                                    scale * (fractal.Height() / 2 + fractal.Height() * c.Y)};
    }
  }

 protected:
  void VisitLayer(TLayer& layer) override {
    // The picture the display moved into the new view stays until the new calculation overwrites it.
    layer.SetClear(false);
    TMapping& mapping = layer.Mapping();
    // All three points are read before the first is assigned; otherwise the later ones would come
    // from a mapping that is already half changed.
    for (std::size_t i = 0; i < FPixelCorners.size(); ++i)
      mapping.GetPixelCoordinates(FPixelCorners[i].X, FPixelCorners[i].Y, FComplexCorners[i]);
    // One or two new corners alone would mix the old view with the new, so the three are assigned
    // inside one bracket.
    mapping.BeginCornersUpdate();
    mapping.LeftTop().Assign(FComplexCorners[0]);
    mapping.RightTop().Assign(FComplexCorners[1]);
    mapping.RightBottom().Assign(FComplexCorners[2]);
    mapping.EndCornersUpdate();
  }

 private:
  // Scratch space, refilled for every layer visited.
  std::array<TComplexValue, TAnimatedCorners::kCorners> FComplexCorners;
  // In layer pixels, fixed for the whole enumeration.
  std::array<TAnimatedPoint, TAnimatedCorners::kCorners> FPixelCorners;
};

// Leads from where the old picture lies in the new view to where the new view lies in the old one.
// A zoom by 2 about the centre of an 800 x 600 window puts the shown left-top corner at (-1.333,
// -1); its inverse is (-0.333, -0.25), pixel (200, 150) of the old view.
TAnimatedCorners Inverted(const TAnimatedCorners& corners) {
  TAnimatedCorners inverted(corners);
  inverted.Invert();
  return inverted;
}

// An angle snapped to the nearest multiple of a quarter pi (halves to even).
double SnapAngle(double angle) { return std::nearbyint(angle / kQuarterPi) * kQuarterPi; }

}  // namespace

TInteractiveFractal::TInteractiveFractal() { SetConcurrency(TCalculateConcurrency::ccMultiThreadedWithNetwork); }

TInteractiveFractal::~TInteractiveFractal() = default;

void TInteractiveFractal::SetActive(bool value) {
  if (value == FActive) return;
  // Set before the manager is told, so that a policy asking GetActive() gets the new value.
  FActive = value;
  if (TInterfacePtr<ICalculatePolicyManager> manager = GetPolicyManager()) manager->PolicyChanged();
}

// ---- building blocks ----

TAnimatedCorners TInteractiveFractal::ViewCorners() const {
  // The fallback ratio avoids a division by zero: fgBegin and CancelAction ask for the corners
  // without checking HasView().
  return TAnimatedCorners(Height() > 0 ? static_cast<double>(Width()) / Height() : 1.0);
}

void TInteractiveFractal::ScaleCorners(TAnimatedCorners& corners, std::int32_t x, std::int32_t y, double factor,
                                       bool keepPoint) const {
  // The fixed point in window-height units from the centre: x = 600 in an 800 x 600 window gives e
  // = 200 / 600 = 0.333.
  const double e = static_cast<double>(x - Width() / 2) / Height();
  const double f = static_cast<double>(y - Height() / 2) / Height();
  for (int i = 0; i < TAnimatedCorners::kCorners; ++i) {
    const TAnimatedPoint c = corners.Corner(i);
    // Scaling happens relative to the fixed point, which leaves that point at the origin, the
    // window's centre. Adding (e, f) back keeps it under the mouse instead. With e = 0.333 and
    // factor 2, a left edge at -0.667 goes to -2, or to -1.667 when the point is kept.
    const TAnimatedPoint scaled{factor * (c.X - e), factor * (c.Y - f)};
    corners.SetCorner(i, keepPoint ? TAnimatedPoint{e + scaled.X, f + scaled.Y} : scaled);
  }
}

void TInteractiveFractal::ApplyCorners(const TAnimatedCorners& corners, bool commit, bool playAnimation,
                                       const std::string& description, const void* origin) {
  if (!HasEditableLayers()) return;
  // Callers have already divided by Height(); for a document without pixels this return keeps the
  // meaningless result away from display and layers.
  if (!HasView()) return;
  if (!commit) {
    ShowThrough(corners);
    return;
  }
  CommitCorners(corners, Inverted(corners), playAnimation, false, description, origin);
}

void TInteractiveFractal::ShowThrough(const TAnimatedCorners& corners) {
  // The display thread reads the corners while it draws: they change while it rests.
  TUpdateManager& display = UpdateManager();
  display.SuspendUpdate();
  display.Corners().Assign(corners);
  display.Redraw();
  display.ResumeUpdate();
}

void TInteractiveFractal::CommitCorners(const TAnimatedCorners& shown, const TAnimatedCorners& layerCorners,
                                        bool playAnimation, bool affectAllLayers, const std::string& description,
                                        const void* origin) {
  // Tested again because the ZoomIn and ZoomOut that take corners come here without passing
  // through ApplyCorners.
  if (!HasView()) return;
  Stop();
  TUpdateManager& display = UpdateManager();
  const bool animateAll = display.AnimateAllLayers();
  // Declared before the bracket and therefore destroyed after it: the update is closed before the
  // calculation resumes, also when an exception leaves the method.
  TScopeExit resume([this] { Resume(); });
  TUpdateBracket bracket(*this, description);
  if (origin != nullptr) SetUpdateOrigin(origin);
  {
    // Layers that move have their pixels moved along.
    display.SetAnimateAllLayers(animateAll || affectAllLayers);
    TScopeExit restore([&] { display.SetAnimateAllLayers(animateAll); });
    // Must precede MoveLayersToCorners: the old pixels are carried over while the layers still
    // have the locations those pixels were calculated for.
    display.Animate(shown, playAnimation);
  }
  MoveLayersToCorners(layerCorners, affectAllLayers);
}

void TInteractiveFractal::MoveLayersToCorners(const TAnimatedCorners& corners, bool affectAllLayers) {
  TLayerEnumOptions options;
  if (!affectAllLayers) options.Include(TLayerEnumOption::leEditableOnly);
  // The action reads the document's present size and scale when constructed, so it has to be built
  // before either changes.
  TZoomOutAction action(*this, corners, options);
  Items().Enumerate(action);
}

void TInteractiveFractal::ZoomAt(std::int32_t x, std::int32_t y, double factor, bool keepPoint, bool commit,
                                 bool playAnimation) {
  TAnimatedCorners corners = ViewCorners();
  ScaleCorners(corners, x, y, factor, keepPoint);
  // The factor alone picks the undo text; exactly 1 counts as "Zoom In".
  ApplyCorners(corners, commit, playAnimation, factor >= 1 ? "Zoom In" : "Zoom Out");
}

// ---- mouse actions ----

void TInteractiveFractal::StartAction(TFractalAction action, TPoint pos) {
  FAction = action;
  // The anchor of the whole drag: DoAction measures every later position from here, so rounding
  // does not add up over many moves.
  FMousePos = pos;
  FCurPos = pos;
  FMouseAngle = static_cast<double>(PointAngle(pos.X - Width() / 2, pos.Y - Height() / 2));
  // The calculation stays stopped during the previews, until ApplyAction or CancelAction resumes
  // it.
  Stop();
}

void TInteractiveFractal::UpdateAction(TPoint pos, TShiftState shift) {
  // Only the position is compared, so a modifier key pressed with the mouse at rest takes effect
  // with the next move.
  if (FAction == TFractalAction::faNone || (pos.X == FCurPos.X && pos.Y == FCurPos.Y)) return;
  FCurPos = pos;
  DoAction(pos, shift, false);
}

void TInteractiveFractal::ApplyAction(TPoint pos, TShiftState shift) {
  if (FAction == TFractalAction::faNone) return;
  FCurPos = pos;
  // Runs even if the position was already previewed, since a preview changes no layer. FAction is
  // reset only afterwards because DoAction switches on it.
  DoAction(pos, shift, true);
  FAction = TFractalAction::faNone;
  // Without an editable layer nothing was committed: the calculation StartAction stopped goes on.
  Resume();
}

void TInteractiveFractal::CancelAction() {
  if (FAction == TFractalAction::faNone) return;
  // The untransformed corners put the picture back in place; the layers were not touched.
  ShowThrough(ViewCorners());
  Resume();
  FAction = TFractalAction::faNone;
}

void TInteractiveFractal::DoAction(TPoint pos, TShiftState shift, bool commit) {
  const TPoint d{pos.X - FMousePos.X, pos.Y - FMousePos.Y};
  TAnimatedCorners corners = ViewCorners();
  switch (FAction) {
    case TFractalAction::faNone: return;
    case TFractalAction::faZoom:
      // Dragging up zooms in.
      FMagnification = std::exp(-d.Y / (shift.Ctrl ? kFineZoomDragPixels : kZoomDragPixels));
      // The zoom is about the point where the drag began, not the current one. 100 pixels up give
      // a factor of e, about 2.72; with Ctrl, e^0.25, about 1.28.
      ZoomAt(FMousePos.X, FMousePos.Y, FMagnification, true, commit, false);
      return;
    case TFractalAction::faPan:
      // Stored as whole pixels, so a Ctrl drag truncates toward zero: 7 pixels move the view by 1,
      // 3 pixels by none.
      FCenterDX = shift.Ctrl ? d.X / kFinePanDivisor : d.X;
      FCenterDY = shift.Ctrl ? d.Y / kFinePanDivisor : d.Y;
      corners.Move(static_cast<double>(FCenterDX) / Height(), static_cast<double>(FCenterDY) / Height());
      ApplyCorners(corners, commit, false, "Pan");
      return;
    case TFractalAction::faRotate:
      FAngle = FMouseAngle - static_cast<double>(PointAngle(pos.X - Width() / 2, pos.Y - Height() / 2));
      // Snaps the turn since the start, not the absolute direction: 50 degrees become 45, 70
      // become 90.
      if (shift.Shift) FAngle = SnapAngle(FAngle);
      corners.Rotate(FAngle);
      ApplyCorners(corners, commit, false, "Rotate");
      return;
    case TFractalAction::faStretch: {
      const std::int32_t squared = d.X * d.X + d.Y * d.Y;
      // A length is not negative, so the factor is at least 1 and only Alt compresses. A drag of
      // (240, 320) is 400 pixels long and stretches by e, or by 1/e with Alt.
      FStretchFactor = std::exp(std::sqrt(static_cast<double>(squared)) / kStretchDragPixels);
      if (shift.Alt) FStretchFactor = 1 / FStretchFactor;
      FStretchAngle = static_cast<double>(PointAngle(d.Y, d.X));
      if (shift.Shift) FStretchAngle = SnapAngle(FStretchAngle);
      // Stretch knows no direction of its own: the corners are turned by the negative drag angle,
      // stretched, and turned back. Without the first and last step the drag's direction would
      // have no effect.
      corners.Rotate(-FStretchAngle);
      corners.Stretch(FStretchFactor);
      corners.Rotate(FStretchAngle);
      ApplyCorners(corners, commit, false, "Stretch");
      return;
    }
    case TFractalAction::faSkew: {
      // The angle between the vertical through the start and the line from the window's middle row to the
      // mouse; below the middle row the other way round.
      const std::int32_t middle = Height() / 2;
      const bool right = pos.X > FMousePos.X;
      const std::int32_t across = right ? pos.X - FMousePos.X : FMousePos.X - pos.X;
      double skew;
      // With the middle row at 300 and a start at x = 400, the mouse at (500, 200) is 100 across
      // and 100 up, giving +45 degrees; at (500, 400) it gives -45.
      if (pos.Y <= middle) {
        skew = static_cast<double>(PointAngle(across, middle - pos.Y));
        if (!right) skew = -skew;
      } else {
        skew = static_cast<double>(PointAngle(across, pos.Y - middle));
        if (right) skew = -skew;
      }
      // A skew grows with the tangent of its angle, about 6.3 at this limit and without bound
      // toward 90 degrees.
      FSkew = std::clamp(skew, -kMaxSkew, kMaxSkew);
      corners.Skew(-FSkew);
      ApplyCorners(corners, commit, false, "Skew");
      return;
    }
  }
}

// ---- commands ----

double TInteractiveFractal::CommandZoomFactor(bool shift) const {
  const TFractalConfiguration& settings = ConfigManager()->Fractal();
  // The setting's numeric value counts up from a factor of 2, so a value of 3 zooms by 5.
  return 2 + static_cast<int>(shift ? settings.ZoomShiftFactor() : settings.ZoomFactor());
}

void TInteractiveFractal::ZoomIn(TPoint pos, bool shift) {
  const bool keepPoint = ConfigManager()->Fractal().ZoomDestination() == TZoomDestination::zoomToMouse;
  ZoomAt(pos.X, pos.Y, CommandZoomFactor(shift), keepPoint, true, true);
}

void TInteractiveFractal::ZoomOut(TPoint pos, bool shift) {
  const bool keepPoint = ConfigManager()->Fractal().ZoomDestination() == TZoomDestination::zoomToMouse;
  // The reciprocal of the ZoomIn factor, so with the point kept under the mouse the two commands
  // cancel out at the same position.
  ZoomAt(pos.X, pos.Y, 1 / CommandZoomFactor(shift), keepPoint, true, true);
}

void TInteractiveFractal::ZoomIn(const TAnimatedCorners& corners, bool animated, bool affectAllLayers) {
  CommitCorners(corners, Inverted(corners), animated, affectAllLayers, "Zoom In");
}

void TInteractiveFractal::ZoomOut(const TAnimatedCorners& corners, bool animated) {
  CommitCorners(Inverted(corners), corners, animated, false, "Zoom Out");
}

void TInteractiveFractal::Pan(std::int32_t dx, std::int32_t dy) {
  TAnimatedCorners corners = ViewCorners();
  corners.Move(static_cast<double>(dx) / Height(), static_cast<double>(dy) / Height());
  // The shared origin lets consecutive calls join one undo step; pans by mouse drag pass none and
  // stay separate.
  ApplyCorners(corners, true, false, "Pan", &kPanOrigin);
}

void TInteractiveFractal::HandleGesture(TFractalGesture gesture, TPoint pos, double amount) {
  switch (gesture) {
    case TFractalGesture::fgBegin:
      // Replaces whatever an unfinished gesture left behind, including its pixel fractions.
      FGestureCorners = std::make_unique<TAnimatedCorners>(ViewCorners());
      FGestures = {};
      FGesturePanAccumulator = {};
      return;
    case TFractalGesture::fgEnd: {
      if (!FGestureCorners) return;
      // Taking the corners out marks the gesture as over: later reports are ignored until the next
      // fgBegin.
      const std::unique_ptr<TAnimatedCorners> corners = std::move(FGestureCorners);
      // A gesture that changed nothing leaves no undo step.
      if (corners->IsDefault()) return;
      const bool magnified = FGestures.Contains(TFractalGesture::fgMagnify);
      const bool rotated = FGestures.Contains(TFractalGesture::fgRotate);
      // Pans are named only when nothing else happened; a magnification with a pan is just "Zoom".
      const char* description = magnified && rotated ? "Zoom and Rotate"
                                 : magnified          ? "Zoom"
                                 : rotated            ? "Rotate"
                                                      : "Pan";
      ApplyCorners(*corners, true, false, description);
      return;
    }
    case TFractalGesture::fgMagnify:
    case TFractalGesture::fgRotate:
    case TFractalGesture::fgPanHor:
    case TFractalGesture::fgPanVer: break;
  }
  if (!FGestureCorners) return;
  switch (gesture) {
    // Amounts are increments applied to the stored corners: factors 1.1 and then 1.2 give 1.32 in
    // total.
    case TFractalGesture::fgMagnify: ScaleCorners(*FGestureCorners, pos.X, pos.Y, amount, true); break;
    case TFractalGesture::fgRotate: FGestureCorners->Rotate(amount); break;
    default: {
      // Pans move by whole pixels; the fractions add up until they make one.
      const bool horizontal = gesture == TFractalGesture::fgPanHor;
      double& accumulated = horizontal ? FGesturePanAccumulator.X : FGesturePanAccumulator.Y;
      accumulated += amount;
      // Two reports of 0.6 pixels make 1.2: the view moves by 1 and 0.2 waits for the next report.
      // Truncation toward zero treats both directions alike. Below one pixel the method returns
      // without redrawing or recording the pan.
      const double pixels = std::trunc(accumulated);
      if (pixels == 0) return;
      accumulated -= pixels;
      const double step = pixels / Height();
      FGestureCorners->Move(horizontal ? step : 0, horizontal ? 0 : step);
      break;
    }
  }
  ApplyCorners(*FGestureCorners, false, false, "");
  FGestures.Include(gesture);
}

void TInteractiveFractal::Crop(const TRect& r) {
  // An empty rectangle is no view: nothing to crop to.
  if (r.Right <= r.Left || r.Bottom <= r.Top || !HasView()) return;
  // Asked before Stop(), which would end the very calculation in question.
  const bool computing = Computing();
  Stop();
  const std::int32_t cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
  // The calculated pixels are reused only when R lies inside the image and nothing was calculating.
  const bool keep = r.Left >= 0 && r.Top >= 0 && r.Right <= Width() && r.Bottom <= Height() && !computing;
  const std::int32_t scale = AntiAliasingScale();
  const TRect layerRect{r.Left * scale, r.Top * scale, r.Right * scale, r.Bottom * scale};
  // An 800 pixel wide window cropped to a width of 400 doubles the magnification.
  const long double zoom = static_cast<long double>(Width()) / (r.Right - r.Left);
  TUpdateManager& display = UpdateManager();
  display.SuspendUpdate();
  // Declared before the bracket, so the display rests until the update has ended.
  TScopeExit resume([&] { display.ResumeUpdate(); });
  TUpdateBracket bracket(*this, "Crop");
  // Comes before the loop, so that what is saved is the state before the crop.
  SaveLayerData(false);
  for (std::int32_t i = 0; i < All().Count(); ++i) {
    TLayer* layer = All().GetLayer(i);
    if (layer == nullptr) continue;
    // A finished layer's pixels are the new view's; one still to be resumed is calculated again over them.
    const bool finished = layer->Status() == TLayerStatus::lsIdle;
    TMapping& mapping = layer->Mapping();
    TComplexValue center;
    // Needs the old mapping, so the centre is found before centre and magnification are changed.
    mapping.GetPixelCoordinates(static_cast<double>(scale) * cx, static_cast<double>(scale) * cy, center);
    mapping.Center().SetValue(center.RealValue(), center.ImagValue());
    mapping.Magnification().SetValue(
        ExtendedToTextDigits(mapping.Magnification().Float() * zoom, kMagnificationDigits));
    // The matching part of the old pixels becomes the layer's picture, and clearing is switched
    // off so that it remains.
    if (keep) {
      layer->Crop(layerRect);
      layer->SetClear(false);
      layer->SetImageModified(true);
      if (finished) {
        layer->SetRecalculateState(TLayerRecalculateState::lrIdle);
        layer->UpdatePrecision();
      }
    }
  }
  // Last, because the zoom, the keep test and the pixel positions above all refer to the old size;
  // still inside the bracket, so it belongs to the same update.
  Resize(r.Right - r.Left, r.Bottom - r.Top);
}

}  // namespace zt
