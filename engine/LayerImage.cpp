/*
 * Keeps a layer's pixels in one block of rows without gaps and converts them between table
 * indices, byte colours and float colours as they are written or read. Resize, SetFormat and Crop
 * replace the buffers under the image's lock and bring size, pixel size and memory into step.
 * Pixel access computes an address from these fields and copies whole words atomically, so that
 * drawing and calculation can overlap. Anti-aliased colours gather in a second buffer and reach
 * the pixels when it is released. Streams carry bare bytes, so the reader must set up the same
 * size, format and buffers first.
 */
#include "engine/LayerImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <vector>

#include "foundation/streams/Stream.h"

namespace zt {

namespace {

// Every buffer gets these bytes more than it holds: vector code may read a little past the last pixel.
constexpr std::int64_t kSpareBytes = 16;
// No buffer is larger (1 TiB): sizes from parameter text or a network job beyond it are refused before the
// allocator is asked, which under some allocators ends the program instead of failing.
constexpr std::int64_t kLargestBuffer = std::int64_t{1} << 40;
// Must equal the lfFloatColor entry of kLayerImagePixelSizes, since ReleasePostProcessingBuffer
// copies pixels unchanged from one buffer to the other.
constexpr std::int32_t kFloatPixelSize = 16;

// Count x Size, or std::bad_alloc when no buffer can be that large.
std::int64_t CheckedBytes(std::int64_t count, std::int64_t size) {
  std::int64_t bytes = 0;
  // Width x height fits 64 bits, but the pixel size can push it over: nearly 2^62 pixels of 16
  // bytes need almost 2^66.
  if (count < 0 || size < 0 || __builtin_mul_overflow(count, size, &bytes) || bytes > kLargestBuffer)
    throw std::bad_alloc();
  // A count of 0 still gives 16 bytes, so even an image without pixels gets a real buffer.
  return bytes + kSpareBytes;
}

std::uint8_t RoundedByte(float channel) {
  // The cast keeps the low 8 bits, so channels must lie within 0..1: 0.5 gives 127.5 and rounds to
  // 128, but 1.01 gives 258 and ends as 2.
  return static_cast<std::uint8_t>(static_cast<std::int32_t>(std::nearbyint(static_cast<double>(channel) * 255)));
}

}  // namespace

// Memory from calloc must go back through free; the default delete[] of unique_ptr would be
// undefined behaviour.
void TLayerImage::TFree::operator()(std::uint8_t* p) const { std::free(p); }

TLayerImage::TBuffer TLayerImage::Allocate(std::int64_t bytes) {
  // calloc: the pages of a large image are zero without being written.
  auto* memory = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(bytes), 1));
  if (!memory) throw std::bad_alloc();
  return TBuffer(memory);
}

TLayerImage::TLayerImage() : FInterpolator(std::make_unique<TGradientInterpolator>()) {}

TLayerImage::~TLayerImage() = default;

// Format, pixel size and table stay, so a later Resize can build the image again.
void TLayerImage::MakeEmpty() {
  FPostProcessingData.reset();
  FData.reset();
  FLine.reset();
  FLineCount = 0;
  FWidth = FHeight = FHalfWidth = FHalfHeight = 0;
}

// Only records the size. Address depends on FWidth, so the caller must replace the buffers before
// pixels are used again.
void TLayerImage::SetSize(std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) {
    MakeEmpty();
    throw ELayerImageError("Invalid image size " + std::to_string(width) + " x " + std::to_string(height));
  }
  FWidth = width;
  FHeight = height;
  FHalfWidth = width / 2;
  FHalfHeight = height / 2;
}

void TLayerImage::AllocateBuffers(std::int32_t lineLength) {
  // Read before the buffer is freed. SetFormat has already stored the new format here, so leaving
  // lfFloatColor drops the anti-aliasing buffer.
  const bool postProcessing = FPostProcessingData != nullptr && FFormat == TLayerImageFormat::lfFloatColor;
  // The old buffers go first, so that a large image is never held twice.
  FPostProcessingData.reset();
  FData.reset();
  FLine.reset();
  FLineCount = 0;
  try {
    FData = Allocate(CheckedBytes(std::int64_t{FWidth} * FHeight, FPixelSize));
    FLine = Allocate(CheckedBytes(lineLength, FPixelSize));
    // The new buffer starts zeroed; earlier anti-aliased colours are not carried over.
    if (postProcessing) CreatePostProcessingBuffer();
  } catch (const std::bad_alloc&) {
    // The fields already hold the new size, which would describe memory that does not exist.
    MakeEmpty();
    throw;
  }
}

