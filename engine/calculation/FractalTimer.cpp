/*
 * Adds up processed and total pixels by sending one statistics enumerator over the document's
 * layers.
 */
#include "engine/calculation/FractalTimer.h"

#include "engine/LayerDataVisitors.h"
#include "engine/LayerLists.h"

namespace zt {

void TFractalTimer::GetCounts(std::int64_t& processed, std::int64_t& total) {
  TStatisticsEnumerator sums(processed, total);
  FLayers.Enumerate(sums);
}

}  // namespace zt
