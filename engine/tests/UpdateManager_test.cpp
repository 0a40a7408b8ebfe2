// The display update thread: layers calculated by worker threads end up merged in the bitmap; the flush and
// redraw latches, suspension, clipping, image lines for export, drawing through the corners when the bitmap and
// the layers differ in size, the half-resolution pass of a slow transformed view, the thumbnail, and the end of
// an interactive zoom: the layers' pixels resampled into the new view (against a Python model of the fixed-point
// stepping) and the frames of the animation, chosen by the settings.

#include "engine/display/UpdateManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <numbers>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/display/LineConversions.h"
#include "engine/display/UpdateRect.h"
#include "engine/tests/CornerTransformModel.h"
#include "engine/tests/LayerTestLayer.h"
#include "foundation/settings/ConfigManager.h"

namespace zt::test {
namespace {

using namespace std::chrono_literals;

// The manager with its protected steps counted and reachable.
class TTestUpdateManager : public TUpdateManager {
 public:
  using TUpdateManager::TUpdateManager;
  using TUpdateManager::DrawRect;
  using TUpdateManager::Interrupted;
  using TUpdateManager::RenderAll;
  using TUpdateManager::UpdateCorners;
  using TUpdateManager::UpdateIndexData;

  std::atomic<int> Flushes{0};
  // The corners of every frame of Animate.
  std::vector<TCornerTransform> Frames;
  std::atomic<int> Redraws{0};
  // Called inside the first flush before it merges (on the update thread).
  std::function<void()> OnFirstFlush;
  bool Slow = false;

 protected:
  void Flush() override {
    if (++Flushes == 1 && OnFirstFlush) OnFirstFlush();
    TUpdateManager::Flush();
  }
  void RedrawAll() override {
    ++Redraws;
    TUpdateManager::RedrawAll();
  }
  bool MergeIsSlow() override { return Slow; }
  void AnimateFrame() override {
    Frames.push_back(Corners().Extract());
    TUpdateManager::AnimateFrame();
  }
};

// Waits up to 20 s for Condition.
bool WaitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 4000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

class UpdateManagerTest : public TLayerTestBase {
 protected:
  // A layer in the root list whose image is set directly (no calculation): colour pixels Color(x, y).
  TLayer& ImageLayer(std::int32_t width, std::int32_t height, const std::function<TRGBAColor(int, int)>& color) {
    auto owned = FListener.CreateLayer();
    TLayer& layer = *owned;
    FList.Add(std::move(owned));
    layer.EndUpdate();
    TLayerImage& image = layer.Image();
    image.SetFormat(TLayerImageFormat::lfColor);
    image.Resize(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) *static_cast<TRGBAColor*>(image.Address(x, y)) = color(x, y);
    return layer;
  }

  TThreadPtr<TTestUpdateManager> Manager(std::int32_t width, std::int32_t height) {
    FBitmap.Resize(width, height);
    auto manager = CreateThread<TTestUpdateManager>(&FDocumentRects, FList, FBitmap);
    manager->OnInvalidate = [this](TObject*, const TRect& r) {
      std::lock_guard lock(FEventLock);
      FInvalidated.push_back(r);
    };
    return manager;
  }

  std::vector<TRect> Invalidated() {
    std::lock_guard lock(FEventLock);
    return FInvalidated;
  }

  // Row Y of the layers merged as the display merges them, by an engine of the test's own that takes each
  // layer's line from Convert.
  std::vector<TRGBAColor> Merged(std::int32_t y, std::int32_t width, const TConvertLineEvent& convert) {
    TFractalMergeEngine engine;
    engine.Resize(width, 1);
    engine.OnConvertLine = convert;
    const TRGBAColor* line = engine.MergeLine(FList, 0, y, width, TMergeBackgroundMode::mbBlocks,
                                              {TMergeOption::moUseMaskOnly});
    return {line, line + width};
  }
  // The layers' own row Y.
  std::vector<TRGBAColor> Reference(std::int32_t y, std::int32_t width) {
    return Merged(y, width, [](TFractalMergeEngine&, TLayerItem& item, std::int32_t x, std::int32_t row,
                               std::int32_t count, TRGBAColor* line, TMergeOptions) {
      const TLayerImage& image = item.AsLayer()->Image();
      if (image.Format() == TLayerImageFormat::lfIndex)
        IndexLineToColors(static_cast<const std::uint16_t*>(image.Address(x, row)), line, count, *image.Table());
      else
        std::memcpy(line, image.Address(x, row), sizeof(TRGBAColor) * static_cast<std::size_t>(count));
    });
  }
  // Every layer empty.
  std::vector<TRGBAColor> EmptyRow(std::int32_t width) {
    return Merged(0, width, [](TFractalMergeEngine&, TLayerItem& item, std::int32_t, std::int32_t, std::int32_t count,
                               TRGBAColor* line, TMergeOptions) {
      const TLayerImage& image = item.AsLayer()->Image();
      std::fill_n(line, count, image.Table() ? (*image.Table())[kEmptyIndex] : TRGBAColor{});
    });
  }

