/*
 * Puts a small Mandelbrot view into a document's layer, waits for the calculation and hands out
 * the layer's image as bytes for comparison. ShowView makes its settings in one update bracket, so
 * they become one edit.
 */
#include "document/tests/FractalTestDocuments.h"

#include <gtest/gtest.h>

#include "document/tests/support/TestFractal.h"
#include "foundation/streams/Stream.h"
#include "formula/tests/support/TestCorpus.h"

namespace zt::test {
void ShowView(TCustomFractal& fractal, TLayer& layer, const TMandelbrotView& view,
                    const std::string& description) {
  fractal.BeginUpdate();
  layer.Formula().Assign(testing::CorpusFolder() + "/Fractals.zfm", "Mandelbrot");
  layer.Formula().MaxIter().SetValue(view.MaxIter);
  if (!view.PeriodicityCheck) layer.Formula().PerCheck().SetValue(pcNone);
  layer.Mapping().Center().SetValue(view.Re, view.Im);
  layer.Mapping().Magnification().SetValue(view.Magnification);
  fractal.EndUpdate(description);
}


void WaitUntilFinished(TCustomFractal& fractal) {
  EXPECT_TRUE(testing::WaitForFinished(fractal)) << "the document did not finish calculating";
}

std::vector<std::uint8_t> ImageBytes(TLayer& layer) {
  TMemoryStream stream;
  layer.Image().SaveToStream(stream, 0, 0);
  return stream.Bytes();
}

TStartCounter::TStartCounter(TCustomFractal& fractal) {
  // The handler keeps a pointer to this counter, so the counter must outlive the document's last
  // start.
  fractal.SetOnStart([this](TObject*) { ++FStarts; });
}

TLayer& LayerAt(TCustomFractal& fractal, std::int32_t index) {
  TLayer* layer = fractal.All().GetLayer(index);
  EXPECT_NE(layer, nullptr) << "no layer at " << index;
  // EXPECT_NE only records the failure, so a null layer would still be dereferenced here.
  return *layer;
}

}  // namespace zt::test
