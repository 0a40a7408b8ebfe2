#pragma once
// The animatable real number, kept as decimal text like the plain float holder so that a value typed or
// loaded with thirty digits keeps them through editing, saving and animation. Limits and exponential
// interpolation are options of whoever creates the value. TAnimatedFloatBase carries the options and the
// limit check that the complex value shares.

#include <string>

#include "values/AnimatedObject.h"
#include "values/ValueHolders.h"

namespace zt {

enum TAnimatedOption : std::uint8_t { aoMinValid, aoMinExclusive, aoMaxValid, aoMaxExclusive, aoExponential };
using TAnimatedOptions = TFlagSet<TAnimatedOption>;

class IAnimatedFloatValue : public IFloatValue {
 public:
  // The decimal text of the value at any frame.
  virtual std::string ValueAtFrame(int frame) = 0;

 protected:
  ~IAnimatedFloatValue() = default;
};

class TAnimatedFloatBase : public TAnimatedObject {
 public:
  TAnimatedOptions Options() const { return FOptions; }

 protected:
  TAnimatedFloatBase(IAnimationOwner* owner, TAnimatedOptions options)
      : TAnimatedObject(owner), FOptions(options) {}
  // A valid decimal text within the limits the options switch on.
  bool CheckValue(const std::string& text, long double min, long double max) const;

 private:
  TAnimatedOptions FOptions;
};

class TAnimatedFloat;

class TFloatAnimationKey : public TAnimationKey, public IFloatValue {
 public:
  explicit TFloatAnimationKey(TAnimatedFloat* owner);

  std::string Text() override { return FValue; }
  void SetText(const std::string& value) override { SetValue(value); }
  void Reset() override;

  long double Float() override;
  std::string Value() override { return FValue; }
  bool IsValidValue(const std::string& value) override;
  void SetFloat(long double value) override;
  // Ignored unless different and accepted by the owner.
  void SetValue(const std::string& value) override;

 private:
  TAnimatedFloat& FloatOwner() const;
  std::string FValue;
};

class TAnimatedFloat : public TAnimatedFloatBase, public IAnimatedFloatValue {
 public:
  // The text is not checked; aoExponential in the options switches exponential interpolation on.
  static TInterfacePtr<TAnimatedFloat> Create(IAnimationOwner* owner, const std::string& value,
                                              long double minValue, long double maxValue,
                                              TAnimatedOptions options);

  // IAnimatedFloatValue
  long double Float() override;
  std::string Value() override { return FValue; }
  bool IsValidValue(const std::string& value) override { return CheckValue(value, FMinValue, FMaxValue); }
  void SetFloat(long double value) override;
  // Into the key the change goes to; or, while keys exist and nothing records, every key moves (by the
  // difference, or by the ratio when exponential) so that the current value becomes value.
  void SetValue(const std::string& value) override;
  std::string ValueAtFrame(int frame) override;

  // IAnimatedObject
  TAnimationCapabilities Capabilities() override { return {acInterpolation, acExponential}; }
  std::string ValueText() override { return FValue; }
  void SetValueText(const std::string& text) override { SetValue(text); }

 protected:
  std::unique_ptr<TAnimationKey> CreateKey() override;
  void ApplyInterpolation(const TKeyInterpolation& keys) override;

 private:
  TAnimatedFloat(IAnimationOwner* owner, const std::string& value, long double minValue, long double maxValue,
                 TAnimatedOptions options)
      : TAnimatedFloatBase(owner, options), FMaxValue(maxValue), FMinValue(minValue), FValue(value) {}

  long double FMaxValue;
  long double FMinValue;
  std::string FValue;
};

TInterfacePtr<IAnimatedFloatValue> CreateAnimatedFloat(IAnimationOwner* owner, const std::string& value,
                                                       long double min, long double max, TAnimatedOptions options);
// The number as text (ExtendedToText); limits 0.
TInterfacePtr<IAnimatedFloatValue> CreateAnimatedFloatFromNumber(IAnimationOwner* owner, long double value,
                                                                 TAnimatedOptions options);
TInterfacePtr<IAnimatedFloatValue> CreateLimitedAnimatedFloatFromNumber(IAnimationOwner* owner, long double value,
                                                                        long double min, long double max,
                                                                        TAnimatedOptions options);

}  // namespace zt