  void ExpectBitmapRow(std::int32_t y, const std::vector<TRGBAColor>& expected) {
    for (std::int32_t x = 0; x < static_cast<std::int32_t>(expected.size()); ++x)
      ASSERT_EQ(FBitmap.GetPixel(x, y).Value(), expected[static_cast<std::size_t>(x)].Value()) << x << ' ' << y;
  }

  TDirectBitmap FBitmap;
  std::mutex FEventLock;
  std::vector<TRect> FInvalidated;
};

// ---- with worker threads ----

class UpdateManagerThreads : public UpdateManagerTest {};

// Holds the update thread inside its first flush until the test opens it.
class TFlushGate {
 public:
  explicit TFlushGate(TTestUpdateManager& manager) {
    manager.OnFirstFlush = [this] {
      std::unique_lock lock(FLock);
      FEntered = true;
      FChanged.notify_all();
      FChanged.wait(lock, [this] { return FOpen; });
    };
  }

  bool WaitEntered() {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, 20s, [this] { return FEntered; });
  }
  void Open() {
    {
      std::lock_guard lock(FLock);
      FOpen = true;
    }
    FChanged.notify_all();
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FEntered = false;
  bool FOpen = false;
};

TEST_F(UpdateManagerThreads, CalculatingLayersEndUpMergedInTheBitmap) {
  auto manager = Manager(96, 64);
  // The tree changes only while the display is suspended, as the document does it.
  manager->SuspendUpdate();
  std::vector<TLayer*> layers;
  for (int i = 0; i < 2; ++i) {
    auto counted = NewLayer(false);
    TLayer* layer = counted->Layer.get();
    // The document's part: starts and stops go to the display.
    layer->OnStart = [&manager](TObject*, TLayerStartFlags) { manager->NotifyLayerStart(); };
    layer->OnStop = [&manager](TObject*) { manager->NotifyLayerStop(); };
    layer->OnUpdate = nullptr;
    layer->Method().SetValue(fmLinear);  // strips that read only their own pixels
    if (i == 1) {
      layer->MergeMode().SetValue(static_cast<std::int32_t>(TMergeMode::mmDifference));
      layer->Opacity().SetValue(70);
    }
    FList.Add(std::move(counted->Layer));
    layer->EndUpdate();
    layers.push_back(layer);
  }
  manager->ResumeUpdate();
  SetView(*layers[0], 96, 64, 60);
  SetView(*layers[1], 96, 64, 100);
  for (TLayer* layer : layers) ASSERT_TRUE(WaitUntil([&] { return !layer->IsCalculating(); }));
  ASSERT_TRUE(WaitUntil([&] { return manager->UpdatesFinished(); }));
  manager->SuspendUpdate();  // idle from here on
  for (std::int32_t y = 0; y < 64; ++y) ExpectBitmapRow(y, Reference(y, 96));
  std::set<std::uint32_t> colours;
  for (std::int32_t y = 0; y < 64; ++y)
    for (std::int32_t x = 0; x < 96; ++x) colours.insert(FBitmap.GetPixel(x, y).Value());
  EXPECT_GT(colours.size(), 20u);  // a picture, not a fill
  EXPECT_FALSE(Invalidated().empty());
  manager->ResumeUpdate();
  manager.reset();  // before the layers' events go
}

TEST_F(UpdateManagerThreads, StopsDuringAFlushAskForExactlyOneMore) {
  ImageLayer(8, 6, [](int x, int y) { return TRGBAColor::FromValue(0xFF000000u + x + 16 * y); });
  auto manager = Manager(8, 6);
  TFlushGate gate(*manager);
  // Stops without starts (running count below zero), so that no calculating layer makes the thread poll.
  manager->NotifyLayerStop();
  ASSERT_TRUE(gate.WaitEntered());
  manager->NotifyLayerStop();
  manager->NotifyLayerStop();
  gate.Open();
  ASSERT_TRUE(WaitUntil([&] { return manager->Flushes == 2; }));
  for (int i = 0; i < 3; ++i) manager->NotifyLayerStart();  // back to no running layer
  ASSERT_TRUE(WaitUntil([&] { return manager->UpdatesFinished(); }));
  manager->SuspendUpdate();
  EXPECT_EQ(manager->Flushes, 2);
  manager->ResumeUpdate();
}

TEST_F(UpdateManagerThreads, AMergeASuspensionStopsHalfwayIsDrawnWholeOnceResumed) {
  ImageLayer(8, 6, [](int x, int y) { return TRGBAColor::FromValue(0xFF000000u + x + 16 * y); });
  auto manager = Manager(8, 6);
  TFlushGate gate(*manager);
  FDocumentRects.Invalidate({0, 0, 8, 6});
  manager->NotifyLayerStop();  // a flush of the whole view (no layer runs: the thread does not poll)
  ASSERT_TRUE(gate.WaitEntered());
  // The window moves its display while the flush merges: the merge stops after its first row.
  std::thread suspend([&] { manager->SuspendUpdate(); });
  ASSERT_TRUE(WaitUntil([&] { return manager->Interrupted(); }));
  gate.Open();
  suspend.join();
  manager->NotifyLayerStart();  // back to no running layer
  EXPECT_FALSE(manager->UpdatesFinished());
  EXPECT_EQ(FBitmap.GetPixel(0, 5).Value(), 0u);  // the rows after the first are not merged yet
  manager->ResumeUpdate();
  ASSERT_TRUE(WaitUntil([&] { return manager->UpdatesFinished(); }));
  manager->SuspendUpdate();
  EXPECT_EQ(manager->Redraws, 1);
  for (std::int32_t y = 0; y < 6; ++y) ExpectBitmapRow(y, Reference(y, 8));
  manager->ResumeUpdate();
}

TEST_F(UpdateManagerThreads, WhileALayerCalculatesTheThreadFlushesByItself) {
  ImageLayer(8, 6, [](int x, int y) { return TRGBAColor::FromValue(0xFF000000u + x + 16 * y); });
  auto manager = Manager(8, 6);
  manager->NotifyLayerStart();
  ASSERT_TRUE(WaitUntil([&] { return manager->Flushes >= 2; }));  // every 300 ms, with no request
  manager->NotifyLayerStop();
  ASSERT_TRUE(WaitUntil([&] { return manager->UpdatesFinished(); }));
  manager->SuspendUpdate();
  const int flushes = manager->Flushes;
  manager->ResumeUpdate();
  std::this_thread::sleep_for(400ms);  // nothing calculates: the thread sleeps
  EXPECT_EQ(manager->Flushes, flushes);
}

TEST_F(UpdateManagerThreads, ARedrawAskedForWhileSuspendedRunsAfterTheLastResume) {
  ImageLayer(8, 6, [](int x, int y) { return TRGBAColor::FromValue(0xFF000000u + x + 16 * y); });
  auto manager = Manager(8, 6);
  manager->SuspendUpdate();
  manager->SuspendUpdate();
  manager->Redraw();
  manager->ResumeUpdate();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(manager->Redraws, 0);
  EXPECT_FALSE(manager->UpdatesFinished());
  manager->ResumeUpdate();
  ASSERT_TRUE(WaitUntil([&] { return manager->UpdatesFinished(); }));
  EXPECT_EQ(manager->Redraws, 1);
  manager->SuspendUpdate();
  for (std::int32_t y = 0; y < 6; ++y) ExpectBitmapRow(y, Reference(y, 8));
  manager->ResumeUpdate();
}

TEST_F(UpdateManagerThreads, ThumbnailsAreTakenWhileTheThreadDraws) {
  ImageLayer(64, 48, [](int x, int y) { return TRGBAColor::FromValue(0xFF000000u + 3 * x + 0x100 * y); });
  auto manager = Manager(64, 48);
  TBackingBitmap preview;
  for (int i = 0; i < 50; ++i) {
    manager->Redraw();
    manager->InvalidatePreview();
    manager->GeneratePreview(preview);
  }
  ASSERT_TRUE(WaitUntil([&] { return manager->UpdatesFinished(); }));
  manager->SuspendUpdate();
  manager->InvalidatePreview();
  manager->GeneratePreview(preview);
  // The picture's thumbnail: its colours grow to the right.
  EXPECT_GT(preview.ScanLine(0)[preview.Width() - 1].B, preview.ScanLine(0)[0].B + 100);
  manager->ResumeUpdate();
}

// ---- drawing, with the thread suspended ----

TEST_F(UpdateManagerTest, DrawRectClipsAndReportsTheClippedRectangle) {
  ImageLayer(8, 6, [](int x, int y) { return TRGBAColor::FromValue(0xFF000000u + x + 16 * y); });
  auto manager = Manager(8, 6);
  manager->SuspendUpdate();
  manager->DrawRect({-5, 2, 10, 4});
  for (std::int32_t y = 0; y < 6; ++y) {
    if (y == 2 || y == 3)
      ExpectBitmapRow(y, Reference(y, 8));
    else
      ExpectBitmapRow(y, std::vector<TRGBAColor>(8));
  }
  manager->DrawRect({10, 10, 20, 20});
  const std::vector<TRect> invalidated = Invalidated();
  ASSERT_EQ(invalidated.size(), 2u);
  EXPECT_EQ(invalidated[0].Left, 0);
  EXPECT_EQ(invalidated[0].Right, 8);
  EXPECT_EQ(invalidated[0].Top, 2);
  EXPECT_EQ(invalidated[0].Bottom, 4);
  EXPECT_EQ(invalidated[1].Left, 10);  // nothing drawn, and said so
  EXPECT_EQ(invalidated[1].Right, 8);
  manager->ResumeUpdate();
}

TEST_F(UpdateManagerTest, ImageLinesHaveThreeOrFourBytesAndAverageForAHalfSizeView) {
  TLayer& layer = ImageLayer(8, 6, [](int x, int y) { return TRGBAColor::FromValue(0xFF000000u + 20 * x + 0x1000 * y); });
  auto manager = Manager(8, 6);
  manager->SuspendUpdate();
  std::vector<TRGBAColor> colors(8);
  manager->GetImageLine(3, colors.data(), TMergeBackgroundMode::mbTransparent);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(colors[x].Value(), layer.Image().GetColor(x, 3).Value());
  std::vector<TRGBColor> packed(8 + 1, TRGBColor{7, 7, 7});
  manager->GetImageLine(3, packed.data(), TMergeBackgroundMode::mbWhite);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(packed[x].R, colors[x].R);
  EXPECT_EQ(packed[8].B, 7);  // three bytes a pixel, no more
  manager->ResumeUpdate();

  // Half the layer's size in both directions: 2 x 2 averages.
  manager.reset();
  auto half = Manager(4, 3);
  half->SuspendUpdate();
  std::vector<TRGBAColor> averaged(4), expected(4);
  half->GetImageLine(1, averaged.data(), TMergeBackgroundMode::mbTransparent);
  AverageColorLines2x2(static_cast<const TRGBAColor*>(layer.Image().Address(0, 2)),
                       static_cast<const TRGBAColor*>(layer.Image().Address(0, 3)), expected.data(), 4);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(averaged[x].Value(), expected[x].Value()) << x;
  half->ResumeUpdate();
}

TEST_F(UpdateManagerTest, ABitmapOfAnotherSizeIsDrawnThroughTheCorners) {
  TLayer& layer = ImageLayer(16, 12, [](int x, int y) { return TRGBAColor::FromValue(0xFF000000u + x + 16 * y); });
  auto manager = Manager(8, 6);
  manager->SuspendUpdate();
  // Not animated: every row scaled nearest-neighbour.
  layer.SetEditable(false);
  manager->DrawRect({0, 0, 1, 1});
  for (std::int32_t y = 0; y < 6; ++y)
    for (std::int32_t x = 0; x < 8; ++x) ASSERT_EQ(FBitmap.GetPixel(x, y).Value(), 0xFF000000u + 2 * x + 32 * y);
  // Animated (editable): mapped through the corners, 15/7 source columns and 11/5 rows a pixel; the bottom row
  // lies outside them and shows empty pixels.
  layer.SetEditable(true);
  manager->DrawRect({0, 0, 1, 1});
  EXPECT_EQ(FBitmap.GetPixel(3, 2).Value(), 0xFF000000u + 6 + 16 * 4);
  EXPECT_EQ(FBitmap.GetPixel(7, 4).Value(), 0xFF000000u + 15 + 16 * 9);
  ExpectBitmapRow(5, EmptyRow(8));
  const std::vector<TRect> invalidated = Invalidated();
  ASSERT_EQ(invalidated.size(), 2u);
  EXPECT_EQ(invalidated[1].Right, 8);  // the whole view
  EXPECT_EQ(invalidated[1].Bottom, 6);
  manager->ResumeUpdate();
}

TEST_F(UpdateManagerTest, ASlowTransformedViewGetsAHalfResolutionPassFirst) {
  ImageLayer(8, 6, [](int x, int y) { return TRGBAColor::FromValue(0xFF000000u + 10 * x + 0x1000 * y); });
  auto manager = Manager(8, 6);
  manager->SuspendUpdate();
  std::vector<std::vector<std::uint32_t>> passes;
  manager->OnInvalidate = [&](TObject*, const TRect&) {
    passes.emplace_back();
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) passes.back().push_back(FBitmap.GetPixel(x, y).Value());
  };
  manager->Corners().Move(0.1, 0.05);
  EXPECT_EQ(manager->PreviewStatus(), TUpdatePreviewStatus::psLocked);  // a transformed view keeps its thumbnail
  manager->Slow = true;
  manager->DrawRect({0, 0, 8, 6});
  ASSERT_EQ(passes.size(), 2u);
  // First every second row and column, as 2 x 2 blocks; then the full resolution.
  for (int y = 0; y < 6; y += 2)
    for (int x = 0; x < 8; x += 2)
      for (int i : {1, 8, 9}) EXPECT_EQ(passes[0][8 * y + x + i], passes[0][8 * y + x]) << x << ' ' << y;
  manager->Slow = false;
  manager->DrawRect({0, 0, 8, 6});
  ASSERT_EQ(passes.size(), 3u);
  EXPECT_EQ(passes[1], passes[2]);
  EXPECT_NE(passes[0], passes[2]);
  // Moved by a tenth of the height to the right: the picture starts 0.1 x 6 pixels further right.
  EXPECT_EQ(passes[2][8 * 1 + 2], 0xFF000000u + 10 * 1 + 0x1000 * 1);
  manager->ResumeUpdate();
}

TEST_F(UpdateManagerTest, ThumbnailSizes) {
  auto manager = Manager(96, 64);
  // Held still: a pass of the thread after the resize would invalidate the thumbnail again.
  manager->SuspendUpdate();
  std::int32_t width = 0, height = 0;
  LayerPreviewSize(96, 64, 96, width, height);
  EXPECT_EQ(manager->PreviewWidth(), width);
  EXPECT_EQ(manager->PreviewHeight(), height);
  EXPECT_EQ(width, 36);
  manager->SetPixelsPerInch(144);
  LayerPreviewSize(96, 64, 144, width, height);
  EXPECT_EQ(manager->PreviewWidth(), width);
  EXPECT_EQ(width, 54);
  manager->Resize(40, 80);
  EXPECT_EQ(FBitmap.Width(), 40);
  LayerPreviewSize(40, 80, 144, width, height);
  EXPECT_EQ(manager->PreviewHeight(), height);
  EXPECT_GT(height, manager->PreviewWidth());
  EXPECT_EQ(manager->PreviewStatus(), TUpdatePreviewStatus::psInvalid);
  TBackingBitmap preview;
  manager->GeneratePreview(preview);
  EXPECT_EQ(preview.Width(), manager->PreviewWidth());
  EXPECT_EQ(preview.Height(), height);
  EXPECT_EQ(manager->PreviewStatus(), TUpdatePreviewStatus::psValid);
  manager->ResumeUpdate();
}

// ---- the end of an interactive zoom ----

// Numbered pixels: index n = x + width y, that number as an opaque colour, or n + 2 in the red channel of a float
// colour (clear of an empty pixel's channels).
void Number(TLayer& layer) {
  TLayerImage& image = layer.Image();
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const int n = x + image.Width() * y;
      switch (image.Format()) {
        case TLayerImageFormat::lfIndex: image.SetIndex(x, y, n); break;
        case TLayerImageFormat::lfColor:
          *static_cast<TRGBAColor*>(image.Address(x, y)) = TRGBAColor::FromValue(0xFF000000u + n);
          break;
        case TLayerImageFormat::lfFloatColor:
          *static_cast<TFloatColor*>(image.Address(x, y)) = {n + 2.0f, 0, 0, 1};
          break;
      }
    }
}

