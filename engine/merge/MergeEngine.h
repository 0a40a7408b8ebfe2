#pragma once
// The merge engines: they combine the items of a layer list into one line of pixels, one image line at a time.
// The list is walked bottom-up from the top-most item that covers everything below it; each layer's line is put
// into colours, merged with its mode onto what lies below, weighted by its opacity and its masks, groups are merged
// by the same walk, and the result is put on a background (transparent, white or the checkerboard).
//
// TMergeEngine holds the walk and a pool of line buffers; the pixel arithmetic is left to twelve primitives that
// TFractalMergeEngine implements on 32-bit lines (the display, exports and previews) and TRenderMergeEngine on
// float lines (rendering to disk).
//
// One engine serves one thread at a time and locks nothing; the display guards its engine with its merge lock.
// Merging a line allocates nothing once the pool has grown to the deepest nesting of groups seen.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/merge/MergeMode.h"
#include "foundation/Color.h"

namespace zt {

class TLayerItem;
class TLayerItemList;

class TMergeEngine {
 public:
  virtual ~TMergeEngine();
  TMergeEngine(const TMergeEngine&) = delete;
  TMergeEngine& operator=(const TMergeEngine&) = delete;

  // A new line width frees the pool. Never called while a merge runs; the height is not used.
  void Resize(std::int32_t newWidth, std::int32_t newHeight);
  std::int32_t Width() const { return FWidth; }

  // Merges Count pixels of row Y from column X of the items of Items (Count at most the width). The result lies in
  // a pool buffer that stays valid until the next merge or Resize on this engine. Below is read only with
  // mbPassThrough: the Count pixels the items lie on (left unchanged).
  void* MergeImageLine(const TLayerItemList& items, std::int32_t x, std::int32_t y, std::int32_t count,
                       const void* below, TMergeBackgroundMode background, TMergeOptions options);

  // Pool buffers in use (0 between merges) and allocated.
  std::int32_t AllocIndex() const { return FAllocIndex; }
  std::int32_t AllocCount() const { return FAllocCount; }

 protected:
  explicit TMergeEngine(std::int32_t pixelSize) : FPixelSize(pixelSize) {}

  // The primitives on lines of Count pixels; "line" is worked on in place, "base" is what lies below.
  virtual void MultiplyAlpha(void* line, const void* mask, std::int32_t count) = 0;
  virtual void BlendOpaque(const void* base, void* line, std::int32_t count) = 0;
  virtual void BlendByMask(const void* base, void* line, const void* mask, std::int32_t count) = 0;
  virtual void BlendTransparent(const void* base, void* line, std::int32_t count) = 0;
  virtual void ScaleAlpha(void* line, std::int32_t count, std::uint8_t value) = 0;
  virtual void CrossFade(const void* base, void* line, std::int32_t count, std::uint8_t value) = 0;
  virtual void AlphaToGray(void* line, std::int32_t count) = 0;
  // Fills Line with the colours of the layer (an item that is no group) at row Y from column X.
  virtual void ConvertLine(TLayerItem& layer, std::int32_t x, std::int32_t y, std::int32_t count, void* line,
                           TMergeOptions options) = 0;
  virtual void FillBlocks(void* line, std::int32_t x, std::int32_t y, std::int32_t count, bool small) = 0;
  virtual void ApplyMergeMode(const void* base, void* line, std::int32_t count, TMergeMode mode) = 0;
  virtual void FillAlpha(void* line, std::int32_t count, std::uint8_t value) = 0;
  virtual void FillColor(void* line, std::int32_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                         std::uint8_t a) = 0;

 private:
  class TPoolLines;

  void* AllocLine();
  void ReleaseLine() { --FAllocIndex; }
  // Item into Dest: a group merged onto Source (nullptr when nothing lies below yet), a layer converted.
  void MergeItem(TLayerItem& item, std::int32_t x, std::int32_t y, std::int32_t count, const void* source, void* dest,
                 TMergeOptions options);
  void CopyPixels(void* dest, const void* source, std::int32_t count) const;

  std::int32_t FAllocCount = 0;
  std::int32_t FAllocIndex = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> FAllocLines;
  std::int32_t FPixelSize;
  std::int32_t FWidth = 0;
};

// The primitives on lines of TPixel (TRGBAColor or TFloatColor): the arithmetic of ByteMergeOperations.h or
// FloatMergeOperations.h.
template <typename TPixel>
class TPixelMergeEngine : public TMergeEngine {
 public:
  TPixel* MergeLine(const TLayerItemList& items, std::int32_t x, std::int32_t y, std::int32_t count,
                    TMergeBackgroundMode background, TMergeOptions options) {
    return static_cast<TPixel*>(MergeImageLine(items, x, y, count, nullptr, background, options));
  }

 protected:
  TPixelMergeEngine() : TMergeEngine(sizeof(TPixel)) {}

  void MultiplyAlpha(void* line, const void* mask, std::int32_t count) override;
  void BlendOpaque(const void* base, void* line, std::int32_t count) override;
  void BlendByMask(const void* base, void* line, const void* mask, std::int32_t count) override;
  void BlendTransparent(const void* base, void* line, std::int32_t count) override;
  void ScaleAlpha(void* line, std::int32_t count, std::uint8_t value) override;
  void CrossFade(const void* base, void* line, std::int32_t count, std::uint8_t value) override;
  void AlphaToGray(void* line, std::int32_t count) override;
  void FillBlocks(void* line, std::int32_t x, std::int32_t y, std::int32_t count, bool small) override;
  void ApplyMergeMode(const void* base, void* line, std::int32_t count, TMergeMode mode) override;
  void FillAlpha(void* line, std::int32_t count, std::uint8_t value) override;
  void FillColor(void* line, std::int32_t count, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                 std::uint8_t a) override;
};
extern template class TPixelMergeEngine<TRGBAColor>;
extern template class TPixelMergeEngine<TFloatColor>;

class TFractalMergeEngine;
// Fills Line with Count colours of the layer's row Y from column X.
using TConvertLineEvent = std::function<void(TFractalMergeEngine& sender, TLayerItem& layer, std::int32_t x,
                                             std::int32_t y, std::int32_t count, TRGBAColor* line,
                                             TMergeOptions options)>;

// 32-bit pixels (B, G, R, A). Layers come to colours through OnConvertLine, which the caller sets for a merge.
class TFractalMergeEngine : public TPixelMergeEngine<TRGBAColor> {
 public:
  TConvertLineEvent OnConvertLine;

 protected:
  // Nothing without OnConvertLine.
  void ConvertLine(TLayerItem& layer, std::int32_t x, std::int32_t y, std::int32_t count, void* line,
                   TMergeOptions options) override;
};

// Float pixels (R, G, B, A). Layers are read from their images as they are.
class TRenderMergeEngine : public TPixelMergeEngine<TFloatColor> {
 protected:
  // Count pixels of the layer's image at (X, Y): float pixels copied, others turned into floats; pixels outside
  // the image (a layer of another size) take the colour of empty pixels. The image is read without its lock: a
  // render job owns its layers.
  void ConvertLine(TLayerItem& layer, std::int32_t x, std::int32_t y, std::int32_t count, void* line,
                   TMergeOptions options) override;
};

}  // namespace zt
