#pragma once
// TSelectArea: the one selection box of the program. In Select mode a fractal window shows it over its image; the
// user draws it, moves, sizes, stretches, rotates and skews it with the mouse or the keyboard, and the window then
// zooms into it, out of it or crops to it.
//
// Coordinates: window points are image pixels of the attached window's document (W x H). Box coordinates have
// their origin at the box centre, x to the right and y down, before the box's skew and rotation:
//   x' = bx + by tan(Skew); window = Center + round(cos A x' - sin A by, cos A by + sin A x')
// and back, with the rounded by used for bx. Every rounding here goes to the nearest integer, halves to the even
// neighbour (RoundHalfEven).
//
// The box works on one window at a time through ISelectAreaWindow (the fractal window's mouse part implements it);
// the window outlives its attachment and detaches itself with SetWindow(nullptr). Main thread only.

#include <QPoint>
#include <QSize>
#include <QString>
#include <Qt>
#include <array>
#include <cstdint>
#include <memory>

#include "controls/settings/UIConfiguration.h"
#include "foundation/images/BackingBitmap.h"
#include "foundation/ShiftState.h"

class QPainter;
class QTimer;

namespace zt {

class TAnimatedCorners;

// The nearest integer, halves to the even neighbour.
std::int32_t RoundHalfEven(double value);

enum class TSelectStatus {
  selIdle,        // no box
  selStatic,      // shown, no drag
  selMoving,
  selSizing,
  selRotating,
  selXSizing,
  selYSizing,
  selFreeSizing,
  selSkewing
};

// What the box needs of the window it lies on.
class ISelectAreaWindow {
 public:
  // The document's image size (window points are its pixels) and the pixel density that scales the box's marks.
  virtual std::int32_t ImageWidth() const = 0;
  virtual std::int32_t ImageHeight() const = 0;
  virtual std::int32_t PixelsPerInch() const = 0;
  // The distance in image pixels a press must move before it drags.
  virtual std::int32_t DragThreshold() const = 0;
  // The display is to be painted again (its paint draws the frame).
  virtual void InvalidateDisplay() = 0;
  virtual void SetDisplayCursor(Qt::CursorShape cursor) = 0;
  virtual Qt::CursorShape DefaultCursor() const = 0;
  // The mouse cursor in the scroll box's client area, and that area's size (the auto-scroll zones lie in it).
  virtual QPoint ClientCursorPos() const = 0;
  virtual QSize ClientSize() const = 0;
  // The scroll positions, and scrolling by (dx, dy).
  virtual QPoint ScrollPosition() const = 0;
  virtual void ScrollBy(int dx, int dy) = 0;
  // The window's Zoom In and Zoom Out commands of the selection menu.
  virtual void ZoomInToSelection() = 0;
  virtual void ZoomOutOfSelection() = 0;
  // The mouse mode becomes Select (Shown) or Normal.
  virtual void SelectModeChanged(bool shown) = 0;
  // The box changed (tool windows hear feFormChange).
  virtual void SelectionChanged() = 0;
  // Whether the display draws with OpenGL, which draws the box itself (else the display's paint draws the frame).
  virtual bool HasSelectOverlay() const = 0;
  // The OpenGL display's box: Rect in image pixels, turned by Angle and skewed by Skew (radians) about its centre.
  virtual void PlaceSelectOverlay(const TRect& rect, float angle, float skew) = 0;
  // Fades the OpenGL display's box in or out.
  virtual void ShowSelectOverlay(bool visible) = 0;

 protected:
  ~ISelectAreaWindow() = default;
};

class TSelectArea {
 public:
  // Design sizes at 96 DPI, scaled to the window's density.
  static constexpr int kHandleDistance = 20;
  static constexpr int kHandleRadius = 2;
  // Not scaled.
  static constexpr int kHitTolerance = 8;
  static constexpr int kEdgeZone = 25;
  static constexpr int kScrollStep = 20;
  static constexpr int kScrollInterval = 200;  // ms
  static constexpr double kMaxSkew = 1.413716694115407;  // 81 degrees
  static constexpr double kMinKeyStretch = 0.1;
  static constexpr double kMaxKeyStretch = 10;
  // The four corners (top-left, top-right, bottom-right, bottom-left), the rotation handle, the middle of the top.
  static constexpr int kCornerCount = 6;
  static constexpr int kRotationCorner = 4;
  static constexpr int kTopMiddleCorner = 5;