// The numbered pixel at linear position N, or the layer's empty pixel for -1, as Pixel reads it.
std::uint32_t Expected(const TLayerImage& image, int n) {
  const TRGBAColor empty = image.Table() ? (*image.Table())[kEmptyIndex] : TRGBAColor{};
  switch (image.Format()) {
    case TLayerImageFormat::lfIndex: return n < 0 ? kEmptyIndex : static_cast<std::uint32_t>(n);
    case TLayerImageFormat::lfColor: return n < 0 ? empty.Value() : 0xFF000000u + n;
    case TLayerImageFormat::lfFloatColor: break;
  }
  float red = n + 2.0f;
  if (n < 0) red = RGBAToFloatColor(empty).R;
  std::uint32_t bits;
  std::memcpy(&bits, &red, sizeof bits);
  return bits;
}

std::uint32_t Pixel(const TLayerImage& image, int x, int y) {
  const void* p = image.Address(x, y);
  switch (image.Format()) {
    case TLayerImageFormat::lfIndex: return *static_cast<const std::uint16_t*>(p);
    case TLayerImageFormat::lfColor: return static_cast<const TRGBAColor*>(p)->Value();
    case TLayerImageFormat::lfFloatColor: break;
  }
  std::uint32_t bits;
  std::memcpy(&bits, &static_cast<const TFloatColor*>(p)->R, sizeof bits);
  return bits;
}

