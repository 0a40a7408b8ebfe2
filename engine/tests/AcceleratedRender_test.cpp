// The accelerated display's renders on a real OpenGL context (EGL, no X server): interrupted renders, the viewport
// of a view as tall as the screen, GL errors reported while the update thread goes on, a lost context, layers
// freed on other threads and after their manager; the animated zoom against the plain display's animated bitmap,
// the 2 x 2 supersampling in linear light, the red corner marks, the selection box and its fades, and the
// thumbnail against the plain display's.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <thread>

#include "engine/tests/AcceleratedDisplayFixture.h"
#include "engine/display/UpdateRect.h"
#include "engine/tests/support/WaitUntil.h"
#include "foundation/desktop/DesktopServices.h"
#include "foundation/threads/ReportException.h"

namespace zt::test {
namespace {


using testing::WaitUntil;

// The overlay's clock, set by the tests.
std::atomic<std::uint32_t> GTestTime{0};
std::uint32_t TestTime() { return GTestTime.load(); }

class OpenGLRender : public AcceleratedDisplayTest {
 protected:
  TRGBAColor At(const TPicture& picture, int x, int y) const {
    return picture[static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth) + static_cast<std::size_t>(x)];
  }
};

TEST_F(OpenGLRender, AnInterruptedRenderDoesNotSwap) {
  MakeManager(16, 16);
  ColorLayer(16, 16, [](int, int) { return TRGBAColor{1, 2, 3, 255}; });
  Attach();
  FManager->DrawSynchronously();
  FManager->Terminate();  // interrupts for good
  FManager->WaitFor();
  const int swaps = FContext->Swaps();
  EXPECT_TRUE(FManager->Render(false));
  EXPECT_EQ(FContext->Swaps(), swaps);
  EXPECT_FALSE(FManager->UpdatesFinished());  // drawn again when the thread goes on
}

TEST_F(OpenGLRender, AnEmptyViewDrawsNothingAndRaisesNothing) {
  MakeManager(16, 16);
  ColorLayer(16, 16, [](int, int) { return TRGBAColor{1, 2, 3, 255}; });
  Attach();
  FManager->Resize(0, 0);
  EXPECT_NO_THROW(FManager->DrawSynchronously());
  TBackingBitmap thumbnail;
  EXPECT_NO_THROW(FManager->GeneratePreview(thumbnail));
  EXPECT_EQ(thumbnail.Width(), 0);
}

// One monitor of a given size.
class TMonitorDesktop : public THeadlessDesktop {
 public:
  explicit TMonitorDesktop(TRect bounds) : FBounds(bounds) {}
  std::vector<TRect> MonitorBounds() override { return {FBounds}; }

 private:
  TRect FBounds;
};

TEST_F(OpenGLRender, AViewAsTallAsTheScreenSitsOnePixelUp) {
  MakeManager(40, 30);
  ColorLayer(40, 30, [](int, int) { return TRGBAColor{1, 2, 3, 255}; });
  Attach();
  // Rendered and read while the update thread rests: it holds the context while it draws, and a render of its own
  // after the screen was given back would set the viewport anew.
  const auto viewport = [this] {
    EXPECT_TRUE(FContext->Activate());
    GLint box[4] = {};
    reinterpret_cast<decltype(&::glGetIntegerv)>(FContext->RealProcAddress("glGetIntegerv"))(GL_VIEWPORT, box);
    FContext->Deactivate();
    return std::vector<GLint>(box, box + 4);
  };
  Settle();
  for (const auto& [screenHeight, expected] : {std::pair{30, std::vector<GLint>{0, 1, 40, 30}},
                                               std::pair{31, std::vector<GLint>{0, 0, 40, 30}}}) {
    TSuspendUpdateScope suspended(*FManager);
    TMonitorDesktop desktop({0, 0, 100, screenHeight});
    SetDesktopServices(&desktop);
    EXPECT_TRUE(FManager->Render(false));
    SetDesktopServices(nullptr);
    EXPECT_EQ(viewport(), expected) << "screen height " << screenHeight;
  }
}

TEST_F(OpenGLRender, AGLErrorIsReportedAndTheNextRenderGoesOn) {
  MakeManager(16, 16);
  ColorLayer(16, 16, [](int, int) { return TRGBAColor{1, 2, 3, 255}; });
  Attach();
  ASSERT_TRUE(WaitUntil([this] { return FManager->UpdatesFinished(); }));
  std::mutex lock;
  std::vector<std::string> reports;
  SetExceptionReportHandler([&](const std::exception& error) {
    std::lock_guard guard(lock);
    reports.push_back(error.what());
  });
  FManager->SuspendUpdate();
  FContext->ResetCounts();
  FContext->ReportErrorOnce(GL_INVALID_OPERATION);
  FManager->ResumeUpdate();
  FManager->Redraw();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard guard(lock);
    return !reports.empty();
  }));
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(reports.front(), "OpenGL error " + std::to_string(GL_INVALID_OPERATION));
  }
  FManager->Redraw();
  EXPECT_TRUE(WaitUntil([this] {
    FManager->SuspendUpdate();
    const bool swapped = FContext->Swaps() > 0;
    FManager->ResumeUpdate();
    return swapped;
  }));
  SetExceptionReportHandler(nullptr);
}

