#pragma once
// The arithmetic of the gradient curves, free of widgets: where a node of the gradient's 400 cyclic positions and
// its 256 curve values lies in a control of a given size, what a pixel row or column stands for, the cubic
// segments of a smooth curve, and how the Gradient window shares its height among the curve bars. Every division
// truncates toward zero, so that the curves, the hit tests and the drags agree pixel for pixel.

#include <array>
#include <cstdint>
#include <vector>

namespace zt {

inline constexpr int kCurvePositions = 400;
inline constexpr int kCurveValues = 256;

struct TCurvePoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TCurvePoint&) const = default;
};

// A control of Width × Height pixels at PixelsPerInch: a range bar in a 2-pixel frame at each side, the curve area
// between them from x = Margin to Margin + CurveWidth and from y = 2 to 2 + CurveHeight.
class TGradientCurveGeometry {
 public:
  TGradientCurveGeometry(int width, int height, int pixelsPerInch);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // A size given at 96 DPI at this control's density.
  int Scale(int value) const;
  int Margin() const { return Scale(6) + Scale(1) + 6; }
  int CurveWidth() const { return FWidth - 2 * Margin(); }
  int CurveHeight() const { return FHeight - 4; }
  // A control too small for a curve draws none and hits nothing.
  bool HasCurveArea() const { return CurveWidth() > 0 && CurveHeight() > 0; }

  // Position 0..399, value 0..255.
  int NodeX(int position) const { return Margin() + position * CurveWidth() / kCurvePositions; }
  int NodeY(int value) const { return 2 + (255 - value) * CurveHeight() / kCurveValues; }
  TCurvePoint NodePoint(int position, int value) const { return {NodeX(position), NodeY(value)}; }
  int ValueAtRow(int y) const;
  int PositionAtColumn(int x) const;

 private:
  int FWidth;
  int FHeight;
  int FPixelsPerInch;
};

// One cubic Bézier segment of a smooth curve.
struct TCurveSegment {
  TCurvePoint P1, C1, C2, P2;
};

// The segments of the smooth curve through Points (the nodes in position order) over a period of CurveWidth: the
// segment from the last node to the first twice (shifted one period to the left and to the right), then each
// segment from a node to the next. Segments between two nodes on one column are left out (with more than one
// node); the control heights stay between their segment's end heights.
std::vector<TCurveSegment> SmoothCurveSegments(const std::vector<TCurvePoint>& points, int curveWidth);

// The Gradient window's curve bars: red/green/blue, hue/saturation/luminance, opacity.
enum class TCurveBar : std::uint8_t { cbRGB, cbHSL, cbOpacity };
inline constexpr int kCurveBarCount = 3;
// The bars' weights 3, 3, 1: the share of Left each rolled-out bar gets (the remainder of the division to the
// first rolled-out bar), and for a rolled-up bar the height it will take when rolled out.
std::array<int, kCurveBarCount> CurveBarHeights(int left, const std::array<bool, kCurveBarCount>& rolledOut);

}  // namespace zt
