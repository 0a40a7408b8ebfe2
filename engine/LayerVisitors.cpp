#include "engine/LayerVisitors.h"

namespace zt {

bool TLayerEnumerator::Visit(TLayerItem& Item) {
  if (FOptions.Contains(TLayerEnumOption::leEditableOnly) && !Item.Editable()) return false;
  if (TLayer* layer = Item.AsLayer()) {
    VisitLayer(*layer);
    return true;
  }
  return VisitGroup(Item);
}

bool TLayerEnumerator::VisitGroup(TLayerItem&) { return true; }

void TLayerEnumerator::VisitLayer(TLayer&) {}

TLayerBoolQuery::TLayerBoolQuery(bool& Result, TLayerEnumOptions Options)
    : TLayerEnumerator(Options), FResult(Result) {
  FResult = false;
}

void TLayerBoolQuery::AddResult(bool Value, bool AllMustHold) {
  if (!FInitialized) {
    FResult = Value;
    FInitialized = true;
  } else if (AllMustHold) {
    FResult = FResult && Value;
  } else {
    FResult = FResult || Value;
  }
}

bool TLayerQueryEditable::Visit(TLayerItem& Item) {
  AddResult(Item.Editable(), false);
  return true;
}

bool TLayerResizeAction::Visit(TLayerItem& Item) {
  Item.Resize(FNewWidth, FNewHeight);
  return true;
}

bool TLayerEnumAction::Visit(TLayerItem& Item) {
  FList.push_back(&Item);
  return true;
}

}  // namespace zt
