#pragma once
// TAnimatedCorners: where the corners of the old picture lie in the current view while the user zooms, rotates,
// skews or stretches, until the recalculated layers replace it. Positions are in view units: x from
// -AspectRatio / 2 to AspectRatio / 2, y from -1/2 to 1/2, y pointing down. Three corners are kept (top-left,
// top-right, bottom-right); the fourth follows. Every change calls OnChange. Belongs to one thread at a time.

#include <array>
#include <functional>

namespace zt {

struct TAnimatedPoint {
  double X = 0;
  double Y = 0;
};

// The view transformation the corners stand for (angles in radians).
struct TCornerTransform {
  double CenterX = 0;
  double CenterY = 0;
  double Magnification = 1;
  double Angle = 0;
  double StretchFactor = 1;
  double SkewAngle = 0;
};

class TAnimatedCorners {
 public:
  static constexpr int kCorners = 3;

  // Default corners.
  explicit TAnimatedCorners(double aspectRatio = 1);
  // Corners and aspect ratio of Source; OnChange is not copied.
  TAnimatedCorners(const TAnimatedCorners& source);
  TAnimatedCorners& operator=(const TAnimatedCorners&) = delete;
  void Assign(const TAnimatedCorners& source);

  double AspectRatio() const { return FAspectRatio; }
  // The corners stay where they are; Initialize puts them at the new defaults.
  void SetAspectRatio(double value) { FAspectRatio = value; }
  TAnimatedPoint Corner(int index) const { return FCorners[static_cast<std::size_t>(index)]; }
  void SetCorner(int index, TAnimatedPoint p);
  // Every coordinate within 0.001 of the default corners.
  bool IsDefault() const;

  // The corners of the view itself: (-A/2, -1/2), (A/2, -1/2), (A/2, 1/2).
  void Initialize();
  void Magnify(double factor);
  // Horizontally.
  void Stretch(double factor);
  void Move(double dx, double dy);
  void Rotate(double angle);
  // X := X + Y tan(Angle).
  void Skew(double angle);
  // The default corners magnified, skewed, stretched, rotated and moved, in this order.
  void Import(const TCornerTransform& transform);
  // The transformation Import would take to give these corners.
  TCornerTransform Extract() const;
  // The corners of the opposite transformation.
  void Invert();

  std::function<void()> OnChange;

 private:
  void Changed() {
    if (OnChange) OnChange();
  }
  // The operations without the notification, for the composite ones.
  void DoInitialize();
  void DoMagnify(double factor);
  void DoStretch(double factor);
  void DoMove(double dx, double dy);
  void DoRotate(double angle);
  void DoSkew(double angle);

  double FAspectRatio;
  std::array<TAnimatedPoint, kCorners> FCorners;
};

}  // namespace zt
