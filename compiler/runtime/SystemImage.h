#pragma once
// The pixels of a picture that formulas read and draw through Image objects. Objects and Image classes share one
// picture until one of them writes: the writer first takes a private copy, so a shared picture is
// only ever read, from any thread. The reference count is atomic.

#include <cstdint>
#include <vector>

#include "foundation/Color.h"
#include "foundation/Interface.h"

namespace zt {

class ISystemImage : public virtual IInterface {
 public:
  // Takes Source's size and a copy of its pixels.
  virtual void Assign(ISystemImage& source) = 0;
  // The first pixel (row 0 at the top, Width pixels per row); nil for an empty picture.
  virtual TRGBAColor* GetData() = 0;
  virtual std::int32_t GetHeight() const = 0;
  // More than one reference holds the picture.
  virtual bool IsShared() const = 0;
  virtual std::int32_t GetWidth() const = 0;
  // Negative sizes count as 0. A new size makes every pixel transparent black; the same size changes nothing.
  // A picture beyond kMaxImagePixels, or one that cannot be allocated, raises std::bad_alloc and stays as it was.
  virtual void SetSize(std::int32_t width, std::int32_t height) = 0;

 protected:
  ~ISystemImage() = default;
};

class TSystemImage : public TInterfacedObject, public ISystemImage {
 public:
  void Assign(ISystemImage& source) override;
  TRGBAColor* GetData() override { return FData.empty() ? nullptr : FData.data(); }
  std::int32_t GetHeight() const override { return FHeight; }
  bool IsShared() const override { return RefCount() > 1; }
  std::int32_t GetWidth() const override { return FWidth; }
  void SetSize(std::int32_t width, std::int32_t height) override;

 private:
  std::vector<TRGBAColor> FData;
  std::int32_t FHeight = 0;
  std::int32_t FWidth = 0;
};

// A new empty picture with one reference.
TInterfacePtr<ISystemImage> NewSystemImage();

// The transparent colour (all four components 0): what lies outside every picture.
TFloatColor TransparentColor();

// The pixel at (X, Y) as a float colour, the transparent colour outside the picture. Image may be nil (empty).
TFloatColor GetImagePixel(ISystemImage* image, std::int32_t x, std::int32_t y);

// Stores Color at (X, Y) when it lies in the picture; the caller has made the picture private.
void SetImagePixel(ISystemImage& image, std::int32_t x, std::int32_t y, const TFloatColor& color);

// The bicubic sample at the complex point (X, Y): the picture spans -1..1 on both axes, y growing upwards,
// whatever its aspect ratio. Transparent neighbours do not darken the colour, and the curve through four
// samples never overshoots at a local extremum.
TFloatColor SampleImageColor(ISystemImage* image, double x, double y);

}  // namespace zt
