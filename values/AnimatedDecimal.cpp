#include "values/AnimatedDecimal.h"

#include <algorithm>
#include <cmath>

#include "foundation/ExtendedText.h"
#include "values/AnimationCurve.h"
#include "values/HugeFloatMath.h"

namespace zt {

namespace {

int Length(const std::string& Text) { return static_cast<int>(Text.size()); }

THugeFloatMath HugeOf(int Decimals, const std::string& Text) {
  THugeFloatMath value(Decimals);
  value.SetText(Text);
  return value;
}

// Sign of A - B: -1, 0 or 1.
int SignOfDifference(const THugeFloatMath& A, const THugeFloatMath& B) {
  THugeFloatMath d(A);
  d.Subtract(B);
  return d.CompareZero();
}

// Slope rule of a smooth side in arbitrary precision: Near / (Near + Span), where Near is the neighbouring
// segment's difference stretched by Stretch (only when that neighbour exists) and Span is y2 - y1.
long double SmoothControl(const THugeFloatMath& NearFrom, const THugeFloatMath& NearTo, bool HasNeighbour,
                          double Stretch, const THugeFloatMath& Span) {
  THugeFloatMath near(NearTo);
  near.Subtract(NearFrom);
  if (HasNeighbour) {
    THugeFloatMath factor(near.Decimals());
    factor.SetFloat(Stretch);
    near.Multiply(factor);
  }
  THugeFloatMath denominator(near);
  denominator.Add(Span);
  near.Divide(denominator);
  return static_cast<double>(near.GetFloat());
}

double Stretch(int SegmentFrames, int NeighbourFrames) {
  return static_cast<double>(SegmentFrames) / std::max(NeighbourFrames, 1);
}

std::string InterpolateArbitrary(const TKeyInterpolation& Keys, const std::string Y[4], bool Exponential) {
  const int decimals = std::max(Length(Y[1]), Length(Y[2])) + kExtraDecimals;
  const THugeFloatMath y0 = HugeOf(decimals, Y[0]), y1 = HugeOf(decimals, Y[1]), y2 = HugeOf(decimals, Y[2]),
                       y3 = HugeOf(decimals, Y[3]);
  THugeFloatMath span(y2);
  span.Subtract(y1);
  const int f1 = Keys.StartKey->Frame(), f2 = Keys.EndKey->Frame();

  long double a1 = kLinearStartControl;
  if (Keys.StartKey->RightCurve() == acSmooth) {
    a1 = 0;
    if (SignOfDifference(y0, y1) * SignOfDifference(y2, y1) < 0)
      a1 = SmoothControl(y0, y1, Keys.BeforeKey != nullptr,
                         Keys.BeforeKey ? Stretch(f2 - f1, f1 - Keys.BeforeKey->Frame()) : 1.0, span);
  }
  long double a2 = kLinearEndControl;
  if (Keys.EndKey->LeftCurve() == acSmooth) {
    a2 = 1;
    if (SignOfDifference(y1, y2) * SignOfDifference(y3, y2) < 0)
      a2 = 1 - SmoothControl(y2, y3, Keys.AfterKey != nullptr,
                             Keys.AfterKey ? Stretch(f2 - f1, Keys.AfterKey->Frame() - f2) : 1.0, span);
  }
  THugeFloatMath s(decimals);
  s.SetFloat(EaseFraction(a1, a2, Keys.Fraction));

  if (Exponential && y1.CompareZero() != 0 && y1.CompareZero() == y2.CompareZero()) {
    THugeFloatMath r(y2);  // y1 * exp(s * ln(y2 / y1))
    r.Divide(y1);
    r.Log();
    r.Multiply(s);
    r.Exp();
    r.Multiply(y1);
    return r.GetText();
  }
  span.Multiply(s);  // (y2 - y1) * s + y1
  span.Add(y1);
  return span.GetText();
}

}  // namespace

std::string InterpolateDecimalText(const TKeyInterpolation& Keys, const TKeyText& TextOf, bool Exponential) {
  if (!Keys.EndKey || Keys.StartKey->RightCurve() == acStep) return TextOf(Keys.StartKey);
  std::string y[4];
  y[1] = TextOf(Keys.StartKey);
  y[2] = TextOf(Keys.EndKey);
  y[0] = Keys.BeforeKey ? TextOf(Keys.BeforeKey) : y[1];
  y[3] = Keys.AfterKey ? TextOf(Keys.AfterKey) : y[2];
  // Texts of more digits than the extended conversion reads (long deep-zoom centres) take the arbitrary path too.
  TEasingPoints p;
  if (!TryTextToExtended(y[1], p.Y1) || !TryTextToExtended(y[2], p.Y2) ||
      (p.Y1 != 0 && std::fabs(p.Y2 - p.Y1) / std::fabs(p.Y1) <= kArbitraryPrecisionThreshold))
    return InterpolateArbitrary(Keys, y, Exponential);
  p.Y0 = p.Y1;
  p.Y3 = p.Y2;
  if ((Keys.BeforeKey && !TryTextToExtended(y[0], p.Y0)) || (Keys.AfterKey && !TryTextToExtended(y[3], p.Y3)))
    return InterpolateArbitrary(Keys, y, Exponential);
  p.F1 = Keys.StartKey->Frame();
  p.F2 = Keys.EndKey->Frame();
  p.F0 = Keys.BeforeKey ? Keys.BeforeKey->Frame() : p.F1;
  p.F3 = Keys.AfterKey ? Keys.AfterKey->Frame() : p.F2;
  return ExtendedToText(
      InterpolateEased(p, Keys.Fraction, Keys.StartKey->RightCurve(), Keys.EndKey->LeftCurve(), Exponential));
}

TDecimalShift MakeDecimalShift(const std::string& OldText, const std::string& NewText, bool Exponential) {
  const int decimals = std::max({Length(OldText), Length(NewText), kExtraDecimals}) + kExtraDecimals;
  THugeFloatMath oldValue = HugeOf(decimals, OldText);
  THugeFloatMath newValue = HugeOf(decimals, NewText);
  if (Exponential && oldValue.CompareZero() != 0) {
    newValue.Divide(oldValue);
    return {newValue.GetText(), "0"};
  }
  newValue.Subtract(oldValue);
  return {"1", newValue.GetText()};
}

std::string ApplyDecimalShift(const std::string& Text, const TDecimalShift& Shift) {
  const int decimals = std::max(
      {Length(Text), std::max(Length(Shift.Factor), Length(Shift.Offset)) - kExtraDecimals, kMinShiftDecimals});
  THugeFloatMath x = HugeOf(decimals, Text);
  x.Multiply(HugeOf(decimals, Shift.Factor));
  x.Add(HugeOf(decimals, Shift.Offset));
  return x.GetText();
}

}  // namespace zt
