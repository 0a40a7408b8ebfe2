#pragma once
// A JPEG picture (e.g. one built into the program) that is drawn stretched with the smooth halftone filter.
// The picture is decoded once when loaded; drawing goes through the user interface's IBitmapCanvas.

#include "foundation/images/BackingBitmap.h"
#include "foundation/streams/Stream.h"

namespace zt {

class THalftoneJPEGImage {
 public:
  // Decodes the JPEG that fills the rest of stream; raises what the JPEG reader raises.
  void LoadFromStream(TStream& stream);

  std::int32_t Width() const { return FBitmap.Width(); }
  std::int32_t Height() const { return FBitmap.Height(); }
  const TBackingBitmap& Bitmap() const { return FBitmap; }

  // Draws the whole decoded picture stretched onto rect with the halftone filter.
  void Draw(IBitmapCanvas& canvas, const TRect& rect) const;

 private:
  TBackingBitmap FBitmap;
};

}  // namespace zt
