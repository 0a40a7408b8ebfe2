/*
 * Merges a run of pixels from a list of items, bottom to top, into one line. MergeImageLine picks
 * the lowest item that matters, then swaps two pool lines so that the result so far becomes the
 * base of the next item. MergeItem fills an item's line, from ConvertLine for a layer or by
 * calling MergeImageLine again for a group. Each nested call takes three more lines from the pool,
 * which works as a stack without a lock. The typed engine below casts the untyped lines and
 * forwards to the byte or float arithmetic.
 */
#include "engine/merge/MergeEngine.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/merge/ByteMergeOperations.h"
#include "engine/merge/FloatMergeOperations.h"
#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"

namespace zt {

namespace {

constexpr std::size_t kMinPoolSlots = 16;
constexpr std::int32_t kMergeEngineFullOpacity = 100;
// Full alpha in byte terms for both pixel types; the float arithmetic turns it into 1.
constexpr std::uint8_t kOpaque = 255;

}  // namespace

// The three lines of one merge level, given back to the pool when the level ends (also by an exception).
class TMergeEngine::TPoolLines {
 public:
  explicit TPoolLines(TMergeEngine& engine) : FEngine(engine) {
    Base = engine.AllocLine();
    FTaken = 1;
    Work = engine.AllocLine();
    FTaken = 2;
    Temp = engine.AllocLine();
    FTaken = 3;
  }
  ~TPoolLines() {
    while (FTaken-- > 0) FEngine.ReleaseLine();
  }
  // A copy would give the same three lines back twice.
  TPoolLines(const TPoolLines&) = delete;
  TPoolLines& operator=(const TPoolLines&) = delete;

  // Base and Work trade places during the merge; Temp holds a mask, or an item's colours before
  // its merge mode is applied.
  void* Base = nullptr;
  void* Work = nullptr;
  void* Temp = nullptr;

 private:
  TMergeEngine& FEngine;
  int FTaken = 0;
};

TMergeEngine::~TMergeEngine() = default;

// Only the width sets the size of a line, so a new height alone keeps the pool. Lines are
// allocated again on demand. FAllocIndex is not reset, so no merge may be holding lines at this
// point.
void TMergeEngine::Resize(std::int32_t newWidth, std::int32_t /*newHeight*/) {
  if (newWidth == FWidth) return;
  FWidth = newWidth;
  FAllocLines.clear();
  FAllocCount = 0;
}

// FAllocIndex counts the lines in use, FAllocCount those that have memory, and the vector's size
// the slots. Sixteen slots serve five levels of three lines; the second line of a sixth level
// doubles them to 32. Growing moves only the owning pointers, so lines already handed out stay
// valid. The content of a line is not initialised.
void* TMergeEngine::AllocLine() {
  if (static_cast<std::size_t>(FAllocIndex) == FAllocLines.size())
    FAllocLines.resize(std::max(2 * FAllocLines.size(), kMinPoolSlots));
  // Below FAllocCount a line from an earlier merge is reused as it is.
  if (FAllocIndex == FAllocCount) {
    FAllocLines[static_cast<std::size_t>(FAllocIndex)] =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(FWidth) * FPixelSize);
    ++FAllocCount;
  }
  return FAllocLines[static_cast<std::size_t>(FAllocIndex++)].get();
}

void TMergeEngine::CopyPixels(void* dest, const void* source, std::int32_t count) const {
  std::memcpy(dest, source, static_cast<std::size_t>(count) * FPixelSize);
}

// The group's own merge mode and opacity are not applied here but by the caller, once the group's
// pixels are in Dest.
void TMergeEngine::MergeItem(TLayerItem& item, std::int32_t x, std::int32_t y, std::int32_t count, const void* source,
                             void* dest, TMergeOptions options) {
  TLayerGroup* group = item.AsGroup();
  if (group == nullptr) {
    ConvertLine(item, x, y, count, dest, options);
    return;
  }
  // A pass-through group starts from what lies below it, so its items merge with that directly.
  // With nothing below, or with another mode, it is merged on its own over transparency.
  const TMergeBackgroundMode background = group->MergeModeValue() == TMergeMode::mmPassThrough && source != nullptr
                                              ? TMergeBackgroundMode::mbPassThrough
                                              : TMergeBackgroundMode::mbTransparent;
  // Options is a copy, so the exclusion reaches the group's content but not its neighbours.
  if (!group->Editable()) options.Exclude(TMergeOption::moEditable);
  // The returned line has already gone back to the pool, so it is copied before another merge can
  // take it.
  CopyPixels(dest, MergeImageLine(group->Items(), x, y, count, source, background, options), count);
}

