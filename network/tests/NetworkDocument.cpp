/*
 * Sets up a document with one layer on a single local thread, renders it in one or two passes and
 * hands out the image as bytes. The constructor leaves the layer in its update bracket,
 * StartFirstPass fills in the view and closes the bracket, and the anti-aliasing pass may start
 * only when WaitIdle has reported the first pass as finished. Render does all of this in order;
 * the single steps are there for tests that act in between.
 */
#include "network/tests/NetworkDocument.h"

#include <chrono>
#include <thread>

#include "engine/calculation/CalculateManager.h"
#include "engine/LayerImage.h"
#include "foundation/settings/ConfigManager.h"
#include "foundation/streams/Stream.h"
#include "layers/Formula.h"
#include "layers/Mapping.h"

namespace zt::test {

namespace {

// The limit holds for one WaitIdle, so an anti-aliased Render may take twice as long.
constexpr auto kLayerTimeout = std::chrono::seconds(120);

}  // namespace

TOneThreadDocument::TOneThreadDocument(TCalculateConcurrency concurrency)
    : FPolicy(MakeInterfaced<TTestCalculatePolicy>(concurrency)) {
  FPolicy->SetPolicyManager(MakeInterfaced<TCalculateManager>(*FPolicy, [] { return TThreadLimits{1, 1}; }));
  FLayer = FListener.CreateLayer();
  FLayer->Formula().AssignFormula(nullptr, "My Job Formulas.zfm", "Mandel", nullptr,
                                  TFormulaAssignContext::facFormulaParameters);
  FLayer->Formula().PerCheck().SetValue(pcNone);
}

// Members go in reverse order of declaration: the layer first, then the listener, the animation
// root and the policy it was created with.
TOneThreadDocument::~TOneThreadDocument() = default;

void TOneThreadDocument::StartFirstPass(const TRenderCase& renderCase, const TView& view) {
  TLayer& layer = *FLayer;
  layer.Method().SetValue(renderCase.Method);
  // Anti-aliasing runs over an image of float colours, as a render job calculates it.
  if (renderCase.AntiAliasing) layer.Image().SetFormat(TLayerImageFormat::lfFloatColor);
  layer.Mapping().Center().SetValue("-0.6", "0.1");
  layer.Mapping().Magnification().SetValue("1.3");
  layer.Formula().MaxIter().SetValue(view.MaxIter);
  layer.Resize(view.Width, view.Height);
  // Ends the bracket open since the layer's creation, so every setting above has to be made before
  // it.
  layer.EndUpdate();
}

void TOneThreadDocument::StartAntiAliasingPass() {
  TLayer& layer = *FLayer;
  TAntiAliasingSettings& settings = layer.AntiAliasing();
  settings.SetEnabled(true);
  settings.SetDepth(2);
  settings.SetSubdivisions(TAntiAliasingSubdivisions::aa2x2);
  settings.SetThreshold(0.05);
  layer.Image().CreatePostProcessingBuffer();
  // Right and bottom are inclusive here, hence the - 1: a width of 64 ends at column 63.
  layer.SetCalculateRect({0, 0, layer.Image().Width() - 1, layer.Image().Height() - 1});
  // The second pass builds on the first one's picture, which therefore must not be cleared.
  layer.SetClear(false);
  layer.Start();
}

bool TOneThreadDocument::Render(const TRenderCase& renderCase, const TView& view) {
  StartFirstPass(renderCase, view);
  if (!WaitIdle()) return false;
  if (!renderCase.AntiAliasing) return true;
  StartAntiAliasingPass();
  return WaitIdle();
}

bool TOneThreadDocument::WaitIdle() {
  const auto deadline = std::chrono::steady_clock::now() + kLayerTimeout;
  while (FLayer->IsCalculating()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // A layer can also stop without being finished; only the idle status counts as success.
  return FLayer->Status() == TLayerStatus::lsIdle;
}

std::vector<std::uint8_t> TOneThreadDocument::Bytes() {
  TMemoryStream stream;
  FLayer->Image().SaveToStream(stream, 0, 0);
  return stream.Bytes();
}

// The old search paths are saved in the initializer, before the body replaces them, and the
// destructor puts them back.
TJobFormulaFolder::TJobFormulaFolder() : FSavedSearchPaths(ConfigManager()->Folder().SearchPaths()) {
  ConfigManager()->Folder().SetSearchPaths(ZT_TEST_DATA);
}

TJobFormulaFolder::~TJobFormulaFolder() { ConfigManager()->Folder().SetSearchPaths(FSavedSearchPaths); }

}  // namespace zt::test
