#pragma once
// Layers for the layer tests: a document's policy, animation tree and load listener, layers whose starts, stops
// and reports are counted, and a wait for the end of their calculation.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Layer.h"
#include "engine/LayerLists.h"
#include "engine/tests/LayerSectionText.h"
#include "engine/tests/support/TestCalculatePolicy.h"
#include "engine/tests/support/TestLayerLoadListener.h"
#include "formula/parameters/Params.h"
#include "foundation/streams/Stream.h"
#include "values/Animation.h"
#include "values/AnimationController.h"

namespace zt::test {

// A layer with counters of what it reports.
struct TCountedLayer {
  std::unique_ptr<TLayer> Layer;
  std::atomic<int> Starts{0};
  std::atomic<int> Resumes{0};
  std::atomic<int> Stops{0};
  std::vector<std::string> Updates;  // "flags description", flags as the bits of TLayerHistoryFlags

  TLayer* operator->() const { return Layer.get(); }
  TLayer& operator*() const { return *Layer; }

  // Waits until the calculation has ended (false after 60 s).
  bool WaitIdle() const {
    for (int i = 0; i < 12000; ++i) {
      if (!Layer->IsCalculating()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  std::vector<std::string> TakeUpdates() { return std::exchange(Updates, {}); }
};

class TLayerTestBase : public ::testing::Test {
 protected:
  // A layer of the built-in Mandelbrot without periodicity checking, its bracket still open unless Attach. The
  // entry Native_Mandelbrot declares its symmetry.
  std::unique_ptr<TCountedLayer> NewLayer(bool attach = true, const char* entry = nullptr) {
    auto counted = std::make_unique<TCountedLayer>();
    counted->Layer = FListener.CreateLayer();
    TCountedLayer* c = counted.get();
    TLayer& layer = *counted->Layer;
    layer.OnStart = [c](TObject*, TLayerStartFlags flags) {
      ++c->Starts;
      if (flags.Contains(TLayerStartFlag::lsResuming)) ++c->Resumes;
    };
    layer.OnStop = [c](TObject*) { ++c->Stops; };
    layer.OnUpdate = [c](TLayerItem*, TLayerHistoryFlags flags, const std::string& description) {
      c->Updates.push_back(std::to_string(flags.Bits()) + " " + description);
    };
    if (entry)
      layer.Formula().AssignFormula(nullptr, ZT_TEST_DATA "/Native.zfm", entry, nullptr,
                                    TFormulaAssignContext::facFormulaParameters);
    else
      layer.Formula().LoadMandelbrot();
    layer.Formula().PerCheck().SetValue(pcNone);
    if (attach) layer.EndUpdate();
    return counted;
  }

  // The view of the whole set, MaxIter iterations, Width x Height pixels.
  static void SetView(TLayer& layer, std::int32_t width, std::int32_t height, std::int32_t maxIter) {
    layer.BeginUpdate();
    layer.Mapping().Center().SetValue("-0.75", "0");
    layer.Mapping().Magnification().SetValue("1.2");
    layer.Formula().MaxIter().SetValue(maxIter);
    layer.Resize(width, height);
    layer.EndUpdate();
  }

  static std::vector<std::uint8_t> Pixels(TLayer& layer) {
    const TLayerImage& image = layer.Image();
    const std::uint8_t* data = image.Data();
    return {data, data + static_cast<std::size_t>(image.Width()) * image.Height() * image.PixelSize()};
  }

  static std::vector<std::uint8_t> Bytes(const std::function<void(TStream&)>& write) {
    TMemoryStream stream;
    write(stream);
    return stream.Bytes();
  }

  static void Load(const std::vector<std::uint8_t>& bytes, const std::function<void(TStream&)>& read) {
    TMemoryStream stream;
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    stream.Seek(0, TSeekOrigin::soBeginning);
    read(stream);
  }

  static std::string Save(TLayerItemList& list, TLayerSaveOptions options = {TLayerSaveOption::lsSaveUIState}) {
    return testing::SaveSections(list, options);
  }
  void Load(TLayerItemList& list, const std::string& text, std::int32_t count) {
    testing::LoadSections(list, text, count, FListener);
  }

  TInterfacePtr<TTestCalculatePolicy> FPolicy = MakeInterfaced<TTestCalculatePolicy>();
  TAnimationController FController;
  TAnimationContainer FRoot{&FController};
  TUpdateRectList FDocumentRects;
  testing::TTestLayerLoadListener FListener{&FRoot, *FPolicy, &FDocumentRects};
  TLayerList FList{&FRoot};
};

}  // namespace zt::test
