#pragma once
// The animatable complex number: real and imaginary part as two decimal texts with limits of their own,
// animated as two texts that share one set of keys. TAnimatedCenter is a layer location's centre: bound to
// the location's magnification, it follows the zoom between two keys instead of an easing curve, so that a
// zoom towards a point keeps the point steady on screen, computing with as many digits as the zoom is deep.

#include <string>

#include "values/AnimatedFloat.h"

namespace zt {

// The text of one complex value: real text, "/", imaginary text.
constexpr char kComplexSeparator = '/';

class TAnimatedComplex;

class TComplexAnimationKey : public TAnimationKey, public IComplexValue {
 public:
  explicit TComplexAnimationKey(TAnimatedComplex* AOwner);

  std::string Text() override;
  void SetText(const std::string& Value) override;
  void Reset() override;

  long double ImagFloat() override;
  std::string ImagValue() override { return FImagValue; }
  long double RealFloat() override;
  std::string RealValue() override { return FRealValue; }
  bool IsValidImagValue(const std::string& AValue) override;
  bool IsValidRealValue(const std::string& AValue) override;
  void SetImagFloat(long double AValue) override;
  void SetImagValue(const std::string& AValue) override { SetValue(FRealValue, AValue); }
  void SetRealFloat(long double AValue) override;
  void SetRealValue(const std::string& AValue) override { SetValue(AValue, FImagValue); }
  // Ignored unless a part differs and the owner accepts both.
  void SetValue(const std::string& ARealValue, const std::string& AImagValue) override;

 private:
  TAnimatedComplex& ComplexOwner() const;
  std::string FImagValue;
  std::string FRealValue;
};

class TAnimatedComplex : public TAnimatedFloatBase, public IComplexValue {
 public:
  // Neither text is checked. aoExponential has no effect: complex values interpolate by difference only.
  static TInterfacePtr<TAnimatedComplex> Create(IAnimationOwner* AOwner, const std::string& ARealValue,
                                                const std::string& AImagValue, long double AMinRealValue,
                                                long double AMinImagValue, long double AMaxRealValue,
                                                long double AMaxImagValue, TAnimatedOptions AOptions);

  // Splits at the first slash; without one the imaginary text is "0".
  static void TextToValue(const std::string& AText, std::string& ARealValue, std::string& AImagValue);
  static std::string ValueToText(const std::string& ARealValue, const std::string& AImagValue);

  // IComplexValue
  long double ImagFloat() override;
  std::string ImagValue() override { return FImagValue; }
  long double RealFloat() override;
  std::string RealValue() override { return FRealValue; }
  bool IsValidImagValue(const std::string& AValue) override;
  bool IsValidRealValue(const std::string& AValue) override;
  void SetImagFloat(long double AValue) override;
  void SetImagValue(const std::string& AValue) override { SetValue(FRealValue, AValue); }
  void SetRealFloat(long double AValue) override;
  void SetRealValue(const std::string& AValue) override { SetValue(AValue, FImagValue); }
  // Into the key the change goes to; or, while keys exist and nothing records, every key moves, each part
  // by its own difference.
  void SetValue(const std::string& ARealValue, const std::string& AImagValue) override;

  // IAnimatedObject
  TAnimationCapabilities Capabilities() override { return {acInterpolation}; }
  std::string ValueText() override { return ValueToText(FRealValue, FImagValue); }
  void SetValueText(const std::string& Text) override;

 protected:
  TAnimatedComplex(IAnimationOwner* AOwner, const std::string& ARealValue, const std::string& AImagValue,
                   long double AMinRealValue, long double AMinImagValue, long double AMaxRealValue,
                   long double AMaxImagValue, TAnimatedOptions AOptions);

  std::unique_ptr<TAnimationKey> CreateKey() override;
  void ApplyInterpolation(const TKeyInterpolation& Keys) override;
  // Stores both texts and reports when either differs from the current ones.
  void StoreValue(std::string ARealValue, std::string AImagValue);

 private:
  long double FMaxImagValue;
  long double FMaxRealValue;
  long double FMinImagValue;
  long double FMinRealValue;
  std::string FImagValue;
  std::string FRealValue;
};

class TAnimatedCenter : public TAnimatedComplex {
 public:
  // Starts at 0/0 without limits or options.
  static TInterfacePtr<TAnimatedCenter> Create(IAnimationOwner* AOwner,
                                               const TInterfacePtr<IAnimatedFloatValue>& AMagnification);

 protected:
  void ApplyInterpolation(const TKeyInterpolation& Keys) override;

 private:
  TAnimatedCenter(IAnimationOwner* AOwner, const TInterfacePtr<IAnimatedFloatValue>& AMagnification)
      : TAnimatedComplex(AOwner, "0", "0", 0, 0, 0, 0, {}), FMagnification(AMagnification) {}

  TInterfacePtr<IAnimatedFloatValue> FMagnification;
};

TInterfacePtr<IComplexValue> CreateAnimatedComplex(IAnimationOwner* AOwner, const std::string& ARealValue,
                                                   const std::string& AImagValue, long double AMinReal,
                                                   long double AMinImag, long double AMaxReal, long double AMaxImag,
                                                   TAnimatedOptions AOptions);
TInterfacePtr<IComplexValue> CreateAnimatedCenter(IAnimationOwner* AOwner,
                                                  const TInterfacePtr<IAnimatedFloatValue>& AMagnification);

}  // namespace zt
