#pragma once
// TInteractiveFractal: the document of a fractal window. It turns mouse drags, zoom commands, pans, touch gestures
// and crops into changes of its layers' locations. Every such change is a transformation of the window expressed
// as animated corners (window-height units, origin at the window's centre, y pointing down): while a drag or a
// gesture runs, the display shows the old picture through the corners; a committed change moves the layers' pixels
// into the new view (animated for zoom commands), gives every affected layer the location whose corners the
// transformation names, and is one undo step.
//
// Positions are window pixels; the window feeds mouse positions, modifier keys and gestures as plain values.
// Create it with CreateFractal<TInteractiveFractal>(). User-interface thread only.

#include <cstdint>
#include <memory>

#include "document/PersistentFractal.h"
#include "engine/display/AnimatedCorners.h"
#include "foundation/images/BackingBitmap.h"
#include "foundation/ShiftState.h"

namespace zt {

// The mouse action that runs from StartAction to ApplyAction or CancelAction.
enum class TFractalAction : std::uint8_t { faNone, faZoom, faPan, faRotate, faStretch, faSkew };

// What a touch gesture reports: its begin and end, and in between magnifications, rotations and pans.
enum class TFractalGesture : std::uint8_t { fgBegin, fgEnd, fgMagnify, fgRotate, fgPanHor, fgPanVer };
using TFractalGestures = TFlagSet<TFractalGesture>;

class TInteractiveFractal : public TPersistentFractal {
 public:
  // Skew drags end at 0.45 pi (81 degrees) either way.
  static constexpr double kMaxSkew = 1.413716694115407;
  // Pixels of a drag that zoom by e (a quarter as much with Ctrl), or stretch by e.
  static constexpr double kZoomDragPixels = 100;
  static constexpr double kFineZoomDragPixels = 400;
  static constexpr double kStretchDragPixels = 400;
  // Ctrl makes pans this many times finer.
  static constexpr std::int32_t kFinePanDivisor = 4;

  TInteractiveFractal();
  ~TInteractiveFractal() override;

  // The window is the active one: its layers get the calculation's threads first.
  bool Active() const { return FActive; }
  void SetActive(bool value);
  bool GetActive() override { return FActive; }

  // ---- mouse actions ----
  // Begins Action at Pos and stops the calculation.
  void StartAction(TFractalAction action, TPoint pos);
  // Shows the running action for the mouse at Pos; nothing when Pos is the last position.
  void UpdateAction(TPoint pos, TShiftState shift);
  // Commits the running action for the mouse at Pos as one undo step.
  void ApplyAction(TPoint pos, TShiftState shift);
  // Ends the running action without a change: the display shows the view again, the calculation resumes.
  void CancelAction();
  TFractalAction Action() const { return FAction; }
  // What the running action does (for the window's status line).
  double Magnification() const { return FMagnification; }
  std::int32_t CenterDX() const { return FCenterDX; }
  std::int32_t CenterDY() const { return FCenterDY; }
  double Angle() const { return FAngle; }
  double StretchAngle() const { return FStretchAngle; }
  double StretchFactor() const { return FStretchFactor; }
  double Skew() const { return FSkew; }

  // ---- commands ----
  // By the configured factor (the Shift factor with Shift), about Pos (kept under the mouse or moved to the
  // centre, as configured), animated: "Zoom In", "Zoom Out".
  void ZoomIn(TPoint pos, bool shift);
  void ZoomOut(TPoint pos, bool shift);
  // The window shows the area of Corners ("Zoom In"), every layer's location moved with AffectAllLayers.
  void ZoomIn(const TAnimatedCorners& corners, bool animated, bool affectAllLayers);
  // The present view fits into Corners ("Zoom Out").
  void ZoomOut(const TAnimatedCorners& corners, bool animated);
  // Moves the view by whole window pixels ("Pan"); pans in a row are one undo step.
  void Pan(std::int32_t dx, std::int32_t dy);
  // A touch gesture: fgBegin starts collecting, fgMagnify (factor Amount about Pos), fgRotate (Amount radians)
  // and the pans (Amount pixels, fractions collected) are shown at once, fgEnd commits what moved.
  void HandleGesture(TFractalGesture gesture, TPoint pos, double amount);
  // The window rectangle R becomes the view and the document's size ("Crop"); the calculated pixels are kept
  // when R lies inside the image and nothing was calculating. Empty rectangles are ignored.
  void Crop(const TRect& r);

  // Where the layer list of this document was scrolled to.
  std::int32_t LayerListScrollPos() const { return FLayerListScrollPos; }
  void SetLayerListScrollPos(std::int32_t value) { FLayerListScrollPos = value; }

 private:
  // A document of no pixels has no view to change (its size comes with its window).
  bool HasView() const { return Width() > 0 && Height() > 0; }
  // The corners of the window itself.
  TAnimatedCorners ViewCorners() const;
  // Scales Corners by Factor about window point (X, Y): kept there, or moved to the centre.
  void ScaleCorners(TAnimatedCorners& corners, std::int32_t x, std::int32_t y, double factor, bool keepPoint) const;
  // Without an editable layer nothing. A preview shows the picture through Corners; a commit animates to them,
  // moves the layers there and ends one update named Description (continuing the last undo step of the same
  // Origin).
  void ApplyCorners(const TAnimatedCorners& corners, bool commit, bool playAnimation, const std::string& description,
                    const void* origin = nullptr);
  // The display shows the old picture through Corners.
  void ShowThrough(const TAnimatedCorners& corners);
  // In one update named Description with the calculation stopped: the display animates to Shown, where the old
  // picture lies in the new view, and resamples the layers' pixels there; then the layers take the locations of
  // LayerCorners, where the new view lies in the old one.
  void CommitCorners(const TAnimatedCorners& shown, const TAnimatedCorners& layerCorners, bool playAnimation,
                     bool affectAllLayers, const std::string& description, const void* origin = nullptr);
  // Every affected layer's location becomes the one whose corners lie at Corners of the present view.
  void MoveLayersToCorners(const TAnimatedCorners& corners, bool affectAllLayers);
  void ZoomAt(std::int32_t x, std::int32_t y, double factor, bool keepPoint, bool commit, bool playAnimation);
  // The zoom factor a command uses: 2 .. 6.
  double CommandZoomFactor(bool shift) const;
  // The running action for Pos, previewed or committed.
  void DoAction(TPoint pos, TShiftState shift, bool commit);

  TFractalAction FAction = TFractalAction::faNone;
  bool FActive = false;
  double FAngle = 0;
  std::int32_t FCenterDX = 0;
  std::int32_t FCenterDY = 0;
  TPoint FCurPos;
  std::unique_ptr<TAnimatedCorners> FGestureCorners;
  TAnimatedPoint FGesturePanAccumulator;
  TFractalGestures FGestures;
  std::int32_t FLayerListScrollPos = 0;
  double FMagnification = 1;
  double FMouseAngle = 0;
  TPoint FMousePos;
  double FSkew = 0;
  double FStretchAngle = 0;
  double FStretchFactor = 1;
};

}  // namespace zt
