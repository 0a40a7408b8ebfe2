#pragma once
// A small preview of an image, layer or fractal for lists and panels. The derived class supplies the source
// pixels at their own size; UpdatePreview fills this bitmap (whose size the owner sets to the preview size) by
// 3 x 3 supersampling in linear light and shows transparency over a checkerboard of 4 x 4 pixel squares.

#include "foundation/images/BackingBitmap.h"

#include <cstdint>

namespace zt {

class TPreviewBitmap : public TBackingBitmap {
 public:
  // The checkerboard's two grey levels.
  static constexpr std::uint8_t kCheckerDark = 192;
  static constexpr std::uint8_t kCheckerLight = 255;

  // Recomputes every pixel from the source; a preview of width or height 0 is left alone.
  void UpdatePreview();

 protected:
  virtual TRGBAColor GetSourcePixel(std::int32_t x, std::int32_t y) = 0;
  virtual void GetSourceSize(std::int32_t& width, std::int32_t& height) = 0;
};

}  // namespace zt
