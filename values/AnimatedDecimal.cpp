/*
 * Computes values between keys, and the shift that moves keys, directly on decimal texts.
 * InterpolateDecimalText collects the texts of up to four keys, tries extended precision first,
 * and hands the same texts to InterpolateArbitrary when one cannot be read that way or the two
 * inner ones lie too close together. MakeDecimalShift and ApplyDecimalShift work as a pair: the
 * first turns an old and a new value into a factor and an offset, the second applies these to one
 * text at a time. No state is kept between calls.
 */
#include "values/AnimatedDecimal.h"

#include <algorithm>
#include <cmath>

#include "foundation/ExtendedText.h"
#include "values/AnimationCurve.h"
#include "values/HugeFloatMath.h"

namespace zt {

namespace {

// Counts characters, so sign and point are included: an upper bound for the digits written, used
// only to choose a precision.
int Length(const std::string& text) { return static_cast<int>(text.size()); }

THugeFloatMath HugeOf(int decimals, const std::string& text) {
  THugeFloatMath value(decimals);
  value.SetText(text);
  return value;
}

// Sign of A - B: -1, 0 or 1.
int SignOfDifference(const THugeFloatMath& a, const THugeFloatMath& b) {
  THugeFloatMath d(a);
  d.Subtract(b);
  return d.CompareZero();
}

// Slope rule of a smooth side in arbitrary precision: Near / (Near + Span), where Near is the neighbouring
// segment's difference stretched by Stretch (only when that neighbour exists) and Span is y2 - y1.
long double SmoothControl(const THugeFloatMath& nearFrom, const THugeFloatMath& nearTo, bool hasNeighbour,
                          double stretch, const THugeFloatMath& span) {
  // Callers make sure that Near and Span have the same sign and are not 0, so the denominator
  // cannot vanish and the result lies between 0 and 1. With y0 = 0, y1 = 1, y2 = 4 and a stretch
  // of 2, Near is 2, Span is 3 and the control is 2 / 5 = 0.4.
  THugeFloatMath near(nearTo);
  near.Subtract(nearFrom);
  if (hasNeighbour) {
    THugeFloatMath factor(near.Decimals());
    factor.SetFloat(stretch);
    near.Multiply(factor);
  }
  THugeFloatMath denominator(near);
  denominator.Add(span);
  near.Divide(denominator);
  return static_cast<double>(near.GetFloat());
}

double Stretch(int segmentFrames, int neighbourFrames) {
  // Neighbouring keys on one frame give a length of 0; raising it to 1 avoids the division by
  // zero.
  return static_cast<double>(segmentFrames) / std::max(neighbourFrames, 1);
}

std::string InterpolateArbitrary(const TKeyInterpolation& keys, const std::string y[4], bool exponential) {
  const int decimals = std::max(Length(y[1]), Length(y[2])) + kExtraDecimals;
  const THugeFloatMath y0 = HugeOf(decimals, y[0]), y1 = HugeOf(decimals, y[1]), y2 = HugeOf(decimals, y[2]),
                       y3 = HugeOf(decimals, y[3]);
  THugeFloatMath span(y2);
  span.Subtract(y1);
  const int f1 = keys.StartKey->Frame(), f2 = keys.EndKey->Frame();

  long double a1 = kLinearStartControl;
  // The control leaves 0 only when y0 and y2 lie on opposite sides of y1. At a peak, a valley or a
  // missing neighbour the product of the signs is not negative and the curve starts flat.
  if (keys.StartKey->RightCurve() == acSmooth) {
    a1 = 0;
    if (SignOfDifference(y0, y1) * SignOfDifference(y2, y1) < 0)
      a1 = SmoothControl(y0, y1, keys.BeforeKey != nullptr,
                         keys.BeforeKey ? Stretch(f2 - f1, f1 - keys.BeforeKey->Frame()) : 1.0, span);
  }
  long double a2 = kLinearEndControl;
  if (keys.EndKey->LeftCurve() == acSmooth) {
    a2 = 1;
    if (SignOfDifference(y1, y2) * SignOfDifference(y3, y2) < 0)
      a2 = 1 - SmoothControl(y2, y3, keys.AfterKey != nullptr,
                             keys.AfterKey ? Stretch(f2 - f1, keys.AfterKey->Frame() - f2) : 1.0, span);
  }
  THugeFloatMath s(decimals);
  s.SetFloat(EaseFraction(a1, a2, keys.Fraction));

  // The logarithm needs a positive ratio, so both ends must be non-zero and of one sign; otherwise
  // the linear form below is used. From 1 to 100 with s = 0.5 this gives 10, where the linear form
  // gives 50.5.
  if (exponential && y1.CompareZero() != 0 && y1.CompareZero() == y2.CompareZero()) {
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

std::string InterpolateDecimalText(const TKeyInterpolation& keys, const TKeyText& textOf, bool exponential) {
  if (!keys.EndKey || keys.StartKey->RightCurve() == acStep) return textOf(keys.StartKey);
  std::string y[4];
  y[1] = textOf(keys.StartKey);
  y[2] = textOf(keys.EndKey);
  // A missing neighbour repeats the end's own value, which makes its difference 0 and so a smooth
  // side flat.
  y[0] = keys.BeforeKey ? textOf(keys.BeforeKey) : y[1];
  y[3] = keys.AfterKey ? textOf(keys.AfterKey) : y[2];
  // Texts of more digits than the extended conversion reads (long deep-zoom centres) take the arbitrary path too.
  TEasingPoints p;
  // The distance is taken relative to the start value: 1 and 1.0000000000001 differ by 1e-13 and
  // go the arbitrary way, as do equal non-zero values. A start of 0 has no relative distance and
  // stays in extended precision.
  if (!TryTextToExtended(y[1], p.Y1) || !TryTextToExtended(y[2], p.Y2) ||
      (p.Y1 != 0 && std::fabs(p.Y2 - p.Y1) / std::fabs(p.Y1) <= kArbitraryPrecisionThreshold))
    return InterpolateArbitrary(keys, y, exponential);
  p.Y0 = p.Y1;
  p.Y3 = p.Y2;
  if ((keys.BeforeKey && !TryTextToExtended(y[0], p.Y0)) || (keys.AfterKey && !TryTextToExtended(y[3], p.Y3)))
    return InterpolateArbitrary(keys, y, exponential);
  p.F1 = keys.StartKey->Frame();
  p.F2 = keys.EndKey->Frame();
  p.F0 = keys.BeforeKey ? keys.BeforeKey->Frame() : p.F1;
  p.F3 = keys.AfterKey ? keys.AfterKey->Frame() : p.F2;
  return ExtendedToText(
      InterpolateEased(p, keys.Fraction, keys.StartKey->RightCurve(), keys.EndKey->LeftCurve(), exponential));
}

TDecimalShift MakeDecimalShift(const std::string& oldText, const std::string& newText, bool exponential) {
  const int decimals = std::max({Length(oldText), Length(newText), kExtraDecimals}) + kExtraDecimals;
  THugeFloatMath oldValue = HugeOf(decimals, oldText);
  THugeFloatMath newValue = HugeOf(decimals, newText);
  // Going from 2 to 8 gives factor 4 and offset 0 when exponential, so a key of 3 becomes 12; by
  // difference it gives factor 1 and offset 6, and the key becomes 9.
  if (exponential && oldValue.CompareZero() != 0) {
    newValue.Divide(oldValue);
    return {newValue.GetText(), "0"};
  }
  newValue.Subtract(oldValue);
  return {"1", newValue.GetText()};
}

std::string ApplyDecimalShift(const std::string& text, const TDecimalShift& shift) {
  // The shift's texts may carry the extra digits MakeDecimalShift computed with; these are taken
  // off again so that the moved keys do not grow longer with each edit.
  const int decimals = std::max(
      {Length(text), std::max(Length(shift.Factor), Length(shift.Offset)) - kExtraDecimals, kMinShiftDecimals});
  THugeFloatMath x = HugeOf(decimals, text);
  x.Multiply(HugeOf(decimals, shift.Factor));
  x.Add(HugeOf(decimals, shift.Offset));
  return x.GetText();
}

}  // namespace zt
