#pragma once
// The coordinate system behind the Exploring window in Explore mode: a square plane of parameter values around a
// centre, the real part across and the imaginary part up, Range wide across the window's client width. It turns
// client pixels into values (snapped to clean decimal steps), finds the pixel of the value the mode started from,
// gives the rulers their scale and pans. Values are decimal texts, so a view keeps any precision: the arithmetic on
// them runs at GetNumDecimals digits, and only pixel offsets and the size of a pixel pass through 80-bit floats.
//
// The eyedropper owns the view of a running Explore mode; the Exploring window reads it and changes its range.
// Main thread only.

#include <QPoint>
#include <cstdint>
#include <string>

#include "values/Animation.h"  // TFlagSet
#include "values/ValueHolders.h"

class QWidget;

namespace zt {

enum TExplorePixelOption : std::uint8_t {
  // Snap to the first power of ten at least 2.5 pixels wide (the ruler labels), instead of the finest one that a
  // pixel can still tell apart.
  eoLabelRounding,
};
using TExplorePixelOptions = TFlagSet<TExplorePixelOption>;

// The rulers' scale: the client width measures RangeUnits units of 10^E / 1000 (between 1000 and 10000), and the
// origins place the centre within its major period.
struct TExploreRulerMetrics {
  std::int32_t RangeUnits = 0;
  std::int32_t HorzOrigin = 0;
  std::int32_t VertOrigin = 0;
};

class TExploreView {
 public:
  // The range across the client width a new view starts with.
  static constexpr long double kDefaultRange = 4;

  virtual ~TExploreView() = default;

  // The value at the middle of the window.
  TComplexValue& Center() { return FCenter; }
  long double Range() const { return FRange; }
  // A range that is not a positive finite number has no scale: the view keeps the range it has.
  void SetRange(long double value);

  // The value the mode started from becomes the original value and the centre.
  void SetOriginalValue(const std::string& realValue, const std::string& imagValue);
  // The digits of the arithmetic: those of a magnification of 1 / Range.
  int GetNumDecimals() const;
  // The value under client pixel (X, Y) of Control, written into Complex (real part first).
  void GetPixelValue(const QWidget& control, int x, int y, IComplexValue& complex,
                     TExplorePixelOptions options = {});
  // The client pixel of the original value, possibly outside the client area.
  QPoint GetOriginalPos(const QWidget& control);
  TExploreRulerMetrics GetRulerMetrics();
  // Moves the centre so that the content follows a mouse movement of (DX, DY) pixels.
  void Pan(const QWidget& control, int dx, int dy);

 protected:
  TExploreView() = default;

 private:
  TComplexValue FCenter;
  TComplexValue FOriginalValue;
  long double FRange = kDefaultRange;
};

// The views of the three kinds of parameter differ only in where the original value comes from; without a value
// the view starts at 0.
class TComplexExploreView : public TExploreView {
 public:
  explicit TComplexExploreView(IComplexValue* value);
};

// A real parameter lies on the real axis: its imaginary part starts as "0".
class TFloatExploreView : public TExploreView {
 public:
  explicit TFloatExploreView(IFloatValue* value);
};

class TIntegerExploreView : public TExploreView {
 public:
  explicit TIntegerExploreView(IOrdinalValue* value);
};

}  // namespace zt
