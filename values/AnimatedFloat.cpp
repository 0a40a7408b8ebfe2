/*
 * Keeps an animatable real number as decimal text and routes edits of it through its keys.
 * SetValue never writes FValue itself: it changes the static key, the key at the current frame or
 * all keys, and the base class then recomputes the value through ApplyInterpolation, which stores
 * and reports it. Keys ask their owner whether a text is acceptable, so the limits live in one
 * place. Objects must be made through Create, which finishes the set-up that the constructor
 * cannot do.
 */
#include "values/AnimatedFloat.h"

#include "foundation/ExtendedText.h"
#include "values/AnimatedDecimal.h"

namespace zt {

bool TAnimatedFloatBase::CheckValue(const std::string& text, long double min, long double max) const {
  if (!IsValidFloatText(text)) return false;
  // Without a limit the number is never converted, so texts beyond the extended range remain
  // acceptable.
  if (!FOptions.Contains(aoMinValid) && !FOptions.Contains(aoMaxValid)) return true;
  long double value = 0;
  if (!TryTextToExtended(text, value)) return false;  // beyond the 80-bit range: no limit can hold it
  // The exclusive options count only together with their limit option. With a minimum of 0, "0"
  // passes under aoMinValid alone and fails when aoMinExclusive is added.
  if (FOptions.Contains(aoMinValid) && (FOptions.Contains(aoMinExclusive) ? !(value > min) : !(value >= min)))
    return false;
  if (FOptions.Contains(aoMaxValid) && (FOptions.Contains(aoMaxExclusive) ? !(value < max) : !(value <= max)))
    return false;
  return true;
}

// ---- TFloatAnimationKey ----

TFloatAnimationKey::TFloatAnimationKey(TAnimatedFloat* owner) : TAnimationKey(owner) { Reset(); }

TAnimatedFloat& TFloatAnimationKey::FloatOwner() const { return static_cast<TAnimatedFloat&>(*Owner()); }

// Takes the owner's value at the current frame. The constructor calls this too, so a new key
// starts with the value being shown.
void TFloatAnimationKey::Reset() { FValue = FloatOwner().Value(); }

long double TFloatAnimationKey::Float() { return TextToExtended(FValue); }

bool TFloatAnimationKey::IsValidValue(const std::string& value) { return FloatOwner().IsValidValue(value); }

void TFloatAnimationKey::SetFloat(long double value) { SetValue(ExtendedToText(value)); }

void TFloatAnimationKey::SetValue(const std::string& value) {
  // Texts are compared, not numbers: "1" and "1.0" count as different.
  if (value == FValue || !IsValidValue(value)) return;
  FValue = value;
  Changed();
}

// ---- TAnimatedFloat ----

TInterfacePtr<TAnimatedFloat> TAnimatedFloat::Create(IAnimationOwner* owner, const std::string& value,
                                                     long double minValue, long double maxValue,
                                                     TAnimatedOptions options) {
  TInterfacePtr<TAnimatedFloat> result(new TAnimatedFloat(owner, value, minValue, maxValue, options));
  // Initialize calls the virtual CreateKey, which works only once the constructor is done; the
  // static key then copies the FValue set there.
  result->Initialize();
  result->SetIsExponential(options.Contains(aoExponential));
  return result;
}

long double TAnimatedFloat::Float() { return TextToExtended(FValue); }

void TAnimatedFloat::SetFloat(long double value) { SetValue(ExtendedToText(value)); }

void TAnimatedFloat::SetValue(const std::string& value) {
  // The owner is told before the comparison, so it hears of an attempt that changes nothing as
  // well.
  AnimationOwner()->ValueChanging(this);
  if (value == FValue) return;
  // This opens an update bracket even when it returns null; CloseAfter has to close it on each
  // path.
  TAnimationKey* key = GetKeyForChange();
  CloseAfter([&] {
    if (key) {
      static_cast<TFloatAnimationKey*>(key)->SetValue(value);
    } else if (IsValidValue(value)) {
      // Inside the bracket the key changes are only noted, so FValue keeps the old value and one
      // shift, made before the loop, serves every key. Going from 2 to 5 by difference moves keys
      // 1 and 4 to 4 and 7.
      const TDecimalShift shift = MakeDecimalShift(FValue, value, IsExponential());
      for (int i = 0; i < Count(); ++i) {
        auto* k = static_cast<TFloatAnimationKey*>(GetInternalKey(i));
        // The key's own SetValue checks the limits again, so a shifted text outside them leaves
        // that key as it was.
        k->SetValue(ApplyDecimalShift(k->Value(), shift));
      }
    }
  });
}

// Leaves FValue and the current key untouched and notifies nobody, so any frame can be asked for.
std::string TAnimatedFloat::ValueAtFrame(int frame) {
  return InterpolateDecimalText(
      KeysAround(frame), [](TAnimationKey* k) { return static_cast<TFloatAnimationKey*>(k)->Value(); },
      IsExponential());
}

std::unique_ptr<TAnimationKey> TAnimatedFloat::CreateKey() { return std::make_unique<TFloatAnimationKey>(this); }

void TAnimatedFloat::ApplyInterpolation(const TKeyInterpolation& keys) {
  std::string value = InterpolateDecimalText(
      keys, [](TAnimationKey* k) { return static_cast<TFloatAnimationKey*>(k)->Value(); }, IsExponential());
  // An unchanged text ends here, which keeps moves between frames of equal value from being
  // reported.
  if (value == FValue) return;
  FValue = std::move(value);
  ValueChangedNow();
}

TInterfacePtr<IAnimatedFloatValue> CreateAnimatedFloat(IAnimationOwner* owner, const std::string& value,
                                                       long double min, long double max, TAnimatedOptions options) {
  return TAnimatedFloat::Create(owner, value, min, max, options);
}

TInterfacePtr<IAnimatedFloatValue> CreateAnimatedFloatFromNumber(IAnimationOwner* owner, long double value,
                                                                 TAnimatedOptions options) {
  // The zeros act as limits only if the options switch limits on.
  return TAnimatedFloat::Create(owner, ExtendedToText(value), 0, 0, options);
}

TInterfacePtr<IAnimatedFloatValue> CreateLimitedAnimatedFloatFromNumber(IAnimationOwner* owner, long double value,
                                                                        long double min, long double max,
                                                                        TAnimatedOptions options) {
  return TAnimatedFloat::Create(owner, ExtendedToText(value), min, max, options);
}

}  // namespace zt
