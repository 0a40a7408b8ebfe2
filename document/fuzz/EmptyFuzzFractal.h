#pragma once

#include <algorithm>
#include <cstdint>

#include "document/Fractal.h"
#include "document/FractalVisitors.h"

namespace zt {

// A document whose items stay empty, so that nothing is ever calculated. A text may ask for sizes up to 100,000
// pixels a side, which a document allocates for every layer: the fuzzed document keeps at most MaxSize a side.
template <std::int32_t MaxSize>
class TEmptyFuzzFractal : public TCustomFractal {
 public:
  using TCustomFractal::TCustomFractal;

 protected:
  void ResizeLayers(std::int32_t newWidth, std::int32_t newHeight) override {
    TCustomFractal::ResizeLayers(std::min(newWidth, MaxSize), std::min(newHeight, MaxSize));
    TLayerItemAction empty([](TLayerItem& item) { item.Resize(0, 0); });
    Items().Enumerate(empty);
  }
  void AttachItem(TLayerItem& item) override {
    TCustomFractal::AttachItem(item);
    item.Resize(0, 0);
  }
};

}  // namespace zt