class UpdateIndexData : public UpdateManagerTest {
 protected:
  TLayer& NumberedLayer(std::int32_t width, std::int32_t height, TLayerImageFormat format) {
    TLayer& layer = ImageLayer(width, height, [](int, int) { return TRGBAColor{}; });
    layer.Image().SetFormat(format);
    Number(layer);
    return layer;
  }

  // One resampled buffer and the corners it was resampled through.
  struct TResult {
    std::string Name;
    TUpdateCorners Corners;
    const TLayerImage* Image;
    std::vector<std::uint32_t> Pixels;
  };
  void Keep(const std::string& name, const TUpdateCorners& corners, const TLayer& layer) {
    const TLayerImage& image = layer.Image();
    TResult result{name, corners, &image, {}};
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) result.Pixels.push_back(Pixel(image, x, y));
    FResults.push_back(std::move(result));
  }

  // Every kept buffer against the model, run once over all of them.
  void ExpectModel() {
    std::string input;
    for (const TResult& r : FResults) {
      input += "case " + std::to_string(r.Image->Width()) + ' ' + std::to_string(r.Image->Height()) + '\n';
      for (const TUpdatePoint& p : r.Corners)
        input += HexDouble(p.X) + ' ' + HexDouble(p.Y) + ' ' + std::to_string(p.OrgX) + ' ' +
                 std::to_string(p.OrgY) + '\n';
    }
    const std::vector<std::string> model = RunCornerTransformModel("resample", input);
    std::size_t row = 0;
    for (const TResult& r : FResults) {
      int mismatches = 0, mapped = 0;
      const int width = r.Image->Width();
      for (int y = 0; y < r.Image->Height(); ++y, ++row) {
        ASSERT_LT(row, model.size()) << r.Name;
        std::istringstream numbers(model[row]);
        for (int x = 0; x < width; ++x) {
          int n = -2;
          numbers >> n;
          mapped += n >= 0;
          const std::uint32_t got = r.Pixels[static_cast<std::size_t>(x + width * y)];
          if (got != Expected(*r.Image, n) && ++mismatches <= 3)
            ADD_FAILURE() << r.Name << " (" << x << ", " << y << "): " << got << " model " << n;
        }
      }
      EXPECT_EQ(mismatches, 0) << r.Name;
      EXPECT_GT(mapped, width) << r.Name;  // a picture, not an empty buffer
    }
  }

  std::vector<TResult> FResults;
};

