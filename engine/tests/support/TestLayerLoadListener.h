#pragma once
// A document as the load listener of a tree of layers: besides groups and test items it creates layers for
// "layer" sections, each with the document's policy and update-rectangle list, and reuses a layer for one. It
// outlives the items it creates.

#include <memory>

#include "engine/Layer.h"
#include "engine/tests/support/TestLayerItems.h"

namespace zt::testing {

class TTestLayerLoadListener : public TTestLoadListener {
 public:
  static constexpr const char* kLayerLabel = "layer";

  // New items join Owner's animation tree; the policy and the list (when given) outlive them.
  TTestLayerLoadListener(TAnimationContainer* owner, ICalculatePolicy& policy,
                         TUpdateRectList* updateRectList = nullptr);

  // A new layer, its update bracket still open, as the document creates one.
  std::unique_ptr<TLayer> CreateLayer();

 private:
  TAnimationContainer* FOwner;
  ICalculatePolicy& FPolicy;
  TUpdateRectList* FUpdateRectList;
};

}  // namespace zt::testing