TEST_F(OpenGLRender, ANewContextIsSetUpAgainWithoutTheOldNames) {
  MakeManager(16, 16);
  ColorLayer(16, 16, [](int x, int y) { return TRGBAColor{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255}; });
  Attach();
  Settle();
  const TPicture before = RenderToBitmap();
  // The update thread rests from the new context to the render, so that the render sets it up.
  FManager->SuspendUpdate();
  FContext->BumpGeneration();
  FContext->ResetCounts();
  const TPicture after = RenderToBitmap();
  FManager->ResumeUpdate();
  EXPECT_EQ(FManager->OpenGLSurface(), FContext.get());
  EXPECT_EQ(FContext->Calls("glCreateProgram"), TAcceleratedUpdateManager::kProgramCount);
  EXPECT_EQ(FContext->Uploads("glTexImage2D").size(), 5u);  // the layer, then the fixed textures
  for (std::size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i].Value(), before[i].Value()) << i;

  // A new context that cannot be set up leaves the plain display.
  FContext->BumpGeneration();
  FContext->HideExtension(kFramebufferObjectExtension);
  FManager->SuspendUpdate();
  EXPECT_FALSE(FManager->Render(false));
  FManager->ResumeUpdate();
  EXPECT_EQ(FManager->OpenGLSurface(), nullptr);
  EXPECT_EQ(FBitmap.Width(), 16);
}

TEST_F(OpenGLRender, TexturesOfALayerFreedOnAnotherThreadGoAtTheNextRender) {
  MakeManager(16, 16);
  ColorLayer(16, 16, [](int, int) { return TRGBAColor{1, 2, 3, 128}; }, true);
  IndexLayer(16, 16, [](int x, int) { return static_cast<std::uint16_t>(x); });
  Attach();
  SettleAndResetCounts();
  std::atomic<bool> done{false};
  std::thread other([&] {
    TSuspendUpdateScope suspended(*FManager);
    FList.Delete(1);  // the index layer: image and table
    done = true;
  });
  while (!done) FManager->Redraw();
  other.join();
  FManager->Redraw();
  Settle();
  EXPECT_EQ(FContext->Calls("glDeleteTextures"), 2);
  // Layers that outlive their manager only free themselves.
  FManager->SetOpenGLSurface(nullptr);
  FManager.reset();
  FList.Clear();
}

// ---- the animated zoom ----

