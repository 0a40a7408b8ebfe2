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
  explicit TComplexAnimationKey(TAnimatedComplex* owner);

  std::string Text() override;
  void SetText(const std::string& value) override;
  void Reset() override;

  long double ImagFloat() override;
  std::string ImagValue() override { return FImagValue; }
  long double RealFloat() override;
  std::string RealValue() override { return FRealValue; }
  bool IsValidImagValue(const std::string& value) override;
  bool IsValidRealValue(const std::string& value) override;
  void SetImagFloat(long double value) override;
  void SetImagValue(const std::string& value) override { SetValue(FRealValue, value); }
  void SetRealFloat(long double value) override;
  void SetRealValue(const std::string& value) override { SetValue(value, FImagValue); }
  // Ignored unless a part differs and the owner accepts both.
  void SetValue(const std::string& realValue, const std::string& imagValue) override;

 private:
  TAnimatedComplex& ComplexOwner() const;
  std::string FImagValue;
  std::string FRealValue;
};

class TAnimatedComplex : public TAnimatedFloatBase, public IComplexValue {
 public:
  // Neither text is checked. aoExponential has no effect: complex values interpolate by difference only.
  static TInterfacePtr<TAnimatedComplex> Create(IAnimationOwner* owner, const std::string& realValue,
                                                const std::string& imagValue, long double minRealValue,
                                                long double minImagValue, long double maxRealValue,
                                                long double maxImagValue, TAnimatedOptions options);

  // Splits at the first slash; without one the imaginary text is "0".
  static void TextToValue(const std::string& text, std::string& realValue, std::string& imagValue);
  static std::string ValueToText(const std::string& realValue, const std::string& imagValue);

  // IComplexValue
  long double ImagFloat() override;
  std::string ImagValue() override { return FImagValue; }
  long double RealFloat() override;
  std::string RealValue() override { return FRealValue; }
  bool IsValidImagValue(const std::string& value) override;
  bool IsValidRealValue(const std::string& value) override;
  void SetImagFloat(long double value) override;
  void SetImagValue(const std::string& value) override { SetValue(FRealValue, value); }
  void SetRealFloat(long double value) override;
  void SetRealValue(const std::string& value) override { SetValue(value, FImagValue); }
  // Into the key the change goes to; or, while keys exist and nothing records, every key moves, each part
  // by its own difference.
  void SetValue(const std::string& realValue, const std::string& imagValue) override;

  // IAnimatedObject
  TAnimationCapabilities Capabilities() override { return {acInterpolation}; }
  std::string ValueText() override { return ValueToText(FRealValue, FImagValue); }
  void SetValueText(const std::string& text) override;

 protected:
  TAnimatedComplex(IAnimationOwner* owner, const std::string& realValue, const std::string& imagValue,
                   long double minRealValue, long double minImagValue, long double maxRealValue,
                   long double maxImagValue, TAnimatedOptions options);

  std::unique_ptr<TAnimationKey> CreateKey() override;
  void ApplyInterpolation(const TKeyInterpolation& keys) override;
  // Stores both texts and reports when either differs from the current ones.
  void StoreValue(std::string realValue, std::string imagValue);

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
  static TInterfacePtr<TAnimatedCenter> Create(IAnimationOwner* owner,
                                               const TInterfacePtr<IAnimatedFloatValue>& magnification);

 protected:
  void ApplyInterpolation(const TKeyInterpolation& keys) override;

 private:
  TAnimatedCenter(IAnimationOwner* owner, const TInterfacePtr<IAnimatedFloatValue>& magnification)
      : TAnimatedComplex(owner, "0", "0", 0, 0, 0, 0, {}), FMagnification(magnification) {}

  TInterfacePtr<IAnimatedFloatValue> FMagnification;
};

TInterfacePtr<IComplexValue> CreateAnimatedComplex(IAnimationOwner* owner, const std::string& realValue,
                                                   const std::string& imagValue, long double minReal,
                                                   long double minImag, long double maxReal, long double maxImag,
                                                   TAnimatedOptions options);
TInterfacePtr<IComplexValue> CreateAnimatedCenter(IAnimationOwner* owner,
                                                  const TInterfacePtr<IAnimatedFloatValue>& magnification);

}  // namespace zt
