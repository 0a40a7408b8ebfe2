#pragma once
// A 32-bit bitmap in memory (pixels blue, green, red, alpha; rows top to bottom) that windows and previews
// draw from. The foundation holds only the pixels; putting them on the screen is the job of an
// IBitmapCanvas, implemented by the user interface. Belongs to one thread at a time.

#include "foundation/Color.h"
#include "foundation/images/ImageError.h"

#include <cstdint>
#include <vector>

namespace zt {

// A rectangle in device pixels; Right and Bottom lie just outside it.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

// A point in device pixels.
struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
};

// How a bitmap is stretched onto its target: plainly (nearest pixel) or smoothly with the halftone filter.
enum class TStretchMode { smPlain, smHalftone };

class TBackingBitmap;

// A drawing surface of the user interface (a window's paint canvas).
class IBitmapCanvas {
 public:
  virtual ~IBitmapCanvas() = default;
  // Draws the whole bitmap stretched onto dest as opaque pixels, its alpha ignored.
  virtual void StretchDraw(const TBackingBitmap& bitmap, const TRect& dest, TStretchMode mode) = 0;
  // Draws the part Source of the bitmap onto Dest the same way: pixel for pixel where the two have one size. What
  // of Source lies outside the bitmap is not drawn.
  virtual void StretchDraw(const TBackingBitmap& bitmap, const TRect& dest, const TRect& source,
                           TStretchMode mode) = 0;
};

class TBackingBitmap {
 public:
  TBackingBitmap() = default;
  TBackingBitmap(const TBackingBitmap&) = default;
  TBackingBitmap(TBackingBitmap&&) = default;
  TBackingBitmap& operator=(const TBackingBitmap&) = default;
  TBackingBitmap& operator=(TBackingBitmap&&) = default;
  virtual ~TBackingBitmap() = default;

  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  // Resizes to width x height (negative sizes or more than kMaxImagePixels raise EImageError); the pixels become transparent black.
  void SetSize(std::int32_t width, std::int32_t height);

  // Row y (0 = top) of Width() pixels.
  TRGBAColor* ScanLine(std::int32_t y) { return FPixels.data() + static_cast<std::size_t>(y) * FWidth; }
  const TRGBAColor* ScanLine(std::int32_t y) const {
    return FPixels.data() + static_cast<std::size_t>(y) * FWidth;
  }

  // Always draws as a plain opaque bitmap.
  virtual void Draw(IBitmapCanvas& canvas, const TRect& rect) const;

 private:
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  std::vector<TRGBAColor> FPixels;
};

}  // namespace zt
