#pragma once
// What the tests of network jobs and client threads share: a document of one layer that calculates on one thread
// here, with or without the help of calculation servers, in the drawing methods and anti-aliasing passes the
// tests go through, and the test data as the formula folder while a test runs.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/FractalVars.h"
#include "engine/calculation/CalculatePolicy.h"
#include "engine/Layer.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestLayerLoadListener.h"
#include "values/Animation.h"

namespace zt::test {

struct TRenderCase {
  const char* Name;
  TMethod Method;
  bool AntiAliasing;
};
constexpr TRenderCase kRenderCases[] = {
    {"linear", fmLinear, false},
    {"multi-pass", fmMultiPass, false},
    {"linear, anti-aliased", fmLinear, true},
    {"multi-pass, anti-aliased", fmMultiPass, true},
};

struct TView {
  std::int32_t Width;
  std::int32_t Height;
  std::int32_t MaxIter;
};

// A document of one layer that calculates on one thread here, with or without the servers' help. The layer's
// formula imports a class from a library, so jobs carry entries of two files.
class TOneThreadDocument {
 public:
  explicit TOneThreadDocument(TCalculateConcurrency concurrency);
  ~TOneThreadDocument();
  TOneThreadDocument(const TOneThreadDocument&) = delete;
  TOneThreadDocument& operator=(const TOneThreadDocument&) = delete;

  TLayer& Layer() { return *FLayer; }

  // Starts the first pass of Case over View (the layer's bracket from its creation ends here).
  void StartFirstPass(const TRenderCase& renderCase, const TView& view);
  // The second pass of an anti-aliased case over the finished first.
  void StartAntiAliasingPass();
  // Both passes to their end; false when the layer did not finish in time.
  bool Render(const TRenderCase& renderCase, const TView& view);
  // Waits until the layer has finished; false when it did not within two minutes or ended unfinished.
  bool WaitIdle();
  // The image rows and the anti-aliasing output, as the image stores them.
  std::vector<std::uint8_t> Bytes();

 private:
  TInterfacePtr<TTestCalculatePolicy> FPolicy;
  TAnimationContainer FRoot{DummyAnimationController()};
  testing::TTestLayerLoadListener FListener{&FRoot, *FPolicy};
  std::unique_ptr<TLayer> FLayer;
};

// The test data is the formula folder while this lives: the layer's formula and its library are found there.
class TJobFormulaFolder {
 public:
  TJobFormulaFolder();
  ~TJobFormulaFolder();
  TJobFormulaFolder(const TJobFormulaFolder&) = delete;
  TJobFormulaFolder& operator=(const TJobFormulaFolder&) = delete;

 private:
  std::string FSavedSearchPaths;
};

}  // namespace zt::test