TEST_F(UpdateIndexData, ResampledLayersEqualTheModelAndAreMarkedDirty) {
  TLayer& index = NumberedLayer(48, 32, TLayerImageFormat::lfIndex);
  TLayer& color = NumberedLayer(48, 32, TLayerImageFormat::lfColor);
  TLayer& floats = NumberedLayer(48, 32, TLayerImageFormat::lfFloatColor);
  TLayer& fixed = NumberedLayer(48, 32, TLayerImageFormat::lfColor);
  fixed.SetEditable(false);
  auto manager = Manager(48, 32);
  manager->SuspendUpdate();
  int updating = 0;
  manager->OnUpdatingIndexData = [&](TObject*) { ++updating; };
  const double degree = std::numbers::pi / 180;
  const struct {
    const char* Name;
    double Magnify, Angle, DX, DY;
  } cases[] = {{"moved", 1, 0, 0.15, -0.1},          {"30 degrees", 1, 30 * degree, 0, 0},
               {"90 degrees", 1, 90 * degree, 0.05, 0}, {"zoomed in", 1.7, 0, -0.1, 0.05},
               {"zoomed out", 0.45, 0, 0.2, 0.1},       {"zoomed out, turned", 0.6, 30 * degree, -0.05, 0.1},
               {"zoomed in, turned back", 2.2, -90 * degree, 0.1, 0.1}};
  for (const auto& c : cases) {
    for (TLayer* layer : {&index, &color, &floats, &fixed}) Number(*layer);
    FDocumentRects.RetrieveList();
    manager->Corners().Initialize();
    manager->Corners().Magnify(c.Magnify);
    manager->Corners().Rotate(c.Angle);
    manager->Corners().Move(c.DX, c.DY);
    manager->UpdateIndexData();
    Keep(std::string(c.Name) + ", index", manager->UpdateCorners(), index);
    Keep(std::string(c.Name) + ", colour", manager->UpdateCorners(), color);
    if (c.Angle > 0) Keep(std::string(c.Name) + ", float colour", manager->UpdateCorners(), floats);
    // Not editable: left as it is.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 48; ++x) ASSERT_EQ(Pixel(fixed.Image(), x, y), 0xFF000000u + x + 48 * y) << c.Name;
    // The whole of each resampled layer is dirty, through the layer's list into the document's.
    TRect dirty{};
    for (const TRect& r : FDocumentRects.RetrieveList()) dirty = UnionRect(dirty, r);
    EXPECT_EQ(dirty.Left, 0);
    EXPECT_EQ(dirty.Top, 0);
    EXPECT_EQ(dirty.Right, 48);
    EXPECT_EQ(dirty.Bottom, 32);
  }
  EXPECT_EQ(updating, static_cast<int>(std::size(cases)));

  // Animating all layers resamples the layer that is not editable too.
  manager->SetAnimateAllLayers(true);
  Number(fixed);
  manager->UpdateIndexData();
  Keep("all layers", manager->UpdateCorners(), fixed);
  manager->ResumeUpdate();
  manager.reset();

  // Layers twice the view's size are resampled in their own pixels.
  TLayer& large = NumberedLayer(64, 48, TLayerImageFormat::lfIndex);
  for (TLayer* layer : {&index, &color, &floats, &fixed}) layer->SetEditable(false);
  auto half = Manager(32, 24);
  half->SuspendUpdate();
  half->Corners().Rotate(30 * degree);
  half->Corners().Magnify(0.8);
  half->UpdateIndexData();
  // In the layer's pixels: the bottom corner, half a layer pixel in from the edges, turned down by 30 degrees.
  const double px = 1.0 / 48, a = 32.0 / 24;
  EXPECT_NEAR(half->UpdateCorners()[3].Y,
              48 * (0.5 + std::cos(30 * degree) * (0.4 - px) + std::sin(30 * degree) * (0.8 * a / 2 - px)), 1e-9);
  Keep("twice the view", half->UpdateCorners(), large);
  half->ResumeUpdate();
  ExpectModel();
}

