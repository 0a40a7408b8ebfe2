#pragma once
// TColoringMapper: a snapshot of one coloring's mapping settings (density, transfer function, gradient offset,
// repetition) that turns the coloring's raw index into a gradient index in [0, 1) and, through the layer's
// gradient interpolator, into a colour. The record's InsideMapper and OutsideMapper point to one (as an
// IGradientMapper), through which the gradient functions of compiled code reach it.
//
// Created before a calculation on the thread that prepares it, then only read, by every calculation thread at
// once. Later edits of the coloring need a new mapper. The interpolator is not owned.

#include "compiler/runtime/ColorRoutines.h"
#include "compiler/FractalVars.h"
#include "formula/language/CompilerTypes.h"
#include "layers/Coloring.h"
#include "layers/GradientInterpolator.h"

namespace zt {

class TColoringMapper final : public IGradientMapper {
 public:
  TColoringMapper(TAbstractColoring& coloring, const TGradientInterpolator& interpolator);

  // The gradient index of the current pixel, from the Index of the record in the coloring's precision.
  float Apply(PCommonFractalVars fv) const;
  // Density, transfer and offset applied to a raw coloring index; the caller's floating-point state is kept.
  float MapIndex(float index) const;

  TFloatColor IndexToColor(float index) override;
  TFloatColor IndexToColor_FromCode(float index) override;

 private:
  // The steps after the density: compiled code runs them with exceptions already masked.
  float MapMasked(float index) const;

  float FDensity;
  const TGradientInterpolator* FInterpolator;
  float FOffset;
  TFloatPrecision FPrecision;
  bool FRepeatGradient;
  TColoringTransfer FTransfer;
};

}  // namespace zt