void TLayerImage::Resize(std::int32_t width, std::int32_t height) {
  if (width == FWidth && height == FHeight) return;
  TLockGuard<TLayerImage> guard(*this);
  SetSize(width, height);
  AllocateBuffers(width);
  // Fresh memory is all zero bytes; Clear writes what counts as an empty pixel in the current
  // format.
  Clear();
}

void TLayerImage::SetFormat(TLayerImageFormat value) {
  if (value == FFormat) return;
  TLockGuard<TLayerImage> guard(*this);
  FFormat = value;
  // Format and pixel size must change together and before the allocation, which takes its byte
  // count from FPixelSize.
  FPixelSize = kLayerImagePixelSizes[static_cast<std::size_t>(value)];
  AllocateBuffers(FWidth);
  Clear();
}

void TLayerImage::Crop(const TRect& r) {
  TLockGuard<TLayerImage> guard(*this);
  if (r.Left < 0 || r.Top < 0 || r.Right > FWidth || r.Bottom > FHeight) {
    // Resize takes the lock a second time while this method holds it, so the lock must allow
    // nesting within a thread.
    Resize(r.Right - r.Left, r.Bottom - r.Top);
    // Also when the size happens to stay.
    Clear();
    return;
  }
  const std::int32_t width = r.Right - r.Left, height = r.Bottom - r.Top;
  const bool postProcessing = FPostProcessingData != nullptr;
  try {
    // Left 10 and Right 5 pass the test above but give width -5; SetSize then empties the image
    // and throws. A valid size is not stored yet, because the copy below still needs the old row
    // width.
    if (width < 0 || height < 0) SetSize(width, height);
    // Unlike in AllocateBuffers, the old and new pixels are held together here, since one is
    // copied from the other.
    TBuffer data = Allocate(CheckedBytes(std::int64_t{width} * height, FPixelSize));
    const std::size_t rowBytes = static_cast<std::size_t>(width) * FPixelSize;
    // For R = (10, 20, 30, 25), five rows of 20 pixels are copied, the first from (10, 20).
    for (std::int32_t y = 0; y < height; ++y)
      std::memcpy(data.get() + rowBytes * y, Address(r.Left, r.Top + y), rowBytes);
    FPostProcessingData.reset();
    FLine.reset();
    FData = std::move(data);
    SetSize(width, height);
    FLineCount = 0;
    FLine = Allocate(CheckedBytes(std::max(width, height), FPixelSize));
    // Made anew for the cropped size and zeroed; the old contents are not cropped along.
    if (postProcessing) CreatePostProcessingBuffer();
  } catch (const std::bad_alloc&) {
    MakeEmpty();
    throw;
  }
}

namespace {

// Calculation threads write pixels while the display reads them (under the image's lock, which writers do not
// take). Every pixel therefore goes in and out as whole 16- or 32-bit words with relaxed atomics: a reader sees
// each word old or new, never half-written, and the program stays free of data races. A pixel read while it
// changes may mix old and new words; the next flush of its rectangle repaints it.
template <typename TWord>
TWord LoadWord(const void* source) {
  // The cast is there because atomic_ref wants a non-const object; the load does not write. The
  // address must be aligned to the word size.
  return std::atomic_ref<TWord>(*static_cast<TWord*>(const_cast<void*>(source))).load(std::memory_order_relaxed);
}
template <typename TWord>
void StoreWord(void* dest, TWord value) {
  std::atomic_ref<TWord>(*static_cast<TWord*>(dest)).store(value, std::memory_order_relaxed);
}

// Count pixels of PixelSize bytes (2 or a multiple of 4).
void CopyShared(void* dest, const void* source, std::size_t count, std::int32_t pixelSize) {
  // A 32-bit store would also cover the neighbouring 2-byte pixel, which may belong to another
  // thread's strip.
  if (pixelSize == 2) {
    for (std::size_t i = 0; i < count; ++i)
      StoreWord(static_cast<std::uint16_t*>(dest) + i, LoadWord<std::uint16_t>(static_cast<const std::uint16_t*>(source) + i));
    return;
  }
  // Ten float pixels make 10 x 16 / 4 = 40 words.
  const std::size_t words = count * static_cast<std::size_t>(pixelSize) / 4;
  for (std::size_t i = 0; i < words; ++i)
    StoreWord(static_cast<std::uint32_t*>(dest) + i, LoadWord<std::uint32_t>(static_cast<const std::uint32_t*>(source) + i));
}

template <typename TPixel>
TPixel LoadPixel(const void* source) {
  TPixel pixel;
  // TPixel must have the size of the stored format, as its size alone decides how many bytes are
  // read.
  CopyShared(&pixel, source, 1, sizeof(TPixel));
  return pixel;
}
template <typename TPixel>
void StorePixel(void* dest, const TPixel& pixel) {
  CopyShared(dest, &pixel, 1, sizeof(TPixel));
}

}  // namespace

