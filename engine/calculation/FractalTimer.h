#pragma once
// TFractalTimer: the calculation timer of a document, counting the pixels of all its layers.

#include "engine/calculation/CalculationTimer.h"

namespace zt {

class TLayerList;

class TFractalTimer : public TCalculationTimer {
 public:
  // The document's layers outlive its timer.
  explicit TFractalTimer(TLayerList& layers, TCalculationClock clock = SteadyClockDays)
      : TCalculationTimer(clock), FLayers(layers) {}

 protected:
  void GetCounts(std::int64_t& processed, std::int64_t& total) override;

 private:
  TLayerList& FLayers;
};

}  // namespace zt