// The settings of the animation for one test, given back afterwards.
class TAnimationSettings {
 public:
  TAnimationSettings()
      : FSettings(ConfigManager()->Fractal()),
        FMode(FSettings.Animation()),
        FDuration(FSettings.AnimationDuration()),
        FLimitSize(FSettings.AnimationLimitSize()),
        FMaxWidth(FSettings.AnimationMaxWidth()),
        FMaxHeight(FSettings.AnimationMaxHeight()) {
    FSettings.SetAnimation(TAnimationMode::animAlways);
    FSettings.SetAnimationDuration(100);
    FSettings.SetAnimationLimitSize(false);
  }
  ~TAnimationSettings() {
    FSettings.SetAnimation(FMode);
    FSettings.SetAnimationDuration(FDuration);
    FSettings.SetAnimationLimitSize(FLimitSize);
    FSettings.SetAnimationMaxWidth(FMaxWidth);
    FSettings.SetAnimationMaxHeight(FMaxHeight);
  }
  TAnimationSettings(const TAnimationSettings&) = delete;
  TAnimationSettings& operator=(const TAnimationSettings&) = delete;
  TFractalConfiguration* operator->() { return &FSettings; }

 private:
  TFractalConfiguration& FSettings;
  TAnimationMode FMode;
  std::int32_t FDuration;
  bool FLimitSize;
  std::int32_t FMaxWidth;
  std::int32_t FMaxHeight;
};

