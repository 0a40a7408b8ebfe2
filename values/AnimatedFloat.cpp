#include "values/AnimatedFloat.h"

#include "foundation/ExtendedText.h"
#include "values/AnimatedDecimal.h"

namespace zt {

bool TAnimatedFloatBase::CheckValue(const std::string& Text, long double Min, long double Max) const {
  if (!IsValidFloatText(Text)) return false;
  if (!FOptions.Contains(aoMinValid) && !FOptions.Contains(aoMaxValid)) return true;
  long double value = 0;
  if (!TryTextToExtended(Text, value)) return false;  // beyond the 80-bit range: no limit can hold it
  if (FOptions.Contains(aoMinValid) && (FOptions.Contains(aoMinExclusive) ? !(value > Min) : !(value >= Min)))
    return false;
  if (FOptions.Contains(aoMaxValid) && (FOptions.Contains(aoMaxExclusive) ? !(value < Max) : !(value <= Max)))
    return false;
  return true;
}

// ---- TFloatAnimationKey ----

TFloatAnimationKey::TFloatAnimationKey(TAnimatedFloat* AOwner) : TAnimationKey(AOwner) { Reset(); }

TAnimatedFloat& TFloatAnimationKey::FloatOwner() const { return static_cast<TAnimatedFloat&>(*Owner()); }

void TFloatAnimationKey::Reset() { FValue = FloatOwner().Value(); }

long double TFloatAnimationKey::Float() { return TextToExtended(FValue); }

bool TFloatAnimationKey::IsValidValue(const std::string& AValue) { return FloatOwner().IsValidValue(AValue); }

void TFloatAnimationKey::SetFloat(long double AValue) { SetValue(ExtendedToText(AValue)); }

void TFloatAnimationKey::SetValue(const std::string& AValue) {
  if (AValue == FValue || !IsValidValue(AValue)) return;
  FValue = AValue;
  Changed();
}

// ---- TAnimatedFloat ----

TInterfacePtr<TAnimatedFloat> TAnimatedFloat::Create(IAnimationOwner* AOwner, const std::string& AValue,
                                                     long double AMinValue, long double AMaxValue,
                                                     TAnimatedOptions AOptions) {
  TInterfacePtr<TAnimatedFloat> result(new TAnimatedFloat(AOwner, AValue, AMinValue, AMaxValue, AOptions));
  result->Initialize();
  result->SetIsExponential(AOptions.Contains(aoExponential));
  return result;
}

long double TAnimatedFloat::Float() { return TextToExtended(FValue); }

void TAnimatedFloat::SetFloat(long double AValue) { SetValue(ExtendedToText(AValue)); }

void TAnimatedFloat::SetValue(const std::string& AValue) {
  AnimationOwner()->ValueChanging(this);
  if (AValue == FValue) return;
  TAnimationKey* key = GetKeyForChange();
  CloseAfter([&] {
    if (key) {
      static_cast<TFloatAnimationKey*>(key)->SetValue(AValue);
    } else if (IsValidValue(AValue)) {
      const TDecimalShift shift = MakeDecimalShift(FValue, AValue, IsExponential());
      for (int i = 0; i < Count(); ++i) {
        auto* k = static_cast<TFloatAnimationKey*>(GetInternalKey(i));
        k->SetValue(ApplyDecimalShift(k->Value(), shift));
      }
    }
  });
}

std::string TAnimatedFloat::ValueAtFrame(int Frame) {
  return InterpolateDecimalText(
      KeysAround(Frame), [](TAnimationKey* k) { return static_cast<TFloatAnimationKey*>(k)->Value(); },
      IsExponential());
}

std::unique_ptr<TAnimationKey> TAnimatedFloat::CreateKey() { return std::make_unique<TFloatAnimationKey>(this); }

void TAnimatedFloat::ApplyInterpolation(const TKeyInterpolation& Keys) {
  std::string value = InterpolateDecimalText(
      Keys, [](TAnimationKey* k) { return static_cast<TFloatAnimationKey*>(k)->Value(); }, IsExponential());
  if (value == FValue) return;
  FValue = std::move(value);
  ValueChangedNow();
}

TInterfacePtr<IAnimatedFloatValue> CreateAnimatedFloat(IAnimationOwner* AOwner, const std::string& AValue,
                                                       long double AMin, long double AMax, TAnimatedOptions AOptions) {
  return TAnimatedFloat::Create(AOwner, AValue, AMin, AMax, AOptions);
}

TInterfacePtr<IAnimatedFloatValue> CreateAnimatedFloatFromNumber(IAnimationOwner* AOwner, long double AValue,
                                                                 TAnimatedOptions AOptions) {
  return TAnimatedFloat::Create(AOwner, ExtendedToText(AValue), 0, 0, AOptions);
}

TInterfacePtr<IAnimatedFloatValue> CreateLimitedAnimatedFloatFromNumber(IAnimationOwner* AOwner, long double AValue,
                                                                        long double AMin, long double AMax,
                                                                        TAnimatedOptions AOptions) {
  return TAnimatedFloat::Create(AOwner, ExtendedToText(AValue), AMin, AMax, AOptions);
}

}  // namespace zt
