/*
 * Moves three corners of a picture through affine steps and recovers the transformation they stand
 * for. The transforming operations run their Do steps first and call Changed once at the end, so a
 * composite such as Import never reports a half-finished state. Extract and Invert rely on the
 * exact order of the steps in Import, so the three have to change together.
 */
#include "engine/display/AnimatedCorners.h"

#include <cmath>
#include <numbers>

namespace zt {

namespace {

constexpr double kDefaultTolerance = 0.001;

std::array<TAnimatedPoint, TAnimatedCorners::kCorners> DefaultCorners(double aspectRatio) {
  return {{{-aspectRatio / 2, -0.5}, {aspectRatio / 2, -0.5}, {aspectRatio / 2, 0.5}}};
}

// The angle of (X, Y) in extended precision, as the corners' decomposition has always taken it.
double ExtendedAngle(double y, double x) {
  return static_cast<double>(std::atan2(static_cast<long double>(y), static_cast<long double>(x)));
}

}  // namespace

TAnimatedCorners::TAnimatedCorners(double aspectRatio) : FAspectRatio(aspectRatio), FCorners(DefaultCorners(aspectRatio)) {}

TAnimatedCorners::TAnimatedCorners(const TAnimatedCorners& source)
    : FAspectRatio(source.FAspectRatio), FCorners(source.FCorners) {}

void TAnimatedCorners::Assign(const TAnimatedCorners& source) {
  FAspectRatio = source.FAspectRatio;
  FCorners = source.FCorners;
  Changed();
}

void TAnimatedCorners::SetCorner(int index, TAnimatedPoint p) {
  FCorners[static_cast<std::size_t>(index)] = p;
  Changed();
}

// Compares with the defaults of the current aspect ratio, so SetAspectRatio alone can change the
// answer.
bool TAnimatedCorners::IsDefault() const {
  const auto defaults = DefaultCorners(FAspectRatio);
  for (int i = 0; i < kCorners; ++i)
    if (std::fabs(FCorners[i].X - defaults[i].X) > kDefaultTolerance ||
        std::fabs(FCorners[i].Y - defaults[i].Y) > kDefaultTolerance)
      return false;
  return true;
}

void TAnimatedCorners::DoInitialize() { FCorners = DefaultCorners(FAspectRatio); }

void TAnimatedCorners::DoMagnify(double factor) {
  for (TAnimatedPoint& p : FCorners) p = {p.X * factor, p.Y * factor};
}

void TAnimatedCorners::DoStretch(double factor) {
  for (TAnimatedPoint& p : FCorners) p.X *= factor;
}

void TAnimatedCorners::DoMove(double dx, double dy) {
  for (TAnimatedPoint& p : FCorners) p = {p.X + dx, p.Y + dy};
}

void TAnimatedCorners::DoRotate(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // Both coordinates are computed from the old point before p is assigned; two separate
  // assignments would feed the new X into Y.
  for (TAnimatedPoint& p : FCorners) p = {c * p.X - s * p.Y, c * p.Y + s * p.X};
}

void TAnimatedCorners::DoSkew(double angle) {
  const double t = std::tan(angle);
  for (TAnimatedPoint& p : FCorners) p.X += p.Y * t;
}

void TAnimatedCorners::Initialize() {
  DoInitialize();
  Changed();
}

void TAnimatedCorners::Magnify(double factor) {
  DoMagnify(factor);
  Changed();
}

void TAnimatedCorners::Stretch(double factor) {
  DoStretch(factor);
  Changed();
}

void TAnimatedCorners::Move(double dx, double dy) {
  DoMove(dx, dy);
  Changed();
}

void TAnimatedCorners::Rotate(double angle) {
  DoRotate(angle);
  Changed();
}

void TAnimatedCorners::Skew(double angle) {
  DoSkew(angle);
  Changed();
}

void TAnimatedCorners::Import(const TCornerTransform& t) {
  DoInitialize();
  DoMagnify(t.Magnification);
  DoSkew(t.SkewAngle);
  DoStretch(t.StretchFactor);
  DoRotate(t.Angle);
  DoMove(t.CenterX, t.CenterY);
  Changed();
}

TCornerTransform TAnimatedCorners::Extract() const {
  // The steps are undone on a copy, so this object keeps its corners and no change is reported.
  TAnimatedCorners c(*this);
  TCornerTransform t;
  // The steps before the move keep the picture centred on the origin, so the midpoint of the
  // diagonal is the move itself.
  t.CenterX = (c.FCorners[0].X + c.FCorners[2].X) / 2;
  t.CenterY = (c.FCorners[0].Y + c.FCorners[2].Y) / 2;
  c.DoMove(-t.CenterX, -t.CenterY);
  // Skew and stretch leave the top edge horizontal, so its slope comes from the rotation alone.
  t.Angle = ExtendedAngle(c.FCorners[1].Y - c.FCorners[0].Y, c.FCorners[1].X - c.FCorners[0].X);
  c.DoRotate(-t.Angle);
  // Skew and stretch keep Y and the default height is 1, so the upright height is the
  // magnification. Corners (-2, -1), (2, -1), (2, 1) at aspect ratio 2 give 2, and a stretch of 4
  // / (2 * 2) = 1.
  t.Magnification = c.FCorners[2].Y - c.FCorners[1].Y;
  t.StretchFactor = (c.FCorners[1].X - c.FCorners[0].X) / (t.Magnification * FAspectRatio);
  c.DoStretch(1 / t.StretchFactor);
  t.SkewAngle = std::numbers::pi / 2 - ExtendedAngle(c.FCorners[2].Y - c.FCorners[1].Y, c.FCorners[2].X - c.FCorners[1].X);
  return t;
}

void TAnimatedCorners::Invert() {
  // Has to come before DoInitialize, which overwrites the corners it reads.
  const TCornerTransform t = Extract();
  DoInitialize();
  // Undoes the steps of Import, last one first. With magnification 2 and centre X 0.5 the centre
  // goes to -0.5 and is then halved to -0.25.
  DoMove(-t.CenterX, -t.CenterY);
  DoRotate(-t.Angle);
  DoStretch(1 / t.StretchFactor);
  DoSkew(-t.SkewAngle);
  DoMagnify(1 / t.Magnification);
  Changed();
}

}  // namespace zt