class ZoomAnimation : public UpdateIndexData {
 protected:
  // The target of the tests: the old picture zoomed in, turned and moved.
  static TAnimatedCorners Target(double aspect) {
    TAnimatedCorners target(aspect);
    target.Import({0.1, -0.05, 1.8, 0.4, 1.1, 0.2});
    return target;
  }
};

TEST_F(ZoomAnimation, FramesRunOnTheCallingThreadToTheTargetThenThePixelsMove) {
  TAnimationSettings settings;
  TLayer& layer = NumberedLayer(48, 32, TLayerImageFormat::lfIndex);
  auto manager = Manager(48, 32);
  const std::thread::id caller = std::this_thread::get_id();
  int invalidated = 0, frames = -1;
  bool elsewhere = false;
  manager->OnInvalidate = [&](TObject*, const TRect&) {
    ++invalidated;
    elsewhere |= std::this_thread::get_id() != caller;
  };
  manager->OnUpdatingIndexData = [&](TObject*) { frames = static_cast<int>(manager->Frames.size()); };
  const TAnimatedCorners target = Target(1.5);
  manager->Animate(target, true);
  ASSERT_GE(manager->Frames.size(), 1u);
  EXPECT_EQ(frames, static_cast<int>(manager->Frames.size()));  // every frame before the pixels move
  EXPECT_EQ(invalidated, frames + 1);                             // each frame, then the redraw
  EXPECT_FALSE(elsewhere);
  EXPECT_TRUE(manager->Corners().IsDefault());
  // The last frame shows the target; the magnification grows on the way.
  const TCornerTransform last = manager->Frames.back(), want = target.Extract();
  EXPECT_NEAR(last.CenterX, want.CenterX, 1e-9);
  EXPECT_NEAR(last.CenterY, want.CenterY, 1e-9);
  EXPECT_NEAR(last.Magnification, want.Magnification, 1e-9);
  EXPECT_NEAR(last.Angle, want.Angle, 1e-9);
  EXPECT_NEAR(last.StretchFactor, want.StretchFactor, 1e-9);
  EXPECT_NEAR(last.SkewAngle, want.SkewAngle, 1e-9);
  for (std::size_t i = 1; i < manager->Frames.size(); ++i)
    EXPECT_GE(manager->Frames[i].Magnification, manager->Frames[i - 1].Magnification - 1e-12);
  // The pixels moved through the target corners, as without frames.
  const std::vector<std::uint8_t> animated = Pixels(layer);
  Number(layer);
  manager->Frames.clear();
  manager->Animate(target, false);
  EXPECT_TRUE(manager->Frames.empty());
  EXPECT_EQ(Pixels(layer), animated);
  Number(layer);
  EXPECT_NE(Pixels(layer), animated);
}

