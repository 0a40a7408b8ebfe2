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
  virtual std::string ValueAtFrame(int Frame) = 0;

 protected:
  ~IAnimatedFloatValue() = default;
};

class TAnimatedFloatBase : public TAnimatedObject {
 public:
  TAnimatedOptions Options() const { return FOptions; }

 protected:
  TAnimatedFloatBase(IAnimationOwner* AOwner, TAnimatedOptions AOptions)
      : TAnimatedObject(AOwner), FOptions(AOptions) {}
  // A valid decimal text within the limits the options switch on.
  bool CheckValue(const std::string& Text, long double Min, long double Max) const;

 private:
  TAnimatedOptions FOptions;
};

class TAnimatedFloat;

class TFloatAnimationKey : public TAnimationKey, public IFloatValue {
 public:
  explicit TFloatAnimationKey(TAnimatedFloat* AOwner);

  std::string Text() override { return FValue; }
  void SetText(const std::string& Value) override { SetValue(Value); }
  void Reset() override;

  long double Float() override;
  std::string Value() override { return FValue; }
  bool IsValidValue(const std::string& AValue) override;
  void SetFloat(long double AValue) override;
  // Ignored unless different and accepted by the owner.
  void SetValue(const std::string& AValue) override;

 private:
  TAnimatedFloat& FloatOwner() const;
  std::string FValue;
};

class TAnimatedFloat : public TAnimatedFloatBase, public IAnimatedFloatValue {
 public:
  // The text is not checked; aoExponential in the options switches exponential interpolation on.
  static TInterfacePtr<TAnimatedFloat> Create(IAnimationOwner* AOwner, const std::string& AValue,
                                              long double AMinValue, long double AMaxValue,
                                              TAnimatedOptions AOptions);

  // IAnimatedFloatValue
  long double Float() override;
  std::string Value() override { return FValue; }
  bool IsValidValue(const std::string& AValue) override { return CheckValue(AValue, FMinValue, FMaxValue); }
  void SetFloat(long double AValue) override;
  // Into the key the change goes to; or, while keys exist and nothing records, every key moves (by the
  // difference, or by the ratio when exponential) so that the current value becomes AValue.
  void SetValue(const std::string& AValue) override;
  std::string ValueAtFrame(int Frame) override;

  // IAnimatedObject
  TAnimationCapabilities Capabilities() override { return {acInterpolation, acExponential}; }
  std::string ValueText() override { return FValue; }
  void SetValueText(const std::string& Text) override { SetValue(Text); }

 protected:
  std::unique_ptr<TAnimationKey> CreateKey() override;
  void ApplyInterpolation(const TKeyInterpolation& Keys) override;

 private:
  TAnimatedFloat(IAnimationOwner* AOwner, const std::string& AValue, long double AMinValue, long double AMaxValue,
                 TAnimatedOptions AOptions)
      : TAnimatedFloatBase(AOwner, AOptions), FMaxValue(AMaxValue), FMinValue(AMinValue), FValue(AValue) {}

  long double FMaxValue;
  long double FMinValue;
  std::string FValue;
};

TInterfacePtr<IAnimatedFloatValue> CreateAnimatedFloat(IAnimationOwner* AOwner, const std::string& AValue,
                                                       long double AMin, long double AMax, TAnimatedOptions AOptions);
// The number as text (ExtendedToText); limits 0.
TInterfacePtr<IAnimatedFloatValue> CreateAnimatedFloatFromNumber(IAnimationOwner* AOwner, long double AValue,
                                                                 TAnimatedOptions AOptions);
TInterfacePtr<IAnimatedFloatValue> CreateLimitedAnimatedFloatFromNumber(IAnimationOwner* AOwner, long double AValue,
                                                                        long double AMin, long double AMax,
                                                                        TAnimatedOptions AOptions);

}  // namespace zt
