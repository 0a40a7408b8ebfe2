#pragma once
// One strip over an image of its own, calculating a function of the position, for the strip tests.

#include <cstring>
#include <memory>

#include "engine/calculation/DrawingMethods.h"
#include "engine/LayerImage.h"
#include "engine/tests/StripFunctions.h"
#include "engine/tests/support/StripDriver.h"

namespace zt::testing {

struct TStripRun {
  // An image of Width x Height in Format; the strip covers Area (the whole image when empty) and counts through
  // Driver when one is given.
  TStripRun(TMethod method, std::int32_t width, std::int32_t height, TFunctionEvaluator::TIndexFunction index,
            TRect area = {}, TLayerImageFormat format = TLayerImageFormat::lfIndex, TStripDriver* driver = nullptr) {
    Image.SetFormat(format);
    Image.Resize(width, height);
    // Every index below the inside colour counts as an outside pixel's iterations.
    Statistics.Start(width * height, kInsideSolidIndex);
    auto evaluator = std::make_unique<TFunctionEvaluator>(std::move(index), PatternColor);
    Evaluator = evaluator.get();
    Strip = CreateCompute(method, driver ? driver->Wrap(std::move(evaluator)) : std::move(evaluator), Image, List,
                          Statistics);
    Strip->SetArea(area.Right > area.Left ? area : TRect{0, 0, width, height});
  }

  bool SamePixels(const TStripRun& other) const {
    return Image.Width() == other.Image.Width() && Image.Height() == other.Image.Height() &&
           std::memcmp(Image.Data(), other.Image.Data(),
                       static_cast<std::size_t>(Image.Width()) * Image.Height() * Image.PixelSize()) == 0;
  }

  TLayerImage Image;
  TUpdateRectList List;
  TLayerStatistics Statistics;
  TFunctionEvaluator* Evaluator;
  std::unique_ptr<TCompute> Strip;
};

}  // namespace zt::testing
