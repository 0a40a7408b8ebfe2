/*
 * Extends the label table of the base listener with layers, made by CreateLayer from the stored
 * owner, policy and rectangle list.
 */
#include "engine/tests/support/TestLayerLoadListener.h"

namespace zt::testing {

TTestLayerLoadListener::TTestLayerLoadListener(TAnimationContainer* owner, ICalculatePolicy& policy,
                                               TUpdateRectList* updateRectList)
    : TTestLoadListener(owner), FOwner(owner), FPolicy(policy), FUpdateRectList(updateRectList) {
  // The creating function captures this, so it may run only while the listener exists.
  Register(
      kLayerLabel, [this] { return CreateLayer(); }, [](TLayerItem& item) { return item.AsLayer() != nullptr; });
}

std::unique_ptr<TLayer> TTestLayerLoadListener::CreateLayer() {
  return std::make_unique<TLayer>(FOwner, FUpdateRectList, FPolicy, TCalculationPurpose::cpNormal);
}

}  // namespace zt::testing
