#include "values/AnimatedColor.h"

#include <algorithm>
#include <charconv>

#include "foundation/Color.h"
#include "foundation/TextConversion.h"

namespace zt {

namespace {

constexpr int kChannelMax = 255;
constexpr std::uint8_t kOpaqueAlpha = 255;
constexpr std::uint32_t kColorNumberMask = 0xFFFFFF;

// The four channels in memory order, so that one loop serves them all.
constexpr std::uint8_t TRGBAColor::*kChannels[] = {&TRGBAColor::B, &TRGBAColor::G, &TRGBAColor::R, &TRGBAColor::A};


std::int64_t TextToInteger(const std::string& Text) {
  std::int64_t value = 0;
  const char* first = Text.data();
  const char* last = first + Text.size();
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (first == last || ec != std::errc() || ptr != last)
    throw EConvertError("'" + Text + "' is not a valid integer value");
  return value;
}

}  // namespace

// ---- TColorAnimationKey ----

TColorAnimationKey::TColorAnimationKey(TAnimatedColor* AOwner) : TAnimationKey(AOwner) { Reset(); }

TAnimatedColor& TColorAnimationKey::ColorOwner() const { return static_cast<TAnimatedColor&>(*Owner()); }

std::string TColorAnimationKey::Text() { return ColorOwner().ValueToText(FValue); }

void TColorAnimationKey::SetText(const std::string& Value) { SetValue(ColorOwner().TextToValue(Value)); }

void TColorAnimationKey::Reset() { FValue = ColorOwner().Value(); }

void TColorAnimationKey::SetValue(TRGBAColor AValue) {
  if (SameRGBA(AValue, FValue)) return;
  FValue = AValue;
  Changed();
}

// ---- TAnimatedColor ----

TInterfacePtr<TAnimatedColor> TAnimatedColor::Create(IAnimationOwner* AOwner, TRGBAColor ADefaultValue,
                                                     TAnimatedColorOptions AOptions) {
  TInterfacePtr<TAnimatedColor> result(new TAnimatedColor(AOwner, ADefaultValue, AOptions));
  result->Initialize();
  return result;
}

TRGBAColor TAnimatedColor::TextToValue(const std::string& AText) const {
  if (!FOptions.Contains(aoOpaqueColor)) return TextToRGBA(AText);
  // The platform's colour number (red in the low byte), read as such even while the swap switch of packed
  // colour texts is on.
  return ColorToRGBA(static_cast<TColor>(TextToInteger(AText)) & kColorNumberMask, kOpaqueAlpha);
}

std::string TAnimatedColor::ValueToText(TRGBAColor AValue) const {
  if (!FOptions.Contains(aoOpaqueColor)) return RGBAToText(AValue);
  return std::to_string(RGBAToColor(AValue));
}

void TAnimatedColor::SetValue(TRGBAColor AValue) {
  AnimationOwner()->ValueChanging(this);
  if (SameRGBA(AValue, FValue)) return;
  TAnimationKey* key = GetKeyForChange();
  CloseAfter([&] {
    if (key) {
      static_cast<TColorAnimationKey*>(key)->SetValue(AValue);
      return;
    }
    for (int i = 0; i < Count(); ++i) {
      auto* k = static_cast<TColorAnimationKey*>(GetInternalKey(i));
      TRGBAColor moved = k->Value();
      for (auto channel : kChannels)
        moved.*channel = static_cast<std::uint8_t>(
            std::clamp(moved.*channel + AValue.*channel - FValue.*channel, 0, kChannelMax));
      k->SetValue(moved);
    }
  });
}

std::unique_ptr<TAnimationKey> TAnimatedColor::CreateKey() { return std::make_unique<TColorAnimationKey>(this); }

void TAnimatedColor::ApplyInterpolation(const TKeyInterpolation& Keys) {
  TRGBAColor color{};
  for (auto channel : kChannels) {
    const int value = InterpolateInteger(
        Keys, [channel](TAnimationKey* k) { return int{static_cast<TColorAnimationKey*>(k)->Value().*channel}; },
        false);
    color.*channel = static_cast<std::uint8_t>(std::clamp(value, 0, kChannelMax));
  }
  if (SameRGBA(color, FValue)) return;
  FValue = color;
  ValueChangedNow();
}

TInterfacePtr<IColorValue> CreateAnimatedColor(IAnimationOwner* AOwner, TRGBAColor ADefault,
                                               TAnimatedColorOptions AOptions) {
  return TAnimatedColor::Create(AOwner, ADefault, AOptions);
}

}  // namespace zt