void TLayerImage::Clear() { ClearRect({0, 0, FWidth, FHeight}); }

void TLayerImage::ClearRect(const TRect& r) {
  // Also keeps a negative width from turning into a huge unsigned count below.
  if (!FData || r.Right <= r.Left || r.Bottom <= r.Top) return;
  // One row of "empty" pixels, copied into every row of R.
  const auto count = static_cast<std::size_t>(r.Right - r.Left);
  std::vector<std::uint8_t> row(count * static_cast<std::size_t>(FPixelSize));
  // Colour formats store the table's empty colour itself, so a later table does not change these
  // pixels. Index images store kEmptyIndex and need no table here.
  const TRGBAColor empty = FTable ? (*FTable)[kEmptyIndex] : TRGBAColor{};
  const TFloatColor floatEmpty = RGBAToFloatColor(empty);
  const auto index = static_cast<std::uint16_t>(kEmptyIndex);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* pixel = row.data() + i * static_cast<std::size_t>(FPixelSize);
    switch (FFormat) {
      case TLayerImageFormat::lfIndex: std::memcpy(pixel, &index, sizeof index); break;
      case TLayerImageFormat::lfColor: std::memcpy(pixel, &empty, sizeof empty); break;
      case TLayerImageFormat::lfFloatColor: std::memcpy(pixel, &floatEmpty, sizeof floatEmpty); break;
    }
  }
  // The row is private to this call and could be filled with memcpy; the image is shared and needs
  // the word-wise copy.
  for (std::int32_t y = r.Top; y < r.Bottom; ++y) CopyShared(Address(r.Left, y), row.data(), count, FPixelSize);
}

// ---- the anti-aliasing buffer ----

void TLayerImage::CreatePostProcessingBuffer() {
  if (FPostProcessingData || FFormat != TLayerImageFormat::lfFloatColor) return;
  // An image of 100 x 50 gets 99 x 49 = 4851 pixels. The clamp keeps a 0 x 0 image from giving
  // (-1) x (-1) = 1.
  const std::int64_t pixels = std::int64_t{std::max(FWidth - 1, 0)} * std::max(FHeight - 1, 0);
  FPostProcessingData = Allocate(CheckedBytes(pixels, kFloatPixelSize));
}

std::uint8_t* TLayerImage::PostProcessingAddress(std::int32_t x, std::int32_t y) const {
  // Rows are one pixel shorter than the image's: at width 100, (3, 2) is pixel 2 x 99 + 3 = 201.
  return FPostProcessingData.get() +
         std::ptrdiff_t{kFloatPixelSize} * (static_cast<std::ptrdiff_t>(y) * (FWidth - 1) + x);
}

void TLayerImage::ReleasePostProcessingBuffer() {
  if (!FPostProcessingData) return;
  const std::size_t rowBytes = static_cast<std::size_t>(std::max(FWidth - 1, 0)) * kFloatPixelSize;
  // Stops one row early because the buffer has FHeight - 1 rows; each row is copied separately as
  // the two row widths differ.
  for (std::int32_t y = 0; y + 1 < FHeight; ++y)
    CopyShared(Address(0, y), PostProcessingAddress(0, y), rowBytes / kFloatPixelSize, kFloatPixelSize);
  FPostProcessingData.reset();
}

// ---- pixels ----

void TLayerImage::SetIndex(std::int32_t x, std::int32_t y, std::int32_t index) {
  void* pixel = Address(x, y);
  switch (FFormat) {
    // The cast keeps the low 16 bits. This format needs no table, while the other two read FTable
    // unchecked.
    case TLayerImageFormat::lfIndex: StorePixel(pixel, static_cast<std::uint16_t>(index)); break;
    case TLayerImageFormat::lfColor: StorePixel(pixel, (*FTable)[index]); break;
    case TLayerImageFormat::lfFloatColor: StorePixel(pixel, RGBAToFloatColor((*FTable)[index])); break;
  }
}