  TSelectArea();
  ~TSelectArea();
  TSelectArea(const TSelectArea&) = delete;
  TSelectArea& operator=(const TSelectArea&) = delete;

  ISelectAreaWindow* Window() const { return FWindow; }
  // Attaches another window (or none); a shown box moves there as it is.
  void SetWindow(ISelectAreaWindow* window);

  TSelectStatus Status() const { return FStatus; }
  bool Visible() const { return FStatus != TSelectStatus::selIdle; }
  double Angle() const { return FAngle; }
  double Skew() const { return FSkew; }
  double Stretch() const { return FStretch; }
  std::int32_t Size() const { return FSize; }
  TPoint Center() const { return FCenter; }
  // The zoom factor of the box: H / (2 Size).
  double Magnification() const;
  const TRect& BasicRect() const { return FBasicRect; }
  TPoint BasicTop() const { return FBasicTop; }
  const std::array<TPoint, kCornerCount>& Corners() const { return FCorners; }
  const QString& StatusText() const { return FStatusText; }
  TSelectMode Mode() const { return FMode; }
  void SetMode(TSelectMode value);

  // A box at the image centre, its half height H div 6 (when a window is attached and none is shown).
  void Show();
  void Hide();
  // Half height W div 6 within the keyboard's limits, upright, unstretched, at the centre.
  void Reset();
  // Any geometry at once (within no limits), for the window's own use and tests.
  void Place(TPoint center, std::int32_t size, double stretch, double angle, double skew);

  void MouseDown(TMouseButton button, TShiftState shift, bool doubleClick, TPoint point);
  void MouseMove(TShiftState shift, TPoint point);
  void MouseUp(TMouseButton button, TShiftState shift, TPoint point);
  // Key is a Qt key code; Keypad when it came from the numeric keypad. True when the box used it.
  bool KeyDown(int key, TShiftState shift, bool keypad);

  // Draws the frame over the display (Painter in logical units, Ratio device pixels per unit): the outline and the
  // handle line inverted by XOR, then the handles. DrawOutline alone draws only the XOR part.
  void ShowFrame(QPainter& painter, double ratio) const;
  void DrawOutline(QPainter& painter, double ratio) const;

  // The box as a change of location: where the window's corners go.
  void GetCorners(TAnimatedCorners& corners, bool applyStretch) const;

  // ---- geometry (public for the window and the tests) ----
  TPoint BoxToWindow(TPoint box) const;
  TPoint WindowToBox(TPoint point) const;
  // 0 none, 1 top or bottom edge, 2 left or right edge, 3 top-left or bottom-right, 4 bottom-left or top-right,
  // 5 the rotation handle.
  int HitTest(TPoint point) const;
  bool Contains(TPoint point) const;
  // The sizing cursor of a handle (hits 1 to 4) for the box's angle.
  Qt::CursorShape HandleCursor(int hit) const;
  // 12, or 48 H div 3 W on images taller than 4 : 3; before the density's scaling.
  static std::int32_t MinHalfSize(std::int32_t width, std::int32_t height);
  // MinHalfSize scaled to the window's density.
  std::int32_t ScaledMinHalfSize() const;

 private:
  std::int32_t W() const;
  std::int32_t H() const;
  std::int32_t Scale(std::int32_t value) const;
  void Start(TPoint center, std::int32_t size);
  void Recalculate();
  // Window's OpenGL box follows this one: placed while it shows, faded in or out.
  void UpdateOverlay(ISelectAreaWindow& window, bool visible) const;
  void UpdateCursor(TPoint point);
  void AutoScroll();
  int EdgeZone() const;
  void ScrollTimerTick();
  void ClampToKeyboardLimits();

  double FAngle = 0;
  TRect FBasicRect;
  TPoint FBasicTop;
  TPoint FCenter;
  std::array<TPoint, kCornerCount> FCorners{};
  ISelectAreaWindow* FWindow = nullptr;
  bool FInitMouse = false;
  TSelectMode FMode = TSelectMode::smResize;
  double FMouseAngle = 0;
  TPoint FMousePos;
  TPoint FMoveOffset;
  std::unique_ptr<QTimer> FScrollTimer;  // exists while the box is shown
  std::int32_t FSize = 0;
  double FSkew = 0;
  TSelectStatus FStatus = TSelectStatus::selIdle;
  QString FStatusText;
  double FStretch = 1;
};

// The program's selection box.
TSelectArea& SelectArea();

}  // namespace zt
