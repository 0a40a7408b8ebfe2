#pragma once
// TLayerImage: the pixel buffer of one layer, into which calculation threads write their results and from which
// the display, the exporters, fractal files, render jobs and network jobs read them. A pixel is a 16-bit index
// into the layer's colour table (lfIndex: a gradient index or one of the special indices of ConvertTable.h), a
// colour (lfColor) or four floats (lfFloatColor). Index pixels become colours late, through the table, so that a
// gradient edit recolours the image without a new calculation. Optional: a second float buffer that
// anti-aliasing writes ((Width - 1) x (Height - 1), float images only), and a line buffer.
//
// Owns its buffers and its gradient interpolator; the table belongs to the layer's gradient. Resize and format
// changes take the image's lock, which the display also takes while it reads; pixel access takes no lock and is
// unchecked: during a calculation each thread writes only its own strip, and callers stay inside the image.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

#include "foundation/images/BackingBitmap.h"
#include "foundation/Color.h"
#include "foundation/threads/LockedObject.h"
#include "layers/ConvertTable.h"
#include "layers/GradientInterpolator.h"

namespace zt {

class TStream;

enum class TLayerImageFormat : std::uint8_t { lfIndex, lfColor, lfFloatColor };
inline constexpr std::array<std::int32_t, 3> kLayerImagePixelSizes{2, 4, 16};

// A size that no buffer can have (negative).
class ELayerImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Called after each row of a transfer with progress: the position between the start and end values given.
using TImageProgressEvent = std::function<void(std::int32_t position)>;

class TLayerImage : public TLockedObject {
 public:
  // lfIndex, 0 x 0, no buffers.
  TLayerImage();
  ~TLayerImage();
  TLayerImage(const TLayerImage&) = delete;
  TLayerImage& operator=(const TLayerImage&) = delete;

  // ---- size and format ----
  // Nothing when the size is unchanged; otherwise new buffers, cleared to "empty". A size whose buffers cannot
  // be allocated raises std::bad_alloc, a negative one ELayerImageError; either leaves an empty 0 x 0 image.
  void Resize(std::int32_t width, std::int32_t height);
  std::int32_t Width() const { return FWidth; }
  void SetWidth(std::int32_t value) { Resize(value, FHeight); }
  std::int32_t Height() const { return FHeight; }
  void SetHeight(std::int32_t value) { Resize(FWidth, value); }
  std::int32_t HalfWidth() const { return FHalfWidth; }
  std::int32_t HalfHeight() const { return FHalfHeight; }
  TLayerImageFormat Format() const { return FFormat; }
  // New buffers, cleared, when the format changes.
  void SetFormat(TLayerImageFormat value);
  std::int32_t PixelSize() const { return FPixelSize; }
  // Keeps the pixels inside R; an R reaching outside the image gives a cleared image of R's size.
  void Crop(const TRect& r);
  // Every pixel "empty".
  void Clear();
  // The pixels of R "empty"; R lies inside the image.
  void ClearRect(const TRect& r);

  PConvertTable Table() const { return FTable; }
  void SetTable(PConvertTable value) { FTable = value; }
  TGradientInterpolator& Interpolator() { return *FInterpolator; }
  std::uint8_t* Data() const { return FData.get(); }

  // ---- the anti-aliasing buffer ----
  void CreatePostProcessingBuffer();
  // Copies the buffer into the pixels it covers (all but the last row and column), then frees it.
  void ReleasePostProcessingBuffer();
  bool PostProcessing() const { return FPostProcessingData != nullptr; }

