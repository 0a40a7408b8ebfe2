// The accelerated display on a real OpenGL context (EGL, no X server): index images coloured through the table
// texture, colour images drawn as they are, the twenty merge modes and random trees of groups and masks against
// the plain display's picture, the mask-only display, what is uploaded and how many render textures a tree takes,
// the program binary cache, and the fallback to the plain display when the context lacks something.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/tests/AcceleratedDisplayFixture.h"
#include "engine/display/UpdateRect.h"
#include "foundation/settings/ConfigManager.h"

namespace zt::test {
namespace {

using enum TMergeMode;

// How far the graphics card may differ from the 8-bit merge engine: per-channel modes round differently (and a
// tree adds the 8-bit engine's rounding of each step: measured at most 3); the HSL modes work in floats where the
// 8-bit engine keeps whole degrees of hue and truncates (measured at most 7 for one mode, 9 in a tree).
constexpr int kChannelTolerance = 2;
constexpr int kTreeTolerance = 3;
constexpr int kHSLTolerance = 10;

bool IsHSLMode(TMergeMode mode) {
  return mode == mmHue || mode == mmSaturation || mode == mmColor || mode == mmLuminance || mode == mmHSLAddition;
}

class OpenGLDisplay : public AcceleratedDisplayTest {};

TEST_F(OpenGLDisplay, IndexImagesShowTheirTableAndColourImagesThemselves) {
  // Every index once: row y, column x holds index 256 y + x.
  MakeManager(256, 205);
  TLayer& layer = IndexLayer(256, 205, [](int x, int y) { return static_cast<std::uint16_t>(256 * y + x); });
  for (TRGBAColor& entry : *layer.Table()) entry = RandomColor(false);
  Attach();
  const TPicture picture = RenderToBitmap();
  const TConvertTable& table = *layer.Table();
  for (std::size_t i = 0; i < picture.size(); ++i) {
    const TRGBAColor expected{table[i].B, table[i].G, table[i].R, 255};  // an opaque layer ignores the alpha
    ASSERT_EQ(picture[i].Value(), expected.Value()) << "index " << i;
  }

  {
    TSuspendUpdateScope suspended(*FManager);
    FList.Delete(0);
  }
  std::vector<TRGBAColor> colours(256 * 205);
  for (TRGBAColor& c : colours) c = RandomColor(true);
  ColorLayer(256, 205, [&](int x, int y) { return colours[static_cast<std::size_t>(256 * y + x)]; });
  const TPicture drawn = RenderToBitmap();
  for (std::size_t i = 0; i < drawn.size(); ++i) ASSERT_EQ(drawn[i].Value(), colours[i].Value()) << i;
}

TEST_F(OpenGLDisplay, EveryMergeModeMatchesTheMergeEngine) {
  constexpr int kSize = 32;
  MakeManager(kSize, kSize);
  std::vector<TRGBAColor> top(kSize * kSize), bottom(kSize * kSize);
  for (TRGBAColor& c : top) c = RandomColor(false);
  for (TRGBAColor& c : bottom) c = RandomColor(true);
  TLayer& layer = ColorLayer(kSize, kSize, [&](int x, int y) { return top[static_cast<std::size_t>(kSize * y + x)]; }, true);
  ColorLayer(kSize, kSize, [&](int x, int y) { return bottom[static_cast<std::size_t>(kSize * y + x)]; });
  Attach();
  for (int m = 0; m < kMergeModeCount; ++m) {
    for (int opacity : {100, 37}) {
      const auto mode = static_cast<TMergeMode>(m);
      SetMode(layer, mode, opacity);
      const TPicture gpu = RenderToBitmap(), plain = PlainPicture();
      std::size_t where = 0;
      const int difference = MaxDifference(gpu, plain, &where);
      EXPECT_LE(difference, IsHSLMode(mode) ? kHSLTolerance : kChannelTolerance)
          << "mode " << m << " opacity " << opacity << ' ' << Describe(gpu, plain, where);
    }
  }
}

TEST_F(OpenGLDisplay, RandomTreesMatchThePlainDisplay) {
  constexpr int kSize = 24;
  MakeManager(kSize, kSize);
  Attach();
  std::uniform_int_distribution<int> pick(0, 99);
  for (int tree = 0; tree < 40; ++tree) {
    FManager->SuspendUpdate();
    FList.Clear();
    bool hsl = false;
    // Up to two levels: items in the root list and in groups, some of them masks, hidden, transparent.
    std::function<void(TLayerItemList*, int)> fill = [&](TLayerItemList* list, int depth) {
      const int count = 1 + pick(FRandom) % 4;
      for (int i = 0; i < count; ++i) {
        TLayerItem* item;
        if (depth < 2 && pick(FRandom) < 20) {
          TLayerGroup& group = AddGroup(list);
          fill(&group.Items(), depth + 1);
          item = &group;
        } else {
          const bool transparent = pick(FRandom) < 50;
          std::vector<TRGBAColor> pixels(kSize * kSize);
          for (TRGBAColor& c : pixels) c = RandomColor(!transparent);
          TLayer& layer = ColorLayer(kSize, kSize, [pixels](int x, int y) { return pixels[static_cast<std::size_t>(24 * y + x)]; },
                                     transparent, list);
          if (i > 0 && pick(FRandom) < 25) layer.SetMask(pick(FRandom) < 60 ? TLayerMask::lmMask : TLayerMask::lmMaskOnly);
          item = &layer;
        }
        const int mode = pick(FRandom) < 40 ? 1 : 1 + pick(FRandom) % (kMergeModeCount - 1);
        const int opacity = pick(FRandom) < 50 ? 100 : 20 + pick(FRandom) % 80;
        SetMode(*item, static_cast<TMergeMode>(item->AsGroup() && pick(FRandom) < 50 ? 0 : mode), opacity);
        hsl = hsl || IsHSLMode(static_cast<TMergeMode>(mode));
        // The merge engine takes a hidden bottom item as opaque and shows black where nothing is visible; the
        // bottom items stay visible.
        if (i + 1 < count && pick(FRandom) < 10) item->SetVisible(false);
      }
    };
    fill(nullptr, 0);
    FManager->ResumeUpdate();
    const TPicture gpu = RenderToBitmap(), plain = PlainPicture();
    std::size_t where = 0;
    const int difference = MaxDifference(gpu, plain, &where);
    EXPECT_LE(difference, hsl ? kHSLTolerance : kTreeTolerance)
        << "tree " << tree << ' ' << Describe(gpu, plain, where) << '\n'
        << Save(FList);
  }
}

TEST_F(OpenGLDisplay, AMaskOnlyLayerShowsItsMaskAsGreyAtTheLayersOpacity) {
  MakeManager(16, 16);
  ColorLayer(16, 16, [](int, int) { return TRGBAColor{0, 0, 255, 255}; });
  TLayer& mask = ColorLayer(16, 16, [](int x, int) { return TRGBAColor{10, 20, 30, static_cast<std::uint8_t>(16 * x)}; }, true);
  mask.SetMask(TLayerMask::lmMaskOnly);
  ColorLayer(16, 16, [](int, int) { return TRGBAColor{0, 255, 0, 255}; });
  SetMode(FList.GetItem(0), mmNormal, 60);
  Attach();
  const TPicture gpu = RenderToBitmap(), plain = PlainPicture();
  EXPECT_LE(MaxDifference(gpu, plain), kChannelTolerance);
  // Column 8: grey 128 at 60 % over green.
  const TRGBAColor c = gpu[8];
  EXPECT_NEAR(c.R, 0.6 * 128, 2);
  EXPECT_NEAR(c.G, 0.6 * 128 + 0.4 * 255, 2);
}

// ---- what goes to the graphics card ----

class OpenGLDisplayCounts : public AcceleratedDisplayTest {
 protected:
  // A whole frame on the surface, drawn on this thread.
  void DrawFrame() { FManager->DrawSynchronously(); }
  // A change drawn on this thread before the update thread could draw it and take its uploads.
  void ChangeAndDrawFrame(const std::function<void()>& change) {
    TSuspendUpdateScope suspended(*FManager);
    change();
    DrawFrame();
  }
};

TEST_F(OpenGLDisplayCounts, OnlySpecialModesTakeRenderTextures) {
  MakeManager(16, 16);
  TLayer& top = ColorLayer(16, 16, [](int, int) { return TRGBAColor{1, 2, 3, 128}; }, true);
  ColorLayer(16, 16, [](int, int) { return TRGBAColor{4, 5, 6, 255}; }, true);
  ColorLayer(16, 16, [](int, int) { return TRGBAColor{7, 8, 9, 255}; });
  Attach();
  SettleAndResetCounts();
  DrawFrame();
  EXPECT_EQ(FContext->Calls("glGenFramebuffersEXT"), 0);
  EXPECT_EQ(FContext->Swaps(), 1);

  {
    TSuspendUpdateScope suspended(*FManager);
    FList.Delete(2);
    SetMode(top, mmMultiply);
  }
  SettleAndResetCounts();
  DrawFrame();
  EXPECT_EQ(FContext->Calls("glGenFramebuffersEXT"), 1);  // the layer below
}

TEST_F(OpenGLDisplayCounts, AGradientChangeUploadsTheTableAndADirtyRectangleItself) {
  MakeManager(64, 48);
  TLayer& layer = IndexLayer(64, 48, [](int x, int y) { return static_cast<std::uint16_t>(100 * x + y); });
  Attach();
  DrawFrame();

  SettleAndResetCounts();
  ChangeAndDrawFrame([&] { layer.Gradient().Color().Invert(); });
  ASSERT_EQ(FContext->Uploads("glTexImage2D").size(), 1u);
  EXPECT_EQ(FContext->Uploads("glTexImage2D")[0].Width, 256);
  EXPECT_EQ(FContext->Uploads("glTexImage2D")[0].Height, 205);
  EXPECT_TRUE(FContext->Uploads("glTexSubImage2D").empty());

  SettleAndResetCounts();
  ChangeAndDrawFrame([&] { layer.UpdateRectList().Invalidate({10, 5, 30, 12}); });
  EXPECT_TRUE(FContext->Uploads("glTexImage2D").empty());
  ASSERT_EQ(FContext->Uploads("glTexSubImage2D").size(), 1u);
  EXPECT_EQ(FContext->Uploads("glTexSubImage2D")[0].Width, 20);
  EXPECT_EQ(FContext->Uploads("glTexSubImage2D")[0].Height, 7);
}

TEST_F(OpenGLDisplayCounts, ProgramBinariesSpareTheLinksOfTheNextSurface) {
  MakeManager(16, 16);
  ColorLayer(16, 16, [](int x, int) { return TRGBAColor{static_cast<std::uint8_t>(x * 16), 0, 0, 255}; });
  Attach();
  const TPicture first = RenderToBitmap();
  FManager->SetOpenGLSurface(nullptr);
  GLint formats = 0;
  {
    ASSERT_TRUE(FContext->Activate());
    auto getIntegerv = reinterpret_cast<decltype(&::glGetIntegerv)>(FContext->RealProcAddress("glGetIntegerv"));
    getIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    FContext->Deactivate();
  }
  if (formats == 0) GTEST_SKIP() << "the driver offers no program binary format";

  auto second = std::make_unique<testing::TEglTestContext>(16, 16);
  second->ResetCounts();
  FManager->SetOpenGLSurface(second.get());
  ASSERT_EQ(FManager->OpenGLSurface(), second.get());
  EXPECT_EQ(second->Calls("glLinkProgram"), 0);
  EXPECT_EQ(second->Calls("glProgramBinary"), TAcceleratedUpdateManager::kProgramCount);
  FManager->SetOpenGLSurface(nullptr);

  // A binary the driver refuses is compiled again and draws the same.
  auto third = std::make_unique<testing::TEglTestContext>(16, 16);
  third->FailCalls("glProgramBinary");
  FManager->SetOpenGLSurface(third.get());
  ASSERT_EQ(FManager->OpenGLSurface(), third.get());
  EXPECT_EQ(third->Calls("glLinkProgram"), TAcceleratedUpdateManager::kProgramCount);
  const TPicture again = RenderToBitmap();
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(again[i].Value(), first[i].Value()) << i;
  FManager->SetOpenGLSurface(nullptr);
}

// ---- the fallback ----

TEST_F(OpenGLDisplay, TheZoomAnimationsSizeLimitHoldsUntilASurfaceIsAttached) {
  TFractalConfiguration& settings = ConfigManager()->Fractal();
  const TAnimationMode mode = settings.Animation();
  const bool limit = settings.AnimationLimitSize();
  const std::int32_t maxWidth = settings.AnimationMaxWidth();
  settings.SetAnimation(TAnimationMode::animAlways);
  settings.SetAnimationLimitSize(true);
  settings.SetAnimationMaxWidth(8);
  MakeManager(16, 16);
  ColorLayer(16, 16, [](int, int) { return TRGBAColor{1, 2, 3, 255}; });
  EXPECT_FALSE(FManager->MayAnimate());
  Attach();
  EXPECT_TRUE(FManager->MayAnimate());
  FManager->SetOpenGLSurface(nullptr);
  EXPECT_FALSE(FManager->MayAnimate());
  settings.SetAnimation(mode);
  settings.SetAnimationLimitSize(limit);
  settings.SetAnimationMaxWidth(maxWidth);
}


TEST_F(OpenGLDisplay, WhatTheContextLacksKeepsThePlainDisplay) {
  struct TCase {
    const char* Label;
    std::function<void(testing::TEglTestContext&)> Spoil;
  };
  const TCase cases[] = {
      {"activation fails", [](testing::TEglTestContext& c) { c.SetActivationFails(true); }},
      {"an entry point refused", [](testing::TEglTestContext& c) { c.Refuse("glBlendFunc"); }},
      {"no framebuffer objects", [](testing::TEglTestContext& c) { c.HideExtension(kFramebufferObjectExtension); }},
      // Another version, so that no cached program binary spares the compilation.
      {"a shader that does not build",
       [](testing::TEglTestContext& c) {
         c.ReportVersion("2.1 (a renderer of the test's own)");
         c.FailCalls("glShaderSource");
       }},
  };
  MakeManager(16, 16);
  ColorLayer(16, 16, [](int x, int y) { return TRGBAColor{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9, 255}; });
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    auto context = std::make_unique<testing::TEglTestContext>(16, 16);
    c.Spoil(*context);
    FManager->SetOpenGLSurface(context.get());
    EXPECT_EQ(FManager->OpenGLSurface(), nullptr);
    EXPECT_EQ(FBitmap.Width(), 16);
    FManager->SuspendUpdate();
    FBitmap.Resize(0, 0);
    FBitmap.Resize(16, 16);
    FManager->ResumeUpdate();
    FList.GetItem(0).AsLayer()->UpdateRectList().Invalidate({0, 0, 16, 16});
    FManager->NotifyLayerStart();
    FManager->NotifyLayerStop();
    testing::WaitUntil([this] { return FManager->UpdatesFinished(); });
    FManager->SuspendUpdate();
    EXPECT_EQ(FBitmap.GetPixel(5, 7).Value(), (TRGBAColor{5, 7, 9, 255}.Value()));
    FManager->ResumeUpdate();
  }
}

}  // namespace
}  // namespace zt::test
