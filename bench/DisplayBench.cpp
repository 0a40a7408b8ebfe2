// The display of a 1920 x 1080 document of five index layers (normal, multiply at 70 %, hue, a normal layer with a
// transparent mask, and a group holding a screen layer): a gradient change of the top layer followed by a full
// redraw, on the graphics card (the accelerated display rendering into a surfaceless EGL pbuffer, Mesa's software
// renderer) and by the plain display's merge into the bitmap.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "engine/opengl/AcceleratedUpdateManager.h"
#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"
#include "engine/display/UpdateRect.h"
#include "engine/tests/support/EglTestContext.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestLayerLoadListener.h"
#include "values/AnimationController.h"

namespace zt {
namespace {

constexpr int kViewWidth = 1920;
constexpr int kViewHeight = 1080;

// The manager's steps called directly on the benchmark's thread.
class TBenchDisplay : public TAcceleratedUpdateManager {
 public:
  using TAcceleratedUpdateManager::TAcceleratedUpdateManager;
  using TUpdateManager::DrawRect;
};

struct TFiveLayerDocument {
  TFiveLayerDocument() {
    std::mt19937 random(45);
    auto layer = [&](TLayerItemList& to, TMergeMode mode, std::int32_t opacity, TLayerMask mask) -> TLayer& {
      std::unique_ptr<TLayer> owned = Listener.CreateLayer();
      TLayer& made = *owned;
      to.Add(std::move(owned));
      made.MergeMode().SetValue(static_cast<std::int32_t>(mode));
      made.Opacity().SetValue(opacity);
      made.EndUpdate();
      made.SetMask(mask);
      made.SetTransparent(mask != TLayerMask::lmNormal);
      TLayerImage& image = made.Image();
      image.Resize(kViewWidth, kViewHeight);
      for (int y = 0; y < kViewHeight; ++y)
        for (int x = 0; x < kViewWidth; ++x)
          image.SetIndex(x, y, static_cast<std::int32_t>((x * 37 + y * 11 + random() % 64) % kGradientEntries));
      return made;
    };
    Top = &layer(List, TMergeMode::mmNormal, 80, TLayerMask::lmNormal);
    layer(List, TMergeMode::mmMultiply, 70, TLayerMask::lmNormal);
    layer(List, TMergeMode::mmHue, 100, TLayerMask::lmNormal);
    layer(List, TMergeMode::mmNormal, 90, TLayerMask::lmNormal);
    layer(List, TMergeMode::mmNormal, 100, TLayerMask::lmMask);
    std::unique_ptr<TLayerItem> group = Listener.CreateItem("group");
    TLayerItemList& items = static_cast<TLayerGroup&>(*group).Items();
    List.Add(std::move(group));
    List.GetItem(List.Count() - 1).EndUpdate();
    layer(items, TMergeMode::mmScreen, 60, TLayerMask::lmNormal);
    Bitmap.Resize(kViewWidth, kViewHeight);
    Display = CreateThread<TBenchDisplay>(&Rects, List, Bitmap);
  }

  void ChangeGradient() { Top->Gradient().Color().Invert(); }

  TInterfacePtr<TTestCalculatePolicy> Policy = MakeInterfaced<TTestCalculatePolicy>();
  TAnimationController Controller;
  TAnimationContainer Root{&Controller};
  TUpdateRectList Rects;
  testing::TTestLayerLoadListener Listener{&Root, *Policy, &Rects};
  TLayerList List{&Root};
  TLayer* Top = nullptr;
  TDirectBitmap Bitmap;
  TThreadPtr<TBenchDisplay> Display;
};

void BM_AcceleratedDisplayGradientChange(benchmark::State& state) {
  TFiveLayerDocument document;
  std::unique_ptr<testing::TEglTestContext> context;
  try {
    context = std::make_unique<testing::TEglTestContext>(kViewWidth, kViewHeight);
  } catch (const std::exception& error) {
    return state.SkipWithError(error.what());
  }
  document.Display->SetOpenGLSurface(context.get());
  if (document.Display->OpenGLSurface() == nullptr) return state.SkipWithError("no accelerated display");
  document.Display->DrawSynchronously();  // every texture uploaded once
  for (auto _ : state) {
    document.ChangeGradient();
    document.Display->DrawSynchronously();
  }
  document.Display->SetOpenGLSurface(nullptr);  // before the context goes
  state.SetItemsProcessed(state.iterations() * kViewWidth * kViewHeight);
}
BENCHMARK(BM_AcceleratedDisplayGradientChange)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainDisplayGradientChange(benchmark::State& state) {
  TFiveLayerDocument document;
  document.Display->SuspendUpdate();
  for (auto _ : state) {
    document.ChangeGradient();
    document.Display->DrawRect({0, 0, kViewWidth, kViewHeight});
  }
  document.Display->ResumeUpdate();
  state.SetItemsProcessed(state.iterations() * kViewWidth * kViewHeight);
}
BENCHMARK(BM_PlainDisplayGradientChange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zt
