/*
 * Keeps a colour whose value follows from its keys. A write to the animated colour ends in
 * SetValue, which changes keys and not the colour's own FValue; that one is set at construction
 * and then by ApplyInterpolation, which works channel by channel and reports a real change. Keys
 * use their owner to read and write text, so both share one text format.
 */
#include "values/AnimatedColor.h"

#include <algorithm>
#include <charconv>

#include "foundation/Color.h"
#include "foundation/TextConversion.h"

namespace zt {

namespace {

constexpr int kChannelMax = 255;
constexpr std::uint8_t kOpaqueAlpha = 255;
// Keeps the three colour bytes of a number, so -1 reads as 0xFFFFFF and whatever lies above them
// is dropped.
constexpr std::uint32_t kColorNumberMask = 0xFFFFFF;

// The four channels in memory order, so that one loop serves them all.
constexpr std::uint8_t TRGBAColor::*kChannels[] = {&TRGBAColor::B, &TRGBAColor::G, &TRGBAColor::R, &TRGBAColor::A};


// The whole text must be one decimal number: empty text, a leading space or plus sign, trailing
// characters as in "12px" and numbers beyond 64 bits raise EConvertError.
std::int64_t TextToInteger(const std::string& text) {
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || ptr != last)
    throw EConvertError("'" + text + "' is not a valid integer value");
  return value;
}

}  // namespace

// ---- TColorAnimationKey ----

TColorAnimationKey::TColorAnimationKey(TAnimatedColor* owner) : TAnimationKey(owner) { Reset(); }

TAnimatedColor& TColorAnimationKey::ColorOwner() const { return static_cast<TAnimatedColor&>(*Owner()); }

std::string TColorAnimationKey::Text() { return ColorOwner().ValueToText(FValue); }

void TColorAnimationKey::SetText(const std::string& value) { SetValue(ColorOwner().TextToValue(value)); }

// Stores directly, without Changed; the constructor relies on this to give a new key the owner's
// current colour.
void TColorAnimationKey::Reset() { FValue = ColorOwner().Value(); }

void TColorAnimationKey::SetValue(TRGBAColor value) {
  if (SameRGBA(value, FValue)) return;
  FValue = value;
  Changed();
}

// ---- TAnimatedColor ----

TInterfacePtr<TAnimatedColor> TAnimatedColor::Create(IAnimationOwner* owner, TRGBAColor defaultValue,
                                                     TAnimatedColorOptions options) {
  TInterfacePtr<TAnimatedColor> result(new TAnimatedColor(owner, defaultValue, options));
  result->Initialize();
  return result;
}

TRGBAColor TAnimatedColor::TextToValue(const std::string& text) const {
  if (!FOptions.Contains(aoOpaqueColor)) return TextToRGBA(text);
  // The platform's colour number (red in the low byte), read as such even while the swap switch of packed
  // colour texts is on.
  return ColorToRGBA(static_cast<TColor>(TextToInteger(text)) & kColorNumberMask, kOpaqueAlpha);
}

std::string TAnimatedColor::ValueToText(TRGBAColor value) const {
  if (!FOptions.Contains(aoOpaqueColor)) return RGBAToText(value);
  return std::to_string(RGBAToColor(value));
}

void TAnimatedColor::SetValue(TRGBAColor value) {
  // The owner is told before the comparison, so it also hears of writes that change nothing.
  AnimationOwner()->ValueChanging(this);
  if (SameRGBA(value, FValue)) return;
  TAnimationKey* key = GetKeyForChange();
  CloseAfter([&] {
    if (key) {
      static_cast<TColorAnimationKey*>(key)->SetValue(value);
      return;
    }
    for (int i = 0; i < Count(); ++i) {
      auto* k = static_cast<TColorAnimationKey*>(GetInternalKey(i));
      TRGBAColor moved = k->Value();
      // The sum is formed as int and clamped before it is narrowed. If a channel goes from 100 to
      // 130, a key at 50 moves to 80 and one at 240 stops at 255 instead of wrapping to 14.
      for (auto channel : kChannels)
        moved.*channel = static_cast<std::uint8_t>(
            std::clamp(moved.*channel + value.*channel - FValue.*channel, 0, kChannelMax));
      k->SetValue(moved);
    }
  });
}

std::unique_ptr<TAnimationKey> TAnimatedColor::CreateKey() { return std::make_unique<TColorAnimationKey>(this); }

void TAnimatedColor::ApplyInterpolation(const TKeyInterpolation& keys) {
  TRGBAColor color{};
  for (auto channel : kChannels) {
    const int value = InterpolateInteger(
        keys, [channel](TAnimationKey* k) { return int{static_cast<TColorAnimationKey*>(k)->Value().*channel}; },
        false);
    // Without the clamp an interpolated 260 would wrap to 4.
    color.*channel = static_cast<std::uint8_t>(std::clamp(value, 0, kChannelMax));
  }
  if (SameRGBA(color, FValue)) return;
  FValue = color;
  ValueChangedNow();
}

TInterfacePtr<IColorValue> CreateAnimatedColor(IAnimationOwner* owner, TRGBAColor defaultValue,
                                               TAnimatedColorOptions options) {
  return TAnimatedColor::Create(owner, defaultValue, options);
}

}  // namespace zt
