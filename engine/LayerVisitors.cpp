/*
 * Decides item by item whether a walk enters what it visits, and gathers answers or item pointers
 * in variables the caller owns.
 */
#include "engine/LayerVisitors.h"

namespace zt {

bool TLayerEnumerator::Visit(TLayerItem& item) {
  if (FOptions.Contains(TLayerEnumOption::leEditableOnly) && !item.Editable()) return false;
  if (TLayer* layer = item.AsLayer()) {
    VisitLayer(*layer);
    return true;
  }
  return VisitGroup(item);
}

bool TLayerEnumerator::VisitGroup(TLayerItem&) { return true; }

void TLayerEnumerator::VisitLayer(TLayer&) {}

TLayerBoolQuery::TLayerBoolQuery(bool& result, TLayerEnumOptions options)
    : TLayerEnumerator(options), FResult(result) {
  FResult = false;
}

void TLayerBoolQuery::AddResult(bool value, bool allMustHold) {
  // Folding into the initial false would spoil and-ing: a first answer of true would give false &&
  // true = false.
  if (!FInitialized) {
    FResult = value;
    FInitialized = true;
  } else if (allMustHold) {
    FResult = FResult && value;
  } else {
    FResult = FResult || value;
  }
}

bool TLayerQueryEditable::Visit(TLayerItem& item) {
  AddResult(item.Editable(), false);
  return true;
}

bool TLayerResizeAction::Visit(TLayerItem& item) {
  item.Resize(FNewWidth, FNewHeight);
  return true;
}

bool TLayerEnumAction::Visit(TLayerItem& item) {
  FList.push_back(&item);
  return true;
}

}  // namespace zt
