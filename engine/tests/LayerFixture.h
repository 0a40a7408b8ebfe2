#pragma once
// A layer's objects for strip tests: mapping, the built-in Mandelbrot formula and default colorings, prepared for
// a calculation as the layer prepares them, with an index image, its update-rectangle list and statistics.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "compiler/FormulaConstants.h"
#include "engine/calculation/LayerEvaluator.h"
#include "engine/LayerImage.h"
#include "engine/tests/support/StripDriver.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"
#include "values/Animation.h"

namespace zt::test {

class TLayerTest : public ::testing::Test {
 protected:
  TLayerTest() {
    FInside.OnAssemble = [this](TObject*) { FFormula.Assemble(); };
    FOutside.OnAssemble = [this](TObject*) { FFormula.Assemble(); };
    FFormula.LoadMandelbrot();
    FFormula.PerCheck().SetValue(pcNone);
  }

  // The view centred at (Re, Im), Width x Height pixels, MaxIter iterations, calculated in Precision (with
  // Decimals in arbitrary precision, when given).
  void Prepare(TFloatPrecision precision, std::int32_t width, std::int32_t height, std::int32_t maxIter,
               const char* re = "-0.75", const char* im = "0", const char* magnification = "1", int decimals = 0) {
    FMapping.SetVirtualWidth(width);
    FMapping.SetVirtualHeight(height);
    FMapping.Center().SetValue(re, im);
    FMapping.Magnification().SetValue(magnification);
    FFormula.MaxIter().SetValue(maxIter);
    FMapping.InitializeFormulaConstants(FConstants);
    FConstants.SetMaxIter(maxIter);
    TFloatConfiguration config;
    config.SetPrecision(precision);
    if (decimals > 0) config.SetDecimals(decimals);
    FMapping.PrepareCalculation(config, FConstants);
    FFormula.PrepareCalculation(config, FConstants);
    FInside.PrepareCalculation(FFormula.PerturbFloatConfig(), FConstants);
    FOutside.PrepareCalculation(FFormula.PerturbFloatConfig(), FConstants);
    FImage.Resize(width, height);
    FStatistics.Start(width * height, maxIter);
  }

  // A strip over Area (the whole image when empty) of a new evaluator, counted through Driver when given.
  std::unique_ptr<TCompute> Strip(TMethod method, TRect area = {}, testing::TStripDriver* driver = nullptr) {
    auto evaluator = std::make_unique<TLayerEvaluator>(FMapping, FFormula, FInside, FOutside);
    FEvaluator = evaluator.get();
    auto strip = CreateCompute(method, driver ? driver->Wrap(std::move(evaluator)) : std::move(evaluator), FImage,
                               FList, FStatistics);
    strip->SetArea(area.Right > area.Left ? area : TRect{0, 0, FImage.Width(), FImage.Height()});
    return strip;
  }

  std::vector<std::uint8_t> Pixels() const {
    const std::uint8_t* data = FImage.Data();
    return {data, data + static_cast<std::size_t>(FImage.Width()) * FImage.Height() * FImage.PixelSize()};
  }

  std::uint16_t IndexAt(std::int32_t x, std::int32_t y) const {
    return *static_cast<const std::uint16_t*>(FImage.Address(x, y));
  }

  TAnimationContainer FRoot{DummyAnimationController()};
  TMapping FMapping{&FRoot};
  TInsideColoring FInside{&FRoot};
  TOutsideColoring FOutside{&FRoot};
  TFormula FFormula{&FRoot, FInside, FOutside};
  TFormulaConstants FConstants;
  TLayerImage FImage;
  TUpdateRectList FList;
  TLayerStatistics FStatistics;
  TLayerEvaluator* FEvaluator = nullptr;
};

}  // namespace zt::test
