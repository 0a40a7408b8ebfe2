#pragma once
// The accelerated display on the EGL test context: a document's layers with images set directly, the manager with
// its protected steps reachable, the picture read back through the direct bitmap or from the surface, and the
// plain display's picture of the same layers to compare with.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/opengl/AcceleratedUpdateManager.h"
#include "engine/LayerGroup.h"
#include "engine/display/LineConversions.h"
#include "engine/tests/LayerTestLayer.h"
#include "engine/tests/support/EglTestContext.h"
#include "engine/tests/support/WaitUntil.h"

namespace zt::test {

class TTestAcceleratedManager : public TAcceleratedUpdateManager {
 public:
  using TAcceleratedUpdateManager::TAcceleratedUpdateManager;
  using TAcceleratedUpdateManager::AnimateFrame;
  using TAcceleratedUpdateManager::MayAnimate;
  using TAcceleratedUpdateManager::Render;
  using TAcceleratedUpdateManager::UpdatePreview;
  using TUpdateManager::RenderAll;
};

using TPicture = std::vector<TRGBAColor>;

class AcceleratedDisplayTest : public TLayerTestBase {
 protected:
  void TearDown() override {
    if (FManager) FManager->SetOpenGLSurface(nullptr);
    FManager.reset();
  }

  // A layer at the bottom of List (the root list by default) whose pixels are set directly: colours Color(x, y)
  // (opaque unless Transparent), or with IndexLayer the table indices Index(x, y).
  TLayer& ColorLayer(std::int32_t width, std::int32_t height, const std::function<TRGBAColor(int, int)>& color,
                     bool transparent = false, TLayerItemList* list = nullptr) {
    return ImageLayer(TLayerImageFormat::lfColor, width, height, color, transparent, list);
  }
  TLayer& IndexLayer(std::int32_t width, std::int32_t height, const std::function<std::uint16_t(int, int)>& index,
                     bool transparent = false, TLayerItemList* list = nullptr) {
    return ImageLayer(TLayerImageFormat::lfIndex, width, height, index, transparent, list);
  }
  TLayerGroup& AddGroup(TLayerItemList* list = nullptr) {
    std::unique_ptr<TLayerItem> made = FListener.CreateItem("group");
    auto& group = static_cast<TLayerGroup&>(*made);
    (list ? *list : FList).Add(std::move(made));
    group.EndUpdate();
    return group;
  }
  static void SetMode(TLayerItem& item, TMergeMode mode, std::int32_t opacity = 100) {
    item.MergeMode().SetValue(static_cast<std::int32_t>(mode));
    item.Opacity().SetValue(opacity);
  }

  // The manager of a Width x Height view with the test context as its surface (not attached yet).
  void MakeManager(std::int32_t width, std::int32_t height) {
    FWidth = width;
    FHeight = height;
    FBitmap.Resize(width, height);
    FContext = std::make_unique<testing::TEglTestContext>(width, height);
    FManager = CreateThread<TTestAcceleratedManager>(&FDocumentRects, FList, FBitmap);
  }
  void Attach() {
    FManager->SetOpenGLSurface(FContext.get());
    ASSERT_EQ(FManager->OpenGLSurface(), FContext.get());
  }

  // Waits until the update thread is idle with nothing requested.
  void Settle() {
    ASSERT_TRUE(testing::WaitUntil([this] { return FManager->UpdatesFinished(); }));
  }
  // Then starts the double's counts afresh.
  void SettleAndResetCounts() {
    Settle();
    FManager->SuspendUpdate();
    FContext->ResetCounts();
    FManager->ResumeUpdate();
  }