void* TMergeEngine::MergeImageLine(const TLayerItemList& items, std::int32_t x, std::int32_t y, std::int32_t count,
                                   const void* below, TMergeBackgroundMode background, TMergeOptions options) {
  // Pool lines hold FWidth pixels, so a longer run would write past their end.
  if (count < 0 || count > FWidth)
    throw std::length_error("A merged line of " + std::to_string(count) + " pixels does not fit lines of " +
                            std::to_string(FWidth));
  // Everything below the top-most item that covers it is never read. Without such an item the result keeps its
  // alpha (T) unless the bottom item is opaque.
  std::int32_t start = items.GetTopMostOpaqueLayer();
  bool transparent = false;
  if (start < 0) {
    // If this finds no item either, start stays negative, the loop below does not run, and the
    // result is transparent unless something is passed through.
    start = items.GetBackgroundLayer();
    if (start < 0) {
      transparent = true;
    } else {
      const TLayerItem& bottom = items.GetItem(start);
      // The bottom item leaves gaps if it has alpha, is itself a mask, has an active mask, or is
      // last in the list with opacity below 100. In these cases alpha has to be carried along.
      transparent = bottom.Transparent() || bottom.Mask() != TLayerMask::lmNormal || items.HasActiveMask(start) ||
                    (start == items.Count() - 1 && bottom.OpacityValue() < kMergeEngineFullOpacity);
    }
  }
  const bool noneBelow = items.GetNextNormalItem(start) < 0;

  TPoolLines lines(*this);
  void* base = lines.Base;
  void* work = lines.Work;
  void* temp = lines.Temp;
  bool hasBase = false;  // something has been drawn (or lies below, for pass-through)
  // Tells whether the alpha in Work means anything for the current item; if not, the item hides
  // what is below it and needs no blend.
  bool workAlpha = false;
  if (background == TMergeBackgroundMode::mbPassThrough) {
    // The first swap in the loop turns this copy into the base. Treating the background as
    // transparent from here on keeps the final step from filling blocks or white underneath.
    CopyPixels(work, below, count);
    transparent = true;
    hasBase = true;
    background = TMergeBackgroundMode::mbTransparent;
  }

  for (std::int32_t i = start; i >= 0; --i) {
    TLayerItem& item = items.GetItem(i);
    // Masks are skipped because they are applied together with the item they belong to. The test
    // comes before the swap, so a skipped item leaves the result in Work.
    if (!item.Visible() || item.Mask() != TLayerMask::lmNormal) continue;
    std::swap(base, work);
    // The opacity of the bottom-most drawn item counts only when nothing lies below it in its list.
    const bool useOpacity = i < start || noneBelow;
    const std::int32_t opacity = item.OpacityValue();
    // Cuts off the fraction: opacity 50 gives 127, and 100 gives exactly 255.
    const auto alpha = static_cast<std::uint8_t>(opacity * kOpaque / kMergeEngineFullOpacity);

    std::int32_t maskIndex = -1;
    if (options.Contains(TMergeOption::moUseMaskOnly) && items.HasMaskOnlyMask(i, maskIndex)) {
      // The mask shown as a grey picture in place of the item.
      ConvertLine(items.GetItem(maskIndex), x, y, count, work, options);
      AlphaToGray(work, count);
      if (opacity < kMergeEngineFullOpacity) {
        // The grey picture is opaque, so at full opacity it simply replaces the base. Below that,
        // a transparent result needs a true alpha blend, while an opaque one only needs the
        // colours faded.
        if (transparent) {
          FillAlpha(work, count, alpha);
          if (hasBase) BlendTransparent(base, work, count);
        } else if (hasBase) {
          CrossFade(base, work, count, alpha);
        }
      }
      hasBase = true;
      // Skips the item's merge mode and its other masks.
      continue;
    }

    const void* source = nullptr;
    if (hasBase) {
      // While the result is opaque its alpha is not kept up to date, so it is set before a
      // pass-through group reads it.
      if (!transparent) FillAlpha(base, count, kOpaque);
      source = base;
    }
    MergeItem(item, x, y, count, source, work, options);

    const TMergeMode mode = item.MergeModeValue();
    if (transparent) {
      if (hasBase && mode != TMergeMode::mmNormal) {
        // Where the base is transparent the item keeps its own colour, where it is opaque it takes the merged one.
        CopyPixels(temp, work, count);
        ApplyMergeMode(base, work, count, mode);
        BlendByMask(temp, work, base, count);
      }
      if (item.Transparent()) {
        // An item with alpha has it scaled by the opacity; an item without alpha gets the opacity
        // as its alpha in the branch below.
        if (alpha < kOpaque && useOpacity) ScaleAlpha(work, count, alpha);
        workAlpha = true;
      } else if (useOpacity) {
        FillAlpha(work, count, alpha);
        workAlpha = alpha < kOpaque;
      } else {
        // At full alpha with no opacity to apply, the item replaces the base, and clearing
        // workAlpha skips the blend.
        FillAlpha(work, count, kOpaque);
        workAlpha = false;
      }
    } else if (hasBase) {
      ApplyMergeMode(base, work, count, mode);
      // Here the opacity fades the colour towards the base instead of changing alpha. Together
      // with the later blend this multiplies the two weights: base 0, item 200, alpha 127 gives
      // 100, and an item alpha of 128 then gives 50.
      if (alpha < kOpaque) CrossFade(base, work, count, alpha);
      workAlpha = item.Transparent();
    } else {
      if (background == TMergeBackgroundMode::mbTransparent) FillAlpha(work, count, kOpaque);
      workAlpha = false;
    }

    // The item's masks: the transparent ones multiply its alpha.
    for (std::int32_t m = items.GetNextMaskLayer(i); m >= 0; m = items.GetNextMaskLayer(m)) {
      TLayerItem& mask = items.GetItem(m);
      if (!mask.Transparent()) continue;
      ConvertLine(mask, x, y, count, temp, options);
      // Without valid alpha so far, the mask has to multiply full opacity and not leftover values.
      // A second mask multiplies further: 128 and 128 leave 64.
      if (!transparent && !workAlpha) FillAlpha(work, count, kOpaque);
      MultiplyAlpha(work, temp, count);
      workAlpha = true;
    }

    // The bottom item is not blended, so its alpha stays for the items above.
    if (hasBase && workAlpha) {
      if (transparent)
        BlendTransparent(base, work, count);
      else
        BlendOpaque(base, work, count);
    }
    hasBase = true;
  }

  // Nothing was drawn, so the result is fully transparent black.
  if (!hasBase) FillColor(work, count, 0, 0, 0, 0);
  // An opaque result would hide the background, so it is only drawn under a transparent one. After
  // the loop Base is free and serves as its line.
  if (background != TMergeBackgroundMode::mbTransparent && transparent) {
    if (background == TMergeBackgroundMode::mbBlocks)
      FillBlocks(base, x, y, count, options.Contains(TMergeOption::moFast));
    else
      FillColor(base, count, kOpaque, kOpaque, kOpaque, kOpaque);
    BlendOpaque(base, work, count);
  }
  // A caller that asked for transparency reads the alpha, which the opaque path does not maintain.
  if (background == TMergeBackgroundMode::mbTransparent && !transparent) FillAlpha(work, count, kOpaque);
  // The line returns to the pool on exit; its content holds only until the next AllocLine or
  // Resize.
  return work;
}

