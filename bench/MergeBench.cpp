// Merge benchmarks: one 1920-pixel line of five layers (a normal layer at 80 % with a mask, a multiply layer, and a
// group of a screen layer over an opaque one) through the 32-bit and the float merge engines, the layers' lines
// coming from memory; and a full redraw of a 1920 x 1080 document of three calculated-looking index layers
// (normal, multiply at 70 %, screen at 60 %) by the display update thread's drawing, conversions included.

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "engine/Layer.h"
#include "engine/LayerGroup.h"
#include "engine/LayerLists.h"
#include "engine/merge/MergeEngine.h"
#include "engine/display/UpdateManager.h"
#include "engine/display/UpdateRect.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestLayerLoadListener.h"
#include "values/AnimationController.h"

namespace zt {
namespace {

// Also the length of every stored line, so a copy starting at x may take at most 1920 - x pixels.
constexpr int kLineWidth = 1920;
constexpr int kImageHeight = 1080;

// The tree of the line benchmark, with each item's line of both pixel forms.
struct TMergeTree {
  // Builds the whole tree with its pixels up front, so the timed loops only copy lines and merge
  // them.
  TMergeTree() {
    // The fixed seed gives every tree the same pixels, which keeps runs, and the 8-bit and float
    // benchmarks, comparable.
    std::mt19937 random(44);
    std::uniform_int_distribution<int> byte(0, 255);
    // Creates one item, hands it to the list and fills its line in both forms. The reference stays
    // valid after the move, because only the owning pointer moves and not the item; its address is
    // then the key in both maps.
    auto item = [&](TLayerItemList& list, TMergeMode mode, std::int32_t opacity, bool transparent,
                    TLayerMask mask = TLayerMask::lmNormal) {
      auto owned = std::make_unique<testing::TTestLayerItem>(&Root);
      testing::TTestLayerItem& result = *owned;
      result.SetMask(mask);
      result.SetTransparent(transparent);
      result.MergeMode().SetValue(static_cast<std::int32_t>(mode));
      result.Opacity().SetValue(opacity);
      list.Add(std::move(owned));
      result.EndUpdate();
      std::vector<TRGBAColor>& colors = Colors[&result];
      std::vector<TFloatColor>& floats = Floats[&result];
      for (int i = 0; i < kLineWidth; ++i) {
        // The braces fix the order in which the random bytes are drawn. An opaque item draws three
        // per pixel and gets 255 as its last sample, a transparent one draws four.
        colors.push_back(TRGBAColor{static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random)),
                                    static_cast<std::uint8_t>(byte(random)),
                                    static_cast<std::uint8_t>(transparent ? byte(random) : 255)});
        // Converted from the 8-bit pixel instead of drawn anew, so both engines merge the same
        // picture.
        floats.push_back(RGBAToFloatColor(colors.back()));
      }
    };
    item(List, TMergeMode::mmNormal, 80, true);
    // The mask is an item of its own with its own line, added right after the layer at 80 %.
    item(List, TMergeMode::mmNormal, 100, true, TLayerMask::lmMask);
    item(List, TMergeMode::mmMultiply, 100, false);
    auto group = std::make_unique<TLayerGroup>(&Root, Listener);
    TLayerGroup& g = *group;
    // The group goes into the list before it is filled, through the reference taken above. It gets
    // no entry in the maps; only the items inside it do.
    List.Add(std::move(group));
    g.MergeMode().SetValue(static_cast<std::int32_t>(TMergeMode::mmNormal));
    g.EndUpdate();
    // Added in the order top to bottom: the screen layer first, then the opaque one it lies over.
    item(g.Items(), TMergeMode::mmScreen, 100, false);
    item(g.Items(), TMergeMode::mmNormal, 100, false);
  }

  // The order of these members matters: the root takes the controller's address, and the listener
  // and the list take the root's. Destruction runs in reverse, so the list and its items go before
  // the root they refer to.
  TAnimationController Controller;
  TAnimationContainer Root{&Controller};
  testing::TTestLoadListener Listener{&Root};
  TLayerList List{&Root};
  std::map<const TLayerItem*, std::vector<TRGBAColor>> Colors;
  std::map<const TLayerItem*, std::vector<TFloatColor>> Floats;
};

