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
  explicit TColorAnimationKey(TAnimatedColor* owner);

  std::string Text() override;
  // Raises the conversion error for a text that is not a decimal integer.
  void SetText(const std::string& value) override;
  void Reset() override;

  TRGBAColor Value() override { return FValue; }
  // Every colour is accepted.
  void SetValue(TRGBAColor value) override;

 private:
  TAnimatedColor& ColorOwner() const;
  TRGBAColor FValue{};
};

class TAnimatedColor : public TAnimatedObject, public IColorValue {
 public:
  static TInterfacePtr<TAnimatedColor> Create(IAnimationOwner* owner, TRGBAColor defaultValue,
                                              TAnimatedColorOptions options);

  TAnimatedColorOptions Options() const { return FOptions; }
  // Raises the conversion error for a text that is not a decimal integer.
  TRGBAColor TextToValue(const std::string& text) const;
  std::string ValueToText(TRGBAColor value) const;

  // IColorValue
  TRGBAColor Value() override { return FValue; }
  // Into the key the change goes to; or, while keys exist and nothing records, every key's channels move
  // by the change of each channel, clamped to 0..255.
  void SetValue(TRGBAColor value) override;

  // IAnimatedObject
  TAnimationCapabilities Capabilities() override { return {acInterpolation}; }
  std::string ValueText() override { return ValueToText(FValue); }
  void SetValueText(const std::string& text) override { SetValue(TextToValue(text)); }

 protected:
  std::unique_ptr<TAnimationKey> CreateKey() override;
  void ApplyInterpolation(const TKeyInterpolation& keys) override;

 private:
  TAnimatedColor(IAnimationOwner* owner, TRGBAColor defaultValue, TAnimatedColorOptions options)
      : TAnimatedObject(owner), FOptions(options), FValue(defaultValue) {}

  TAnimatedColorOptions FOptions;
  TRGBAColor FValue;
};

TInterfacePtr<IColorValue> CreateAnimatedColor(IAnimationOwner* owner, TRGBAColor defaultValue,
                                               TAnimatedColorOptions options);

}  // namespace zt