// ---- the primitives on typed lines ----

namespace {

// Both arithmetics under one name each, told apart by the pixel type.
namespace pixelmerge {
using bytemerge::AlphaToGray, floatmerge::AlphaToGray;
using bytemerge::ApplyMergeMode, floatmerge::ApplyMergeMode;
using bytemerge::BlendByMask, floatmerge::BlendByMask;
using bytemerge::BlendOpaque, floatmerge::BlendOpaque;
using bytemerge::BlendTransparent, floatmerge::BlendTransparent;
using bytemerge::CrossFade, floatmerge::CrossFade;
using bytemerge::FillAlpha, floatmerge::FillAlpha;
using bytemerge::FillBlocks, floatmerge::FillBlocks;
using bytemerge::FillColor, floatmerge::FillColor;
using bytemerge::MultiplyAlpha, floatmerge::MultiplyAlpha;
using bytemerge::ScaleAlpha, floatmerge::ScaleAlpha;
}  // namespace pixelmerge

}  // namespace

// The casts are unchecked: a line must hold pixels of the type the engine was instantiated for.
// The pixel type then selects the byte or float overload.
template <typename TPixel>
void TPixelMergeEngine<TPixel>::MultiplyAlpha(void* line, const void* mask, std::int32_t count) {
  pixelmerge::MultiplyAlpha(static_cast<TPixel*>(line), static_cast<const TPixel*>(mask), count);
}

