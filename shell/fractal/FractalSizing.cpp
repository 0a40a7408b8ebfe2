/*
 * Converts sizes, rectangles and points between logical and device pixels and works out which
 * window size suits an image. The conversions share one pair of tolerant roundings, Floor and
 * Ceil. The window rules build on each other: the area from AvailableDisplaySize goes into
 * DecorationSize, DisplayRectangle and AspectWindowSize, and the decoration into AspectResizeSize
 * and FitWindow. Nothing is kept between calls except the TResizeState that the caller passes to
 * AspectResizeSize.
 */
#include "shell/fractal/FractalSizing.h"

#include <algorithm>
#include <cmath>

#include "platform/MulDiv.h"

namespace zt {
namespace {

// Rounding of scaled coordinates: a tiny tolerance keeps 600 / 1.5 from becoming 401.
constexpr double kEpsilon = 1e-9;

// std::floor also rounds negative values down, so -0.5 gives -1 where a plain cast would give 0;
// coordinates left of or above the origin depend on this.
int Floor(double value) { return static_cast<int>(std::floor(value + kEpsilon)); }
int Ceil(double value) { return static_cast<int>(std::ceil(value - kEpsilon)); }

}  // namespace

QSize LogicalDisplaySize(QSize image, double ratio) {
  return {Ceil(image.width() / ratio), Ceil(image.height() / ratio)};
}

QSize ImageSizeOf(QSize logical, double ratio) {
  return {std::max(1, Floor(logical.width() * ratio)), std::max(1, Floor(logical.height() * ratio))};
}

// Width and height are decided separately. At 1.5, an 881 x 600 image displays as 588 x 400; in a
// 588 x 500 area it keeps its width of 881 and takes the height 750.
QSize FollowingImageSize(QSize image, QSize logical, double ratio) {
  const QSize display = LogicalDisplaySize(image, ratio);
  const QSize filled = ImageSizeOf(logical, ratio);
  return {display.width() == logical.width() ? image.width() : filled.width(),
          display.height() == logical.height() ? image.height() : filled.height()};
}

// The far edges are computed as left + width because QRect::right() is one less. At 1.5, the
// logical pixel at 1 covers image pixels 1 up to, but not including, 3.
TRect ImageRectOf(const QRect& logical, double ratio) {
  return {Floor(logical.left() * ratio), Floor(logical.top() * ratio), Ceil((logical.left() + logical.width()) * ratio),
          Ceil((logical.top() + logical.height()) * ratio)};
}

QRect LogicalRectOf(const TRect& image, double ratio) {
  // The size comes from the rounded edges, not from the rounded length: image pixels 1 to 2 at 1.5
  // give left 0 and width 2, where the length alone would give 1.
  const int left = Floor(image.Left / ratio), top = Floor(image.Top / ratio);
  return {left, top, Ceil(image.Right / ratio) - left, Ceil(image.Bottom / ratio) - top};
}

TPoint DisplayToImage(QPointF point, double ratio) { return {Floor(point.x() * ratio), Floor(point.y() * ratio)}; }

QSize AvailableDisplaySize(const TScrollBoxMetrics& box, TScrollBarSizes bars) {
  int w = std::max(1, box.ClientSize.width());
  // A bar is added back only when the whole box has room for it: a client width of 583 with a 17
  // pixel bar in a 600 wide box gives 600.
  if (box.VertBarShown && box.Size.width() >= w + bars.Vertical) w += bars.Vertical;
  int h = std::max(1, box.ClientSize.height());
  if (box.HorzBarShown && box.Size.height() >= h + bars.Horizontal) h += bars.Horizontal;
  return {w, h};
}

QSize DecorationSize(QSize window, QSize available) {
  return {std::max(0, window.width() - available.width()), std::max(0, window.height() - available.height())};
}

QRect DisplayRectangle(QSize available, QSize display, QPoint scrollPosition, TScrollBarSizes bars) {
  int w = available.width(), h = available.height();
  // One bar can force the other. With 600 x 400 available, bars of 17 and a 590 x 410 display, the
  // vertical bar leaves a width of 583, which then calls for a horizontal bar too. The test of
  // horizontalBar keeps its thickness from being subtracted twice.
  const bool horizontalBar = display.width() > w;
  if (horizontalBar) h -= bars.Horizontal;
  if (display.height() > h) {
    w -= bars.Vertical;
    if (!horizontalBar && display.width() > w) h -= bars.Horizontal;
  }
  const int x = std::max(0, (w - display.width()) / 2);
  const int y = std::max(0, (h - display.height()) / 2);
  return {x - scrollPosition.x(), y - scrollPosition.y(), display.width(), display.height()};
}

QSize AspectWindowSize(QSize window, QSize available, QSize image) {
  const int aw = available.width(), ah = available.height();
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return window;
  // Compares w / h with aw / ah by cross-multiplying, in 64 bits so that large sizes do not
  // overflow. A 1600 x 900 image in an 800 x 600 area is relatively wider, so the window keeps its
  // width and loses 150 in height.
  if (static_cast<std::int64_t>(w) * ah > static_cast<std::int64_t>(h) * aw)
    return {window.width(), window.height() + platform::MulDiv(aw, h, w) - ah};
  return {window.width() + platform::MulDiv(ah, w, h) - aw, window.height()};
}

QSize AspectResizeSize(QSize newSize, QSize oldSize, QSize decoration, QSize image, QSize workArea,
                       TResizeState& state) {
  const int w = image.width(), h = image.height();
  if (w <= 0 || h <= 0) return newSize;
  const int cw = newSize.width() - decoration.width();
  const int ch = newSize.height() - decoration.height();
  const bool full = newSize == workArea;
  // Bits are only ever added here, so the state must be 0 when a drag begins.
  if (!full) {
    if (newSize.width() != oldSize.width()) state |= rsWidth;
    if (newSize.height() != oldSize.height()) state |= rsHeight;
  }
  // With both dimensions changed, the relatively larger one leads: for an 800 x 600 image, an area
  // of 900 x 600 takes the height 675. With no change recorded and no work-area size, the width
  // follows.
  const bool heightFollows =
      state == rsWidth ||
      (state == (rsWidth | rsHeight) && static_cast<std::int64_t>(cw) * h >= static_cast<std::int64_t>(ch) * w) || full;
  if (heightFollows) return {newSize.width(), newSize.height() + platform::MulDiv(cw, h, w) - ch};
  return {newSize.width() + platform::MulDiv(ch, w, h) - cw, newSize.height()};
}

TWindowFit FitWindow(QSize image, QSize imagePixels, std::int32_t pixelsPerInch, QSize decoration, QSize window,
                     bool maximized, QSize workArea, TScrollBarSizes bars) {
  TWindowFit fit;
  int nw = image.width() + decoration.width();
  int nh = image.height() + decoration.height();
  // A maximized window is limited by its own wanted size, so no bar is added and nothing
  // overflows.
  const QSize limit = maximized ? QSize(nw, nh) : workArea;
  // A 1000 x 500 image with decoration 20 x 60, a 900 x 700 work area and bars of 17 wants 1020 x
  // 560; the width overflows, so the result is 900 x 577 with the following turned off.
  if (nw > limit.width()) nh += bars.Horizontal;
  if (nh > limit.height()) nw += bars.Vertical;
  if (nw > limit.width() || nh > limit.height()) fit.ResizeWithWindowOff = true;
  fit.Size = {std::min(nw, limit.width()), std::min(nh, limit.height())};
  // A window that already has the size keeps its scroll positions, but an overflow found above is
  // still reported.
  if (fit.Size == window) return fit;
  fit.ResetScrollPositions = true;
  // The minimum grows with the resolution: at 192 pixels per inch, an image narrower than 800
  // device pixels leaves the window as it is.
  if (maximized || imagePixels.width() < platform::MulDiv(kMinFitWidth, pixelsPerInch, 96) ||
      imagePixels.height() < platform::MulDiv(kMinFitHeight, pixelsPerInch, 96))
    fit.ResizeWithWindowOff = true;
  else
    fit.SetWindowSize = true;
  return fit;
}

}  // namespace zt
