#pragma once
// What the network tests share: a layer's objects on the client's side (a formula with a class from
// a library, a coloring using the same class, a transformation) that build job texts and calculate the same strip
// locally, and an engine owner that records what the engine tells it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/calculation/Compute.h"
#include "engine/LayerImage.h"
#include "engine/calculation/LayerStatistics.h"
#include "engine/display/UpdateRect.h"
#include "layers/Coloring.h"
#include "layers/Formula.h"
#include "layers/Gradient.h"
#include "layers/Mapping.h"
#include "network/NetworkJobText.h"
#include "network/ServerCalculateEngine.h"
#include "values/Animation.h"

namespace zt::test {

class TRecordingOwner : public IServerCalculateEngineOwner {
 public:
  void EngineFinished() override;
  void Log(const std::string& msg) override;

  // Waits until Count ends were reported; false after a minute without them.
  bool WaitFinished(int count);
  int Finished();
  std::vector<std::string> LogLines();

 private:
  std::mutex FSection;
  std::condition_variable FChanged;
  int FFinished = 0;
  std::vector<std::string> FLog;
};

// A layer's objects on the client's side: the formula "Mandel" with a class from a library and the transformation
// "Shift_Right", read from the test data, which is the formula search folder while they live. The tests give a
// coloring the same class.
class TJobLayerParts {
 public:
  TJobLayerParts();
  ~TJobLayerParts();
  TJobLayerParts(const TJobLayerParts&) = delete;
  TJobLayerParts& operator=(const TJobLayerParts&) = delete;

  TNetworkJobLayer Layer() { return {FMapping, FFormula, FInside, FOutside, FGradient}; }

  std::string FSavedSearchPaths;
  TAnimationContainer FRoot{DummyAnimationController()};
  TMapping FMapping{&FRoot};
  TInsideColoring FInside{&FRoot};
  TOutsideColoring FOutside{&FRoot};
  TFormula FFormula{&FRoot, FInside, FOutside};
  TGradient FGradient{&FRoot};
  TLayerImage FImage;
  TUpdateRectList FList;
  TLayerStatistics FStatistics;
};

class TServerJobTest : public ::testing::Test, public TJobLayerParts {
 protected:
  static constexpr std::int32_t kWidth = 64;
  static constexpr std::int32_t kHeight = 48;

  TServerJobTest();

  // Prepares the local objects for an image of kWidth x kHeight as a layer does.
  // Code: what the formula's doubles get.
  void Prepare(TLayerImageFormat format = TLayerImageFormat::lfIndex, TFloatCode code = fcSetting);
  // A strip of the local objects over Area.
  std::unique_ptr<TCompute> LocalStrip(TMethod method, const TRect& area);
  // The job text of Strip as it goes over the wire (Windows-1252).
  std::string JobText(TCompute& strip);
  // What the server answers with for a strip in Strip's state: statistics, resume state and rows.
  std::vector<std::uint8_t> StripData(TCompute& strip);
  // The strip's start data as CALC carries it (compressed).
  std::vector<std::uint8_t> StartData(TCompute& strip);

};

// Inflates what an engine wrote.
std::vector<std::uint8_t> SavedData(IServerCalculateEngine& engine);

// Text with every occurrence of From replaced by To.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to);

}  // namespace zt::test
