/*
 * Sizes an in-memory pixel bitmap and hands it to a canvas for drawing.
 */
#include "foundation/images/BackingBitmap.h"

#include <string>

namespace zt {

void TBackingBitmap::SetSize(std::int32_t width, std::int32_t height) {
  // Dividing the limit stands in for multiplying the sides; height 0 must skip the division.
  if (width < 0 || height < 0 || (height > 0 && width > kMaxImagePixels / height))
    throw EImageError("Bitmap size " + std::to_string(width) + " x " + std::to_string(height) + " is not supported");
  // Comes first, so a failed allocation leaves width and height unchanged.
  FPixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), TRGBAColor{});
  FWidth = width;
  FHeight = height;
}

void TBackingBitmap::Draw(IBitmapCanvas& canvas, const TRect& rect) const {
  canvas.StretchDraw(*this, rect, TStretchMode::smPlain);
}

}  // namespace zt
