#pragma once
// Documents for the tests of the persistent fractal and its files: small views of the Mandelbrot set (the
// formula corpus's entry, which survives a round trip through parameter text) that calculate in milliseconds,
// waited for until they are finished, and the layers' images as bytes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/PersistentFractal.h"

namespace zt::test {

// Where a layer looks and how deep it iterates.
struct TMandelbrotView {
  const char* Re = "-0.75";
  const char* Im = "0";
  const char* Magnification = "1";
  std::int32_t MaxIter = 100;
  // Off: inside pixels iterate to MaxIter.
  bool PeriodicityCheck = true;
};

// Layer shows the Mandelbrot set at View: one edit of Fractal named Description.
void ShowView(TCustomFractal& fractal, TLayer& layer, const TMandelbrotView& view,
                    const std::string& description = "Location");

// Waits until no layer calculates or could resume; the test fails when that takes longer than a minute.
void WaitUntilFinished(TCustomFractal& fractal);

// The layer's image rows (and anti-aliasing buffer) as the image writes them.
std::vector<std::uint8_t> ImageBytes(TLayer& layer);

// Counts the calculations a document starts (the first layer starting while none runs) from its creation on.
class TStartCounter {
 public:
  explicit TStartCounter(TCustomFractal& fractal);
  std::int32_t Starts() const { return FStarts.load(); }

 private:
  std::atomic<std::int32_t> FStarts{0};
};

// The layer at flat index Index; the test fails when the item there is no layer.
TLayer& LayerAt(TCustomFractal& fractal, std::int32_t index);

// A calculated document of Width x Height pixels whose "Background" shows View; its history holds one step and
// it counts as unmodified.
template <class TDocument = TPersistentFractal>
std::unique_ptr<TDocument> MakeFractal(std::int32_t width, std::int32_t height, const TMandelbrotView& view = {}) {
  auto fractal = CreateFractal<TDocument>();
  fractal->Resize(width, height);
  ShowView(*fractal, LayerAt(*fractal, 0), view);
  WaitUntilFinished(*fractal);
  fractal->ResetHistory();
  fractal->SetModified(false);
  return fractal;
}

}  // namespace zt::test