TEST_F(OpenGLRender, TheAnimatedZoomLiesWhereThePlainDisplayDrawsIt) {
  constexpr int kW = 48, kH = 32;
  MakeManager(kW, kH);
  // Every pixel its own colour.
  ColorLayer(kW, kH, [](int x, int y) { return TRGBAColor{static_cast<std::uint8_t>(5 * x), static_cast<std::uint8_t>(7 * y), 99, 255}; });
  TDirectBitmap plainBitmap;
  plainBitmap.Resize(kW, kH);
  auto plain = CreateThread<TTestAcceleratedManager>(&FDocumentRects, FList, plainBitmap);
  Attach();
  Settle();
  ASSERT_TRUE(WaitUntil([&] { return plain->UpdatesFinished(); }));
  struct TCase {
    const char* Label;
    std::function<void(TAnimatedCorners&)> Move;
  };
  const TCase cases[] = {
      {"a quarter turn", [](TAnimatedCorners& c) { c.Rotate(std::numbers::pi / 2); }},
      {"twice the size", [](TAnimatedCorners& c) { c.Magnify(2); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    for (TUpdateManager* manager : {static_cast<TUpdateManager*>(FManager.get()), static_cast<TUpdateManager*>(plain.get())}) {
      manager->SuspendUpdate();
      manager->Corners().Initialize();
      c.Move(manager->Corners());
    }
    plain->RenderAll(TAnimatedUpdateAction::uaUpdate);
    FManager->AnimateFrame();
    // Both frames are taken before either thread draws again.
    const TPicture gpu = ReadSurface();
    const TPicture plainPicture(plainBitmap.ScanLine(0), plainBitmap.ScanLine(0) + static_cast<std::size_t>(kW) * kH);
    plain->ResumeUpdate();
    FManager->ResumeUpdate();
    // Each pixel of the old picture on the graphics card's view (red 99; outside it the checkerboard shows, where
    // the plain display shows the empty colour) has its colour within one pixel in the plain display's.
    int compared = 0;
    for (int y = 1; y + 1 < kH; ++y) {
      for (int x = 1; x + 1 < kW; ++x) {
        if (At(gpu, x, y).R != 99) continue;
        ++compared;
        bool found = false;
        for (int dy = -1; dy <= 1 && !found; ++dy)
          for (int dx = -1; dx <= 1 && !found; ++dx)
            found = (At(plainPicture, x + dx, y + dy).Value() & 0xFFFFFF) == (At(gpu, x, y).Value() & 0xFFFFFF);
        ASSERT_TRUE(found) << x << ' ' << y;
      }
    }
    EXPECT_GE(compared, kH * kH / 2);
  }
}

TEST_F(OpenGLRender, SupersamplingAveragesInLinearLight) {
  // Black and white columns shown at half their size: two columns a view pixel.
  MakeManager(32, 32);
  ColorLayer(32, 32, [](int x, int) { return x % 2 ? TRGBAColor{255, 255, 255, 255} : TRGBAColor{0, 0, 0, 255}; });
  Attach();
  FManager->SuspendUpdate();
  FManager->Corners().Magnify(0.5);
  FManager->ResumeUpdate();
  for (const bool antiAliasing : {true, false}) {
    FManager->SetAntiAliasing(antiAliasing);
    const TPicture picture = DrawAndReadSurface();
    const TRGBAColor c = At(picture, 14, 16);
    if (antiAliasing) {
      EXPECT_NEAR(c.R, 186, 1);
      EXPECT_NEAR(c.G, 186, 1);
    } else {
      EXPECT_TRUE(c.R == 0 || c.R == 255) << int{c.R};
    }
  }
}

// ---- what lies on top ----

TEST_F(OpenGLRender, TheRedMarksAreEightBarsScaledToTheDensity) {
  constexpr int kW = 200, kH = 150;
  MakeManager(kW, kH);
  ColorLayer(kW, kH, [](int, int) { return TRGBAColor{255, 0, 0, 255}; });  // blue
  Attach();
  FManager->SetRedBorder(true);
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(dpi);
    FManager->SetPixelsPerInch(dpi);
    const TPicture picture = DrawAndReadSurface();
    const int a = 48 * dpi / 96, b = 2 * dpi / 96;
    const auto inside = [](int x, int y, int l, int t, int r, int bottom) { return x >= l && x < r && y >= t && y < bottom; };
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const bool red = inside(x, y, 0, 0, a, b) || inside(x, y, 0, b, b, a) || inside(x, y, kW - a, 0, kW, b) ||
                         inside(x, y, kW - b, b, kW, a) || inside(x, y, 0, kH - b, a, kH) ||
                         inside(x, y, 0, kH - a, b, kH - b) || inside(x, y, kW - a, kH - b, kW, kH) ||
                         inside(x, y, kW - b, kH - a, kW, kH - b);
        ASSERT_EQ(At(picture, x, y).Value(), (red ? TRGBAColor{0, 0, 255, 255} : TRGBAColor{255, 0, 0, 255}).Value())
            << x << ' ' << y;
      }
    }
  }
}