// Merges through the engine's callback, which stands in for the conversion of layer images. The
// tree is declared before the engine, so it outlives the callback's reference to it.
void BM_MergeLine8Bit(benchmark::State& state) {
  TMergeTree tree;
  TFractalMergeEngine engine;
  engine.Resize(kLineWidth, 1);
  // The row is ignored, as each item has a single line. An item without a line would make at()
  // throw.
  engine.OnConvertLine = [&tree](TFractalMergeEngine&, TLayerItem& layer, std::int32_t x, std::int32_t,
                                 std::int32_t count, TRGBAColor* line, TMergeOptions) {
    std::memcpy(line, tree.Colors.at(&layer).data() + x, sizeof(TRGBAColor) * static_cast<std::size_t>(count));
  };
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.MergeLine(tree.List, 0, 0, kLineWidth, TMergeBackgroundMode::mbBlocks, {}));
  // Counts merged pixels of the result, 1920 per iteration, however many layers go into each.
  state.SetItemsProcessed(state.iterations() * kLineWidth);
}
BENCHMARK(BM_MergeLine8Bit);

// The render engine with its layers' lines taken from memory instead of layer images.
class TMemoryRenderEngine : public TPixelMergeEngine<TFloatColor> {
 public:
  explicit TMemoryRenderEngine(TMergeTree& tree) : FTree(tree) {}

 protected:
  // The untyped line holds float colours in this engine, so the size copied is that of
  // TFloatColor: count pixels from column x on.
  void ConvertLine(TLayerItem& layer, std::int32_t x, std::int32_t, std::int32_t count, void* line,
                   TMergeOptions) override {
    std::memcpy(line, FTree.Floats.at(&layer).data() + x, sizeof(TFloatColor) * static_cast<std::size_t>(count));
  }

 private:
  // Not owned: the tree must outlive the engine.
  TMergeTree& FTree;
};

// Same tree, width and background mode as the 8-bit benchmark, so the difference in time comes
// from the pixel form and the way lines are fetched.
void BM_MergeLineFloat(benchmark::State& state) {
  TMergeTree tree;
  TMemoryRenderEngine engine(tree);
  engine.Resize(kLineWidth, 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(engine.MergeLine(tree.List, 0, 0, kLineWidth, TMergeBackgroundMode::mbBlocks, {}));
  state.SetItemsProcessed(state.iterations() * kLineWidth);
}
BENCHMARK(BM_MergeLineFloat);

// The display's drawing, called directly.
class TBenchUpdateManager : public TUpdateManager {
 public:
  using TUpdateManager::TUpdateManager;
  using TUpdateManager::DrawRect;
};

// Unlike the line benchmarks this uses real layers with index images, so turning indexes into
// colours is part of the measured time. Filling the images happens before the loop and is not.
void BM_FullRedraw1920x1080(benchmark::State& state) {
  auto policy = MakeInterfaced<TTestCalculatePolicy>();
  TAnimationController controller;
  TAnimationContainer root{&controller};
  TUpdateRectList rects;
  testing::TTestLayerLoadListener listener(&root, *policy, &rects);
  TLayerList list(&root);
  std::mt19937 random(44);
  // Top to bottom again, with the opaque normal layer added last.
  const std::pair<TMergeMode, std::int32_t> layers[] = {
      {TMergeMode::mmScreen, 60}, {TMergeMode::mmMultiply, 70}, {TMergeMode::mmNormal, 100}};
  for (const auto& [mode, opacity] : layers) {
    std::unique_ptr<TLayer> owned = listener.CreateLayer();
    TLayer& layer = *owned;
    list.Add(std::move(owned));
    layer.MergeMode().SetValue(static_cast<std::int32_t>(mode));
    layer.Opacity().SetValue(opacity);
    layer.EndUpdate();
    TLayerImage& image = layer.Image();
    image.Resize(kLineWidth, kImageHeight);
    // A diagonal ramp with noise of 0 to 63, wrapped to stay below kGradientEntries. Pixel (1, 2)
    // starts at 37 + 22 = 59 and so lands between 59 and 122 before the wrap.
    for (int y = 0; y < kImageHeight; ++y)
      for (int x = 0; x < kLineWidth; ++x)
        image.SetIndex(x, y, static_cast<std::int32_t>((x * 37 + y * 11 + random() % 64) % kGradientEntries));
  }
  TDirectBitmap bitmap;
  bitmap.Resize(kLineWidth, kImageHeight);
  auto manager = CreateThread<TBenchUpdateManager>(&rects, list, bitmap);
  // Updates stay suspended while this thread calls the drawing itself, and are resumed after the
  // loop to keep the two calls paired.
  manager->SuspendUpdate();
  for (auto _ : state) manager->DrawRect({0, 0, kLineWidth, kImageHeight});
  manager->ResumeUpdate();
  state.SetItemsProcessed(state.iterations() * kLineWidth * kImageHeight);
}
BENCHMARK(BM_FullRedraw1920x1080)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zt
