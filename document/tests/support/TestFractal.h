#pragma once
// Documents for tests: a document class that records what it hands to the undo history (the history itself
// belongs to the persistent document), and the plain view of the built-in Mandelbrot set for a layer.

#include <cstdint>
#include <string>
#include <vector>

#include "document/Fractal.h"

namespace zt::testing {

// TBase is TCustomFractal or TFractal. History gets "add <description>" or "update <description>" for every
// history notification, LayerHistory "add <caption>" or "update <caption>" for every layer whose calculated data
// is about to be lost.
template <class TBase>
class TRecordingFractalOf : public TBase {
 public:
  using TBase::TBase;
  ~TRecordingFractalOf() override { this->BeginDestroy(); }

  std::vector<std::string> History;
  std::vector<std::string> LayerHistory;

  std::vector<std::string> TakeHistory() { return std::exchange(History, {}); }
  std::vector<std::string> TakeLayerHistory() { return std::exchange(LayerHistory, {}); }
  // What GetHistoryReplaying answers.
  void SetHistoryReplaying(bool value) { FReplaying = value; }

  using TBase::ProcessPendingUpdate;

 protected:
  void HistoryNotification(TFractalHistoryMode mode, const std::string& description) override {
    History.push_back(ModeText(mode) + description);
  }
  void SaveLayerHistoryData(TFractalHistoryMode mode, TLayer& layer) override {
    LayerHistory.push_back(ModeText(mode) + layer.Caption());
  }
  bool GetHistoryReplaying() override { return FReplaying; }

 private:
  static std::string ModeText(TFractalHistoryMode mode) {
    return mode == TFractalHistoryMode::fhAdd ? "add " : mode == TFractalHistoryMode::fhUpdate ? "update " : "none ";
  }

  bool FReplaying = false;
};

using TRecordingCustomFractal = TRecordingFractalOf<TCustomFractal>;
using TRecordingFractal = TRecordingFractalOf<TFractal>;

// Waits until no layer of the document calculates and none can resume, for as long as its calculation gets on
// (WaitWhileCalculating); false when it did not come to that.
bool WaitForFinished(TCustomFractal& fractal);

// The layer shows the whole Mandelbrot set of the built-in formula (MaxIter iterations, no periodicity checking,
// the linear drawing method), in one update bracket of the layer.
void ShowMandelbrot(TLayer& layer, std::int32_t maxIter = 64);

}  // namespace zt::testing
