/*
 * Keeps one selection box over a fractal image and turns mouse and keyboard input into its centre,
 * half height, stretch, angle and skew. Input handlers change these values and then call
 * Recalculate, which derives the box rectangle, the rotation handle and the window corners and
 * tells the attached window to redraw. Hit testing and painting read the derived values, so these
 * are out of date until Recalculate has run. A drag lives in FStatus: MouseDown picks it,
 * MouseMove applies it and MouseUp returns to the static state. Hiding keeps the geometry, so a
 * zoom can still read the box afterwards.
 */
#include "shell/fractal/SelectArea.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/settings/UIConfigManager.h"
#include "engine/display/AnimatedCorners.h"
#include "foundation/NumberRoutines.h"
#include "platform/MulDiv.h"

namespace zt {
namespace {

constexpr double kDegree = std::numbers::pi / 180;
// Keyboard steps without and with Ctrl.
constexpr int kKeyStep = 5;
constexpr int kFineKeyStep = 1;
constexpr double kKeyFactor = 1.1;
constexpr double kFineKeyFactor = 1.02;

constexpr const char* kRotateText = " Drag to rotate the selection box. Use Ctrl to skew, Esc to cancel.";
constexpr const char* kResizeText = " Drag to resize the selection box. Use Ctrl to stretch, Esc to cancel.";
constexpr const char* kMoveText = " Drag to move the selection box. Use Esc to cancel.";
constexpr const char* kCancelText = " Click or press Esc to cancel.";

// std::clamp is undefined when low exceeds high, which can happen here on small images: for a 40 x
// 20 image at 96 DPI the half height limits are 12 and 10, and the result is 12.
template <class T>
T ClampLow(T value, T low, T high) {  // the low limit wins where the two cross
  return std::max(std::min(value, high), low);
}

// Null while there is no configuration manager; Start and Hide then skip loading and saving the
// mode.
TFractalUIConfiguration* SelectAreaFractalSettings() {
  return UIConfigManager() != nullptr ? &UIConfigManager()->Fractal() : nullptr;
}

}  // namespace

// nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5 gives
// 2 and 3.5 gives 4. The value must fit in 32 bits, since the cast does not check it.
std::int32_t RoundHalfEven(double value) { return static_cast<std::int32_t>(std::nearbyint(value)); }

// Both are defined here because unique_ptr needs the complete QTimer type to delete it, and the
// header only declares that class.
TSelectArea::TSelectArea() = default;
TSelectArea::~TSelectArea() = default;

std::int32_t TSelectArea::W() const { return FWindow != nullptr ? FWindow->ImageWidth() : 0; }
std::int32_t TSelectArea::H() const { return FWindow != nullptr ? FWindow->ImageHeight() : 0; }

// At 144 DPI a design size of 20 becomes 30. Without a window the value stays as it is.
std::int32_t TSelectArea::Scale(std::int32_t value) const {
  return FWindow != nullptr ? platform::MulDiv(value, FWindow->PixelsPerInch(), 96) : value;
}

// With H 600 and a half height of 100 the box covers a third of the image height and the result is
// 3. A size of zero gives 1 instead of a division by zero.
double TSelectArea::Magnification() const { return FSize > 0 ? H() / (2.0 * FSize) : 1; }

// On tall images the bound grows so that the half width at stretch 1 stays near 16 pixels: 300 x
// 800 gives 48 * 800 / 900 = 42, and 42 * 300 / 800 is about 16. The first test also keeps a zero
// width out of the division.
std::int32_t TSelectArea::MinHalfSize(std::int32_t width, std::int32_t height) {
  if (width <= 0 || 3 * width >= 4 * height) return 12;
  return 48 * height / (3 * width);
}

std::int32_t TSelectArea::ScaledMinHalfSize() const { return Scale(MinHalfSize(W(), H())); }

void TSelectArea::SetWindow(ISelectAreaWindow* window) {
  if (window == FWindow) return;
  // A shown box leaves the old display and appears on the new one.
  if (Visible() && FWindow != nullptr) {
    // The old window must be told before FWindow changes. UpdateOverlay takes the window as a
    // parameter so that it serves both sides of the switch.
    FWindow->InvalidateDisplay();
    if (FWindow->HasSelectOverlay()) UpdateOverlay(*FWindow, false);
  }
  FWindow = window;
  if (Visible() && window != nullptr) {
    window->InvalidateDisplay();
    if (window->HasSelectOverlay()) UpdateOverlay(*window, true);
  }
}

void TSelectArea::SetMode(TSelectMode value) {
  if (value == FMode) return;
  FMode = value;
  // The mode does not enter the geometry, so the window is told without a Recalculate.
  if (FWindow != nullptr) FWindow->SelectionChanged();
}

// ---- showing and hiding ----

void TSelectArea::Start(TPoint center, std::int32_t size) {
  FCenter = center;
  FSize = size;
  FAngle = 0;
  FStretch = 1;
  FSkew = 0;
  // Only created here; AutoScroll starts it when a drag reaches an edge.
  FScrollTimer = std::make_unique<QTimer>();
  FScrollTimer->setInterval(kScrollInterval);
  QObject::connect(FScrollTimer.get(), &QTimer::timeout, [this] { ScrollTimerTick(); });
  // Must be set before Recalculate, which shows or hides the overlay according to Visible().
  FStatus = TSelectStatus::selStatic;
  Recalculate();
  // FWindow is used unchecked: Show and MouseDown have tested it before they call Start.
  FWindow->SelectModeChanged(true);
  if (TFractalUIConfiguration* settings = SelectAreaFractalSettings()) FMode = settings->SelectMode();
}

void TSelectArea::Show() {
  if (FWindow == nullptr || Visible()) return;
  Start({W() / 2, H() / 2}, H() / 6);
}

void TSelectArea::Hide() {
  if (!Visible()) return;
  // Set first, so that Visible() is already false when the window is called below and a nested
  // Hide returns at once.
  FStatus = TSelectStatus::selIdle;
  FScrollTimer.reset();
  if (FWindow != nullptr) {
    FWindow->InvalidateDisplay();
    if (FWindow->HasSelectOverlay()) UpdateOverlay(*FWindow, false);
    FWindow->SetDisplayCursor(FWindow->DefaultCursor());
    FWindow->SelectModeChanged(false);
  }
  // Start reads this back, so the chosen mode carries over to the next box.
  if (TFractalUIConfiguration* settings = SelectAreaFractalSettings()) settings->SetSelectMode(FMode);
}

void TSelectArea::Reset() {
  FSize = W() / 6;
  FAngle = 0;
  FStretch = 1;
  FSkew = 0;
  FCenter = {W() / 2, H() / 2};
  // The keyboard's limits hold here too: a sixth of a wide image's width can exceed its height.
  ClampToKeyboardLimits();
  Recalculate();
}

void TSelectArea::Place(TPoint center, std::int32_t size, double stretch, double angle, double skew) {
  // Nothing is clamped here; the keyboard limits apply only at the next geometry key or Reset.
  FCenter = center;
  FSize = size;
  FStretch = stretch;
  FAngle = angle;
  FSkew = skew;
  Recalculate();
}

// ---- geometry ----

TPoint TSelectArea::BoxToWindow(TPoint box) const {
  const double t = std::tan(FSkew), c = std::cos(FAngle), s = std::sin(FAngle);
  // Skew comes first, in box axes, and the rotation about the centre second. With angle 0 and a
  // skew of 45 degrees, box point (10, -20) gets x = 10 - 20 = -10 and lands 10 left of and 20
  // above the centre.
  const double x = box.X + box.Y * t;
  return {FCenter.X + RoundHalfEven(c * x - s * box.Y), FCenter.Y + RoundHalfEven(c * box.Y + s * x)};
}

TPoint TSelectArea::WindowToBox(TPoint point) const {
  const double t = std::tan(FSkew), c = std::cos(FAngle), s = std::sin(FAngle);
  const double dx = point.X - FCenter.X, dy = point.Y - FCenter.Y;
  // Undoes the rotation first and then the skew, the reverse of BoxToWindow: offset (-10, -20) at
  // 45 degrees of skew gives by = -20 and bx = -10 + 20 = 10. Both directions round, so a round
  // trip can be slightly off.
  const std::int32_t by = RoundHalfEven(c * dy - s * dx);
  return {RoundHalfEven(c * dx + s * dy - by * t), by};
}

int TSelectArea::HitTest(TPoint point) const {
  const TPoint p = WindowToBox(point);
  const TRect& r = FBasicRect;
  const bool rotation = std::abs(p.X - FBasicTop.X) <= kHitTolerance && std::abs(p.Y - FBasicTop.Y) <= kHitTolerance;
  const bool withinX = r.Left <= p.X && p.X <= r.Right, withinY = r.Top <= p.Y && p.Y <= r.Bottom;
  const bool top = std::abs(p.Y - r.Top) <= kHitTolerance && withinX;
  const bool bottom = std::abs(p.Y - r.Bottom) <= kHitTolerance && withinX;
  const bool left = std::abs(p.X - r.Left) <= kHitTolerance && withinY;
  const bool right = std::abs(p.X - r.Right) <= kHitTolerance && withinY;
  // Later tests override earlier ones, so a corner beats an edge and an edge beats the rotation
  // handle where the zones overlap. A corner needs both edge flags, hence a point within the
  // rectangle on both axes.
  int result = rotation ? 5 : 0;
  if (top || bottom) result = 1;
  if (left || right) result = 2;
  if ((top && left) || (bottom && right)) result = 3;
  if ((bottom && left) || (top && right)) result = 4;
  return result;
}

// Left and top count as inside, right and bottom do not, unlike the inclusive ranges in HitTest.
bool TSelectArea::Contains(TPoint point) const {
  const TPoint p = WindowToBox(point);
  return FBasicRect.Left <= p.X && p.X < FBasicRect.Right && FBasicRect.Top <= p.Y && p.Y < FBasicRect.Bottom;
}

// (dx, dy) is the handle's drag direction turned by the angle; skew is ignored. A direction within
// about 27 degrees of an axis takes the straight cursor. For hit 2 at 30 degrees dx is 0.87 and dy
// 0.5, neither more than twice the other, and the equal signs choose the falling diagonal, as y
// runs down.
Qt::CursorShape TSelectArea::HandleCursor(int hit) const {
  const double c = std::cos(FAngle), s = std::sin(FAngle);
  double dx = 0, dy = 0;
  switch (hit) {
    case 1:
      dx = -s, dy = c;
      break;
    case 3:
      dx = c - s, dy = c + s;
      break;
    case 4:
      dx = c + s, dy = s - c;
      break;
    default:  // 2, and the rotation handle
      dx = c, dy = s;
      break;
  }
  if (std::fabs(dy) > 2 * std::fabs(dx)) return Qt::SizeVerCursor;
  if (std::fabs(dx) > 2 * std::fabs(dy)) return Qt::SizeHorCursor;
  return dx * dy >= 0 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
}

void TSelectArea::Recalculate() {
  // The box has the image's aspect times the stretch: on 800 x 600 with size 100 and stretch 1 the
  // half width is 133. Without a window it is 0.
  const std::int32_t w = H() > 0 ? RoundHalfEven(FStretch * FSize * W() / H()) : 0;
  FBasicRect = {-w, -FSize, w, FSize};
  const std::int32_t top = FBasicRect.Top, handleY = top - Scale(kHandleDistance);
  // The x offset cancels the extra skew the handle would get for lying above the top edge, so the
  // line from the top middle to the handle stays perpendicular to that edge, up to rounding.
  FBasicTop = {RoundHalfEven((top - handleY) * std::tan(FSkew)), handleY};
  const TRect& r = FBasicRect;
  // The order must match kRotationCorner and kTopMiddleCorner, and the outline loop joins the
  // first four in turn.
  FCorners = {BoxToWindow({r.Left, r.Top}),    BoxToWindow({r.Right, r.Top}), BoxToWindow({r.Right, r.Bottom}),
              BoxToWindow({r.Left, r.Bottom}), BoxToWindow(FBasicTop),        BoxToWindow({0, r.Top})};
  if (FWindow == nullptr) return;
  if (FWindow->HasSelectOverlay())
    UpdateOverlay(*FWindow, Visible());
  else
    FWindow->InvalidateDisplay();
  FWindow->SelectionChanged();
}

void TSelectArea::UpdateOverlay(ISelectAreaWindow& window, bool visible) const {
  if (visible) {
    // The rectangle is passed unturned, with angle and skew beside it. On hiding it is not placed
    // again, so the box fades out where it last stood.
    const TRect& r = FBasicRect;
    window.PlaceSelectOverlay({r.Left + FCenter.X, r.Top + FCenter.Y, r.Right + FCenter.X, r.Bottom + FCenter.Y},
                              static_cast<float>(FAngle), static_cast<float>(FSkew));
  }
  window.ShowSelectOverlay(visible);
}

void TSelectArea::ClampToKeyboardLimits() {
  FAngle = static_cast<double>(NormalizeAngle(FAngle));
  // The upper limit is half of what a mouse drag permits, so the first geometry key after a large
  // drag can shrink the box.
  FSize = ClampLow(FSize, ScaledMinHalfSize(), H() / 2);
  FStretch = std::clamp(FStretch, kMinKeyStretch, kMaxKeyStretch);
  FSkew = std::clamp(FSkew, -kMaxSkew, kMaxSkew);
  // The inner max keeps the upper bound from falling below 0, as std::clamp requires.
  FCenter = {std::clamp(FCenter.X, 0, std::max(W(), 0)), std::clamp(FCenter.Y, 0, std::max(H(), 0))};
}

void TSelectArea::GetCorners(TAnimatedCorners& corners, bool applyStretch) const {
  const double h = H();
  corners.Initialize();
  // Lengths are in units of the image height, so size 150 on a height of 600 gives 0.5, the
  // reciprocal of Magnification(). Skew, rotation and shift follow in the order BoxToWindow uses.
  // The height must not be 0.
  corners.Magnify(2.0 * FSize / h);
  if (applyStretch) corners.Stretch(FStretch);
  corners.Skew(FSkew);
  corners.Rotate(FAngle);
  corners.Move((FCenter.X - W() / 2) / h, (FCenter.Y - H() / 2) / h);
  corners.Invert();
}

// ---- mouse ----

void TSelectArea::MouseDown(TMouseButton button, TShiftState shift, bool doubleClick, TPoint point) {
  if (button != TMouseButton::mbLeft || FWindow == nullptr) return;
  if (doubleClick) {
    if (FStatus != TSelectStatus::selStatic) return;
    Hide();
    if (shift.Ctrl)
      FWindow->ZoomOutOfSelection();
    else
      FWindow->ZoomInToSelection();
    return;
  }
  FMousePos = point;
  // Keeps the difference between pointer angle and box angle, so that a rotation starts without a
  // jump: a press at 1.0 on a box at 0.2 stores 0.8, and a pointer at 1.5 then gives 0.7.
  FMouseAngle = static_cast<double>(PointAngle(point.X - FCenter.X, FCenter.Y - point.Y)) - FAngle;
  FInitMouse = true;
  if (FStatus == TSelectStatus::selIdle) {
    // A press with no box starts one of minimum size at that point and goes straight into sizing,
    // replacing the static status that Start has set.
    Start(point, ScaledMinHalfSize());
    FStatus = TSelectStatus::selSizing;
    UpdateCursor(point);
    return;
  }
  if (FStatus != TSelectStatus::selStatic) return;
  const int hit = HitTest(point);
  // With Ctrl, a press away from the handles neither moves nor hides the box.
  if (shift.Ctrl) {
    switch (hit) {
      case 1:
        FStatus = TSelectStatus::selYSizing;
        break;
      case 2:
        FStatus = TSelectStatus::selXSizing;
        break;
      case 3:
      case 4:
        FStatus = TSelectStatus::selFreeSizing;
        break;
      case 5:
        FStatus = TSelectStatus::selSkewing;
        break;
      default:
        break;
    }
  } else if (hit >= 1 && hit <= 4) {
    FStatus = TSelectStatus::selSizing;
  } else if (hit == 5) {
    FStatus = TSelectStatus::selRotating;
  } else if (Contains(point)) {
    FStatus = TSelectStatus::selMoving;
    // The grab offset keeps the pressed point under the pointer while the box moves.
    FMoveOffset = {point.X - FCenter.X, point.Y - FCenter.Y};
  } else {
    Hide();
  }
}

void TSelectArea::MouseMove(TShiftState /*shift*/, TPoint point) {
  if (FWindow == nullptr || !Visible()) return;
  if (FInitMouse) {
    const int threshold = FWindow->DragThreshold();
    // Moves are ignored until the pointer passes the threshold on one axis, so a plain click does
    // not disturb the box.
    if (std::abs(point.X - FMousePos.X) <= threshold && std::abs(point.Y - FMousePos.Y) <= threshold) return;
    FInitMouse = false;
  }
  const std::int32_t m = ScaledMinHalfSize(), w = W(), h = H();
  const TPoint p = WindowToBox(point);
  const TPoint oldCenter = FCenter;
  const std::int32_t oldSize = FSize;
  const double oldAngle = FAngle, oldStretch = FStretch, oldSkew = FSkew;
  switch (FStatus) {
    case TSelectStatus::selStatic:
      UpdateCursor(point);
      return;
    case TSelectStatus::selMoving:
      AutoScroll();
      FCenter = {std::clamp(point.X - FMoveOffset.X, 0, std::max(w - 1, 0)),
                 std::clamp(point.Y - FMoveOffset.Y, 0, std::max(h - 1, 0))};
      break;
    case TSelectStatus::selSizing: {
      AutoScroll();
      // q is the half height at which the side would pass through the pointer, the inverse of the
      // width formula in Recalculate. The larger demand wins and the stretch stays: on 800 x 600
      // with stretch 1, p (200, 100) gives q 150 and size 150.
      const std::int32_t q = RoundHalfEven(p.X * static_cast<double>(h) / (w * FStretch));
      FSize = ClampLow(std::max(std::abs(q), std::abs(p.Y)), m, h);
      break;
    }
    case TSelectStatus::selRotating:
      FAngle = static_cast<double>(PointAngle(point.X - FCenter.X, FCenter.Y - point.Y)) - FMouseAngle;
      break;
    case TSelectStatus::selXSizing:
      AutoScroll();
      // Solves Recalculate's width formula for the stretch with the half height fixed; the limits
      // hold FStretch * FSize between m and w.
      FStretch = ClampLow(std::abs(p.X) * static_cast<double>(h) / (static_cast<double>(w) * FSize),
                          static_cast<double>(m) / FSize, static_cast<double>(w) / FSize);
      break;
    case TSelectStatus::selYSizing: {
      AutoScroll();
      const std::int32_t s = ClampLow(std::abs(p.Y), m, h);
      // FStretch * FSize stays constant, which holds the width: size 100 at stretch 1 dragged to
      // 200 gives stretch 0.5. This must come before FSize is overwritten.
      FStretch = FStretch * FSize / s;
      FSize = s;
      break;
    }
    case TSelectStatus::selFreeSizing: {
      AutoScroll();
      const std::int32_t s = ClampLow(std::abs(p.Y), m, h);
      // Worked out against the new half height s, not the old FSize, so that both sides follow the
      // pointer.
      FStretch = ClampLow(std::abs(p.X) * static_cast<double>(h) / (static_cast<double>(w) * s),
                          static_cast<double>(m) / s, static_cast<double>(w) / s);
      FSize = s;
      break;
    }
    case TSelectStatus::selSkewing: {
      const double c = std::cos(FAngle), s = std::sin(FAngle);
      const double top = -FSize;
      // Only the rotation is undone here. In these axes the top middle lies at x = -FSize *
      // tan(Skew), so dividing by top and taking the arc tangent gives the skew: x -100 at size
      // 100 gives 45 degrees.
      FSkew = std::clamp(std::atan((c * (point.X - FCenter.X) + s * (point.Y - FCenter.Y)) / top), -kMaxSkew,
                         kMaxSkew);
      break;
    }
    case TSelectStatus::selIdle:
      return;
  }
  // Moves that the limits absorb cause no repaint and no change notice.
  if (FCenter.X != oldCenter.X || FCenter.Y != oldCenter.Y || FSize != oldSize || FAngle != oldAngle ||
      FStretch != oldStretch || FSkew != oldSkew)
    Recalculate();
}

void TSelectArea::MouseUp(TMouseButton /*button*/, TShiftState /*shift*/, TPoint /*point*/) {
  if (Visible()) FStatus = TSelectStatus::selStatic;
}

void TSelectArea::UpdateCursor(TPoint point) {
  if (FWindow == nullptr) return;
  const int hit = HitTest(point);
  if (hit >= 1 && hit <= 5) {
    FStatusText = hit == 5 ? kRotateText : kResizeText;
    FWindow->SetDisplayCursor(HandleCursor(hit == 5 ? 2 : hit));
  } else if (Contains(point)) {
    FStatusText = kMoveText;
    FWindow->SetDisplayCursor(Qt::SizeAllCursor);
  } else {
    FStatusText = kCancelText;
    FWindow->SetDisplayCursor(FWindow->DefaultCursor());
  }
}

// ---- auto-scroll ----

int TSelectArea::EdgeZone() const {
  const QPoint p = FWindow->ClientCursorPos();
  const QSize client = FWindow->ClientSize();
  // Top and bottom are tested first, so they win in the corners. A cursor outside the client area
  // is in no zone.
  if (p.y() >= 0 && p.y() < kEdgeZone) return 1;
  if (p.y() >= client.height() - kEdgeZone && p.y() < client.height()) return 2;
  if (p.x() >= 0 && p.x() < kEdgeZone) return 3;
  if (p.x() >= client.width() - kEdgeZone && p.x() < client.width()) return 4;
  return 0;
}

void TSelectArea::AutoScroll() {
  if (FScrollTimer == nullptr || FScrollTimer->isActive() || EdgeZone() == 0) return;
  // Started before the first tick, because that tick stops the timer again if the view does not
  // move. While it runs, further mouse moves return above and do not speed up the scrolling.
  FScrollTimer->start();
  ScrollTimerTick();
}

void TSelectArea::ScrollTimerTick() {
  if (FWindow == nullptr) return;
  const QPoint before = FWindow->ScrollPosition();
  switch (EdgeZone()) {
    case 1:
      FWindow->ScrollBy(0, -kScrollStep);
      break;
    case 2:
      FWindow->ScrollBy(0, kScrollStep);
      break;
    case 3:
      FWindow->ScrollBy(-kScrollStep, 0);
      break;
    case 4:
      FWindow->ScrollBy(kScrollStep, 0);
      break;
    default:
      break;
  }
  // Ends the scrolling once a tick leaves the view where it was, for instance because the cursor
  // has left the zones.
  if (FWindow->ScrollPosition() == before && FScrollTimer != nullptr) FScrollTimer->stop();
}

// ---- keyboard ----

bool TSelectArea::KeyDown(int key, TShiftState shift, bool keypad) {
  if (FWindow == nullptr) return false;
  // The same step serves as pixels for position and size and, times kDegree, as degrees for angle
  // and skew.
  const int step = shift.Ctrl ? kFineKeyStep : kKeyStep;
  const double angleStep = step * kDegree;
  const double factor = shift.Ctrl ? kFineKeyFactor : kKeyFactor;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (shift.Ctrl)
        FWindow->ZoomOutOfSelection();
      else
        FWindow->ZoomInToSelection();
      return true;
    case Qt::Key_Escape:
      Hide();
      return true;
    case Qt::Key_PageUp:
      FSize -= step;
      break;
    case Qt::Key_PageDown:
      FSize += step;
      break;
    case Qt::Key_Home:
      FSkew += angleStep;
      break;
    case Qt::Key_End:
      FSkew -= angleStep;
      break;
    case Qt::Key_Left:
      FCenter.X -= step;
      break;
    case Qt::Key_Right:
      FCenter.X += step;
      break;
    case Qt::Key_Up:
      if (shift.Shift)
        FStretch /= factor;
      else
        FCenter.Y -= step;
      break;
    case Qt::Key_Down:
      if (shift.Shift)
        FStretch *= factor;
      else
        FCenter.Y += step;
      break;
    case Qt::Key_Insert:
      FStretch /= factor;
      break;
    case Qt::Key_Delete:
      FStretch *= factor;
      break;
    case Qt::Key_Plus:
      // The main keyboard's plus and minus are reported as unused; only the keypad's rotate.
      if (!keypad) return false;
      FAngle += angleStep;
      break;
    case Qt::Key_Minus:
      if (!keypad) return false;
      FAngle -= angleStep;
      break;
    default:
      return false;
  }
  ClampToKeyboardLimits();
  Recalculate();
  return true;
}

