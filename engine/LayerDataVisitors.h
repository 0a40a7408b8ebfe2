#pragma once
// Visitors of a layer tree that need the layers themselves: whether a layer is showing a preview of a setting,
// copying calculated data from one tree to another of the same shape, and summing the layers' progress counts.
//
// Visitors live on the caller's stack for one walk. User-interface thread, except the preview-mode query and the
// statistics sums, which the display update thread and the document's timer also run.

#include <cstdint>
#include <vector>

#include "engine/LayerVisitors.h"

namespace zt {

class TLayerItemList;

// Whether any layer is in preview mode (false without layers).
class TLayerQueryPreviewMode : public TLayerBoolQuery {
 public:
  explicit TLayerQueryPreviewMode(bool& result) : TLayerBoolQuery(result) {}

 protected:
  void VisitLayer(TLayer& layer) override;
};

// Gives every layer of the tree it walks the calculated data of the source layer at the same visiting position:
// the walked tree must have the source's shape (a duplicate of it).
class TLayerCopyDataAction : public TLayerEnumerator {
 public:
  // The source item and, for a group, everything inside it.
  explicit TLayerCopyDataAction(TLayerItem& source);
  // Every item of the list, groups with their contents.
  explicit TLayerCopyDataAction(TLayerItemList& sourceList);

  bool Visit(TLayerItem& item) override;

 protected:
  void VisitLayer(TLayer& layer) override;

 private:
  std::size_t FIndex = 0;
  std::vector<TLayerItem*> FList;
};

// Sums the layers' processed and total pixel counts into the caller's variables (from 0).
class TStatisticsEnumerator : public TLayerEnumerator {
 public:
  TStatisticsEnumerator(std::int64_t& processed, std::int64_t& total);

 protected:
  void VisitLayer(TLayer& layer) override;

 private:
  std::int64_t& FProcessed;
  std::int64_t& FTotal;
};

}  // namespace zt