void TLayerImage::SetFloatIndex(std::int32_t x, std::int32_t y, float index) {
  if (FFormat == TLayerImageFormat::lfFloatColor) {
    // Float images keep the colour between two table entries instead of rounding to one.
    StorePixel(Address(x, y), FInterpolator->IndexToColor(index));
    return;
  }
  // An index just below 1 rounds to the end of the table, which is its start.
  const std::int32_t entry =
      static_cast<std::int32_t>(std::nearbyint(static_cast<double>(index) * kGradientEntries)) % kGradientEntries;
  SetIndex(x, y, entry);
}

void TLayerImage::SetFloatColor(std::int32_t x, std::int32_t y, const TFloatColor& color) {
  switch (FFormat) {
    // A colour cannot be turned back into a table index, so an index image stays as it is.
    case TLayerImageFormat::lfIndex: break;
    case TLayerImageFormat::lfColor:
      // The channels are given in the order B, G, R, A; swapping the first and third would
      // exchange blue and red.
      StorePixel(Address(x, y),
                 TRGBAColor{RoundedByte(color.B), RoundedByte(color.G), RoundedByte(color.R), RoundedByte(color.A)});
      break;
    case TLayerImageFormat::lfFloatColor: StorePixel(Address(x, y), color); break;
  }
}

void TLayerImage::SetPostProcessedColor(std::int32_t x, std::int32_t y, const TFloatColor& color) {
  // Needs an existing buffer. GetColor and ReadLine read FData alone, so this colour shows up
  // there only after ReleasePostProcessingBuffer.
  std::memcpy(PostProcessingAddress(x, y), &color, sizeof color);
}

TRGBAColor TLayerImage::GetColor(std::int32_t x, std::int32_t y) const {
  const void* pixel = Address(x, y);
  switch (FFormat) {
    // The table is consulted on each read, so index pixels follow a changed table at once.
    case TLayerImageFormat::lfIndex: return (*FTable)[LoadPixel<std::uint16_t>(pixel)];
    case TLayerImageFormat::lfColor: return LoadPixel<TRGBAColor>(pixel);
    case TLayerImageFormat::lfFloatColor: break;
  }
  return FloatColorToRGBA(LoadPixel<TFloatColor>(pixel));
}

namespace {

// A colour in the pixel form of a line.
template <typename TPixel>
TPixel AsPixel(TRGBAColor color) {
  // Equal types pass through unconverted, so float pixels read as floats keep their full
  // precision.
  if constexpr (std::is_same_v<TPixel, TRGBAColor>)
    return color;
  else
    return RGBAToFloatColor(color);
}
template <typename TPixel>
TPixel AsPixel(const TFloatColor& color) {
  if constexpr (std::is_same_v<TPixel, TFloatColor>)
    return color;
  else
    return FloatColorToRGBA(color);
}

}  // namespace

template <typename TPixel>
void TLayerImage::ReadLine(std::int32_t x, std::int32_t y, std::int32_t count, TPixel* line) const {
  // The number of requested pixels left of column 0: x = -5 and count = 20 give 5. It never
  // exceeds the count, which keeps the bounds of the next clamp in order.
  const std::int32_t first = std::clamp(-x, 0, std::max(count, 0));
  // One past the last pixel inside: at width 100, x = 90 and count = 20 give 10, so entries 10 to
  // 19 become empty. A row outside the image makes last equal first, and the two fills cover the
  // whole line.
  const std::int32_t last = y >= 0 && y < FHeight ? std::clamp(FWidth - x, first, std::max(count, 0)) : first;
  const TPixel empty = AsPixel<TPixel>(FTable ? (*FTable)[kEmptyIndex] : TRGBAColor{});
  std::fill(line, line + first, empty);
  std::fill(line + last, line + std::max(count, 0), empty);
  // No address is formed when nothing lies inside, as with a 0 x 0 image that has no buffer.
  const void* source = first < last ? Address(x + first, y) : nullptr;
  for (std::int32_t i = 0; i < last - first; ++i) {
    switch (FFormat) {
      case TLayerImageFormat::lfIndex:
        line[first + i] =
            FTable ? AsPixel<TPixel>((*FTable)[LoadPixel<std::uint16_t>(static_cast<const std::uint16_t*>(source) + i)])
                   : TPixel{};
        break;
      case TLayerImageFormat::lfColor:
        line[first + i] = AsPixel<TPixel>(LoadPixel<TRGBAColor>(static_cast<const TRGBAColor*>(source) + i));
        break;
      case TLayerImageFormat::lfFloatColor:
        line[first + i] = AsPixel<TPixel>(LoadPixel<TFloatColor>(static_cast<const TFloatColor*>(source) + i));
        break;
    }
  }
}

