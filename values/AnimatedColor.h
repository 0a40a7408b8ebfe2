#pragma once
// The animatable colour: a packed 32-bit colour with alpha, each channel interpolated on its own. As an
// opaque colour it is written as the platform's colour number (red in the low byte) without alpha.

#include <memory>
#include <string>

#include "values/AnimatedObject.h"
#include "values/ValueHolders.h"

namespace zt {

enum TAnimatedColorOption : std::uint8_t { aoOpaqueColor };
using TAnimatedColorOptions = TFlagSet<TAnimatedColorOption>;

class TAnimatedColor;

class TColorAnimationKey : public TAnimationKey, public IColorValue {
 public:
  explicit TColorAnimationKey(TAnimatedColor* AOwner);

  std::string Text() override;
  // Raises the conversion error for a text that is not a decimal integer.
  void SetText(const std::string& Value) override;
  void Reset() override;

  TRGBAColor Value() override { return FValue; }
  // Every colour is accepted.
  void SetValue(TRGBAColor AValue) override;

 private:
  TAnimatedColor& ColorOwner() const;
  TRGBAColor FValue{};
};

class TAnimatedColor : public TAnimatedObject, public IColorValue {
 public:
  static TInterfacePtr<TAnimatedColor> Create(IAnimationOwner* AOwner, TRGBAColor ADefaultValue,
                                              TAnimatedColorOptions AOptions);

  TAnimatedColorOptions Options() const { return FOptions; }
  // Raises the conversion error for a text that is not a decimal integer.
  TRGBAColor TextToValue(const std::string& AText) const;
  std::string ValueToText(TRGBAColor AValue) const;

  // IColorValue
  TRGBAColor Value() override { return FValue; }
  // Into the key the change goes to; or, while keys exist and nothing records, every key's channels move
  // by the change of each channel, clamped to 0..255.
  void SetValue(TRGBAColor AValue) override;

  // IAnimatedObject
  TAnimationCapabilities Capabilities() override { return {acInterpolation}; }
  std::string ValueText() override { return ValueToText(FValue); }
  void SetValueText(const std::string& Text) override { SetValue(TextToValue(Text)); }

 protected:
  std::unique_ptr<TAnimationKey> CreateKey() override;
  void ApplyInterpolation(const TKeyInterpolation& Keys) override;

 private:
  TAnimatedColor(IAnimationOwner* AOwner, TRGBAColor ADefaultValue, TAnimatedColorOptions AOptions)
      : TAnimatedObject(AOwner), FOptions(AOptions), FValue(ADefaultValue) {}

  TAnimatedColorOptions FOptions;
  TRGBAColor FValue;
};

TInterfacePtr<IColorValue> CreateAnimatedColor(IAnimationOwner* AOwner, TRGBAColor ADefault,
                                               TAnimatedColorOptions AOptions);

}  // namespace zt