class OpenGLSelection : public OpenGLRender {
 protected:
  void SetUp() override {
    MakeManager(kW, kH);
    ColorLayer(kW, kH, [](int, int) { return TRGBAColor{255, 255, 255, 255}; });
    Attach();
    FManager->SetSelectClock(TestTime);
    FManager->SetSelectRect({90, 50, 330, 270});
  }
  // The overlay's opacity at time T, read where its outer shade (black at alpha 128) lies over white.
  double OpacityAt(std::uint32_t t) {
    GTestTime = t;
    const TRGBAColor c = At(DrawAndReadSurface(), 5, 5);
    return (255.0 - c.R) / 128.0;
  }
  // A point of the box's frame (frame coordinates) on the screen, turned by Angle and skewed by Skew.
  static void FramePoint(double fx, double fy, double fw, double fh, double angle, double skew, int& x, int& y) {
    const double cx = (90 + 330) / 2, cy = (50 + 270) / 2;
    const double py = fy - fh / 2, px = fx - fw / 2 + py * std::tan(skew);
    x = static_cast<int>(std::floor(cx + px * std::cos(angle) - py * std::sin(angle)));
    y = static_cast<int>(std::floor(cy + py * std::cos(angle) + px * std::sin(angle)));
  }

  static constexpr int kW = 420;
  static constexpr int kH = 320;
};

TEST_F(OpenGLSelection, TheBoxFadesInAndOutAndAsksForRedrawsMeanwhile) {
  GTestTime = 1000;
  FManager->SetSelectVisible(true);
  const std::pair<std::uint32_t, double> fadeIn[] = {{0, 0}, {100, 0.15625}, {200, 0.5}, {400, 1}};
  for (const auto& [t, opacity] : fadeIn) {
    EXPECT_NEAR(OpacityAt(1000 + t), opacity, 0.01) << t;
    if (opacity < 1) {
      EXPECT_FALSE(FManager->UpdatesFinished()) << t;
    }
  }
  EXPECT_TRUE(WaitUntil([this] { return FManager->UpdatesFinished(); }));

  GTestTime = 2000;
  FManager->SetSelectVisible(false);
  EXPECT_NEAR(OpacityAt(2100), 0.5, 0.01);
  EXPECT_NEAR(OpacityAt(2200), 0, 0.01);
  EXPECT_TRUE(WaitUntil([this] { return FManager->UpdatesFinished(); }));
}

TEST_F(OpenGLSelection, TheFrameLineLiesWhereTheBoxIsTurnedAndSkewed) {
  GTestTime = 0;
  FManager->SetSelectVisible(true);
  GTestTime = 1000;
  struct TCase {
    double Angle;
    double Skew;
    int PixelsPerInch;
  };
  const TCase cases[] = {{std::numbers::pi / 2, 0, 96}, {0, std::numbers::pi / 6, 96}, {0.3, 0.2, 144}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Angle) + " " + std::to_string(c.Skew) + " " + std::to_string(c.PixelsPerInch));
    FManager->SetPixelsPerInch(c.PixelsPerInch);
    FManager->SetSelectAngle(static_cast<float>(c.Angle));
    FManager->SetSelectSkew(static_cast<float>(c.Skew));
    const TPicture picture = DrawAndReadSurface();
    // The frame line runs at an eighth of the image's size (the border's half) inside the frame; the image (256
    // wide with a border of 64 at 96 DPI) is scaled to the density.
    const double border = 64.0 * c.PixelsPerInch / 96, size = 4 * border;
    const double fw = border + 240, fh = border + 220, line = border / 2;
    const std::pair<double, double> points[] = {
        {line, 0.3 * size + 4},   // the left edge, below its upper cut
        {fw - line, 0.3 * size + 4},
        {0.25 * size + 6, line},  // the top edge, right of its second cut
        {0.25 * size + 6, fh - line}};
    for (const auto& [fx, fy] : points) {
      int x = 0, y = 0;
      FramePoint(fx, fy, fw, fh, c.Angle, c.Skew, x, y);
      bool white = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) white = white || At(picture, x + dx, y + dy).R > 220;
      EXPECT_TRUE(white) << "frame " << fx << ',' << fy << " at " << x << ',' << y;
    }
  }
}

