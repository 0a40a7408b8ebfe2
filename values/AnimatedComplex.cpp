#include "values/AnimatedComplex.h"

#include <cmath>

#include "foundation/ExtendedText.h"
#include "values/AnimatedDecimal.h"
#include "values/AnimationCurve.h"
#include "values/HugeFloatMath.h"

namespace zt {

namespace {

std::string RealOf(TAnimationKey* Key) { return static_cast<TComplexAnimationKey*>(Key)->RealValue(); }
std::string ImagOf(TAnimationKey* Key) { return static_cast<TComplexAnimationKey*>(Key)->ImagValue(); }

}  // namespace

// ---- TComplexAnimationKey ----

TComplexAnimationKey::TComplexAnimationKey(TAnimatedComplex* AOwner) : TAnimationKey(AOwner) { Reset(); }

TAnimatedComplex& TComplexAnimationKey::ComplexOwner() const { return static_cast<TAnimatedComplex&>(*Owner()); }

std::string TComplexAnimationKey::Text() { return TAnimatedComplex::ValueToText(FRealValue, FImagValue); }

void TComplexAnimationKey::SetText(const std::string& Value) {
  std::string real, imag;
  TAnimatedComplex::TextToValue(Value, real, imag);
  SetValue(real, imag);
}

void TComplexAnimationKey::Reset() {
  FRealValue = ComplexOwner().RealValue();
  FImagValue = ComplexOwner().ImagValue();
}

long double TComplexAnimationKey::ImagFloat() { return TextToExtended(FImagValue); }
long double TComplexAnimationKey::RealFloat() { return TextToExtended(FRealValue); }
bool TComplexAnimationKey::IsValidImagValue(const std::string& AValue) {
  return ComplexOwner().IsValidImagValue(AValue);
}
bool TComplexAnimationKey::IsValidRealValue(const std::string& AValue) {
  return ComplexOwner().IsValidRealValue(AValue);
}
void TComplexAnimationKey::SetImagFloat(long double AValue) { SetImagValue(ExtendedToText(AValue)); }
void TComplexAnimationKey::SetRealFloat(long double AValue) { SetRealValue(ExtendedToText(AValue)); }

void TComplexAnimationKey::SetValue(const std::string& ARealValue, const std::string& AImagValue) {
  if (ARealValue == FRealValue && AImagValue == FImagValue) return;
  if (!IsValidRealValue(ARealValue) || !IsValidImagValue(AImagValue)) return;
  FRealValue = ARealValue;
  FImagValue = AImagValue;
  Changed();
}

// ---- TAnimatedComplex ----

TAnimatedComplex::TAnimatedComplex(IAnimationOwner* AOwner, const std::string& ARealValue,
                                   const std::string& AImagValue, long double AMinRealValue,
                                   long double AMinImagValue, long double AMaxRealValue, long double AMaxImagValue,
                                   TAnimatedOptions AOptions)
    : TAnimatedFloatBase(AOwner, AOptions),
      FMaxImagValue(AMaxImagValue),
      FMaxRealValue(AMaxRealValue),
      FMinImagValue(AMinImagValue),
      FMinRealValue(AMinRealValue),
      FImagValue(AImagValue),
      FRealValue(ARealValue) {}

TInterfacePtr<TAnimatedComplex> TAnimatedComplex::Create(IAnimationOwner* AOwner, const std::string& ARealValue,
                                                         const std::string& AImagValue, long double AMinRealValue,
                                                         long double AMinImagValue, long double AMaxRealValue,
                                                         long double AMaxImagValue, TAnimatedOptions AOptions) {
  TInterfacePtr<TAnimatedComplex> result(new TAnimatedComplex(AOwner, ARealValue, AImagValue, AMinRealValue,
                                                              AMinImagValue, AMaxRealValue, AMaxImagValue, AOptions));
  result->Initialize();
  return result;
}

void TAnimatedComplex::TextToValue(const std::string& AText, std::string& ARealValue, std::string& AImagValue) {
  const std::size_t slash = AText.find(kComplexSeparator);
  if (slash == std::string::npos) {
    ARealValue = AText;
    AImagValue.assign(1, '0');  // not = "0": g++ 12 warns wrongly about overlapping copies there
  } else {
    ARealValue = AText.substr(0, slash);
    AImagValue = AText.substr(slash + 1);
  }
}

std::string TAnimatedComplex::ValueToText(const std::string& ARealValue, const std::string& AImagValue) {
  return ARealValue + kComplexSeparator + AImagValue;
}

long double TAnimatedComplex::ImagFloat() { return TextToExtended(FImagValue); }
long double TAnimatedComplex::RealFloat() { return TextToExtended(FRealValue); }
bool TAnimatedComplex::IsValidImagValue(const std::string& AValue) {
  return CheckValue(AValue, FMinImagValue, FMaxImagValue);
}
bool TAnimatedComplex::IsValidRealValue(const std::string& AValue) {
  return CheckValue(AValue, FMinRealValue, FMaxRealValue);
}
void TAnimatedComplex::SetImagFloat(long double AValue) { SetImagValue(ExtendedToText(AValue)); }
void TAnimatedComplex::SetRealFloat(long double AValue) { SetRealValue(ExtendedToText(AValue)); }

void TAnimatedComplex::SetValue(const std::string& ARealValue, const std::string& AImagValue) {
  AnimationOwner()->ValueChanging(this);
  if (ARealValue == FRealValue && AImagValue == FImagValue) return;
  TAnimationKey* key = GetKeyForChange();
  CloseAfter([&] {
    if (key) {
      static_cast<TComplexAnimationKey*>(key)->SetValue(ARealValue, AImagValue);
    } else if (IsValidRealValue(ARealValue) && IsValidImagValue(AImagValue)) {
      const TDecimalShift real = MakeDecimalShift(FRealValue, ARealValue, false);
      const TDecimalShift imag = MakeDecimalShift(FImagValue, AImagValue, false);
      for (int i = 0; i < Count(); ++i) {
        auto* k = static_cast<TComplexAnimationKey*>(GetInternalKey(i));
        k->SetValue(ApplyDecimalShift(k->RealValue(), real), ApplyDecimalShift(k->ImagValue(), imag));
      }
    }
  });
}

void TAnimatedComplex::SetValueText(const std::string& Text) {
  std::string real, imag;
  TextToValue(Text, real, imag);
  SetValue(real, imag);
}

std::unique_ptr<TAnimationKey> TAnimatedComplex::CreateKey() { return std::make_unique<TComplexAnimationKey>(this); }

void TAnimatedComplex::ApplyInterpolation(const TKeyInterpolation& Keys) {
  StoreValue(InterpolateDecimalText(Keys, RealOf, false), InterpolateDecimalText(Keys, ImagOf, false));
}

void TAnimatedComplex::StoreValue(std::string ARealValue, std::string AImagValue) {
  if (ARealValue == FRealValue && AImagValue == FImagValue) return;
  FRealValue = std::move(ARealValue);
  FImagValue = std::move(AImagValue);
  ValueChangedNow();
}

// ---- TAnimatedCenter ----

TInterfacePtr<TAnimatedCenter> TAnimatedCenter::Create(IAnimationOwner* AOwner,
                                                       const TInterfacePtr<IAnimatedFloatValue>& AMagnification) {
  TInterfacePtr<TAnimatedCenter> result(new TAnimatedCenter(AOwner, AMagnification));
  result->Initialize();
  return result;
}

void TAnimatedCenter::ApplyInterpolation(const TKeyInterpolation& Keys) {
  const long double m1 = TextToExtended(FMagnification->ValueAtFrame(Keys.StartKey->Frame()));
  const long double m2 = Keys.EndKey ? TextToExtended(FMagnification->ValueAtFrame(Keys.EndKey->Frame())) : 0;
  if (!(m1 > 0 && m2 > 0 && m1 != m2)) {
    TAnimatedComplex::ApplyInterpolation(Keys);
    return;
  }
  // Progress of the zoom on a logarithmic scale, corrected so that the centre moves in step with the view.
  const long double m = TextToExtended(FMagnification->ValueAtFrame(Controller()->FrameIndex()));
  const long double t = std::log(m / m1) / std::log(m2 / m1);
  const long double r = m1 < m ? m1 / m : m / m1;
  const int decimals = static_cast<int>(RoundHalfEven(std::log10(std::max(r, std::max(m1, m2))))) + kExtraDecimals;

  THugeFloatMath progress(decimals);  // T' = (T - 1) * R + 1
  progress.SetFloat(t - 1);
  THugeFloatMath ratio(decimals);
  ratio.SetFloat(r);
  progress.Multiply(ratio);
  progress.Add(THugeFloatMath(decimals, 1));
  const auto along = [&](const std::string& From, const std::string& To) {
    THugeFloatMath start(decimals), result(decimals);
    start.SetText(From);
    result.SetText(To);
    result.Subtract(start);
    result.Multiply(progress);
    result.Add(start);
    return result.GetText();
  };
  StoreValue(along(RealOf(Keys.StartKey), RealOf(Keys.EndKey)), along(ImagOf(Keys.StartKey), ImagOf(Keys.EndKey)));
}

TInterfacePtr<IComplexValue> CreateAnimatedComplex(IAnimationOwner* AOwner, const std::string& ARealValue,
                                                   const std::string& AImagValue, long double AMinReal,
                                                   long double AMinImag, long double AMaxReal, long double AMaxImag,
                                                   TAnimatedOptions AOptions) {
  return TAnimatedComplex::Create(AOwner, ARealValue, AImagValue, AMinReal, AMinImag, AMaxReal, AMaxImag, AOptions);
}

TInterfacePtr<IComplexValue> CreateAnimatedCenter(IAnimationOwner* AOwner,
                                                  const TInterfacePtr<IAnimatedFloatValue>& AMagnification) {
  return TAnimatedCenter::Create(AOwner, AMagnification);
}

}  // namespace zt