  // ---- pixels (unchecked) ----
  void* Address(std::int32_t x, std::int32_t y) const {
    return FData.get() + static_cast<std::ptrdiff_t>(FPixelSize) * (static_cast<std::ptrdiff_t>(y) * FWidth + x);
  }
  // A table index: stored as it is, or the table's colour.
  void SetIndex(std::int32_t x, std::int32_t y, std::int32_t index);
  // A gradient index in [0, 1): rounded to a table index (1 wraps to 0), or the interpolator's colour.
  void SetFloatIndex(std::int32_t x, std::int32_t y, float index);
  // Colour images only; the channels are expected within 0..1.
  void SetFloatColor(std::int32_t x, std::int32_t y, const TFloatColor& color);
  void SetPostProcessedColor(std::int32_t x, std::int32_t y, const TFloatColor& color);
  TRGBAColor GetColor(std::int32_t x, std::int32_t y) const;
  // The raw pixel of an index image and of a float colour image.
  std::uint16_t GetIndex(std::int32_t x, std::int32_t y) const;
  TFloatColor GetFloatColor(std::int32_t x, std::int32_t y) const;
  // Count pixels of row Y from column X as colours (index pixels through the table, none without one); what lies
  // outside the image takes the colour of empty pixels.
  void ReadColors(std::int32_t x, std::int32_t y, std::int32_t count, TRGBAColor* line) const;
  void ReadFloatColors(std::int32_t x, std::int32_t y, std::int32_t count, TFloatColor* line) const;
  TFloatColor IndexToColor(std::int32_t index) const;
  TFloatColor FloatIndexToColor(float index) const;
  // The raw pixels are equal; also true when (X2, Y2) lies outside the image.
  bool Equal(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const;
  // Pixel (X1, Y1) copied into columns X1 .. X2 - 1 of rows Y1 .. Y2 - 1.
  void FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

  // ---- the line buffer ----
  void GetLine(std::int32_t x, std::int32_t y, std::int32_t count);
  void PutLine(std::int32_t x, std::int32_t y);
  void ReverseLine();
  std::int32_t LineCount() const { return FLineCount; }

  // ---- streams: raw rows, no header ----
  void SaveImageBufferToStream(TStream& stream, const TRect& r) const;
  void LoadImageBufferFromStream(TStream& stream, const TRect& r);
  void SavePostProcessingBufferToStream(TStream& stream, const TRect& r) const;
  void LoadPostProcessingBufferFromStream(TStream& stream, const TRect& r);
  // The whole image, then the anti-aliasing buffer when there is one. With StartProgress < EndProgress row by
  // row, telling Progress after each row.
  void SaveToStream(TStream& stream, std::int32_t startProgress, std::int32_t endProgress,
                    const TImageProgressEvent& progress = {}) const;
  void LoadFromStream(TStream& stream, std::int32_t startProgress, std::int32_t endProgress,
                      const TImageProgressEvent& progress = {});

 private:
  struct TFree {
    void operator()(std::uint8_t* p) const;
  };
  using TBuffer = std::unique_ptr<std::uint8_t[], TFree>;

  template <typename TPixel>
  void ReadLine(std::int32_t x, std::int32_t y, std::int32_t count, TPixel* line) const;
  // Zeroed; the byte count is checked.
  static TBuffer Allocate(std::int64_t bytes);
  // Pixel, line and (for float images that had one) anti-aliasing buffers for the current size and format.
  void AllocateBuffers(std::int32_t lineLength);
  void SetSize(std::int32_t width, std::int32_t height);
  // Empty and 0 x 0, after a size that cannot be had.
  void MakeEmpty();
  std::uint8_t* PostProcessingAddress(std::int32_t x, std::int32_t y) const;
  // Rows R.Top .. R.Bottom - 1 of a buffer with rows of RowPixels pixels of PixelSize bytes.
  // The whole pixel buffer (row by row with progress), then the anti-aliasing buffer.
  template <class TTransfer>
  void TransferAll(std::int32_t startProgress, std::int32_t endProgress, const TImageProgressEvent& progress,
                   TTransfer transfer) const;
  template <class TTransfer>
  void ForEachRow(std::uint8_t* buffer, std::int32_t rowPixels, std::int32_t pixelSize, const TRect& r,
                  TTransfer transfer) const;

  TBuffer FData;
  TLayerImageFormat FFormat = TLayerImageFormat::lfIndex;
  std::int32_t FHalfHeight = 0;
  std::int32_t FHalfWidth = 0;
  std::int32_t FHeight = 0;
  std::unique_ptr<TGradientInterpolator> FInterpolator;
  TBuffer FLine;
  std::int32_t FLineCount = 0;
  std::int32_t FPixelSize = 2;
  TBuffer FPostProcessingData;
  PConvertTable FTable = nullptr;
  std::int32_t FWidth = 0;
};

}  // namespace zt
