/*
 * Decodes a JPEG into a bitmap once and draws from that.
 */
#include "foundation/images/HalftoneJPEGImage.h"

#include "foundation/images/JPEGReader.h"

#include <memory>

namespace zt {

void THalftoneJPEGImage::LoadFromStream(TStream& stream) {
  // The reader takes ownership of its stream, but this one stays the caller's, hence the copy.
  auto data = std::make_unique<TMemoryStream>();
  data->CopyFrom(stream, stream.Size() - stream.Position());
  data->SetPosition(0);
  TJPEGReader reader(std::move(data));
  TBackingBitmap bitmap;
  bitmap.SetSize(reader.Width(), reader.Height());
  for (std::int32_t y = 0; y < reader.Height(); ++y) reader.ReadLine(bitmap.ScanLine(y));
  // Replaced only after the last line, so a failed decode keeps the previous picture.
  FBitmap = std::move(bitmap);
}

void THalftoneJPEGImage::Draw(IBitmapCanvas& canvas, const TRect& rect) const {
  canvas.StretchDraw(FBitmap, rect, TStretchMode::smHalftone);
}

}  // namespace zt
