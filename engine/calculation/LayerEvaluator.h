#pragma once
// TLayerEvaluator: what a strip of a layer calculates for a pixel or sample. It owns the strip's per-pixel record
// (in the formula's precision) and, for each Compute, the inside and outside coloring mappers; it prepares the
// per-strip data of mapping, formula and colorings, the periodicity settings and the GLOBAL code, and evaluates a
// pixel as mapping (with the transformations), the formula's per-pixel routine and the colorings' mappers.
//
// The layer's objects are not owned: they are prepared for the calculation before the first Compute and must not
// change while a strip runs. Every strip of a layer has its own evaluator; a pixel's evaluation allocates
// nothing. Out of memory and stack overflow inside a Compute become the formula's run-time errors 5 and 6 and end
// the strip; other failures propagate.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/calculation/DrawingMethods.h"
#include "layers/Coloring.h"
#include "layers/ColoringMapper.h"

namespace zt {

class TFormula;
class TMapping;

class TLayerEvaluator : public TStripEvaluator {
 public:
  TLayerEvaluator(TMapping& mapping, TFormula& formula, TInsideColoring& inside, TOutsideColoring& outside);
  ~TLayerEvaluator() override;
  TLayerEvaluator(const TLayerEvaluator&) = delete;
  TLayerEvaluator& operator=(const TLayerEvaluator&) = delete;

  void Run(TCompute& strip, void (*pass)(TCompute& strip)) override;
  void ComputePixel(std::int32_t x, std::int32_t y) override;
  TFloatColor ComputeSample(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY) override;
  void Terminate() override;

  // The record filled for pixel (X / DivX, Y / DivY) and run: 0 when the coloring's result applies, otherwise
  // the colour table index to store (a transformation's solid colour, or the inside or outside solid colour).
  std::int32_t EvaluatePixel(std::int32_t x, std::int32_t y, std::int32_t divX, std::int32_t divY);
  PCommonFractalVars Record() const { return FFV; }

 private:
  struct TFreeRecord {
    void operator()(TCommonFractalVars* fv) const { FreeFractalVars(fv); }
  };

  // The per-strip data of mapping, formula and colorings, the record's mappers and periodicity settings.
  void Prepare(TCompute& strip);
  // With perturbation, the pixel at the centre of the strip's area first, uncounted and not stored: its
  // reference orbit serves the pixels around it.
  void EvaluateReferencePixel(const TRect& area);
  // Undoes what Prepare did, however far it got.
  void Finish() noexcept;
  bool Terminated() const;
  // The mapper of the side that applies to the record's result; nil for a coloring that gives colours.
  TColoringMapper* GradientMapper() const;

  std::unique_ptr<TCommonFractalVars, TFreeRecord> FFVOwner;
  PCommonFractalVars FFV;
  TFormula& FFormula;
  TInsideColoring& FInside;
  std::optional<TColoringMapper> FInsideMapper;
  TColoringMapper* FInsideGradientMapper = nullptr;
  TColoringTransfer FInsideTransfer = TColoringTransfer::trNone;
  std::int32_t FInitialized = 0;  // how many of mapping, formula, inside and outside have their data
  TMapping& FMapping;
  TOutsideColoring& FOutside;
  std::optional<TColoringMapper> FOutsideMapper;
  TColoringMapper* FOutsideGradientMapper = nullptr;
  TColoringTransfer FOutsideTransfer = TColoringTransfer::trNone;
  TCompute* FStrip = nullptr;
  bool FReferencePixel = false;
};

// The first run-time error of the transformations, the formula, the inside and the outside coloring.
TRunTimeError LayerRunTimeError(const TMapping& mapping, const TFormula& formula, const TInsideColoring& inside,
                                const TOutsideColoring& outside);
// The formula, a coloring or a transformation reads image parameters.
bool LayerHasImageParams(const TMapping& mapping, const TFormula& formula, const TInsideColoring& inside,
                         const TOutsideColoring& outside);

// A strip of the layer's objects drawn with Method.
std::unique_ptr<TCompute> CreateCompute(TMethod method, TMapping& mapping, TFormula& formula,
                                        TInsideColoring& inside, TOutsideColoring& outside, TLayerImage& image,
                                        TUpdateRectList& updateRectList, TLayerStatistics& statistics);

}  // namespace zt
