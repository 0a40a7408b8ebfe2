/*
 * Each visitor leaves its result outside itself, in caller variables or the visited layers.
 * Copying takes two passes: the constructor lists the source's items, then the walk over the
 * target steps through that list by index.
 */
#include "engine/LayerDataVisitors.h"

#include "engine/Layer.h"
#include "engine/LayerLists.h"

namespace zt {

void TLayerQueryPreviewMode::VisitLayer(TLayer& layer) { AddResult(layer.PreviewMode(), false); }

TLayerCopyDataAction::TLayerCopyDataAction(TLayerItem& source) {
  TLayerEnumAction collect(FList);
  source.Enumerate(collect);
}

TLayerCopyDataAction::TLayerCopyDataAction(TLayerItemList& sourceList) {
  TLayerEnumAction collect(FList);
  sourceList.Enumerate(collect);
}

bool TLayerCopyDataAction::Visit(TLayerItem& item) {
  const bool result = TLayerEnumerator::Visit(item);
  // Counts after the visit, so the first item pairs with FList[0]; items that are not layers count
  // too. Nothing resets it: one object serves one walk.
  ++FIndex;
  return result;
}

void TLayerCopyDataAction::VisitLayer(TLayer& layer) {
  // A tree of another shape pairs a layer with a group, or runs past the source: nothing to copy there.
  if (FIndex >= FList.size()) return;
  if (TLayer* source = FList[FIndex]->AsLayer()) layer.CopyDataFrom(*source);
}

TStatisticsEnumerator::TStatisticsEnumerator(std::int64_t& processed, std::int64_t& total)
    : FProcessed(processed), FTotal(total) {
  // Zeroed here, not per walk: a second walk would add to the first.
  FProcessed = 0;
  FTotal = 0;
}

void TStatisticsEnumerator::VisitLayer(TLayer& layer) {
  TLayerStatistics& statistics = layer.Statistics();
  // One lock spans both reads, so the counts match.
  statistics.Lock();
  FProcessed += statistics.Processed();
  FTotal += statistics.Total();
  statistics.Unlock();
}

}  // namespace zt
