/*
 * Scales a coloring's raw index by the density, bends it with the transfer function, shifts it by
 * the offset and keeps the fraction as gradient index. The constructor copies the settings once,
 * and each entry point ends in MapMasked. They differ in where the index comes from and in whether
 * they mask floating-point exceptions first.
 */
#include "layers/ColoringMapper.h"

#include <cmath>

#include "foundation/threads/FloatingPointState.h"
#include "values/HugeFloat.h"

namespace zt {

namespace {

// Larger values after the density are capped here, so that even the exponential transfer stays finite.
constexpr double kLargestIndex = 1000000000.0;
// Without repetition every result from here on shows the end of the gradient.
constexpr double kLastRepeatedIndex = 0.9975;
// exp(1e9) would overflow to infinity, whose fraction is NaN; exp(100), about 2.7e43, still fits a
// double.
constexpr double kLargestExponent = 100;
constexpr double kCubeRootFactor = 0.33;
constexpr double kOneThird = 0.3333333333333333;

float Frac(long double value) { return static_cast<float>(value - std::floor(value)); }

}  // namespace

TColoringMapper::TColoringMapper(TAbstractColoring& coloring, const TGradientInterpolator& interpolator)
    : FDensity(static_cast<float>(coloring.Density().Float())),
      FInterpolator(&interpolator),
      FPrecision(coloring.FloatConfig().Precision()),
      FRepeatGradient(coloring.RepeatGradient().Value() != 0),
      FTransfer(static_cast<TColoringTransfer>(coloring.Transfer().Value())) {
  const double offset = coloring.Offset().Value() / static_cast<double>(kGradientPositions);
  // trunc keeps the sign, so a negative offset needs the added turn: -100 gives -0.25, then 0.75,
  // while 500 gives 1.25, then 0.25.
  double fraction = offset - std::trunc(offset);
  if (fraction < 0) fraction += 1;
  FOffset = static_cast<float>(fraction);
}

float TColoringMapper::MapMasked(float index) const {
  double y = static_cast<double>(index) * FDensity;
  // The negated test also catches NaN, which a plain y < 0 would let through.
  if (!(y >= 0)) y = 0;
  if (y > kLargestIndex) y = kLargestIndex;
  double r = y;
  switch (FTransfer) {
    case TColoringTransfer::trNone:
    case TColoringTransfer::trLinear: break;
    case TColoringTransfer::trSqr: r = 2 * y * y; break;
    case TColoringTransfer::trSqrt: r = 0.5 * std::sqrt(y); break;
    case TColoringTransfer::trCube: r = 3 * y * y * y; break;
    case TColoringTransfer::trCubeRoot: r = kCubeRootFactor * std::pow(y, kOneThird); break;
    case TColoringTransfer::trLog: r = std::log(y + 1); break;
    case TColoringTransfer::trExp: r = std::exp(std::min(std::max(y, 0.0), kLargestExponent)); break;
    case TColoringTransfer::trSin: r = std::abs(std::sin(y)); break;
    case TColoringTransfer::trArcTan: r = std::abs(std::atan(y)); break;
  }
  // The limit applies before the offset, so the end of the gradient moves with it: without
  // repetition, r = 50 and offset 0.25 give 0.9975 + 0.25 = 1.2475, then 0.2475.
  const double z = (FRepeatGradient || r < kLastRepeatedIndex ? r : kLastRepeatedIndex) + FOffset;
  return Frac(z);
}

float TColoringMapper::MapIndex(float index) const {
  TMaskedFPU masked;
  return MapMasked(index);
}

float TColoringMapper::Apply(PCommonFractalVars fv) const {
  TMaskedFPU masked;
  float index = 0;
  // The record's layout depends on the precision, so fv must have been set up for the one captured
  // at construction.
  switch (FPrecision) {
    case fpDouble: index = static_cast<float>(reinterpret_cast<PDoubleFractalVars>(fv)->Index); break;
    case fpExtended: index = static_cast<float>(reinterpret_cast<PExtendedFractalVars>(fv)->Index.Value()); break;
    case fpHuge: index = static_cast<float>(reinterpret_cast<PHugeFractalVars>(fv)->Index->GetFloat()); break;
  }
  return MapMasked(index);
}

TFloatColor TColoringMapper::IndexToColor(float index) { return FInterpolator->IndexToColor(MapIndex(index)); }

TFloatColor TColoringMapper::IndexToColor_FromCode(float index) {
  return FInterpolator->IndexToColor(MapMasked(index));
}

}  // namespace zt
