#pragma once
// Drawing routines the controls share: colour mixing and contrast, glyphs embossed in the button colours, the
// frames of input controls, and the XOR-able frames of drag and selection rectangles.
//
// "A visual style is active" is a switch of the library, on by default: the style draws then, and off the
// classic drawing in the desktop colours applies exactly (the pixel tests use it).
//
// Colours are RGB values with red in the low byte. Main thread only.

#include <QImage>
#include <QRect>
#include <cstdint>

class QPainter;
class QWidget;

#include "foundation/images/BackingBitmap.h"

namespace zt {

bool VisualStylesActive();
void SetVisualStylesActive(bool active);

// The frame of a control: a sunken one (bsSingle) or none or a flat line, as the control says.
enum class TBorderStyle { bsNone, bsSingle };

using TColorRef = std::uint32_t;

inline constexpr TColorRef RGB(int red, int green, int blue) {
  return static_cast<TColorRef>(red) | static_cast<TColorRef>(green) << 8 | static_cast<TColorRef>(blue) << 16;
}

// Per channel (c1 × Weight + c2 × (255 − Weight)) / 255: Weight 255 gives Color1, 0 gives Color2.
TColorRef BlendColors(TColorRef color1, TColorRef color2, int weight);
// Per channel Amount × (c − 128) / 256 + 128 kept in 0..255; Amount 256 leaves the colour as it is.
TColorRef AdjustColorContrast(TColorRef color, int amount);

// The button colours a grey value is embossed in: from the highlight (white) over the face (128) to the shadow.
struct TEmbossColors {
  TColorRef Highlight;
  TColorRef Face;
  TColorRef Shadow;

  // The desktop's button colours now.
  static TEmbossColors Current();
  TColorRef Map(int grey) const {
    return grey >= 128 ? BlendColors(Highlight, Face, 2 * grey - 256) : BlendColors(Face, Shadow, 2 * grey);
  }
};

// Bit 0 of the emboss flags: paint the transparent pixels in the button face colour.
inline constexpr int kEmbossFillBackground = 1;

// Draws Bitmap at (X, Y) of Canvas in the button colours by each pixel's grey value; the colour of the bitmap's
// bottom-left pixel is transparent.
void DrawEmbossedBitmap(QImage& canvas, const QImage& bitmap, int x, int y, int flags);

// A one-pixel frame on the edges of Rect: TopLeft on the top and left, BottomRight on the bottom and right.
void DrawBevelFrame(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight);

// Flags of DrawControlFrame.
inline constexpr int kFrameFill = 1;
inline constexpr int kFrameDisabled = 2;
inline constexpr int kFrameFlat = 4;

// Draws the border of an input control around Rect and shrinks Rect to the content; kFrameFill also fills the
// content (button face when disabled, else window colour).
void DrawControlFrame(QPainter& painter, TRect& rect, int flags);

// A frame Width pixels wide just inside Rect: solid black, or with Invert an 8 × 8 checker combined by XOR, so
// that drawing it twice restores the picture.
void DrawPatternFrame(QImage& canvas, const TRect& rect, int width, bool invert);

}  // namespace zt