// ---- drawing ----

void TSelectArea::DrawOutline(QPainter& painter, double ratio) const {
  if (!Visible()) return;
  painter.save();
  // Image pixels: one unit is one device pixel, and a pen of width 1 one device pixel wide.
  painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // XOR with white inverts the pixels below, and drawing the same outline again restores them.
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  // A hairline: one device pixel wide.
  painter.setPen(QPen(Qt::white, 0));
  painter.setBrush(Qt::NoBrush);
  QPolygon outline;
  for (int i = 0; i < 4; ++i) outline << QPoint(FCorners[i].X, FCorners[i].Y);
  painter.drawPolygon(outline);
  const TPoint from = FCorners[kTopMiddleCorner], to = FCorners[kRotationCorner];
  painter.drawLine(QPoint(from.X, from.Y), QPoint(to.X, to.Y));
  painter.restore();
}

void TSelectArea::ShowFrame(QPainter& painter, double ratio) const {
  if (!Visible()) return;
  DrawOutline(painter, ratio);
  painter.save();
  painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio), true);
  painter.setRenderHint(QPainter::Antialiasing, false);
  const int r = Scale(kHandleRadius);
  // Covers the four corners and the rotation handle; the top middle, index 5, is only an end of
  // the handle line. At 96 DPI r is 2 and each square 5 pixels wide.
  for (int i = 0; i <= kRotationCorner; ++i) {
    // From the point minus r to the point plus r, both inclusive: black outline, white inside.
    const QRect square(FCorners[i].X - r, FCorners[i].Y - r, 2 * r + 1, 2 * r + 1);
    painter.fillRect(square, Qt::black);
    painter.fillRect(square.adjusted(1, 1, -1, -1), Qt::white);
  }
  painter.restore();
}

TSelectArea& SelectArea() {
  // Created on the first call and shared by all callers.
  static TSelectArea area;
  return area;
}

}  // namespace zt
