/*
 * Keeps a complex value as two decimal texts, which can carry more digits than a long double; the
 * float methods convert from and to these texts. A write through SetValue goes into one key or
 * shifts the existing keys by the same change, and the value itself follows in StoreValue, which
 * interpolation calls with both parts. TAnimatedCenter has its own interpolation: between two keys
 * with different positive magnifications it follows the zoom, and otherwise it falls back to the
 * plain one.
 */
#include "values/AnimatedComplex.h"

#include <cmath>

#include "foundation/ExtendedText.h"
#include "values/AnimatedDecimal.h"
#include "values/AnimationCurve.h"
#include "values/HugeFloatMath.h"

namespace zt {

namespace {

std::string RealOf(TAnimationKey* key) { return static_cast<TComplexAnimationKey*>(key)->RealValue(); }
std::string ImagOf(TAnimationKey* key) { return static_cast<TComplexAnimationKey*>(key)->ImagValue(); }

}  // namespace

// ---- TComplexAnimationKey ----

TComplexAnimationKey::TComplexAnimationKey(TAnimatedComplex* owner) : TAnimationKey(owner) { Reset(); }

TAnimatedComplex& TComplexAnimationKey::ComplexOwner() const { return static_cast<TAnimatedComplex&>(*Owner()); }

std::string TComplexAnimationKey::Text() { return TAnimatedComplex::ValueToText(FRealValue, FImagValue); }

void TComplexAnimationKey::SetText(const std::string& value) {
  std::string real, imag;
  TAnimatedComplex::TextToValue(value, real, imag);
  SetValue(real, imag);
}

// Called by the constructor, so a new key starts at the owner's current value; the texts are taken
// as they are, without a range check or Changed.
void TComplexAnimationKey::Reset() {
  FRealValue = ComplexOwner().RealValue();
  FImagValue = ComplexOwner().ImagValue();
}

long double TComplexAnimationKey::ImagFloat() { return TextToExtended(FImagValue); }
long double TComplexAnimationKey::RealFloat() { return TextToExtended(FRealValue); }
bool TComplexAnimationKey::IsValidImagValue(const std::string& value) {
  return ComplexOwner().IsValidImagValue(value);
}
bool TComplexAnimationKey::IsValidRealValue(const std::string& value) {
  return ComplexOwner().IsValidRealValue(value);
}
void TComplexAnimationKey::SetImagFloat(long double value) { SetImagValue(ExtendedToText(value)); }
void TComplexAnimationKey::SetRealFloat(long double value) { SetRealValue(ExtendedToText(value)); }

void TComplexAnimationKey::SetValue(const std::string& realValue, const std::string& imagValue) {
  // Texts are compared, not numbers: 0.5 against 0.50 counts as a change.
  if (realValue == FRealValue && imagValue == FImagValue) return;
  // Both parts are taken or neither: one part out of range leaves the key as it was, with no
  // error.
  if (!IsValidRealValue(realValue) || !IsValidImagValue(imagValue)) return;
  FRealValue = realValue;
  FImagValue = imagValue;
  Changed();
}

// ---- TAnimatedComplex ----

TAnimatedComplex::TAnimatedComplex(IAnimationOwner* owner, const std::string& realValue,
                                   const std::string& imagValue, long double minRealValue,
                                   long double minImagValue, long double maxRealValue, long double maxImagValue,
                                   TAnimatedOptions options)
    : TAnimatedFloatBase(owner, options),
      FMaxImagValue(maxImagValue),
      FMaxRealValue(maxRealValue),
      FMinImagValue(minImagValue),
      FMinRealValue(minRealValue),
      FImagValue(imagValue),
      FRealValue(realValue) {}

TInterfacePtr<TAnimatedComplex> TAnimatedComplex::Create(IAnimationOwner* owner, const std::string& realValue,
                                                         const std::string& imagValue, long double minRealValue,
                                                         long double minImagValue, long double maxRealValue,
                                                         long double maxImagValue, TAnimatedOptions options) {
  TInterfacePtr<TAnimatedComplex> result(new TAnimatedComplex(owner, realValue, imagValue, minRealValue,
                                                              minImagValue, maxRealValue, maxImagValue, options));
  // Initialize runs on the finished object, as virtual calls from a base constructor would not
  // reach overrides such as CreateKey.
  result->Initialize();
  return result;
}

void TAnimatedComplex::TextToValue(const std::string& text, std::string& realValue, std::string& imagValue) {
  // The first separator splits, and a further one stays in the imaginary text. A text without one,
  // such as 1.5, is a real number with imaginary part 0.
  const std::size_t slash = text.find(kComplexSeparator);
  if (slash == std::string::npos) {
    realValue = text;
    imagValue.assign(1, '0');  // not = "0": g++ 12 warns wrongly about overlapping copies there
  } else {
    realValue = text.substr(0, slash);
    imagValue = text.substr(slash + 1);
  }
}

std::string TAnimatedComplex::ValueToText(const std::string& realValue, const std::string& imagValue) {
  return realValue + kComplexSeparator + imagValue;
}

long double TAnimatedComplex::ImagFloat() { return TextToExtended(FImagValue); }
long double TAnimatedComplex::RealFloat() { return TextToExtended(FRealValue); }
bool TAnimatedComplex::IsValidImagValue(const std::string& value) {
  return CheckValue(value, FMinImagValue, FMaxImagValue);
}
bool TAnimatedComplex::IsValidRealValue(const std::string& value) {
  return CheckValue(value, FMinRealValue, FMaxRealValue);
}
void TAnimatedComplex::SetImagFloat(long double value) { SetImagValue(ExtendedToText(value)); }
void TAnimatedComplex::SetRealFloat(long double value) { SetRealValue(ExtendedToText(value)); }

void TAnimatedComplex::SetValue(const std::string& ARealValue, const std::string& AImagValue) {
  AnimationOwner()->ValueChanging(this);
  if (ARealValue == FRealValue && AImagValue == FImagValue) return;
  TAnimationKey* key = GetKeyForChange();
  CloseAfter([&] {
    if (key) {
      static_cast<TComplexAnimationKey*>(key)->SetValue(ARealValue, AImagValue);
    } else if (IsValidRealValue(ARealValue) && IsValidImagValue(AImagValue)) {
      // Both shifts are worked out once from the old and the new value, before a key moves, so
      // that each key gets the same change. A shifted value that leaves the range is refused by
      // the key's own SetValue, and that key keeps both its parts while the others move.
      const TDecimalShift real = MakeDecimalShift(FRealValue, ARealValue, false);
      const TDecimalShift imag = MakeDecimalShift(FImagValue, AImagValue, false);
      for (int i = 0; i < Count(); ++i) {
        auto* k = static_cast<TComplexAnimationKey*>(GetInternalKey(i));
        k->SetValue(ApplyDecimalShift(k->RealValue(), real), ApplyDecimalShift(k->ImagValue(), imag));
      }
    }
  });
}

void TAnimatedComplex::SetValueText(const std::string& text) {
  std::string real, imag;
  TextToValue(text, real, imag);
  SetValue(real, imag);
}

std::unique_ptr<TAnimationKey> TAnimatedComplex::CreateKey() { return std::make_unique<TComplexAnimationKey>(this); }

void TAnimatedComplex::ApplyInterpolation(const TKeyInterpolation& keys) {
  StoreValue(InterpolateDecimalText(keys, RealOf, false), InterpolateDecimalText(keys, ImagOf, false));
}

void TAnimatedComplex::StoreValue(std::string realValue, std::string imagValue) {
  // Frames that give the same texts end here without a notification. Otherwise both parts are
  // replaced before the one notification, so that a listener does not see a new real part with an
  // old imaginary one.
  if (realValue == FRealValue && imagValue == FImagValue) return;
  FRealValue = std::move(realValue);
  FImagValue = std::move(imagValue);
  ValueChangedNow();
}

// ---- TAnimatedCenter ----

TInterfacePtr<TAnimatedCenter> TAnimatedCenter::Create(IAnimationOwner* owner,
                                                       const TInterfacePtr<IAnimatedFloatValue>& magnification) {
  TInterfacePtr<TAnimatedCenter> result(new TAnimatedCenter(owner, magnification));
  result->Initialize();
  return result;
}

void TAnimatedCenter::ApplyInterpolation(const TKeyInterpolation& keys) {
  const long double m1 = TextToExtended(FMagnification->ValueAtFrame(keys.StartKey->Frame()));
  // Without an end key m2 becomes 0, which leads to the plain interpolation below and keeps the
  // null EndKey from being read further down.
  const long double m2 = keys.EndKey ? TextToExtended(FMagnification->ValueAtFrame(keys.EndKey->Frame())) : 0;
  // Written as a negation so that NaN takes the plain path too. Equal magnifications must go there
  // as well, since log(m2 / m1) would be 0 and is a divisor.
  if (!(m1 > 0 && m2 > 0 && m1 != m2)) {
    TAnimatedComplex::ApplyInterpolation(keys);
    return;
  }
  // Progress of the zoom on a logarithmic scale, corrected so that the centre moves in step with the view.
  const long double m = TextToExtended(FMagnification->ValueAtFrame(Controller()->FrameIndex()));
  // Zooming from 1 to 100 and standing at 10 gives t = 0.5 and r = 0.1.
  const long double t = std::log(m / m1) / std::log(m2 / m1);
  const long double r = m1 < m ? m1 / m : m / m1;
  // Deeper zooms need more digits: with 1 and 1e30 as the key magnifications the logarithm gives
  // 30, and kExtraDecimals is added to that.
  const int decimals = static_cast<int>(RoundHalfEven(std::log10(std::max(r, std::max(m1, m2))))) + kExtraDecimals;

  // At the start key t = 0 and r = 1 give 0, and at the end key t = 1 gives 1, so both key
  // positions are met. Zooming from 1 to 100, the frame at 10 gives (0.5 - 1) * 0.1 + 1 = 0.95:
  // most of the way is covered early, while the view is still wide.
  THugeFloatMath progress(decimals);  // T' = (T - 1) * R + 1
  progress.SetFloat(t - 1);
  THugeFloatMath ratio(decimals);
  ratio.SetFloat(r);
  progress.Multiply(ratio);
  progress.Add(THugeFloatMath(decimals, 1));
  // Computes start + (end - start) * progress in huge floats; from 2 to 4 with progress 0.95 this
  // gives 3.9.
  const auto along = [&](const std::string& from, const std::string& to) {
    THugeFloatMath start(decimals), result(decimals);
    start.SetText(from);
    result.SetText(to);
    result.Subtract(start);
    result.Multiply(progress);
    result.Add(start);
    return result.GetText();
  };
  StoreValue(along(RealOf(keys.StartKey), RealOf(keys.EndKey)), along(ImagOf(keys.StartKey), ImagOf(keys.EndKey)));
}

TInterfacePtr<IComplexValue> CreateAnimatedComplex(IAnimationOwner* owner, const std::string& realValue,
                                                   const std::string& imagValue, long double minReal,
                                                   long double minImag, long double maxReal, long double maxImag,
                                                   TAnimatedOptions options) {
  return TAnimatedComplex::Create(owner, realValue, imagValue, minReal, minImag, maxReal, maxImag, options);
}

TInterfacePtr<IComplexValue> CreateAnimatedCenter(IAnimationOwner* owner,
                                                  const TInterfacePtr<IAnimatedFloatValue>& magnification) {
  return TAnimatedCenter::Create(owner, magnification);
}

}  // namespace zt
