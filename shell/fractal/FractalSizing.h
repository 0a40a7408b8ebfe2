#pragma once
// The rules by which a fractal window keeps its image and its own size in step: the area the image may fill, the
// centring of a smaller image, the window size that gives the image's aspect, the aspect kept while the user drags
// the frame, and the fitting of the window to a new image size. Plain functions on sizes, so that they are tested
// without windows; TFractalDisplay applies them.
//
// Units: window, scroll box and display sizes are the toolkit's logical pixels; the image is in device pixels (one
// image pixel is one pixel of the screen), and the conversions below move between the two at a device pixel ratio.

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <cstdint>

#include "foundation/images/BackingBitmap.h"

namespace zt {

// The thickness of the system's scroll bars: the width of a vertical one and the height of a horizontal one.
struct TScrollBarSizes {
  int Vertical = 0;
  int Horizontal = 0;
};

// What the scroll box around the display shows: its client area, its whole area inside the frame (client area and
// the bars shown), and which bars are shown.
struct TScrollBoxMetrics {
  QSize ClientSize;
  QSize Size;
  bool VertBarShown = false;
  bool HorzBarShown = false;
};

// The dimensions the user changed during the current live resize.
enum TResizeDimension : std::uint8_t { rsWidth = 1, rsHeight = 2 };
using TResizeState = std::uint8_t;

// ---- device pixels ----
// The display's logical size for an image: the image size over the ratio, rounded up.
QSize LogicalDisplaySize(QSize image, double ratio);
// The image size that fills a logical area: the area times the ratio, rounded down, at least 1 x 1.
QSize ImageSizeOf(QSize logical, double ratio);
// The size an image that follows a logical area takes: in each dimension its own where its display already takes
// exactly that area, else what fills the area. At a fractional ratio a window fitted to an image can hold a pixel
// more than the image (881 pixels show in 588 logical ones at 1.5, which hold 882): such an image keeps its size.
QSize FollowingImageSize(QSize image, QSize logical, double ratio);
// The image pixels a logical rectangle touches, and the logical rectangle that covers image pixels.
TRect ImageRectOf(const QRect& logical, double ratio);
QRect LogicalRectOf(const TRect& image, double ratio);
// The image pixel under a point of the display: the point times the ratio, rounded down.
TPoint DisplayToImage(QPointF point, double ratio);

// ---- the rules ----
// The area the image can occupy without scroll bars: the client area grown by a bar that is shown and fits.
QSize AvailableDisplaySize(const TScrollBoxMetrics& box, TScrollBarSizes bars);
// The window's size less the available area, each at least 0.
QSize DecorationSize(QSize window, QSize available);
// Where the display lies in the scroll box's client area: centred in the available area less the bars it needs,
// at (0, 0) where it is larger, moved by the scroll position.
QRect DisplayRectangle(QSize available, QSize display, QPoint scrollPosition, TScrollBarSizes bars);
// The window size whose available area has the image's aspect: the height follows when the area is relatively
// wider than the image, else the width.
QSize AspectWindowSize(QSize window, QSize available, QSize image);
// The size a window dragged to NewSize takes to keep the image's aspect: the height follows a width the user
// changed (or both when the width changed relatively more, or a size equal to the work area), else the width
// follows. State collects the dimensions changed since the drag began (a work-area size adds nothing).
QSize AspectResizeSize(QSize newSize, QSize oldSize, QSize decoration, QSize image, QSize workArea,
                       TResizeState& state);

// What fitting the window to an image needs.
struct TWindowFit {
  QSize Size;                        // the window size wanted, within the limit
  bool ResizeWithWindowOff = false;  // the image no longer follows the window
  bool ResetScrollPositions = false;
  bool SetWindowSize = false;  // Size is to be given to the window
};
// The window's new size for an image of ImageSize (logical) while the image follows the window: decoration added,
// limited by the work area (or, maximized, by itself), a bar's thickness added where the other dimension
// overflows; an overflow, a maximized window or an image below 400 x 300 at the document's PixelsPerInch (checked on
// the image's device pixels) leaves the window and turns the following off.
TWindowFit FitWindow(QSize image, QSize imagePixels, std::int32_t pixelsPerInch, QSize decoration, QSize window,
                     bool maximized, QSize workArea, TScrollBarSizes bars);

// The smallest image (at 96 DPI) a window still shrinks to.
inline constexpr int kMinFitWidth = 400;
inline constexpr int kMinFitHeight = 300;

}  // namespace zt