void TLayerImage::ReadColors(std::int32_t x, std::int32_t y, std::int32_t count, TRGBAColor* line) const {
  // The type of the line pointer selects the instance: byte colours here, floats in
  // ReadFloatColors.
  ReadLine(x, y, count, line);
}

void TLayerImage::ReadFloatColors(std::int32_t x, std::int32_t y, std::int32_t count, TFloatColor* line) const {
  ReadLine(x, y, count, line);
}

std::uint16_t TLayerImage::GetIndex(std::int32_t x, std::int32_t y) const {
  // The format is not checked; on a colour image this would return a piece of a colour.
  return LoadPixel<std::uint16_t>(Address(x, y));
}

TFloatColor TLayerImage::GetFloatColor(std::int32_t x, std::int32_t y) const {
  return LoadPixel<TFloatColor>(Address(x, y));
}

TFloatColor TLayerImage::IndexToColor(std::int32_t index) const { return RGBAToFloatColor((*FTable)[index]); }

// Uses the interpolator alone, so it works without a table and whatever the format.
TFloatColor TLayerImage::FloatIndexToColor(float index) const { return FInterpolator->IndexToColor(index); }

bool TLayerImage::Equal(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) const {
  // A neighbour outside the image is no reason to calculate a pixel.
  if (x2 < 0 || x2 >= FWidth || y2 < 0 || y2 >= FHeight) return true;
  // (x1, y1) gets no range check and must lie inside the image.
  const void* a = Address(x1, y1);
  const void* b = Address(x2, y2);
  switch (FFormat) {
    case TLayerImageFormat::lfIndex: return LoadPixel<std::uint16_t>(a) == LoadPixel<std::uint16_t>(b);
    case TLayerImageFormat::lfColor: return LoadPixel<TRGBAColor>(a).Value() == LoadPixel<TRGBAColor>(b).Value();
    case TLayerImageFormat::lfFloatColor: break;
  }
  const TFloatColor c = LoadPixel<TFloatColor>(a);
  const TFloatColor d = LoadPixel<TFloatColor>(b);
  // An exact comparison without tolerance; a NaN channel makes a pixel differ even from itself.
  return c.R == d.R && c.G == d.G && c.B == d.B && c.A == d.A;
}

void TLayerImage::FillRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  if (x2 <= x1 || y2 <= y1) return;
  const void* first = Address(x1, y1);
  // The first row must be complete before the next loop copies it downwards. For (2, 3, 5, 6),
  // columns 3 and 4 of row 3 are filled, then three pixels at a time go to rows 4 and 5.
  for (std::int32_t x = x1 + 1; x < x2; ++x) CopyShared(Address(x, y1), first, 1, FPixelSize);
  for (std::int32_t y = y1 + 1; y < y2; ++y) CopyShared(Address(x1, y), first, static_cast<std::size_t>(x2 - x1), FPixelSize);
}

// ---- the line buffer ----

void TLayerImage::GetLine(std::int32_t x, std::int32_t y, std::int32_t count) {
  // Remembered for ReverseLine and PutLine; GetLine, ReverseLine, PutLine in this order mirror a
  // stretch of a row. The count must fit the line buffer, which Resize makes one image width long.
  FLineCount = count;
  if (count > 0) CopyShared(FLine.get(), Address(x, y), static_cast<std::size_t>(count), FPixelSize);
}

void TLayerImage::PutLine(std::int32_t x, std::int32_t y) {
  // Writes as many pixels as the last GetLine read. New buffers reset the count to 0, so a line
  // from before a resize is not put back.
  if (FLineCount > 0) CopyShared(Address(x, y), FLine.get(), static_cast<std::size_t>(FLineCount), FPixelSize);
}

void TLayerImage::ReverseLine() {
  std::uint8_t* line = FLine.get();
  // Swaps whole pixels from both ends: with five, 0 and 4, then 1 and 3, and the middle one stays.
  for (std::int32_t i = 0, j = FLineCount - 1; i < j; ++i, --j)
    std::swap_ranges(line + std::ptrdiff_t{i} * FPixelSize, line + std::ptrdiff_t{i + 1} * FPixelSize,
                     line + std::ptrdiff_t{j} * FPixelSize);
}