template <typename TPixel>
void TPixelMergeEngine<TPixel>::BlendOpaque(const void* base, void* line, std::int32_t count) {
  pixelmerge::BlendOpaque(static_cast<const TPixel*>(base), static_cast<TPixel*>(line), count);
}

template <typename TPixel>
void TPixelMergeEngine<TPixel>::BlendByMask(const void* base, void* line, const void* mask, std::int32_t count) {
  pixelmerge::BlendByMask(static_cast<const TPixel*>(base), static_cast<TPixel*>(line),
                          static_cast<const TPixel*>(mask), count);
}

template <typename TPixel>
void TPixelMergeEngine<TPixel>::BlendTransparent(const void* base, void* line, std::int32_t count) {
  pixelmerge::BlendTransparent(static_cast<const TPixel*>(base), static_cast<TPixel*>(line), count);
}

template <typename TPixel>
void TPixelMergeEngine<TPixel>::ScaleAlpha(void* line, std::int32_t count, std::uint8_t value) {
  pixelmerge::ScaleAlpha(static_cast<TPixel*>(line), count, value);
}

template <typename TPixel>
void TPixelMergeEngine<TPixel>::CrossFade(const void* base, void* line, std::int32_t count, std::uint8_t value) {
  pixelmerge::CrossFade(static_cast<const TPixel*>(base), static_cast<TPixel*>(line), count, value);
}

template <typename TPixel>
void TPixelMergeEngine<TPixel>::AlphaToGray(void* line, std::int32_t count) {
  pixelmerge::AlphaToGray(static_cast<TPixel*>(line), count);
}

template <typename TPixel>
void TPixelMergeEngine<TPixel>::FillBlocks(void* line, std::int32_t x, std::int32_t y, std::int32_t count, bool small) {
  pixelmerge::FillBlocks(static_cast<TPixel*>(line), x, y, count, small);
}

template <typename TPixel>
void TPixelMergeEngine<TPixel>::ApplyMergeMode(const void* base, void* line, std::int32_t count, TMergeMode mode) {
  pixelmerge::ApplyMergeMode(static_cast<const TPixel*>(base), static_cast<TPixel*>(line), count, mode);
}

template <typename TPixel>
void TPixelMergeEngine<TPixel>::FillAlpha(void* line, std::int32_t count, std::uint8_t value) {
  pixelmerge::FillAlpha(static_cast<TPixel*>(line), count, value);
}

// The colour is given in bytes for both pixel types; the float overload divides by 255.
template <typename TPixel>
void TPixelMergeEngine<TPixel>::FillColor(void* line, std::int32_t count, std::uint8_t r, std::uint8_t g,
                                          std::uint8_t b, std::uint8_t a) {
  pixelmerge::FillColor(static_cast<TPixel*>(line), count, r, g, b, a);
}

// The member definitions are in this source file, so only these two pixel types can be linked from
// elsewhere. A third one needs its own overloads and a line here.
template class TPixelMergeEngine<TRGBAColor>;
template class TPixelMergeEngine<TFloatColor>;

// An item that is not a layer has no image to read and yields default pixels.
void TRenderMergeEngine::ConvertLine(TLayerItem& item, std::int32_t x, std::int32_t y, std::int32_t count, void* line,
                                     TMergeOptions /*options*/) {
  if (TLayer* layer = item.AsLayer())
    layer->Image().ReadFloatColors(x, y, count, static_cast<TFloatColor*>(line));
  else
    std::fill_n(static_cast<TFloatColor*>(line), count, TFloatColor{});
}

// The handler has to write the full count of pixels, because a pool line arrives with old or
// uninitialised content.
void TFractalMergeEngine::ConvertLine(TLayerItem& layer, std::int32_t x, std::int32_t y, std::int32_t count,
                                      void* line, TMergeOptions options) {
  if (OnConvertLine) OnConvertLine(*this, layer, x, y, count, static_cast<TRGBAColor*>(line), options);
}

}  // namespace zt