TEST_F(ZoomAnimation, TheSettingsAndTheTreeDecideWhetherFramesAreShown) {
  TAnimationSettings settings;
  TLayer& first = NumberedLayer(48, 32, TLayerImageFormat::lfColor);
  auto manager = Manager(48, 32);
  const TAnimatedCorners target = Target(1.5);
  const auto frames = [&](bool play) {
    manager->Frames.clear();
    manager->Animate(target, play);
    EXPECT_TRUE(manager->Corners().IsDefault());
    return manager->Frames.size();
  };
  EXPECT_GE(frames(true), 1u);
  EXPECT_EQ(frames(false), 0u);
  settings->SetAnimation(TAnimationMode::animOff);
  EXPECT_EQ(frames(true), 0u);
  settings->SetAnimation(TAnimationMode::animSingleLayer);
  EXPECT_GE(frames(true), 1u);
  // A view above the size limit.
  settings->SetAnimationLimitSize(true);
  settings->SetAnimationMaxWidth(48);
  settings->SetAnimationMaxHeight(32);
  EXPECT_GE(frames(true), 1u);
  settings->SetAnimationMaxHeight(31);
  EXPECT_EQ(frames(true), 0u);
  settings->SetAnimationMaxHeight(32);
  settings->SetAnimationMaxWidth(47);
  EXPECT_EQ(frames(true), 0u);
  settings->SetAnimationLimitSize(false);
  // Two layers animate only when every layer may.
  TLayer& second = NumberedLayer(48, 32, TLayerImageFormat::lfColor);
  EXPECT_EQ(frames(true), 0u);
  settings->SetAnimation(TAnimationMode::animAlways);
  EXPECT_GE(frames(true), 1u);
  // Nothing editable: nothing to show.
  first.SetEditable(false);
  second.SetEditable(false);
  EXPECT_EQ(frames(true), 0u);
}

// The render engine reads layers straight from their images.
class RenderMergeEngine : public UpdateManagerTest {};

TEST_F(RenderMergeEngine, FloatLayersAreReadAsTheyAre) {
  TLayer& layer = ImageLayer(4, 2, [](int, int) { return TRGBAColor{}; });
  TLayerImage& image = layer.Image();
  image.SetFormat(TLayerImageFormat::lfFloatColor);
  for (int x = 0; x < 4; ++x) image.SetFloatColor(x, 1, {0.1f * x, 0.3f, 1.0f / 3, 1});
  TRenderMergeEngine engine;
  engine.Resize(4, 1);
  const TFloatColor* line = engine.MergeLine(FList, 0, 1, 4, TMergeBackgroundMode::mbTransparent, {});
  for (int x = 0; x < 4; ++x) EXPECT_EQ(std::memcmp(&line[x], image.Address(x, 1), sizeof(TFloatColor)), 0) << x;
  // A transparent index layer: its colours through the table, as floats, with their alpha.
  layer.SetTransparent(true);
  image.SetFormat(TLayerImageFormat::lfIndex);
  image.SetIndex(2, 0, kInsideSolidIndex);
  line = engine.MergeLine(FList, 0, 0, 4, TMergeBackgroundMode::mbTransparent, {});
  const TFloatColor inside = image.IndexToColor(kInsideSolidIndex);
  EXPECT_EQ(line[2].R, inside.R);
  EXPECT_EQ(line[2].A, inside.A);
}

}  // namespace
}  // namespace zt::test