// ---- streams ----

template <class TTransfer>
void TLayerImage::ForEachRow(std::uint8_t* buffer, std::int32_t rowPixels, std::int32_t pixelSize, const TRect& r,
                             TTransfer transfer) const {
  // With R = (10, 5, 30, 8), 100 pixels per row and 2 bytes each, every transfer has 40 bytes,
  // starting at offsets 1020, 1220 and 1420.
  const std::int64_t rowBytes = std::int64_t{r.Right - r.Left} * pixelSize;
  for (std::int32_t y = r.Top; y < r.Bottom; ++y)
    transfer(buffer + std::ptrdiff_t{pixelSize} * (static_cast<std::ptrdiff_t>(y) * rowPixels + r.Left), rowBytes);
}

void TLayerImage::SaveImageBufferToStream(TStream& stream, const TRect& r) const {
  // Neither the rectangle nor the format is written, so loading needs the same R size and pixel
  // size.
  ForEachRow(FData.get(), FWidth, FPixelSize, r, [&](std::uint8_t* row, std::int64_t bytes) { stream.WriteBuffer(row, bytes); });
}

void TLayerImage::LoadImageBufferFromStream(TStream& stream, const TRect& r) {
  ForEachRow(FData.get(), FWidth, FPixelSize, r, [&](std::uint8_t* row, std::int64_t bytes) { stream.ReadBuffer(row, bytes); });
}

void TLayerImage::SavePostProcessingBufferToStream(TStream& stream, const TRect& r) const {
  // Rows are FWidth - 1 pixels long here, so R must stay within the smaller buffer, and the buffer
  // must exist.
  ForEachRow(FPostProcessingData.get(), FWidth - 1, kFloatPixelSize, r,
             [&](std::uint8_t* row, std::int64_t bytes) { stream.WriteBuffer(row, bytes); });
}

void TLayerImage::LoadPostProcessingBufferFromStream(TStream& stream, const TRect& r) {
  ForEachRow(FPostProcessingData.get(), FWidth - 1, kFloatPixelSize, r,
             [&](std::uint8_t* row, std::int64_t bytes) { stream.ReadBuffer(row, bytes); });
}

template <class TTransfer>
void TLayerImage::TransferAll(std::int32_t startProgress, std::int32_t endProgress, const TImageProgressEvent& progress,
                              TTransfer transfer) const {
  // An image without buffers transfers nothing and reports no progress.
  if (!FData) return;
  const std::int64_t rowBytes = std::int64_t{FWidth} * FPixelSize;
  if (startProgress < endProgress) {
    for (std::int32_t y = 0; y < FHeight; ++y) {
      transfer(static_cast<std::uint8_t*>(Address(0, y)), rowBytes);
      // Counting y + 1 makes the last row report endProgress exactly: 0 to 100 over 4 rows gives
      // 25, 50, 75, 100. The product is formed in 64 bits before dividing.
      if (progress)
        progress(static_cast<std::int32_t>(startProgress + std::int64_t{endProgress - startProgress} * (y + 1) / FHeight));
    }
  } else {
    // Rows lie back to back, so this gives the same bytes as the loop, and data saved one way
    // loads the other way.
    transfer(FData.get(), rowBytes * FHeight);
  }
  // The stream does not tell whether this part follows, so the loading image must have the buffer
  // exactly when the saving one had it.
  if (FPostProcessingData)
    transfer(FPostProcessingData.get(), std::int64_t{FWidth - 1} * (FHeight - 1) * kFloatPixelSize);
}

void TLayerImage::SaveToStream(TStream& stream, std::int32_t startProgress, std::int32_t endProgress,
                               const TImageProgressEvent& progress) const {
  TransferAll(startProgress, endProgress, progress,
              [&](std::uint8_t* data, std::int64_t bytes) { stream.WriteBuffer(data, bytes); });
}

void TLayerImage::LoadFromStream(TStream& stream, std::int32_t startProgress, std::int32_t endProgress,
                                 const TImageProgressEvent& progress) {
  // Fills the buffers as they stand, so size, format and anti-aliasing buffer must be set up
  // before the call.
  TransferAll(startProgress, endProgress, progress,
              [&](std::uint8_t* data, std::int64_t bytes) { stream.ReadBuffer(data, bytes); });
}

}  // namespace zt