  // The picture rendered into the direct bitmap at the view's size (rows top first).
  TPicture RenderToBitmap() {
    FManager->SuspendUpdate();
    FBitmap.Resize(FWidth, FHeight);
    EXPECT_TRUE(FManager->Render(true));
    TPicture picture(FBitmap.ScanLine(0), FBitmap.ScanLine(0) + static_cast<std::size_t>(FWidth) * FHeight);
    FManager->ResumeUpdate();
    return picture;
  }
  // What the last render left on the surface (rows top first), read on the calling thread while the update thread
  // rests.
  TPicture ReadSurface() {
    FManager->SuspendUpdate();
    EXPECT_TRUE(FContext->Activate());
    auto readPixels = reinterpret_cast<decltype(&::glReadPixels)>(FContext->RealProcAddress("glReadPixels"));
    TPicture rows(static_cast<std::size_t>(FWidth) * FHeight);
    readPixels(0, 0, FWidth, FHeight, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    FContext->Deactivate();
    FManager->ResumeUpdate();
    TPicture picture(rows.size());
    for (int y = 0; y < FHeight; ++y)
      std::memcpy(&picture[static_cast<std::size_t>(y) * FWidth], &rows[static_cast<std::size_t>(FHeight - 1 - y) * FWidth],
                  sizeof(TRGBAColor) * static_cast<std::size_t>(FWidth));
    return picture;
  }

  // A frame drawn and read before the update thread draws again: with the view moved it would go on animating
  // towards the new view.
  TPicture DrawAndReadSurface() {
    TSuspendUpdateScope suspended(*FManager);
    FManager->DrawSynchronously();
    return ReadSurface();
  }

  // The plain display's picture of the layers: each row merged on the checkerboard with the mask-only display.
  TPicture PlainPicture() {
    TFractalMergeEngine engine;
    engine.Resize(FWidth, 1);
    engine.OnConvertLine = [](TFractalMergeEngine&, TLayerItem& item, std::int32_t x, std::int32_t row,
                              std::int32_t count, TRGBAColor* line, TMergeOptions) {
      item.AsLayer()->Image().ReadColors(x, row, count, line);
    };
    TPicture picture;
    for (int y = 0; y < FHeight; ++y) {
      const TRGBAColor* line =
          engine.MergeLine(FList, 0, y, FWidth, TMergeBackgroundMode::mbBlocks, {TMergeOption::moUseMaskOnly});
      picture.insert(picture.end(), line, line + FWidth);
    }
    return picture;
  }

  // The largest difference of a colour channel (alpha is not compared: the plain display leaves it as the merge
  // gives it).
  static int MaxDifference(const TPicture& a, const TPicture& b, std::size_t* where = nullptr) {
    int worst = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      const int d = std::max({std::abs(a[i].R - b[i].R), std::abs(a[i].G - b[i].G), std::abs(a[i].B - b[i].B)});
      if (d > worst) {
        worst = d;
        if (where) *where = i;
      }
    }
    return worst;
  }
  std::string Describe(const TPicture& a, const TPicture& b, std::size_t i) const {
    const auto text = [](TRGBAColor c) {
      return "(" + std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) + "," +
             std::to_string(c.A) + ")";
    };
    return "at " + std::to_string(i % static_cast<std::size_t>(FWidth)) + "," +
           std::to_string(i / static_cast<std::size_t>(FWidth)) + ": " + text(a[i]) + " against " + text(b[i]);
  }

  std::mt19937 FRandom{20261215};
  TRGBAColor RandomColor(bool opaque) {
    std::uniform_int_distribution<int> byte(0, 255);
    return {static_cast<std::uint8_t>(byte(FRandom)), static_cast<std::uint8_t>(byte(FRandom)),
            static_cast<std::uint8_t>(byte(FRandom)), static_cast<std::uint8_t>(opaque ? 255 : byte(FRandom))};
  }

  TDirectBitmap FBitmap;
  std::int32_t FWidth = 0;
  std::int32_t FHeight = 0;
  std::unique_ptr<testing::TEglTestContext> FContext;
  TThreadPtr<TTestAcceleratedManager> FManager;

 private:
  template <typename TPixel>
  TLayer& ImageLayer(TLayerImageFormat format, std::int32_t width, std::int32_t height,
                     const std::function<TPixel(int, int)>& pixel, bool transparent, TLayerItemList* list) {
    // The update thread rests while the tree changes; the pixels written directly are marked dirty as a
    // calculation marks them.
    if (FManager) FManager->SuspendUpdate();
    auto owned = FListener.CreateLayer();
    TLayer& layer = *owned;
    (list ? *list : FList).Add(std::move(owned));
    layer.EndUpdate();
    layer.SetTransparent(transparent);
    TLayerImage& image = layer.Image();
    image.SetFormat(format);
    image.Resize(width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) *static_cast<TPixel*>(image.Address(x, y)) = pixel(x, y);
    layer.UpdateRectList().Invalidate({0, 0, width, height});
    if (FManager) FManager->ResumeUpdate();
    return layer;
  }
};

}  // namespace zt::test