// A box smaller than the pieces the image is cut into: they must not overlap, at any density (at 144 DPI the large
// image used to be drawn at twice the density and its shade fell twice beside the box).
TEST_F(OpenGLSelection, AroundASmallBoxTheShadeIsEvenAtEveryDensity) {
  GTestTime = 0;
  FManager->SetSelectVisible(true);
  GTestTime = 1000;
  const TRect box{180, 130, 240, 180};
  FManager->SetSelectRect(box);
  for (const int pixelsPerInch : {96, 120, 144, 192}) {
    SCOPED_TRACE(pixelsPerInch);
    FManager->SetPixelsPerInch(pixelsPerInch);
    const TPicture picture = DrawAndReadSurface();
    // The frame line and the handles lie within 8 pixels (at 96 DPI) of the edges.
    const int margin = (8 * pixelsPerInch + 95) / 96;
    int wrong = 0;
    for (int y = 0; y < kH; y += 2)
      for (int x = 0; x < kW; x += 2) {
        const bool outside = x < box.Left - margin || x >= box.Right + margin || y < box.Top - margin ||
                             y >= box.Bottom + margin;
        const bool inside = x >= box.Left + margin && x < box.Right - margin && y >= box.Top + margin &&
                            y < box.Bottom - margin;
        // White under black at alpha 128 outside, untouched inside.
        if (((outside && std::abs(At(picture, x, y).R - 127) > 2) || (inside && At(picture, x, y).R < 253)) &&
            ++wrong <= 3)
          ADD_FAILURE() << x << ',' << y << (outside ? " outside" : " inside");
      }
    EXPECT_EQ(wrong, 0);
  }
}

// ---- the thumbnail ----

TEST_F(OpenGLRender, TheThumbnailIsMadeFromARenderAtThreeTimesItsSize) {
  constexpr int kW = 180, kH = 120;
  MakeManager(kW, kH);
  ColorLayer(kW, kH, [](int x, int y) { return TRGBAColor{static_cast<std::uint8_t>(x / 2), static_cast<std::uint8_t>(y), 50, 255}; });
  TDirectBitmap plainBitmap;
  plainBitmap.Resize(kW, kH);
  auto plain = CreateThread<TTestAcceleratedManager>(&FDocumentRects, FList, plainBitmap);
  plain->Redraw();
  ASSERT_TRUE(WaitUntil([&] { return plain->UpdatesFinished(); }));
  Attach();
  EXPECT_EQ(FBitmap.Width(), 3 * FManager->PreviewWidth());
  TBackingBitmap gpu, reference;
  FManager->SuspendUpdate();
  FManager->InvalidatePreview();
  FManager->GeneratePreview(gpu);
  FManager->ResumeUpdate();
  plain->GeneratePreview(reference);
  ASSERT_EQ(gpu.Width(), reference.Width());
  ASSERT_EQ(gpu.Height(), reference.Height());
  for (int y = 0; y < gpu.Height(); ++y) {
    for (int x = 0; x < gpu.Width(); ++x) {
      const TRGBAColor a = gpu.ScanLine(y)[x], b = reference.ScanLine(y)[x];
      ASSERT_LE(std::max({std::abs(a.R - b.R), std::abs(a.G - b.G), std::abs(a.B - b.B)}), 2) << x << ' ' << y;
    }
  }
}

}  // namespace
}  // namespace zt::test
