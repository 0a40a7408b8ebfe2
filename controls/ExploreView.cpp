#include "controls/ExploreView.h"

#include <QWidget>
#include <cmath>

#include "foundation/ExtendedText.h"
#include "values/AnimationCurve.h"  // RoundHalfEven
#include "values/HugeFloatMath.h"
#include "values/Magnification.h"

namespace zt {

namespace {

// The finest step a pixel cannot tell apart, and the step of the ruler labels, in pixels.
constexpr long double kFineStepPixels = 0.0001L;
constexpr long double kLabelStepPixels = 2.5L;
// Units of a ruler's decade (10^E) and of one major period factor.
constexpr long double kUnitsPerDecade = 1000;

THugeFloatMath HugeOfText(int decimals, const std::string& text) {
  THugeFloatMath value(decimals);
  value.SetText(text);
  return value;
}

THugeFloatMath HugeOfFloat(int decimals, long double number) {
  THugeFloatMath value(decimals);
  value.SetFloat(number);
  return value;
}

// A power of ten (or a short multiple of one) made in 80-bit arithmetic is not exact there; its text is, so it
// reaches the arbitrary precision through the text.
THugeFloatMath HugeOfShortDecimal(int decimals, long double number) {
  return HugeOfText(decimals, ExtendedToText(number));
}

// Value becomes the multiple of Step nearest to it (halves away from zero).
void SnapToStep(THugeFloatMath& value, const THugeFloatMath& step) {
  value.Divide(step);
  THugeFloatMath fraction(value);
  fraction.Frac();
  value.Subtract(fraction);
  value.Add(THugeFloatMath(value.Decimals(), fraction.Round()));
  value.Multiply(step);
}

// Text + Offset, computed at Decimals digits.
THugeFloatMath Offset(int decimals, const std::string& text, long double offset) {
  THugeFloatMath value = HugeOfText(decimals, text);
  value.Add(HugeOfFloat(decimals, offset));
  return value;
}

}  // namespace

void TExploreView::SetRange(long double value) {
  if (std::isfinite(value) && value > 0) FRange = value;
}

void TExploreView::SetOriginalValue(const std::string& realValue, const std::string& imagValue) {
  FOriginalValue.SetValue(realValue, imagValue);
  FCenter.SetValue(realValue, imagValue);
}

int TExploreView::GetNumDecimals() const { return MagnificationDecimals(1 / FRange); }

void TExploreView::GetPixelValue(const QWidget& control, int x, int y, IComplexValue& complex,
                                 TExplorePixelOptions options) {
  const int decimals = GetNumDecimals();
  const long double pixel = FRange / control.width();
  const long double k = options.Contains(eoLabelRounding) ? kLabelStepPixels : kFineStepPixels;
  const THugeFloatMath step = HugeOfShortDecimal(decimals, std::pow(10.0L, std::ceil(std::log10(k * pixel))));

  THugeFloatMath real = Offset(decimals, FCenter.RealValue(), (x - control.width() / 2) * pixel);
  SnapToStep(real, step);
  complex.SetRealValue(real.GetText());
  THugeFloatMath imag = Offset(decimals, FCenter.ImagValue(), (control.height() / 2 - y) * pixel);
  SnapToStep(imag, step);
  complex.SetImagValue(imag.GetText());
}

QPoint TExploreView::GetOriginalPos(const QWidget& control) {
  const int decimals = GetNumDecimals();
  const int width = control.width();
  // (To - From) / Range x W + Half, rounded; both axes take the width as their scale.
  auto axis = [&](const std::string& from, const std::string& to, int half) {
    THugeFloatMath value = HugeOfText(decimals, to);
    value.Subtract(HugeOfText(decimals, from));
    value.Divide(HugeOfFloat(decimals, FRange));
    value.Multiply(THugeFloatMath(decimals, width));
    value.Add(THugeFloatMath(decimals, half));
    return value.Round();
  };
  return QPoint(axis(FCenter.RealValue(), FOriginalValue.RealValue(), width / 2),
                axis(FOriginalValue.ImagValue(), FCenter.ImagValue(), control.height() / 2));
}

TExploreRulerMetrics TExploreView::GetRulerMetrics() {
  const int decimals = GetNumDecimals();
  const long double logRange = std::log10(FRange);
  const long double decade = std::floor(logRange);
  const long double scale = std::pow(10.0L, -decade);
  TExploreRulerMetrics metrics;
  metrics.RangeUnits = static_cast<std::int32_t>(RoundHalfEven(kUnitsPerDecade * scale * FRange));

  const long double mantissa = logRange - decade;
  const long double factor = mantissa > std::log10(5.0L) ? 2 : mantissa > std::log10(2.0L) ? 1 : 0.5L;
  // The scale over the factor is a short decimal: through its text it stays exact, where its 80-bit form would
  // throw the centre's offset within the period to chance at deep zoom.
  const THugeFloatMath periods = HugeOfShortDecimal(decimals, scale / factor);
  // The centre's offset within its major period in units, with the sign of the coordinate.
  auto offset = [&](const std::string& coordinate) {
    THugeFloatMath value = HugeOfText(decimals, coordinate);
    value.Multiply(periods);
    value.Frac();
    value.Multiply(HugeOfFloat(decimals, factor * kUnitsPerDecade));
    return value.Round();
  };
  metrics.HorzOrigin = metrics.RangeUnits / 2 - offset(FCenter.RealValue());
  metrics.VertOrigin = offset(FCenter.ImagValue()) + metrics.RangeUnits / 2;
  return metrics;
}

void TExploreView::Pan(const QWidget& control, int dx, int dy) {
  const int decimals = GetNumDecimals();
  const long double pixel = FRange / control.width();
  FCenter.SetRealValue(Offset(decimals, FCenter.RealValue(), -dx * pixel).GetText());
  FCenter.SetImagValue(Offset(decimals, FCenter.ImagValue(), dy * pixel).GetText());
}

TComplexExploreView::TComplexExploreView(IComplexValue* value) {
  if (value) SetOriginalValue(value->RealValue(), value->ImagValue());
}

TFloatExploreView::TFloatExploreView(IFloatValue* value) {
  if (value) SetOriginalValue(value->Value(), "0");
}

TIntegerExploreView::TIntegerExploreView(IOrdinalValue* value) {
  if (value) SetOriginalValue(std::to_string(value->Value()), "0");
}

}  // namespace zt
